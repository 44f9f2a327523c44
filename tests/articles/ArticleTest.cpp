// The article family (BaseArticle.h, LocalArticle.h) over an in-memory record file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "articles/BaseArticle.h"
#include "articles/LocalArticle.h"
#include "articles/TagTranslator.h"
#include "articles/TemplateManager.h"
#include "storage/BaseFile.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Article text in memory that counts its reads, behind an article index of the
// FormatVersion given.
class TMemoryRecords final : public TAppendFile {
 public:
  explicit TMemoryRecords(std::string Bytes, std::int32_t FormatVersion = 0x10002)
      : FBytes(std::move(Bytes)), Index("test", this, nullptr, FormatVersion) {}
  std::int32_t GetSize() override { return static_cast<std::int32_t>(FBytes.size()); }
  // Each call is counted, so a test can tell whether an article served its text from cache or read
  // the records again.
  std::int32_t Read(void* Buffer, std::int32_t Offset, std::int32_t Count) override {
    ++Reads;
    std::memcpy(Buffer, FBytes.data() + Offset, static_cast<std::size_t>(Count));
    return Count;
  }
  void Clear() override {}
  std::int32_t Append(const void* /*Buffer*/, std::int32_t /*Count*/) override { return 0; }
  int Reads = 0;

 protected:
  void DoBeginUpdate(bool /*Rewrite*/) override {}
  void DoEndUpdate() override {}

 private:
  std::string FBytes;

 public:
  TArticleIndex1x Index;
};

// Holds an article for a test and releases it at the end.
template <class T>
struct THeld {
  // Takes the first reference at once, because Create hands back an article whose first Acquire
  // returns 1. The destructor gives that reference back, and copying is deleted so the release
  // happens just once.
  explicit THeld(T* Article) : Article(Article) { Article->Acquire(); }
  ~THeld() { Article->Release(); }
  THeld(const THeld&) = delete;
  THeld& operator=(const THeld&) = delete;
  T* operator->() const { return Article; }
  T* Article;
};

// Builds template source: a marker line, the [TEMPLATESTART] line, Page with a CRLF after it, then
// Rest, such as an [OPTIONS] section. That CRLF is why rendered forms below end in \r\n, as
// "S:<#*>" renders "S:body\r\n".
std::string Tpl(const std::string& Page, const std::string& Rest = {}) {
  return "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n" + Page + "\r\n" + Rest;
}

TEST(ArticleTest, ReleaseFreesOnceAndNotifies) {
  TMemoryRecords Records("text");
  int Notified = 0;
  TLocalArticle* Article =
      TLocalArticle::Create(&Records.Index, 0, {7, 0, 4, 0}, [&](TBaseArticle& A) {
        EXPECT_EQ(A.ArticleID(), 7);
        ++Notified;
      });
  EXPECT_EQ(Article->Acquire(), 1);
  EXPECT_EQ(Article->Acquire(), 2);
  EXPECT_EQ(Article->Release(), 1);
  EXPECT_EQ(Notified, 0);
  // Acquire and Release return the new count, going 1, 2, then 1. Only the drop to 0 calls OnFree.
  EXPECT_EQ(Article->Release(), 0);
  EXPECT_EQ(Notified, 1);

  TLocalArticle* Silent =
      TLocalArticle::Create(&Records.Index, 0, {8, 0, 4, 0}, [&](TBaseArticle&) { ++Notified; });
  // OnFree is cleared before the last Release, so freeing runs no callback and Notified stays at
  // 1.
  Silent->OnFree = nullptr;
  Silent->Acquire();
  Silent->Release();
  EXPECT_EQ(Notified, 1);
}

TEST(ArticleTest, ButtonStyleFollowsTheArticleType) {
  TMemoryRecords Records("");
  // Types 1 to 3 give Internet buttons; 0 and 4 give UpDown.
  const std::pair<std::int32_t, TButtonStyle> Cases[] = {
      {0, TButtonStyle::UpDown},   {1, TButtonStyle::Internet}, {2, TButtonStyle::Internet},
      {3, TButtonStyle::Internet}, {4, TButtonStyle::UpDown},
  };
  for (const auto& [Type, Style] : Cases) {
    SCOPED_TRACE(Type);
    THeld Article(TLocalArticle::Create(&Records.Index, Type, {1, 0, 0, 0}));
    EXPECT_EQ(Article->ButtonStyle(), Style);
  }
  const std::pair<const char*, TButtonStyle> NoHit[] = {{"internet", TButtonStyle::Internet},
                                                        {"UPDOWN", TButtonStyle::UpDown},
                                                        {"other", TButtonStyle::None}};
  for (const auto& [Button, Style] : NoHit) {
    SCOPED_TRACE(Button);
    // A no-hit article takes its style from the template's Button option instead, matched without
    // regard to case. Any other value gives None.
    TTemplateManager Template(-1);
    ASSERT_TRUE(Template.Load(
        {}, AnsiString(Tpl("x", std::string("[OPTIONS]\r\nButton=") + Button + "\r\n"))));
    THeld Article(TNoHitArticle::Create(nullptr, &Template));
    EXPECT_EQ(Article->ButtonStyle(), Style);
    EXPECT_EQ(Article->ArticleID(), NoHitArticleID);
  }
}

TEST(ArticleTest, RecordsReadByFormatVersion) {
  // "é" in Windows-1252, then the same bytes taken as UTF-16: 0x61E9 and a dropped byte.
  const std::string Bytes = std::string("\xE9") + "a!";
  TMemoryRecords Ansi(Bytes, 0x20001);
  THeld AnsiArticle(TLocalArticle::Create(&Ansi.Index, 0, {1, 0, 3, 0}));
  EXPECT_EQ(AnsiArticle->GetText(), u"\u00E9a!");
  TMemoryRecords Wide(Bytes, 0x20002);
  THeld WideArticle(TLocalArticle::Create(&Wide.Index, 0, {1, 0, 3, 0}));
  EXPECT_EQ(WideArticle->GetText(), u"\u61E9");
}

TEST(ArticleTest, LocatorOutsideTheFileIsRefused) {
  TMemoryRecords Records("abc");
  // Each locator lies outside the three bytes. In turn: 2 + 5 passes the end, the offset is
  // negative, the length is negative, or offset plus length overflows 32 bits.
  const TArticleLocator Bad[] = {
      {1, 2, 5, 0}, {1, -1, 1, 0}, {1, 0, -3, 0}, {1, 0x7FFFFFFF, 0x7FFFFFFF, 0}};
  for (const auto& Locator : Bad) {
    THeld Article(TLocalArticle::Create(&Records.Index, 0, Locator));
    // Create accepts the bad locator; the error code only comes when GetText reads.
    EXPECT_EQ(test::CodeRaisedBy<EqlIndexException>([&] { (void)Article->GetText(); }),
              ErrorCode::InvalidOffset);
  }
  // With no index the text is empty rather than an error, even for length 99.
  THeld Unread(TLocalArticle::Create(nullptr, 0, {1, 0, 99, 0}));
  EXPECT_EQ(Unread->GetText(), u"");
}

TEST(ArticleTest, FormsAreCachedAndTheTextDroppedOnceBothExist) {
  TMemoryRecords Records("body");
  TTemplateManager Long(0x10002);
  TTemplateManager Short(0x10002);
  ASSERT_TRUE(Long.Load({}, AnsiString(Tpl("L:<#*>"))));
  ASSERT_TRUE(Short.Load({}, AnsiString(Tpl("S:<#*>"))));
  THeld Article(TLocalArticle::Create(&Records.Index, 0, {1, 0, 4, 0}));
  Article->LongTemplate = &Long;
  Article->ShortTemplate = &Short;
  EXPECT_EQ(Article->GetShortHtml(), u"S:body\r\n");
  EXPECT_EQ(Records.Reads, 1);
  // The full form reuses the text already read, and the second call returns the cached page, so
  // Reads stays 1.
  EXPECT_EQ(Article->GetFullHtml(), u"L:body\r\n");
  EXPECT_EQ(Article->GetFullHtml(), u"L:body\r\n");
  EXPECT_EQ(Records.Reads, 1);
  // Both forms exist: the text was dropped and is read again when asked for.
  EXPECT_EQ(Article->GetText(), u"body");
  EXPECT_EQ(Records.Reads, 2);
  // ClearCache drops the cached forms, so Prerender must read the text again, which is the third
  // read.
  Article->ClearCache();
  Article->Prerender();
  EXPECT_EQ(Records.Reads, 3);
  // Without templates the page is the text.
  THeld Bare(TLocalArticle::Create(&Records.Index, 0, {2, 0, 4, 0}));
  EXPECT_EQ(Bare->GetFullHtml(), u"body");
}

TEST(ArticleTest, ShortFormOfA1xArticle) {
  // Three locators point into these records. Offset 0, length 600 is the x run; 601, length 15 is
  // "a\r\nb<!--NOHW-->"; 617, length 16 is "<!--FULLHTML-->c".
  TMemoryRecords Records(std::string(600, 'x') + "|" + "a\r\nb<!--NOHW-->" + "|" +
                         "<!--FULLHTML-->c");
  TTemplateManager Short(0x10002);
  ASSERT_TRUE(Short.Load({}, AnsiString(Tpl("<#*>"))));
  const auto Make = [&](std::int32_t Offset, std::int32_t Length, const char* Headword) {
    TArticle1x* Article = TArticle1x::Create(&Records.Index, 0, {1, Offset, Length, 0});
    Article->ShortTemplate = &Short;
    Article->SetHeadword(AnsiString(std::string(Headword)));
    return Article;
  };
  {
    // The short form wraps the text in a whole page. It shows the headword, cut at its first line,
    // escaped and in bold, then only 500 of the 600 characters.
    THeld Long(Make(0, 600, "<script>x</script>\nsecond line"));
    const WideString Html = Long->GetShortHtml();
    EXPECT_THAT(WideToUtf8(Html), StartsWith("<HTML><HEAD>\r\n  <TITLE>QUILLON</TITLE>"));
    EXPECT_THAT(WideToUtf8(Html), HasSubstr("<b>&lt;script&gt;x&lt;/script&gt;</b> \r\n" +
                                            std::string(500, 'x') + "</BODY> </HTML> "));
  }
  {
    // Text holding <!--NOHW--> gets no bold headword, and its CRLF becomes <br>.
    THeld NoHeadword(Make(601, 15, "w"));
    EXPECT_THAT(WideToUtf8(NoHeadword->GetShortHtml()),
                HasSubstr("> a<br>b<!--NOHW--><br></BODY>"));
  }
  {
    // Text starting with <!--FULLHTML--> skips the page wrapper, so only the CRLF that Tpl adds
    // follows it.
    THeld Full(Make(617, 16, "w"));
    EXPECT_EQ(Full->GetShortHtml(), u"<!--FULLHTML-->c\r\n");
  }
}

TEST(ArticleTest, NoHitTextIsTheWordEscaped) {
  TTemplateManager NoHit(-1);
  ASSERT_TRUE(NoHit.Load({}, AnsiString(Tpl("No entry for <#*>."))));
  THeld Article(TNoHitArticle::Create(nullptr, &NoHit));
  // Only the first line of the headword is kept, and <#*> receives it with <, > and & escaped.
  Article->SetHeadword("a<b>&c\nrest");
  EXPECT_EQ(Article->GetHeadword(), AnsiString("a<b>&c"));
  EXPECT_EQ(Article->GetShortHtml(), u"No entry for a&lt;b&gt;&amp;c.\r\n");
}

TEST(ArticleTest, Article20ReadsExpandedRecords) {
  TTagTranslator Tags;
  // The index expands the stored bytes through this translator, so they come back as a b element
  // around x.
  Tags.LoadFromString("b=2\r\n");
  TMemoryRecords Records("\x82x\xC2");
  TArticleIndex20 Index("test", &Records, nullptr, 0x20000, &Tags);
  THeld Article(TArticle20::Create(&Index, 0, {1, 0, 3, 0}));
  EXPECT_EQ(Article->GetText(), u"<b>x</b>");
}

}  // namespace
}  // namespace quillon
