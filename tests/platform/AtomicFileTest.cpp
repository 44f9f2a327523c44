/*
 * Checks ReadWholeFile and TAtomicFileWriter, which gathers writes in a temporary file beside the
 * target and puts that file in the target's place only on Commit. A writer dropped without Commit
 * leaves the target as it was and removes its temporary file. EntriesIn counts the folder's
 * entries, so a leftover temporary file shows up as a second entry.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;

std::size_t EntriesIn(const std::filesystem::path& Folder) {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder)) ++Count;
  return Count;
}

TEST(AtomicFileWriterTest, StreamedWriteReplacesTheFileAndKeepsItsPermissions) {
  TTempDir Dir;
  const auto Target = Dir / "file";
  WriteFileBytes(Target, "old");
  // The mode is set on the old file so that the check after the commit shows it carried over to
  // the replacement.
  ASSERT_EQ(::chmod(Target.c_str(), 0640), 0);
  {
    TAtomicFileWriter Writer(Target);
    Writer.Write("new ");
    Writer.Write("bytes");
    EXPECT_EQ(ReadFileBytes(Target), "old");  // untouched until the commit
    Writer.Commit();
  }
  EXPECT_EQ(ReadFileBytes(Target), "new bytes");
  struct stat Info {};
  ASSERT_EQ(::stat(Target.c_str(), &Info), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  EXPECT_EQ(Info.st_mode & 07777, 0640U);
  EXPECT_EQ(EntriesIn(Dir.Path()), 1U);
}

TEST(AtomicFileWriterTest, WriterGivenUpLeavesTheFileAndNoTemporaryFile) {
  TTempDir Dir;
  WriteFileBytes(Dir / "file", "old");
  {
    TAtomicFileWriter Writer(Dir / "file");
    Writer.Write("half");
  }
  EXPECT_EQ(ReadFileBytes(Dir / "file"), "old");
  EXPECT_EQ(EntriesIn(Dir.Path()), 1U);
  // A folder that does not exist: nothing to create the temporary file in.
  EXPECT_THROW(TAtomicFileWriter(Dir / "none" / "file"), EFileError);
}

TEST(AtomicFileWriterTest, DescriptorKeptOpenIsTheCommittedFile) {
  TTempDir Dir;
  TAtomicFileWriter Writer(Dir / "file", 0600);
  // Writes through the raw descriptor, bypassing Write, so the commit must take in bytes written
  // behind the writer's back.
  ASSERT_EQ(::write(Writer.Descriptor(), "written", 7), 7);
  TFileDescriptor Fd = Writer.CommitKeepingOpen();
  struct stat Open {};
  struct stat Named {};
  ASSERT_EQ(::fstat(Fd.Get(), &Open), 0);
  ASSERT_EQ(::stat((Dir / "file").c_str(), &Named), 0);
  // The same inode shows that the descriptor kept open is the file now at the target path, not a
  // copy of it.
  EXPECT_EQ(Open.st_ino, Named.st_ino);
  EXPECT_EQ(Named.st_mode & 07777, 0600U);
  EXPECT_EQ(ReadFileBytes(Dir / "file"), "written");
}

TEST(ReadWholeFileTest, MissingFilesAreResultsAndOtherKindsAreRefused) {
  TTempDir Dir;
  std::string Bytes;
  WriteFileBytes(Dir / "file", "abc");
  EXPECT_FALSE(ReadWholeFile(Dir / "none", Bytes));
  // A path that runs through a regular file counts as missing: the call returns false and does not
  // throw.
  EXPECT_FALSE(ReadWholeFile(Dir / "file" / "below", Bytes));  // a file on the way
  EXPECT_TRUE(ReadWholeFile(Dir / "file", Bytes));
  EXPECT_EQ(Bytes, "abc");
  EXPECT_THROW(ReadWholeFile(Dir.Path(), Bytes), ENotRegularFile);
  try {
    // A limit of 2 bytes on the 3-byte file fails with EFBIG instead of returning a shortened
    // read.
    ReadWholeFile(Dir / "file", Bytes, 2);
    ADD_FAILURE() << "read past the limit";
  } catch (const EFileError& Error) {
    EXPECT_EQ(Error.ErrorNumber(), EFBIG);
  }
}

}  // namespace
}  // namespace quillon
