/*
 * Opens folder publications built for each case and checks how TIndexedPublication fails, or what
 * it returns, when streams are missing. MakeFolder writes each named stream through a
 * TDirectoryStreamLoader. Each case then opens the folder with the publication's constructor,
 * which raises EQuillonException for a publication it refuses.
 */
#include <gtest/gtest.h>

#include "articles/IndexedPublication.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

// A folder publication holding the given streams, scrambled as a product's.
std::string MakeFolder(const test::TTempDir& Dir,
                       const std::vector<std::pair<AnsiString, std::string>>& Streams) {
  const std::string Path = (Dir / "Pub.QLD").string();
  std::filesystem::create_directory(Path);
  TDirectoryStreamLoader Loader(Path, true);
  for (const auto& [Name, Bytes] : Streams) {
    auto Stream = Loader.CreateStream(Name);
    // Only the streams IsStreamScrambled picks for "P" get StreamKey; the rest are written as
    // plain bytes.
    if (IsStreamScrambled(Name, "P")) Stream->SetKey(StreamKey);
    Stream->WriteString(Bytes);
    Loader.FreeStream(Stream);
  }
  return Path;
}

TEST(IndexedPublicationTest, PublicationsThatCannotBeOpenedSayWhy) {
  const struct {
    const char* Name;
    std::vector<std::pair<AnsiString, std::string>> Streams;
    std::int32_t Code;
    const char* Says;
  } Cases[] = {
      {"no header", {{"Words.txt", "a\r\n"}}, ErrorCode::FileNotFound, "Header.txt"},
      {"format before 1.0",
       {{"Header.txt", "FormatVersion=65535\r\n"}},
       ErrorCode::UnknownFormatVersion,
       "FormatVersion 65535"},
      {"bad tag list",
       {{"Header.txt", "FormatVersion=131073\r\n"}, {"taglist.txt", "b=2\r\nb r=3\r\n"}},
       ErrorCode::InvalidFormat,
       "Line 2 of taglist.txt"},
  };
  // Each case gets its own temporary folder, so streams from one case never reach the next.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const test::TTempDir Dir;
    const std::string Path = MakeFolder(Dir, C.Streams);
    // The constructor must throw, so reaching the ADD_FAILURE line means the publication opened
    // and the case fails.
    try {
      TIndexedPublication Pub(Path);
      ADD_FAILURE() << "opened";
    } catch (const EQuillonException& Error) {
      EXPECT_EQ(Error.Code(), C.Code);
      EXPECT_NE(Error.Message().find(C.Says), std::string::npos) << Error.Message();
    }
  }
}

TEST(IndexedPublicationTest, PublicationWithoutIndexesFindsNothing) {
  // A header alone, with no index streams, must still open for each of these versions.
  for (const char* Version : {"65536", "65538", "131072", "131074"}) {
    SCOPED_TRACE(Version);
    const test::TTempDir Dir;
    const std::string Path = MakeFolder(
        Dir, {{"Header.txt", std::string("FormatVersion=") + Version + "\r\nAlwaysHit=1\r\n"}});
    TIndexedPublication Pub(Path);
    EXPECT_TRUE(Pub.AllHeadwords().empty());
    // Even with no index, Search returns one hit: the query word paired with NoHitArticle.
    EXPECT_EQ(Pub.Search(u"word", 0), (std::vector<TSearchHit>{{u"word", NoHitArticle}}));
    EXPECT_EQ(test::CodeRaisedBy<EqlIndexException>([&] { Pub.ArticleText(1); }),
              ErrorCode::ArticleNotFound);
    // A tag translator exists exactly for the versions that GenerationOf puts in Gen20.
    EXPECT_EQ(Pub.TagTranslator() != nullptr,
              GenerationOf(std::stoi(Version)) == TFormatGeneration::Gen20);
  }
}

}  // namespace
}  // namespace quillon
