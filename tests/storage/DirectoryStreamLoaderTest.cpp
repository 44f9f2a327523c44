#include <gtest/gtest.h>

#include <filesystem>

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
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader.CreateStream("Header.txt"); }), 22000);
  EXPECT_FALSE(std::filesystem::exists(Dir / "Header.txt"));
  TMemoryStream Stranger;
  TStream* Pointer = &Stranger;
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Loader.CloseDirectStream(Pointer); }), 22000);
}

TEST(DirectoryStreamLoaderTest, ListsPlainFilesOnly) {
  TTempDir Dir;
  test::WriteFileBytes(Dir / "Words.txt", "abc");
  test::WriteFileBytes(Dir / ".hidden", "");
  std::filesystem::create_directory(Dir / "pictures");
  TDirectoryStreamLoader Loader(Dir.Path().string(), false);
  auto List = Loader.GetStreamNames();
  std::sort(List.begin(), List.end(), [](const auto& A, const auto& B) { return A.Name < B.Name; });
  ASSERT_EQ(List.size(), 2U);
  EXPECT_EQ(List[0].Name, ".hidden");
  EXPECT_EQ(List[1].Name, "Words.txt");
  EXPECT_EQ(List[1].Size, 3);
  EXPECT_FALSE(Loader.StreamExists("pictures"));
}

TEST(DirectoryStreamLoaderTest, AWriterExcludesReadersWhileItHoldsTheFile) {
  TTempDir Dir;
  test::WriteFileBytes(Dir / "Header.txt", "Name=A");
  TDirectoryStreamLoader Writer(Dir.Path().string(), true);
  auto Stream = Writer.OpenStream("Header.txt");
  Stream->SetKeepOpen(true);
  TDirectoryStreamLoader Reader(Dir.Path().string(), false);
  EXPECT_THROW(Reader.OpenStream("Header.txt"), EFileError);
  Stream->SetKeepOpen(false);
  EXPECT_EQ(Reader.OpenStream("Header.txt")->ReadToEnd(), "Name=A");
}

}  // namespace
}  // namespace quillon
