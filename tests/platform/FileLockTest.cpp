/*
 * Exercises the file locks taken through TFileStream, TryLockFile and RetryWhileLocked. Shared
 * holders coexist, and an exclusive request fails against them. An open waits through up to
 * LockAttempts tries before throwing an EFileError that names the path. A named pipe is refused
 * before any wait, and Create empties a file only once its lock is held.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/FileLock.h"
#include "platform/FileStream.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TTempDir;
using namespace std::chrono_literals;

TEST(FileLockTest, ReadersShareAndAWriterExcludesThem) {
  TTempDir Dir;
  const auto Path = (Dir / "file").string();
  test::WriteFileBytes(Path, "data");
  TFileStream First(Path, TFileMode::Read, TFileLock::Shared);
  TFileStream Second(Path, TFileMode::Read, TFileLock::Shared);
  // Locks belong to each open(), so the same process counts as another holder.
  const int Fd = open(Path.c_str(), O_RDWR | O_CLOEXEC);
  // TryLockFile reports failure at once instead of waiting, so the test cannot hang.
  EXPECT_FALSE(TryLockFile(Fd, TFileLock::Exclusive, Path));
  close(Fd);
}

TEST(FileLockTest, ALockReleasedWithinTheRetriesIsTaken) {
  TTempDir Dir;
  const auto Path = (Dir / "file").string();
  test::WriteFileBytes(Path, "data");
  const int Holder = open(Path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(TryLockFile(Holder, TFileLock::Exclusive, Path));
  // Closing the descriptor drops its lock after 300 ms, while the Reader below is still retrying.
  std::thread Releaser([&] {
    std::this_thread::sleep_for(300ms);
    close(Holder);
  });
  const auto Start = std::chrono::steady_clock::now();
  TFileStream Reader(Path, TFileMode::Read, TFileLock::Shared);
  // The bound is 250 ms rather than 300 ms to leave room for timer slack while still proving that
  // the open waited.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, 250ms);
  Releaser.join();
  EXPECT_EQ(Reader.ReadToEnd(), "data");
}

TEST(FileLockTest, ALockNeverReleasedFailsNamingTheFile) {
  TTempDir Dir;
  const auto Path = (Dir / "file").string();
  test::WriteFileBytes(Path, "data");
  TFileStream Holder(Path, TFileMode::ReadWrite, TFileLock::Exclusive);
  int Attempts = 0;
  // The callback never succeeds, so every try is spent and the result is false.
  EXPECT_FALSE(RetryWhileLocked([&] {
    ++Attempts;
    return false;
  }));
  EXPECT_EQ(Attempts, LockAttempts);
  try {
    TFileStream Reader(Path, TFileMode::Read, TFileLock::Shared);
    ADD_FAILURE() << "lock taken";
  } catch (const EFileError& Error) {
    EXPECT_EQ(Error.Path(), Path);
    EXPECT_NE(std::string(Error.what()).find(Path), std::string::npos);
  }
}

TEST(FileLockTest, NamedPipeIsRefusedAsACodedFileErrorInsteadOfWaitedOn) {
  TTempDir Dir;
  const test::TFifo Pipe(Dir / "pipe");
  for (const auto Mode : {TFileMode::Read, TFileMode::ReadWrite}) {
    try {
      // Opening a FIFO for reading blocks until a writer appears, so the stream has to refuse it
      // by kind rather than open it.
      TFileStream Stream(Pipe.Path().string(), Mode, TFileLock::Shared);
      ADD_FAILURE() << "opened a named pipe";
    } catch (const ENotRegularFile& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::FileIO);
      EXPECT_STREQ(Error.ClassName(), "ENotRegularFile");
      EXPECT_EQ(Error.Places(), std::vector<std::string>{"OpenLocked"});
      EXPECT_EQ(Error.Kind(), "a named pipe");
      EXPECT_EQ(Error.Message(),
                "'" + Pipe.Path().string() + "' is a named pipe, not a regular file");
    }
  }
}

TEST(FileLockTest, CreateEmptiesOnlyOnceTheLockIsHeld) {
  TTempDir Dir;
  const auto Path = (Dir / "file").string();
  test::WriteFileBytes(Path, "old contents");
  auto Reader = std::make_unique<TFileStream>(Path, TFileMode::Read, TFileLock::Shared);
  std::int64_t SizeSeenByWriter = -1;
  std::thread Writer([&] {
    TFileStream Stream(Path, TFileMode::Create, TFileLock::Exclusive);
    // Written in the thread and read only after join, so the two threads never touch it at the
    // same time.
    SizeSeenByWriter = Stream.GetSize();
  });
  std::this_thread::sleep_for(150ms);
  // The writer is still waiting for the lock: the reader's file is whole.
  EXPECT_EQ(Reader->ReadToEnd(), "old contents");
  // Dropping the reader releases the shared lock; only then can the writer take its lock and empty
  // the file, so it sees size 0.
  Reader.reset();
  Writer.join();
  EXPECT_EQ(SizeSeenByWriter, 0);
}

}  // namespace
}  // namespace quillon
