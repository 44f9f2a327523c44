// Internal addresses: taking them apart, resolving relative ones, and what the moniker
// answers over a collection holding one publication written by our writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "references/QuillonMoniker.h"
#include "references/RenderedPublication.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using ::testing::HasSubstr;

// The "mk:@Quillon::" prefix may be left out, and it and the command ignore case. The reference id
// and the argument are percent-decoded. A fragment is dropped from ARTID and WORD arguments but
// stays part of a FILE name. A malformed escape such as "%2" is kept as it is.
TEST(QuillonMonikerTest, AddressesAreTakenApart) {
  const struct {
    const char* Url;
    const char* RefId;
    TInternalCommand Command;
    const char* Argument;
  } Cases[] = {
      {"mk:@Quillon::gcide/ARTID/12#top", "gcide", TInternalCommand::ArtId, "12"},
      {"gcide/file/pics/a.gif", "gcide", TInternalCommand::File, "pics/a.gif"},
      {"MK:@QUILLON::wn/Word/big%20house#2", "wn", TInternalCommand::Word, "big house"},
      {"mk:@Quillon::wn/WORD/caf%C3%A9", "wn", TInternalCommand::Word, "caf\xC3\xA9"},
      {"mk:@Quillon::my%20dict/KOLOFON", "my dict", TInternalCommand::Kolofon, ""},
      {"mk:@Quillon::x/FILE/a#b.gif", "x", TInternalCommand::File, "a#b.gif"},
      {"mk:@Quillon::x/FILE/%2", "x", TInternalCommand::File, "%2"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Url);
    const TInternalUrl Url = ParseInternalUrl(C.Url);
    EXPECT_EQ(Url.RefId.Bytes(), C.RefId);
    EXPECT_EQ(Url.Command, C.Command);
    EXPECT_EQ(Url.Argument, C.Argument);
  }
  // Each bad address raises the same InvalidUrl error: an unknown command, no command, an empty
  // command, an empty address, and "FILEX", which starts like FILE.
  for (const char* Bad : {"mk:@Quillon::gcide/SHELL/ls", "mk:@Quillon::gcide", "gcide/", "",
                          "mk:@Quillon::gcide/FILEX/a"}) {
    SCOPED_TRACE(Bad);
    try {
      ParseInternalUrl(Bad);
      ADD_FAILURE() << "raised nothing";
    } catch (const EQuillonException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidUrl);
      EXPECT_EQ(Error.Message(), "command part of url invalid");
      EXPECT_EQ(Error.Places().front(), "TQuillonMoniker.GetStream");
    }
  }
}

TEST(QuillonMonikerTest, RelativeAddressesResolveInsideTheirReference) {
  // The reference id is percent-encoded in the base address.
  const std::string Base = ArticleBaseUrl("my dict", 12);
  EXPECT_EQ(Base, "mk:@Quillon::my%20dict/ARTID/12");
  const struct {
    const char* Href;
    const char* Resolved;
  } Cases[] = {
      {"../FILE/schwa.gif", "mk:@Quillon::my%20dict/FILE/schwa.gif"},
      {"../WORD/a%2Fb#x", "mk:@Quillon::my%20dict/WORD/a%2Fb#x"},
      {"13", "mk:@Quillon::my%20dict/ARTID/13"},
      {"./13", "mk:@Quillon::my%20dict/ARTID/13"},
      {"#sense2", "mk:@Quillon::my%20dict/ARTID/12#sense2"},
      {"/FILE/a.png", "mk:@Quillon::my%20dict/FILE/a.png"},
      // Climbing stops at the reference.
      {"../../../../etc/passwd", "mk:@Quillon::my%20dict/etc/passwd"},
      {"../../other/FILE/a.gif", "mk:@Quillon::my%20dict/other/FILE/a.gif"},
      {"https://example.org/x", "https://example.org/x"},
      {"mk:@Quillon::other/FILE/a.gif", "mk:@Quillon::other/FILE/a.gif"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Href);
    EXPECT_EQ(ResolveInternalUrl(Base, C.Href), C.Resolved);
  }
  // The media type comes from the extension, ignoring case. ".pic" maps to image/bmp, and a name
  // without an extension gets application/octet-stream.
  EXPECT_EQ(MediaTypeOf("Schwa.GIF"), "image/gif");
  EXPECT_EQ(MediaTypeOf("logo.pic"), "image/bmp");
  EXPECT_EQ(MediaTypeOf("noextension"), "application/octet-stream");
}

class QuillonMonikerOverData : public test::TRenderedPublicationTest {
 protected:
  std::optional<TInternalResource> Get(const std::string& Url) { return FMoniker.GetStream(Url); }

  // The base fixture is constructed before this member, so FCollection already exists when the
  // moniker is made over it.
  TQuillonMoniker FMoniker{FCollection};
};

TEST_F(QuillonMonikerOverData, StreamsArticlesAndTheColophon) {
  auto Picture = Get("mk:@Quillon::TEST/FILE/schwa.gif");
  ASSERT_TRUE(Picture);
  EXPECT_EQ(Picture->Bytes, "GIF89a-bytes");
  EXPECT_EQ(Picture->MediaType, "image/gif");
  // Stream names compare without case, as the containers compare them.
  EXPECT_TRUE(Get("mk:@Quillon::TEST/file/SCHWA.GIF"));

  auto Page = Get("mk:@Quillon::TEST/ARTID/1#top");
  ASSERT_TRUE(Page);
  EXPECT_EQ(Page->MediaType, "text/html; charset=utf-8");
  EXPECT_THAT(Page->Bytes, HasSubstr("<p>long <div class=\"hw\">house</div></p>"));
  // An article id that is not a number, or an empty one, gives an empty result, while an unknown
  // number (99) raises ArticleNotFound.
  EXPECT_FALSE(Get("mk:@Quillon::TEST/ARTID/one"));
  EXPECT_FALSE(Get("mk:@Quillon::TEST/ARTID/"));
  EXPECT_EQ(CodeRaisedBy<EqlIndexException>([&] { Get("mk:@Quillon::TEST/ARTID/99"); }),
            ErrorCode::ArticleNotFound);

  // A WORD address gives no result here.
  EXPECT_FALSE(Get("mk:@Quillon::TEST/WORD/house"));
  auto Colophon = Get("mk:@Quillon::TEST/KOLOFON");
  ASSERT_TRUE(Colophon);
  EXPECT_THAT(Colophon->Bytes, HasSubstr("About the test dictionary"));
  // Unlike an article page, the colophon's media type names no charset.
  EXPECT_EQ(Colophon->MediaType, "text/html");
}

TEST_F(QuillonMonikerOverData, WhatCannotBeFoundSaysWhere) {
  try {
    Get("mk:@Quillon::TEST/FILE/missing.gif");
    ADD_FAILURE() << "raised nothing";
  } catch (const EqlReferenceException& Error) {
    EXPECT_EQ(Error.Code(), ErrorCode::FileNotFound);
    EXPECT_EQ(Error.Message(), "File not found in reference");
    EXPECT_EQ(Error.Places().front(), "TQuillonMoniker.GetFileStream");
  }
  // An unknown reference id raises ReferenceNotFound for FILE and ARTID addresses alike.
  EXPECT_EQ(CodeRaisedBy<EqlReferenceException>([&] { Get("mk:@Quillon::NOPE/FILE/schwa.gif"); }),
            ErrorCode::ReferenceNotFound);
  EXPECT_EQ(CodeRaisedBy<EqlReferenceException>([&] { Get("mk:@Quillon::NOPE/ARTID/1"); }),
            ErrorCode::ReferenceNotFound);
}

TEST_F(QuillonMonikerOverData, StreamNamesNeverLeaveThePublication) {
  // Each would name the file beside the publication, another folder, or something that
  // is no stream; all are refused before any container is asked.
  for (const char* Name :
       {"../secret.gif", "..%2Fsecret.gif", "%2E%2E%2Fsecret.gif", "%2e%2e/secret.gif",
        "..%5Csecret.gif", "%2Fetc%2Fpasswd", "..", "%2E%2E", "C:secret.gif", "schwa.gif%00.txt",
        "", ".", "sub/../../secret.gif", "sub%2F..%2F..%2Fsecret.gif", "sub//schwa.gif", "sub/",
        "sub/C:schwa.gif", "sub/%0Aschwa.gif"}) {
    SCOPED_TRACE(Name);
    EXPECT_EQ(
        CodeRaisedBy<EqlFileException>([&] { Get(std::string("mk:@Quillon::TEST/FILE/") + Name); }),
        ErrorCode::InvalidFormat);
  }
  // A folder on the way that is a link leads outside: its files are not found.
  std::filesystem::create_directory_symlink(FDir / "Data", FDir / "Data" / "test.qld" / "linked");
  EXPECT_TRUE(std::filesystem::exists(FDir / "Data" / "test.qld" / "linked" / "secret.gif"));
  // The name passes the check, yet the file is not found through the link, so the error is
  // FileNotFound rather than InvalidFormat.
  EXPECT_EQ(
      CodeRaisedBy<EqlReferenceException>([&] { Get("mk:@Quillon::TEST/FILE/linked/secret.gif"); }),
      ErrorCode::FileNotFound);
  // Decoded once only: "%252E" is the name "%2E", which the publication lacks.
  EXPECT_EQ(CodeRaisedBy<EqlReferenceException>(
                [&] { Get("mk:@Quillon::TEST/FILE/%252E%252E%252Fsecret.gif"); }),
            ErrorCode::FileNotFound);
  // Resolving a climbing link never reaches the folder either.
  const std::string Climb = ResolveInternalUrl(ArticleBaseUrl("TEST", 1), "../../../secret.gif");
  EXPECT_EQ(CodeRaisedBy<EQuillonException>([&] { Get(Climb); }), ErrorCode::InvalidUrl);
}

// Names of two segments the publication writer stored in a sub-storage of a compound
// file and in a sub-folder of a folder publication.
TEST(QuillonMonikerTest, StreamsOfSubStoragesAndSubFoldersAreServed) {
  // The same publication is written once as a folder and once as a compound file.
  for (const auto Container : {TPublicationContainer::Folder, TPublicationContainer::Compound}) {
    SCOPED_TRACE(Container == TPublicationContainer::Folder ? "folder" : "compound file");
    test::TTempDir Dir;
    std::filesystem::create_directory(Dir / "Data");
    TPublicationOptions Options;
    Options.Container = Container;
    TPublicationWriter Writer((Dir / "Data" / "sub.qld").string(), Options);
    Writer.Header().SetDictionaryID("SUB");
    // AddArticle returns the new article's number, which the headword then points at.
    Writer.AddHeadword(u"schwa", Writer.AddArticle(u"<img src=\"../FILE/pictures/schwa.gif\">"));
    Writer.AddStream("pictures/schwa.gif", "GIF89a-nested");
    Writer.AddStream("pictures/deeper/x.png", "PNG-nested");
    Writer.Commit();
    TErrorHandler Errors;
    TReferenceCollection Collection(Errors, nullptr, nullptr);
    Collection.SetDataPath((Dir / "Data").string());
    // Load finds the single publication in the data folder.
    Collection.Load();
    ASSERT_EQ(Collection.Count(), 1);
    TQuillonMoniker Moniker(Collection);
    const std::string Picture =
        ResolveInternalUrl(ArticleBaseUrl("SUB", 1), "../FILE/pictures/schwa.gif");
    EXPECT_EQ(Picture, "mk:@Quillon::SUB/FILE/pictures/schwa.gif");
    // The resolved link, a form with different case, and a form with an encoded slash all reach
    // the same nested stream.
    for (const std::string& Url : {Picture, std::string("mk:@Quillon::SUB/file/PICTURES/Schwa.GIF"),
                                   std::string("mk:@Quillon::SUB/FILE/pictures%2Fschwa.gif")}) {
      SCOPED_TRACE(Url);
      const auto Got = Moniker.GetStream(Url);
      ASSERT_TRUE(Got);
      EXPECT_EQ(Got->Bytes, "GIF89a-nested");
      EXPECT_EQ(Got->MediaType, "image/gif");
    }
    const auto Deeper = Moniker.GetStream("mk:@Quillon::SUB/FILE/pictures/deeper/x.png");
    ASSERT_TRUE(Deeper);
    EXPECT_EQ(Deeper->Bytes, "PNG-nested");
    // A missing name inside the nested part raises FileNotFound, as a missing top-level name does.
    EXPECT_EQ(CodeRaisedBy<EqlReferenceException>(
                  [&] { Moniker.GetStream("mk:@Quillon::SUB/FILE/pictures/missing.gif"); }),
              ErrorCode::FileNotFound);
  }
}

}  // namespace
}  // namespace quillon
