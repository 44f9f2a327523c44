/*
 * Checks TSharedMemory, a fixed-size byte block kept in a file at a path, in its two modes: Create
 * makes a fresh zero-filled block and Open maps one that already exists after checking it. Each
 * test gets a fresh TTempDir, and FPath names the block inside it. Stat reads that path with
 * lstat, so a link left there is described rather than followed. The tests check that two mappings
 * of one path share their bytes, that Create replaces whatever is in the way without touching it,
 * that Open refuses blocks that are not private and gives the reason, and that Remove leaves a
 * newer block in place.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/SharedMemory.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using TMode = TSharedMemory::TMode;

class TSharedMemoryTest : public ::testing::Test {
 protected:
  test::TTempDir FTemp;
  std::string FPath = (FTemp / "block").string();

  // Uses lstat rather than stat, so a link at FPath is reported as a link. A failed call is
  // recorded as a test failure, but the zeroed Info is still returned.
  struct stat Stat() const {
    struct stat Info {};
    EXPECT_EQ(lstat(FPath.c_str(), &Info), 0);
    return Info;
  }
};

TEST_F(TSharedMemoryTest, CreatesZeroFilledPrivateBlockAndReopensTheSameBytes) {
  TSharedMemory First(FPath, 8, TMode::Create);
  for (std::size_t I = 0; I < 8; ++I) EXPECT_EQ(First.Data()[I], 0) << I;
  First.Data()[6] = 1;

  // Second maps the same file as First, so a write through either is seen through the other: byte
  // 6 goes from First to Second, and byte 0 goes the other way.
  TSharedMemory Second(FPath, 8, TMode::Open);
  EXPECT_EQ(Second.Data()[6], 1);
  Second.Data()[0] = 0x47;
  EXPECT_EQ(First.Data()[0], 0x47);

  const struct stat Info = Stat();
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(Info.st_mode & 07777, 0600U);
  EXPECT_EQ(Info.st_uid, geteuid());
  EXPECT_EQ(Info.st_size, 8);
}

TEST_F(TSharedMemoryTest, ModeIsPrivateWhateverTheUmask) {
  // A umask of 0377 would cut a 0600 request down to 0400, which is read-only for the owner. The
  // block is still expected to come out writable.
  const mode_t Old = umask(0377);
  TSharedMemory Block(FPath, 8, TMode::Create);
  // Restores the old umask right away, so later code in the process is not affected by 0377.
  umask(Old);
  Block.Data()[0] = 1;  // writable despite the umask
  TSharedMemory Again(FPath, 8, TMode::Open);
  EXPECT_EQ(Again.Data()[0], 1);
}

// Whatever lies where the block goes is someone else's: a fresh block replaces it, and
// nothing of it is read, followed or written to.
TEST_F(TSharedMemoryTest, CreateReplacesWhatLiesInTheBlocksPlace) {
  struct TCase {
    const char* Name;
    std::function<void()> Plant;
  };
  const std::string Target = (FTemp / "target").string();
  const TCase Cases[] = {
      {"a block an ended engine left",
       [&] { test::WriteFileBytes(FPath, std::string(8, '\x01')); }},
      {"a file others may write",
       [&] {
         test::WriteFileBytes(FPath, std::string(8, '\x01'));
         chmod(FPath.c_str(), 0666);
       }},
      {"a link to a file", [&] { std::filesystem::create_symlink(Target, FPath); }},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(FPath.c_str(), 0600), 0); }},
  };
  // Target is rewritten before each case, so the final check shows that the link case did not
  // write through the link.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    test::WriteFileBytes(Target, "untouched");
    C.Plant();
    {
      TSharedMemory Block(FPath, 8, TMode::Create);
      for (std::size_t I = 0; I < 8; ++I) EXPECT_EQ(Block.Data()[I], 0) << I;
      Block.Data()[0] = 'X';
      const struct stat Info = Stat();
      EXPECT_TRUE(S_ISREG(Info.st_mode));
      EXPECT_EQ(Info.st_mode & 07777, 0600U);
      // Remove runs while Block is still alive, so the path is gone before the scope ends and the
      // mapping is dropped.
      Block.Remove();
    }
    // symlink_status is used so that a dangling link left at FPath would still count as existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(FPath)));
    EXPECT_EQ(test::ReadFileBytes(Target), "untouched");
  }
}

// A refusal used to say only "Unable to create FILEMAPPING, Error: 13".
TEST_F(TSharedMemoryTest, OpenRefusesABlockThatIsNotPrivateAndSaysWhy) {
  struct TCase {
    const char* Name;
    std::function<void()> Plant;
    std::string Reason;
  };
  const TCase Cases[] = {
      {"readable by others",
       [&] {
         test::WriteFileBytes(FPath, std::string(8, '\0'));
         chmod(FPath.c_str(), 0644);
       },
       "mode 0644, not 0600"},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(FPath.c_str(), 0600), 0); }, "not a regular file"},
      {"a link", [&] { std::filesystem::create_symlink(FTemp / "elsewhere", FPath); },
       "Too many levels of symbolic links"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Clears whatever the previous case planted. On the first round FPath is absent and remove
    // does nothing.
    std::filesystem::remove(FPath);
    C.Plant();
    try {
      TSharedMemory Block(FPath, 8, TMode::Open);
      FAIL() << "opened it";
    } catch (const ESharedMemoryError& Error) {
      // rfind with start position 0 can only match at index 0, so this checks that the message
      // begins with the fixed prefix.
      EXPECT_EQ(std::string(Error.what()).rfind("Unable to create FILEMAPPING, Error: ", 0), 0U);
      // The reason comes after the path and a colon and just before the closing parenthesis. For
      // the link case it is the system's text for ELOOP, even though the link's target does not
      // exist.
      EXPECT_NE(std::string(Error.what()).find(FPath + ": " + C.Reason + ")"), std::string::npos)
          << Error.what();
    }
  }
}

TEST_F(TSharedMemoryTest, OpenRefusesABlockOfAnotherUser) {
  // Only root can hand a file to another user with chown, so the test is skipped otherwise.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  test::WriteFileBytes(FPath, std::string(8, '\0'));
  chmod(FPath.c_str(), 0600);
  ASSERT_EQ(chown(FPath.c_str(), 65534, 65534), 0);
  try {
    TSharedMemory Block(FPath, 8, TMode::Open);
    FAIL() << "opened a block of another user";
  } catch (const ESharedMemoryError& Error) {
    // Error 13 is EACCES. The text names the owner that was found and the effective user that was
    // expected.
    EXPECT_EQ(std::string(Error.what()), "Unable to create FILEMAPPING, Error: 13 (" + FPath +
                                             ": owned by user 65534, not by user " +
                                             std::to_string(geteuid()) + ")");
  }
}

TEST_F(TSharedMemoryTest, ShorterExistingBlockIsGrown) {
  test::WriteFileBytes(FPath, "");  // size 0: a creator that has not sized it yet
  chmod(FPath.c_str(), 0600);
  // Open has to extend the zero-length file to 8 bytes before mapping it, since touching a mapped
  // page beyond a file's end raises SIGBUS.
  TSharedMemory Block(FPath, 8, TMode::Open);
  Block.Data()[7] = 5;  // would fault past the end of a 0-byte file
  EXPECT_EQ(Block.Data()[7], 5);
}

TEST_F(TSharedMemoryTest, MissingBlockOrFolderRaisesCreateError) {
  // The first path is a missing file opened with Open; the second is a file in a missing folder,
  // made with Create. Both report errno 2, ENOENT, with the system's text for it.
  for (const std::string& Path : {FPath, (FTemp / "no" / "block").string()}) {
    SCOPED_TRACE(Path);
    try {
      TSharedMemory Block(Path, 8, Path == FPath ? TMode::Open : TMode::Create);
      FAIL() << "opened " << Path;
    } catch (const ESharedMemoryError& Error) {
      EXPECT_EQ(std::string(Error.what()),
                "Unable to create FILEMAPPING, Error: 2 (" + Path + ": No such file or directory)");
    }
  }
}

// A start that came while the previous engine was ending made its block, and the
// ending engine then removed it.
TEST_F(TSharedMemoryTest, RemovingLeavesABlockMadeSinceInItsPlace) {
  // Both blocks Create the same path, so New's file takes FPath while Old still maps its own file.
  // Old.Remove must then leave New's file in place, which Reader reaches and reads 7 from.
  TSharedMemory Old(FPath, 8, TMode::Create);
  TSharedMemory New(FPath, 8, TMode::Create);
  New.Data()[0] = 7;
  Old.Remove();
  TSharedMemory Reader(FPath, 8, TMode::Open);
  EXPECT_EQ(Reader.Data()[0], 7);
  New.Remove();
  EXPECT_FALSE(std::filesystem::exists(FPath));
}

}  // namespace
}  // namespace quillon
