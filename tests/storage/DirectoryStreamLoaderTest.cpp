/*
 * Exercises TDirectoryStreamLoader, which serves the files of a folder as named streams.
 * Construction must refuse a path that is not an existing folder, and a loader built with false
 * must refuse to create. Listing must return regular files only, and names of several segments
 * must reach only real sub-folders. A writer's kept-open stream must shut readers out until it is
 * released. Each test builds its files in its own TTempDir.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include "platform/FileStream.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/qLStream.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::TTempDir;

TEST(DirectoryStreamLoaderTest, PathMustBeAnExistingFolder) {
  TTempDir Dir;
  test::WriteFileBytes(Dir / "file.QLD", "x");
  // A missing path and a path naming a plain file are refused alike: EqlFileException with code
  // 22105, severity 1 and the path as argument.
  for (const auto& Path : {Dir / "missing.QLD", Dir / "file.QLD"}) {
    SCOPED_TRACE(Path.string());
    try {
      TDirectoryStreamLoader Loader(Path.string(), false);
      ADD_FAILURE() << "accepted";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), 22105);
      EXPECT_EQ(Error.Severity(), 1);
      EXPECT_EQ(Error.Argument(), Path.string());
    }
  }
}

TEST(DirectoryStreamLoaderTest, ReadOnlyFolderRefusesToCreate) {
  TTempDir Dir;
  TDirectoryStreamLoader Loader(Dir.Path().string(), false);
  // With false as the second constructor argument, CreateStream raises 22000 and no file appears.
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader.CreateStream("Header.txt"); }), 22000);
  EXPECT_FALSE(std::filesystem::exists(Dir / "Header.txt"));
  // Closing a stream this loader never handed out raises the same code.
  TMemoryStream Stranger;
  TStream* Pointer = &Stranger;
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader.CloseDirectStream(Pointer); }), 22000);
}

TEST(DirectoryStreamLoaderTest, ListsPlainFilesOnly) {
  TTempDir Dir;
  test::WriteFileBytes(Dir / "Words.txt", "abc");
  // A dot-file is listed like any other file; the sub-folder is not.
  test::WriteFileBytes(Dir / ".hidden", "");
  std::filesystem::create_directory(Dir / "pictures");
  TDirectoryStreamLoader Loader(Dir.Path().string(), false);
  auto List = Loader.GetStreamNames();
  // Listing order is not fixed, so the names are sorted before comparing.
  std::sort(List.begin(), List.end(), [](const auto& A, const auto& B) { return A.Name < B.Name; });
  ASSERT_EQ(List.size(), 2U);
  EXPECT_EQ(List[0].Name, ".hidden");
  EXPECT_EQ(List[1].Name, "Words.txt");
  EXPECT_EQ(List[1].Size, 3);
  EXPECT_FALSE(Loader.StreamExists("pictures"));
}

// Names of several segments reach only the publication's own sub-folders: a link to a
// folder, a pipe and a file on the way hold no streams, and nothing is written through
// them.
TEST(DirectoryStreamLoaderTest, OnlyRealSubFoldersHoldStreams) {
  TTempDir Dir;
  const auto Pub = Dir / "Pub.QLD";
  std::filesystem::create_directories(Pub / "pictures");
  std::filesystem::create_directory(Dir / "outside");
  test::WriteFileBytes(Dir / "outside" / "secret.gif", "SECRET");
  std::filesystem::create_directory_symlink(Dir / "outside", Pub / "linked");
  ASSERT_EQ(mkfifo((Pub / "pictures" / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((Pub / "pipedir").c_str(), 0600), 0);
  test::WriteFileBytes(Pub / "plain.txt", "x");
  test::WriteFileBytes(Pub / "pictures" / "A.gif", "GIF");
  TDirectoryStreamLoader Loader(Pub.string(), true);
  // Both segments match without case: "PICTURES/a.GIF" finds pictures/A.gif.
  EXPECT_EQ(Loader.OpenStream("PICTURES/a.GIF")->ReadToEnd(), "GIF");
  struct TCase {
    const char* Name;
    const char* Stream;
    int CreateCode;  // what creating raises; 0: not tried (a pipe could hold the open)
  };
  const TCase Cases[] = {
      {"through a link to a folder", "linked/secret.gif", 22003},
      {"a pipe where the file is", "pictures/pipe", 0},
      {"a pipe where a folder is", "pipedir/a.gif", 22003},
      {"a file where a folder is", "plain.txt/a.gif", 22003},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const AnsiString Name{std::string(C.Stream)};
    EXPECT_FALSE(Loader.StreamExists(Name));
    // Opening must fail, with any nonzero code.
    EXPECT_NE(CodeRaisedBy<EqlFileException>([&] { Loader.OpenStream(Name); }), 0);
    if (C.CreateCode != 0) {
      EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader.CreateStream(Name); }), C.CreateCode);
    }
    EXPECT_FALSE(Loader.DeleteStream(Name));
  }
  // The outside folder still holds its one file with its first bytes, so nothing was written or
  // created through the link.
  EXPECT_EQ(test::ReadFileBytes(Dir / "outside" / "secret.gif"), "SECRET");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir / "outside"),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(DirectoryStreamLoaderTest, AWriterExcludesReadersWhileItHoldsTheFile) {
  TTempDir Dir;
  test::WriteFileBytes(Dir / "Header.txt", "Name=A");
  TDirectoryStreamLoader Writer(Dir.Path().string(), true);
  auto Stream = Writer.OpenStream("Header.txt");
  // Keeping the writer's file open is what shuts the reader out; once it is released, the same
  // reader opens the stream at once.
  Stream->SetKeepOpen(true);
  TDirectoryStreamLoader Reader(Dir.Path().string(), false);
  EXPECT_THROW(Reader.OpenStream("Header.txt"), EFileError);
  Stream->SetKeepOpen(false);
  EXPECT_EQ(Reader.OpenStream("Header.txt")->ReadToEnd(), "Name=A");
}

}  // namespace
}  // namespace quillon
