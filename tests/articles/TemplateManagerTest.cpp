/*
 * Tests TTemplateManager by loading template text that starts with the header line and a
 * [TEMPLATESTART] section, setting article fields, rendering to a wide string and comparing the
 * UTF-8 form. The Render helpers chain Load, SetData and Render in that order and strip the page's
 * closing line break. Cases cover header checks, parameters, field placeholders and modifiers,
 * translation rule sets (plain, wildcard, regular expression and entity), registry lookups, XML
 * and query loops, URL downloads through a TTemplateDownloader subclass, and XSL steps that must
 * not touch files. Errors surface either in M.Errors() or, once an error handler is set, in a
 * recording presenter.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "articles/RegistryTemplateSettings.h"
#include "articles/TemplateDownloader.h"
#include "articles/TemplateManager.h"
#include "base/ErrorHandler.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using ::testing::HasSubstr;

// Spliced into templates as single bytes: L comes before command words such as PRM:, RX:, REG;,
// URL: and LOOP;, while W appears in rule patterns and values where captured text goes.
const std::string L = "\xA3";
const std::string W = "\xA4";
// Version values given to TTemplateManager. Tests using Ansi exercise what their comments call the
// 8-bit path; tests using Unicode exercise the Unicode path.
constexpr std::int32_t Unicode = 0x20002;
constexpr std::int32_t Ansi = 0x10002;

std::string Tpl(const std::string& Page, const std::string& Rest = {}) {
  // Each line ends in CRLF. The page is one line, and Rest follows as further sections such as
  // [TRANSLATION] or [URL].
  return "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n" + Page + "\r\n" + Rest;
}

TTemplateData Article(const std::string& Utf8Text) {
  // Index 0 holds the text and indexes 1 and 2 are empty. That is why <#1> and <#2> render empty
  // while <#0> and <#*> give the text.
  return std::vector<WideString>{Utf8ToWide(Utf8Text), u"", u""};
}

// Renders Template over the article text Text and returns the page as UTF-8 without
// the line break that ends the page.
std::string Render(TTemplateManager& M, const std::string& Template, const std::string& Text) {
  EXPECT_TRUE(M.Load({}, AnsiString(Template)));
  M.SetData(Article(Text));
  WideString Html;
  M.Render(Html);
  std::string Page = WideToUtf8(Html);
  // Removes only the single CRLF that Tpl puts after the page line.
  if (Page.ends_with("\r\n")) Page.resize(Page.size() - 2);
  return Page;
}

std::string Render(std::int32_t Version, const std::string& Template, const std::string& Text) {
  TTemplateManager M(Version);
  return Render(M, Template, Text);
}

TEST(TemplateManagerTest, LoadChecksHeaderAndStartSection) {
  TTemplateManager M(Unicode);
  // Header and section names match whatever their case.
  EXPECT_TRUE(M.Load({}, AnsiString("//vora-template\r\n[templatestart]\r\nfirst\r\n")));
  EXPECT_TRUE(M.Errors().empty());
  // A blank line before the header: refused, the previous template stays.
  EXPECT_FALSE(M.Load({}, AnsiString("\r\n//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\nsecond\r\n")));
  ASSERT_EQ(M.Errors().size(), 1U);
  EXPECT_EQ(M.Errors()[0].Message, "Invalid template - header missing");
  EXPECT_FALSE(M.Load({}, AnsiString("//VORA-TEMPLATE\r\n[PAGE]\r\nx\r\n")));
  EXPECT_EQ(M.Errors()[0].Message, "Invalid template - [TEMPLATESTART] - section missing");
  WideString Html;
  M.Render(Html);
  // Render still yields the first template, so failed loads leave the last good one in place.
  EXPECT_EQ(Html, u"first\r\n");
}

TEST(TemplateManagerTest, ParametersFillAndTheRestGo) {
  TTemplateManager M(Unicode);
  // "a;b" splits at the semicolon into PRM:1 and PRM:2. PRM:3 has no value and renders empty,
  // which gives "a-b-".
  ASSERT_TRUE(
      M.Load({}, AnsiString(Tpl("<" + L + "PRM:1>-<" + L + "PRM:2>-<" + L + "PRM:3>")), "a;b"));
  WideString Html;
  M.Render(Html);
  EXPECT_EQ(Html, u"a-b-\r\n");
}

TEST(TemplateManagerTest, FieldsOfTheArticleArray) {
  struct TCase {
    const char* Name;
    std::string Page;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"star", "<#*>", "text"},
      {"zero", "<#0>", "text"},
      {"non-numeric name", "<#body>", "text"},
      {"one is empty", "(<#1>)", "()"},
      {"two is empty", "(<#2>)", "()"},
      {"beyond the array", "(<#5>)", "()"},
      {"dotted spec stays outside a loop", "<#a.b>", "<#a.b>"},
      {"every occurrence, any case", "<#X>|<#x>", "text|text"},
      {"left modifier", "<#*:L2>", "te"},
      {"right modifier", "<#*:r3>", "ext"},
      {"upper modifier", "<#*:U>", "TEXT"},
      {"zero keeps all", "<#*:L0>", "text"},
      {"unterminated placeholder stays", "a <#*", "a <#*"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The text "  text " carries blanks on both sides, and every expected value shows them trimmed
    // on this path: L2 gives "te", not two spaces.
    EXPECT_EQ(Render(Unicode, Tpl(C.Page), "  text "), C.Expected);
  }
}

// Fuzz finding: an article text holding a placeholder was set in again for every
// later placeholder of the same text, so the page grew without end.
TEST(TemplateManagerTest, PlaceholdersInsideInsertedTextStay) {
  // Inserted text is not scanned again, so "a<#*>b" appears verbatim once per placeholder and the
  // page does not grow.
  EXPECT_EQ(Render(Unicode, Tpl("<#* F>|<#*>|<#*>"), "a<#*>b"), "a<#*>b|a<#*>b|a<#*>b");
  EXPECT_EQ(Render(Ansi, Tpl("<#*>|<#0>"), "<#0><#*>"), "<#0><#*>|<#0><#*>");
}

TEST(TemplateManagerTest, ModifiersOnEightCharacters) {
  const std::pair<const char*, const char*> Cases[] = {
      {"L5", "abcdefgh"}, {"R3", "abcdefgh"}, {"L0", "abcdefgh"}, {"L20", "abcdefgh"},
      {"U", "abcdefgh"},  {"C", "abcdefgh"},  {"Q", "abcdefgh"},
  };
  // Matched to Cases by index. L20 asks for more than the eight characters and keeps all of them;
  // C and Q leave this lowercase input unchanged.
  const char* Expected[] = {"abcde",    "fgh",      "abcdefgh", "abcdefgh",
                            "ABCDEFGH", "abcdefgh", "abcdefgh"};
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(Cases[I].first);
    EXPECT_EQ(Render(Ansi, Tpl(std::string("<#*:") + Cases[I].first + ">"), Cases[I].second),
              Expected[I]);
  }
}

TEST(TemplateManagerTest, EightBitPathRepairsUtf8AndKeepsBlanks) {
  // The page holds the bytes C3 A9 (UTF-8 of e acute) in the template's code page.
  EXPECT_EQ(Render(Ansi, Tpl("caf\xC3\xA9"), ""), "caf\xC3\xA9");
  // Fields are not trimmed on the 8-bit path.
  EXPECT_EQ(Render(Ansi, Tpl("(<#*>)"), " x "), "( x )");
}

TEST(TemplateManagerTest, RuleSetsWithSuffixesApplyInOrder) {
  const std::string Rules =
      "[TRANSLATION]\r\n*=DEFTRANS\r\n"
      "[DEFTRANS]\r\n<hw>=<b>\r\n</hw>=</b><br>\r\n"
      "[DEFTRANS-QL201]\r\n<b>=<strong>\r\n";
  TTemplateManager M(Unicode);
  M.SetSuffixes("QL200,QL201,QL202,QL207");
  const std::string Template = Tpl("<#*>", Rules);
  EXPECT_EQ(Render(M, Template, "<hw>house</hw> a building"), "<strong>house</b><br> a building");
  // A second render gives the same page, so rule sets do not pile up between renders.
  EXPECT_EQ(Render(M, Template, "<hw>house</hw> a building"), "<strong>house</b><br> a building");
  EXPECT_EQ(Render(M, Template, "no headword"), "no headword");
}

TEST(TemplateManagerTest, PlainRulesCompareCaseOnlyOnTheEightBitPath) {
  const std::string Template = Tpl("<#*>", "[TRANSLATION]\r\n*=R\r\n[R]\r\n<HW>=[hw]\r\n");
  // The Unicode path matches "<HW>" against "<hw>" without regard to case; the 8-bit path does
  // not.
  EXPECT_EQ(Render(Unicode, Template, "<hw>x</hw>"), "[hw]x</hw>");
  EXPECT_EQ(Render(Ansi, Template, "<hw>x</hw>"), "<hw>x</hw>");
}

TEST(TemplateManagerTest, WildcardRulesOnBothPaths) {
  const std::string Nested = Tpl(
      "<#* F>", "[TRANSLATION]\r\nF=R\r\n[R]\r\n<b>" + W + "</b>=[" + L + "UCASE(" + W + ")]\r\n");
  // 8-bit: the innermost pair matches first.
  EXPECT_EQ(Render(Ansi, Nested, "<b>a<b>b</b>c</b>"), "<b>a[B]c</b>");
  // Unicode: the first suffix after the first prefix.
  EXPECT_EQ(Render(Unicode, Nested, "<b>a<b>b</b>c</b>"), "[A<B>B]c</b>");

  const std::string ToEnd =
      Tpl("<#* F>", "[TRANSLATION]\r\nF=R\r\n[R]\r\n#" + W + "=(" + W + ")\r\n");
  // A wildcard at the end of the pattern takes the rest of the text on the 8-bit path; the Unicode
  // path leaves the text untouched.
  EXPECT_EQ(Render(Ansi, ToEnd, "a#bc"), "a(bc)");
  EXPECT_EQ(Render(Unicode, ToEnd, "a#bc"), "a#bc");

  const std::string Marker =
      Tpl("<#*>", "[TRANSLATION]\r\n*=R\r\n[R]\r\n" + W + "x" + W + "=y" + W + "\r\n");
  // With W on both sides of x, "axa" becomes "aya".
  EXPECT_EQ(Render(Ansi, Marker, "axa"), "aya");
}

TEST(TemplateManagerTest, CapturedTextGetsItsOwnRuleSet) {
  const std::string Template =
      Tpl("<#*>", "[TRANSLATION]\r\n*=R\r\n<i>" + W + "</i>=INNER\r\n[R]\r\n<i>" + W + "</i>=<em>" +
                      W + "</em>\r\n[INNER]\r\na=A\r\n");
  EXPECT_EQ(Render(Ansi, Template, "a<i>a</i>"), "a<em>A</em>");
}

TEST(TemplateManagerTest, SelfNamingCaptureRuleEnds) {
  // The capture's rule set is the page's own: each capture translates its inside again.
  const std::string Template =
      Tpl("<#*>", "[TRANSLATION]\r\n*=R\r\n(" + W + ")=R\r\n[R]\r\n(" + W + ")=[" + W + "]\r\n");
  // 200 nested parentheses, each captured and translated again by R. The test asks only that
  // rendering ends and keeps the x.
  const std::string Deep = std::string(200, '(') + "x" + std::string(200, ')');
  const std::string Page = Render(Ansi, Template, Deep);
  EXPECT_THAT(Page, HasSubstr("x"));
}

TEST(TemplateManagerTest, AcuteRuleOnTheUnicodePath) {
  const std::string Template = Tpl("<#*>", "[TRANSLATION]\r\n*=R\r\n[R]\r\n'=PREVACUTE\r\n");
  // On the Unicode path PREVACUTE drops the apostrophe and places the bytes CC 81 between "c" and
  // "a". The 8-bit path inserts the word literally.
  EXPECT_EQ(Render(Unicode, Template, "ca'fe"),
            "c\xCC\x81"
            "afe");
  EXPECT_EQ(Render(Ansi, Template, "ca'fe"), "caPREVACUTEfe");
}

TEST(TemplateManagerTest, RegularExpressionRules) {
  struct TCase {
    const char* Name;
    std::string Rule;
    std::string Text;
    std::string Expected;
  };
  const TCase Cases[] = {
      {"groups", L + "RX:(\\w+)@(\\w+)=$2 at $1", "me@home", "home at me"},
      {"last match one before the end keeps the last character", L + "RX:a=b", "xaay", "xbby"},
      {"dot matches line breaks", L + "RX:<c>.*?</c>=", "a<c>x\ny</c>b", "ab"},
      {"zero-length match advances", L + "RX:x*=-", "ab", "-a-b-"},
      {"unset group is empty", L + "RX:(a)|(b)=[$2]", "ab", "[][b]"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Template = Tpl("<#* F>", "[TRANSLATION]\r\nF=R\r\n[R]\r\n" + C.Rule + "\r\n");
    EXPECT_EQ(Render(Ansi, Template, C.Text), C.Expected);
    // Both paths must agree on every case.
    EXPECT_EQ(Render(Unicode, Template, C.Text), C.Expected);
  }
}

TEST(TemplateManagerTest, RegularExpressionsKeepCharactersOutsideTheCodePage) {
  // IPA and Greek are not in Windows-1252: on the Unicode path a pattern runs over the
  // text itself, not over a narrowed copy that turns them into '?'.
  const struct {
    const char* Name;
    std::string Rule;
    const char* Text;
    const char* Expected;
  } Cases[] = {
      {"untouched text survives", L + "RX:<x>.*?</x>=", "/ha\xCA\x8As/<x>1</x> \xCE\xB1",
       "/ha\xCA\x8As/ \xCE\xB1"},
      {"a dot is one character", L + "RX:h(.)s=[$1]", "h\xCA\x8As", "[\xCA\x8A]"},
      {"an empty match steps over whole characters", L + "RX:x*=-", "\xCA\x8A\xCE\xB1",
       "-\xCA\x8A-\xCE\xB1-"},
      // The rule's own code-page text: 0xE9 is "e acute" in the pattern and the value.
      {"code-page pattern and value", L + "RX:caf\xE9=th\xE9", "caf\xC3\xA9 \xCA\x8A",
       "th\xC3\xA9 \xCA\x8A"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Template = Tpl("<#* F>", "[TRANSLATION]\r\nF=R\r\n[R]\r\n" + C.Rule + "\r\n");
    EXPECT_EQ(Render(Unicode, Template, C.Text), C.Expected);
  }
}

TEST(TemplateManagerTest, BadOrRunawayPatternIsReportedAndSkipped) {
  test::TRecordingPresenter Presenter;
  TErrorHandler Handler;
  Handler.SetPresenter(test::Lend(Presenter));
  TTemplateManager M(Unicode);
  M.SetErrorHandler(&Handler);
  const std::string Template =
      Tpl("<#* F>", "[TRANSLATION]\r\nF=R\r\n[R]\r\n" + L + "RX:(unclosed=x\r\n" + L +
                        "RX:(a+)+$=y\r\nz=Z\r\n");
  const std::string Text = std::string(40, 'a') + "!z";
  EXPECT_EQ(Render(M, Template, Text), std::string(40, 'a') + "!Z");
  ASSERT_EQ(Presenter.Texts.size(), 2U);
  EXPECT_THAT(Presenter.Details[0], HasSubstr("(unclosed"));
  // The second report names a limit, so a runaway match is cut off rather than allowed to run on.
  EXPECT_THAT(Presenter.Details[1], HasSubstr("limit"));
}

TEST(TemplateManagerTest, RuleThatWouldMakeGigabytesIsSkipped) {
  test::TRecordingPresenter Presenter;
  TErrorHandler Handler;
  Handler.SetPresenter(test::Lend(Presenter));
  TTemplateManager M(Ansi);
  M.SetErrorHandler(&Handler);
  const std::string Long(4096, 'v');
  const std::string Many(8192, 'x');
  const std::string Template = Tpl("<#* F>", "[TRANSLATION]\r\nF=R\r\n[R]\r\nx=" + Long + "\r\n(" +
                                                 W + ")=" + std::string(8192, W[0]) + "\r\n" + L +
                                                 "RX:x=" + Long + "\r\ny=z\r\n");
  EXPECT_EQ(Render(M, Template, "(" + Many + ")y"), "(" + Many + ")z");
  EXPECT_EQ(Presenter.Texts.size(), 3U);
}

TEST(TemplateManagerTest, EndTransResolvesEntitiesAfterAmp) {
  const std::string Template = Tpl("<#* E>", "[TRANSLATION]\r\nE=ENDTRANS\r\n");
  // &amp;lt; turns into "<", because &amp; is resolved first and &lt; then. &EACUTE; resolves
  // regardless of case, &#xA; leaves nothing, and the unknown &nope; stays as written.
  EXPECT_EQ(Render(Unicode, Template, "&schwa;|&amp;lt;|&EACUTE;|&#xA;|&nope;"),
            "<img src=\"../FILE/schwa.gif\" align=\"middle\">|<|\xC3\xA9||&nope;");
}

TEST(TemplateManagerTest, RegistryReadsOnlyTheProgramsOwnKeys) {
  struct TSettings final : TTemplateSettings {
    std::vector<std::string> Asked;
    std::optional<AnsiString> ReadValue(TRegistryRoot Root, const AnsiString& Key,
                                        const AnsiString& Name) override {
      // Records each lookup as root number, key and value name, and answers every lookup with the
      // same value. The $CDROM$ prefix is then replaced by the data path passed to Load.
      Asked.push_back(std::to_string(static_cast<int>(Root)) + ":" + Key.Bytes() + ";" +
                      Name.Bytes());
      return AnsiString("$CDROM$\\pics");
    }
  } Settings;
  TTemplateManager M(Unicode);
  M.SetSettings(&Settings);
  ASSERT_TRUE(M.Load(
      {},
      AnsiString(Tpl("<" + L + "REG;a>|<" + L + "REG;B>|<" + L + "REG;c>|<" + L + "REG;none>",
                     "[REGISTRY]\r\na=Software\\Quillon\\Settings;Path\r\n"
                     "b=HKEY_CURRENT_USER\\Software\\Quillon;X\r\n"
                     "c=HKEY_CURRENT_USER\\Software\\Other;Secret\r\n")),
      {}, {}, "D:\\data\\"));
  WideString Html;
  M.Render(Html);
  EXPECT_EQ(WideToUtf8(Html), "D:\\data\\pics|D:\\data\\pics||\r\n");
  // "a" has no root and is asked with root 2; HKEY_CURRENT_USER is asked as root 1. "B" finds
  // entry b regardless of case. The key under Software\Other is refused without a lookup, and
  // "none" has no entry; both render empty.
  EXPECT_THAT(Settings.Asked, ::testing::ElementsAre("2:Software\\Quillon\\Settings;Path",
                                                     "1:Software\\Quillon;X"));
  ASSERT_EQ(M.Errors().size(), 1U);
  EXPECT_THAT(M.Errors()[0].Message, HasSubstr("refused"));
}

TEST(TemplateManagerTest, RegistryValuesFromTheProgramsRegistryFiles) {
  test::TTempDir Dir;
  TRegistryStore User(Dir / "user.reg");
  TRegistryStore Machine(Dir / "machine.reg");
  User.WriteString("Software\\Quillon\\Settings", "Colour", "blue \xC3\xA9");
  User.WriteDWord("Software\\Quillon\\Settings", "Size", 12);
  Machine.WriteString("Software\\Quillon", "DataPath", "/srv/q");
  // Lookups go to two files. The DWORD renders as decimal 12, the key with no root is found in the
  // Machine store, and the HKEY_USERS entry gives nothing.
  TRegistryTemplateSettings Settings(&User, &Machine);
  TTemplateManager M(Ansi);
  M.SetSettings(&Settings);
  ASSERT_TRUE(M.Load(
      {}, AnsiString(Tpl("<" + L + "REG;c>|<" + L + "REG;s>|<" + L + "REG;d>|<" + L + "REG;none>",
                         "[REGISTRY]\r\nc=HKEY_CURRENT_USER\\Software\\Quillon\\Settings;Colour\r\n"
                         "s=HKEY_CURRENT_USER\\Software\\Quillon\\Settings;Size\r\n"
                         "d=Software\\Quillon;DataPath\r\n"
                         "none=HKEY_USERS\\Software\\Quillon;DataPath\r\n"))));
  WideString Html;
  M.Render(Html);
  EXPECT_EQ(WideToUtf8(Html), "blue \xC3\xA9|12|/srv/q|\r\n");
}

TEST(TemplateManagerTest, XmlLoopsHonourTheirCount) {
  // The rows entry gives the element name i, then W, then the XML to split.
  const std::string Xml = "[XML]\r\nrows=i" + W + "<i>1</i><i>2</i><i>3</i>\r\n";
  const auto Loop = [&](const std::string& Count) {
    // "[" before /HEAD is printed once before the rows, "<#rows.*>," once per row, and "]" after
    // FOOT once at the end.
    return Tpl("<" + L + "LOOPXML;rows" + Count + ">[<" + L + "/HEAD><#rows.*>,<" + L + "FOOT>]<" +
                   L + "ENDLOOPXML>",
               Xml);
  };
  EXPECT_EQ(Render(Unicode, Loop(";2"), ""), "[1,2,]");
  EXPECT_EQ(Render(Unicode, Loop(""), ""), "[1,2,3,]");
  // A count of 0 removes the head and the foot too.
  EXPECT_EQ(Render(Unicode, Loop(";0"), ""), "");
}

TEST(TemplateManagerTest, QueryLoopsWithoutCallbackAreRemoved) {
  // No recordset callback is given to Load, so the loop and its body are removed.
  EXPECT_EQ(
      Render(Unicode,
             Tpl("a<" + L + "LOOP;q>x<#q.f><" + L + "ENDLOOP>b", "[QUERY]\r\nq=select\r\n"), ""),
      "ab");
}

// Commands are found among units that share a byte with the command character
// (U+01A3, U+A300) and among commands cut short.
TEST(TemplateManagerTest, CommandsAreFoundAmongLookalikeUnits) {
  const std::string Query = "[QUERY]\r\nq=select\r\n";
  // Characters that share a byte with the command character, plus commands cut short, pass through
  // from the article text unchanged, while the real loop is still found and removed.
  const std::string Lookalikes = "\xC6\xA3\xEA\x8C\x80<\xC2\xA3LOO<\xC2\xA3";
  EXPECT_EQ(Render(Unicode, Tpl("<#*>a<" + L + "LOOP;q>x<" + L + "ENDLOOP>b", Query), Lookalikes),
            Lookalikes + "ab");
  EXPECT_EQ(Render(Unicode, Tpl("<#*>|<#0>#", Query), Lookalikes),
            Lookalikes + "|" + Lookalikes + "#");
}

TEST(TemplateManagerTest, QueryLoopsFillRowFields) {
  // Yields three rows numbered 0 to 2 and raises for any field other than n.
  struct TRows final : TTemplateRecordset {
    int Row = 0;
    bool Eof() override { return Row >= 3; }
    void MoveNext() override { ++Row; }
    WideString FieldValue(const AnsiString& Name) override {
      if (Name != "n") Raise(ErrorCode::Unexpected, "TRows", "no field " + Name.Bytes());
      return Utf8ToWide(std::to_string(Row));
    }
  };
  TTemplateManager M(Unicode);
  std::string Opened;
  // ";2" stops the loop after two rows. <#*> in the query is filled from the article before the
  // callback sees it, and the unknown q.bad stays literal and logs an error.
  ASSERT_TRUE(M.Load({},
                     AnsiString(Tpl("<" + L + "LOOP;q;2><#q.n><#q.bad><" + L + "ENDLOOP>",
                                    "[QUERY]\r\nq=select <#*>\r\n")),
                     {}, [&](TTemplateManager&, const AnsiString& Query) {
                       Opened = Query.Bytes();
                       return std::make_shared<TRows>();
                     }));
  M.SetData(Article("w"));
  WideString Html;
  M.Render(Html);
  EXPECT_EQ(Opened, "select w");
  EXPECT_EQ(WideToUtf8(Html), "0<#q.bad>1<#q.bad>\r\n");
  EXPECT_THAT(M.Errors()[0].Message, HasSubstr("Field insert error - no field bad"));
}

TEST(TemplateManagerTest, ExtractElements) {
  EXPECT_THAT(
      TTemplateManager::ExtractElements(AnsiString("<a x='1'>one</a><b/><a>two</a><a>open"), "a,b"),
      ::testing::ElementsAre(AnsiString("one"), AnsiString(""), AnsiString("two")));
}

class TFakeDownloader final : public TTemplateDownloader {
 public:
  std::vector<std::string> Asked;

 protected:
  TDownloadResult Fetch(const std::string& Url) override {
    Asked.push_back(Url);
    // Any address containing "dead" fails; every other address comes back as a paragraph holding
    // the address.
    if (Url.find("dead") != std::string::npos) return {false, {}, {}, "connection refused"};
    return {true, "<p>" + Url + "</p>", "utf-8", "HTTP status 200"};
  }
};

TEST(TemplateManagerTest, UrlsDownloadInsertAndFallBack) {
  TFakeDownloader Downloader;
  TTemplateManager M(Unicode);
  M.SetDownloader(&Downloader);
  const std::string Template =
      Tpl("<" + L + "URL:web>|<" + L + "URL:dead>|<" + L + "URL:missing>",
          "[URL]\r\nweb=http://x/?q=<#*>&c=%C3%A9\r\ndead=http://dead/<#*>\r\n"
          "[URLFALLBACK]\r\ndead=<i>offline</i>\r\n");
  // dead falls back to its [URLFALLBACK] text. missing has no [URL] entry, so its command stays
  // literal; each case logs one error.
  EXPECT_EQ(Render(M, Template, "house"), "<p>http://x/?q=house&c=\xC3\xA9</p>|<i>offline</i>|<" +
                                              std::string("\xC2\xA3") + "URL:missing>");
  ASSERT_EQ(M.Errors().size(), 2U);
  EXPECT_EQ(M.Errors()[0].Message, "Error downloading url 'http://dead/house'");
  EXPECT_EQ(M.Errors()[1].Message, "URL 'missing' not found in [URL]");
  // The failed address is not asked again in the same lookup.
  Render(M, Template, "house");
  // The second render does not ask for the failed address again.
  EXPECT_EQ(std::count(Downloader.Asked.begin(), Downloader.Asked.end(), "http://dead/house"), 1);
  Downloader.ForgetFailures();
  Render(M, Template, "house");
  EXPECT_EQ(std::count(Downloader.Asked.begin(), Downloader.Asked.end(), "http://dead/house"), 2);
}

const std::string Sheet =
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\r\n"
    "<xsl:output method=\"html\"/>\r\n"
    "<xsl:template match=\"/\"><SPAN><b><xsl:value-of "
    "select=\"//hw\"/></b></SPAN></xsl:template>\r\n"
    "</xsl:stylesheet>";

TEST(TemplateManagerTest, XslStepsTransformFields) {
  // [TRANSXSL] applies the sheet to the field on the Unicode path.
  EXPECT_EQ(Render(Unicode, Tpl("<#*>", "[TRANSXSL]\r\n*=S\r\n[S]\r\n" + Sheet + "\r\n"),
                   "<e><hw>h\xC3\xA9</hw></e>"),
            "<SPAN><b>h\xC3\xA9</b></SPAN>");
  EXPECT_EQ(Render(Ansi, Tpl("<#*>", "[TRANSDXSL]\r\n*=S\r\n[S]\r\n" + Sheet + "\r\n"),
                   "<e><hw>h&x;</hw></e>"),
            "<e><hw>h&x;</hw></e>");
  EXPECT_EQ(
      Render(Ansi,
             Tpl("<#*>", "[TRANSDXSL]\r\n*=S\r\n[ENTITIES]\r\nx=#233\r\n[S]\r\n" + Sheet + "\r\n"),
             "<e><hw>h&x;</hw></e>"),
      "<b>h\xC3\xA9</b>");
  EXPECT_EQ(Render(Unicode, Tpl("<#*>", "[TRANSDXSL]\r\n*=S\r\n[S]\r\n" + Sheet + "\r\n"),
                   "<e><hw>h</hw>"),
            "Error in article");
}

TEST(TemplateManagerTest, XslFromAPublicationReadsAndWritesNothing) {
  test::TTempDir Dir;
  test::WriteFileBytes(Dir / "secret.xml", "<s>secret</s>");
  const std::string Uri = "file://" + (Dir / "secret.xml").string();
  const std::string Reader =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\">[<xsl:value-of select=\"document('" +
      Uri +
      "')\"/>]</xsl:template>"
      "</xsl:stylesheet>";
  const std::string Writer =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
      "xmlns:exsl=\"http://exslt.org/common\" extension-element-prefixes=\"exsl\">"
      "<xsl:template match=\"/\"><exsl:document href=\"" +
      (Dir / "out.txt").string() + "\">x</exsl:document>done</xsl:template></xsl:stylesheet>";
  const std::string Importer =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:import href=\"" +
      Uri + "\"/></xsl:stylesheet>";
  const std::string Entity = "<!DOCTYPE e [<!ENTITY x SYSTEM \"" + Uri + "\">]><e>&x;</e>";
  const std::string Copy =
      "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\">[<xsl:value-of select=\".\"/>]</xsl:template></xsl:stylesheet>";
  struct TCase {
    const char* Name;
    std::string Style;
    std::string Source;
  };
  // Each case tries to reach the temporary file another way: document(), exsl:document, xsl:import
  // or an external entity.
  const TCase Cases[] = {
      {"document() of a file", Reader, "<e/>"},
      {"exsl:document writes", Writer, "<e/>"},
      {"xsl:import of a file", Importer, "<e/>"},
      {"external entity in the article", Copy, Entity},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTemplateManager M(Unicode);
    const std::string Page =
        Render(M, Tpl("<#*>", "[TRANSXSL]\r\n*=S\r\n[S]\r\n" + C.Style + "\r\n"), C.Source);
    EXPECT_THAT(Page, ::testing::Not(HasSubstr("secret")));
  }
  // exsl:document must not have created a file either.
  EXPECT_FALSE(std::filesystem::exists(Dir / "out.txt"));
}

}  // namespace
}  // namespace quillon
