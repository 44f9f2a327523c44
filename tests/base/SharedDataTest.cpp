#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "base/SharedData.h"

namespace quillon {
namespace {

TEST(SharedDataTest, FieldsSitAtTheirOffsetsLittleEndianAndOtherProcessesSeeThem) {
  const std::string Name = "/quillon-test-shared-" + std::to_string(getpid()) + "-" +
                           std::to_string(std::random_device{}());
  TSharedData Data(Name);
  Data.SetAppWindow(0x0A0B0C0DU);
  Data.SetTrayIconShown(true);
  Data.SetAwake(true);
  Data.SetBusy(true);

  // What another process reads: the raw block.
  TSharedMemory Raw(Name, TSharedData::BlockSize);
  const unsigned char Expected[8] = {0x0D, 0x0C, 0x0B, 0x0A, 1, 1, 1, 0};
  for (int I = 0; I < 8; ++I) EXPECT_EQ(Raw.Data()[I], Expected[I]) << "offset " << I;

  Raw.Data()[6] = 0;  // another process clears Busy
  EXPECT_FALSE(Data.Busy());
  EXPECT_EQ(Data.AppWindow(), 0x0A0B0C0DU);

  Data.Unpublish();
  TSharedData Fresh(Name);  // a later engine starts from a clean block
  EXPECT_EQ(Fresh.AppWindow(), 0U);
  EXPECT_FALSE(Fresh.TrayIconShown());
  Fresh.Unpublish();
}

}  // namespace
}  // namespace quillon
