#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/DescriptorTable.h"

namespace quillon {
namespace {

// The slots the kernel has allocated for this process's descriptors.
int TableSize() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("FDSize:", 0) == 0) return std::stoi(Line.substr(7));
  }
  return -1;
}

int OpenDescriptors() {
  int Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++Count;
  return Count;
}

TEST(DescriptorTableTest, GrowsTheTableWithinTheLimitAndLeavesNoDescriptorOpen) {
  rlimit Limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Limit), 0);
  const int Open = OpenDescriptors();
  // The table only grows, so a size above anything the tests open shows the reserve.
  constexpr int Wanted = 4096;
  const int Reachable = Limit.rlim_cur == RLIM_INFINITY || Limit.rlim_cur >= Wanted
                            ? Wanted
                            : static_cast<int>(Limit.rlim_cur);
  ReserveDescriptorTable(Wanted);
  EXPECT_GE(TableSize(), Reachable);
  EXPECT_EQ(OpenDescriptors(), Open);
  // Far beyond the limit, and below the table's first size: nothing fails.
  ReserveDescriptorTable(1 << 30);
  ReserveDescriptorTable(1);
  EXPECT_EQ(OpenDescriptors(), Open);
}

TEST(DescriptorTableTest, RaisingTheOpenFileLimitReachesTheHardLimit) {
  rlimit Before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &Before), 0);
  const long Soft = RaiseOpenFileLimit();
  rlimit After{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &After), 0);
  EXPECT_EQ(After.rlim_cur, After.rlim_max);
  EXPECT_EQ(After.rlim_max, Before.rlim_max);
  if (After.rlim_cur != RLIM_INFINITY) EXPECT_EQ(Soft, static_cast<long>(After.rlim_cur));
  ::setrlimit(RLIMIT_NOFILE, &Before);
}

}  // namespace
}  // namespace quillon
