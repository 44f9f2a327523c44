#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>

#include "platform/SharedMemory.h"

namespace quillon {
namespace {

// A fresh object name per test, removed at the end.
class TSharedMemoryTest : public ::testing::Test {
 protected:
  TSharedMemoryTest()
      : FName("/quillon-test-" + std::to_string(getpid()) + "-" +
              std::to_string(std::random_device{}())) {}
  ~TSharedMemoryTest() override { TSharedMemory::Remove(FName); }
  std::string FName;
};

TEST_F(TSharedMemoryTest, CreatesZeroFilledPrivateBlockAndReopensTheSameBytes) {
  TSharedMemory First(FName, 8);
  EXPECT_TRUE(First.Created());
  for (std::size_t I = 0; I < 8; ++I) EXPECT_EQ(First.Data()[I], 0) << I;
  First.Data()[6] = 1;

  TSharedMemory Second(FName, 8);
  EXPECT_FALSE(Second.Created());
  EXPECT_EQ(Second.Data()[6], 1);
  Second.Data()[0] = 0x47;
  EXPECT_EQ(First.Data()[0], 0x47);

  const int Fd = shm_open(FName.c_str(), O_RDONLY, 0);
  ASSERT_GE(Fd, 0);
  struct stat Info {};
  ASSERT_EQ(fstat(Fd, &Info), 0);
  close(Fd);
  EXPECT_EQ(Info.st_mode & 07777, 0600U);
  EXPECT_EQ(Info.st_uid, geteuid());
  EXPECT_EQ(Info.st_size, 8);
}

TEST_F(TSharedMemoryTest, ModeIsPrivateWhateverTheUmask) {
  const mode_t Old = umask(0377);
  TSharedMemory Block(FName, 8);
  umask(Old);
  Block.Data()[0] = 1;  // writable despite the umask
  TSharedMemory Again(FName, 8);
  EXPECT_EQ(Again.Data()[0], 1);
}

// A refusal used to say only "Unable to create FILEMAPPING, Error: 13".
TEST_F(TSharedMemoryTest, RefusalNamedNeitherTheObjectNorWhyItWasRefused) {
  const int Fd = shm_open(FName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(fchmod(Fd, 0666), 0);
  close(Fd);
  try {
    TSharedMemory Block(FName, 8);
    FAIL() << "opened a block others may write";
  } catch (const ESharedMemoryError& Error) {
    EXPECT_EQ(Error.SystemError(), EACCES);
    EXPECT_EQ(std::string(Error.what()),
              "Unable to create FILEMAPPING, Error: 13 (" + FName + ": mode 0666, not 0600)");
  }
}

TEST_F(TSharedMemoryTest, RefusesAnObjectOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give an object away";
  const int Fd = shm_open(FName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(fchown(Fd, 65534, 65534), 0);
  close(Fd);
  try {
    TSharedMemory Block(FName, 8);
    FAIL() << "opened a block of another user";
  } catch (const ESharedMemoryError& Error) {
    EXPECT_EQ(std::string(Error.what()), "Unable to create FILEMAPPING, Error: 13 (" + FName +
                                             ": owned by user 65534, not by user " +
                                             std::to_string(geteuid()) + ")");
  }
}

TEST_F(TSharedMemoryTest, ShorterExistingObjectIsGrown) {
  const int Fd = shm_open(FName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(Fd, 0);
  close(Fd);  // size 0: a creator that has not sized it yet
  TSharedMemory Block(FName, 8);
  Block.Data()[7] = 5;  // would fault past the end of a 0-byte object
  EXPECT_EQ(Block.Data()[7], 5);
}

TEST_F(TSharedMemoryTest, BadNameRaisesCreateError) {
  try {
    TSharedMemory Block("/no/such/folder", 8);
    FAIL() << "opened an invalid name";
  } catch (const ESharedMemoryError& Error) {
    EXPECT_EQ(std::string(Error.what()).rfind("Unable to create FILEMAPPING, Error: ", 0), 0U);
  }
}

}  // namespace
}  // namespace quillon
