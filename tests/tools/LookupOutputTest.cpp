// quillon-lookup's answers written as they are read: the same bytes as the answer read
// whole and then written, in every form, with and without the render pool, in pieces
// whose size does not grow with the hits.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "answers/LookupOutput.h"
#include "answers/RenderPool.h"
#include "base/ErrorHandler.h"
#include "engine/LookupService.h"
#include "publishing/PublicationWriter.h"
#include "references/Language.h"
#include "references/ReferenceCollection.h"
#include "support/ManyHits.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon::lookup {
namespace {

namespace fs = std::filesystem;

class LookupOutputTest : public ::testing::Test {
 protected:
  LookupOutputTest() {
    FErrors.SetPresenter(test::Lend(FPresenter));
    FLanguages.LoadFromText("[Languages]\r\n09=English\r\n");
    test::WriteManyHits(FTemp / "a.qld", "AAA", u"house", 5000, 400);
    test::WriteManyHits(FTemp / "b.qld", "BBB", u"house", 3, 10);
    test::WriteManyHits(FTemp / "c.qld", "CCC", u"house", 1500, 50);
    FCollection.SetDataPath(FTemp.Path().string());
    FCollection.SetLanguages(&FLanguages);
    FCollection.Load();
  }

  std::shared_ptr<TLookupResults> LookUp(const std::u16string& Word) {
    TLookupRequest Request = TLookupRequest::Typed(Word);
    Request.Caller = TLookupCaller::Tool;
    Request.MaxHits = 0;
    return FLookups.Lookup(Request);
  }

  test::TTempDir FTemp;
  test::TRecordingPresenter FPresenter;
  TErrorHandler FErrors;
  TLanguageCollection FLanguages;
  TReferenceCollection FCollection{FErrors, nullptr, nullptr};
  TLookupService FLookups{FCollection, nullptr, FErrors};
};

TEST_F(LookupOutputTest, AnAnswerWrittenAsItIsReadIsTheAnswerReadWhole) {
  struct TCase {
    const char* Name;
    TAnswerFormat Format;
    bool Articles;
    unsigned Helpers;
  };
  const TCase Cases[] = {
      {"JSON, hits only", TAnswerFormat::Json, false, 0},
      {"JSON with the articles", TAnswerFormat::Json, true, 0},
      {"JSON with the articles, pooled", TAnswerFormat::Json, true, 3},
      {"text", TAnswerFormat::Text, true, 0},
      {"text, pooled", TAnswerFormat::Text, true, 3},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TReadOptions Read;
    const bool Json = C.Format == TAnswerFormat::Json;
    Read.Records = Json && C.Articles;
    Read.ShortPages = Json && C.Articles;
    Read.FullPages = !Json || C.Articles;
    Read.Readable = !Json;
    TRenderPool Pool(C.Helpers);
    for (const std::u16string Word : {u"house", u"nothing"}) {
      auto Results = LookUp(Word);
      const TAnswer Whole = ReadAnswer(*Results, WideToUtf8(Word), 1, Read, FErrors, &Pool);
      const std::string Expected = Json ? JsonResults(Whole) : TextAnswer(Whole);
      std::string Streamed;
      std::size_t Largest = 0;
      WriteAnswer(*Results, WideToUtf8(Word), C.Format, Read, FErrors, &Pool,
                  [&](std::string& Text) {
                    Largest = std::max(Largest, Text.size());
                    Streamed += Text;
                  });
      EXPECT_EQ(Streamed, Expected);
      if (Word == u"house" && C.Articles) {
        EXPECT_GT(Streamed.size(), 2'000'000U);
        // Pieces of about 64 KiB, each ending with a whole hit.
        EXPECT_LE(Largest, 72U * 1024) << "the answer went on in pieces";
      }
    }
  }
  EXPECT_TRUE(FPresenter.Texts.empty());
}

// The line a D-Bus client gets is the tool's line for the word asked alone, and an answer
// too long for one message is refused whole, not cut.
TEST_F(LookupOutputTest, TheLineOfOneWordIsTheToolsLineAndALongOneIsRefused) {
  for (const std::u16string Word : {u"house", u"nothing"}) {
    SCOPED_TRACE(WideToUtf8(Word));
    auto Results = LookUp(Word);
    const TAnswer Whole =
        ReadAnswer(*Results, WideToUtf8(Word), Results->LookupId() > 0 ? 1 : 0, {}, FErrors);
    const std::string Expected = JsonLine(Whole);
    EXPECT_EQ(JsonAnswerLine(*Results, WideToUtf8(Word), FErrors, Expected.size()), Expected);
    EXPECT_EQ(JsonAnswerLine(*Results, WideToUtf8(Word), FErrors, Expected.size() - 1),
              std::nullopt);
  }
  EXPECT_TRUE(FPresenter.Texts.empty());
}

}  // namespace
}  // namespace quillon::lookup
