/*
 * Checks the entity handling. It covers the end-translation table and the in-place ApplyEndTrans
 * pass over wide text. It also covers TqlEntities::Convert, which rewrites references in ANSI HTML
 * for the view, with an optional extra name table and RemoveUnknown. Last comes FilterTags, which
 * strips the tags of elements the view does not render.
 */
#include <gtest/gtest.h>

#include <string>

#include "articles/Entities.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

TEST(EntitiesTest, EndTransTableHoldsEveryEntry) {
  const TWideStringHash& Table = EndTransTable();
  // Values are single characters or HTML fragments such as an image tag, and the numeric line-feed
  // reference is a key too.
  EXPECT_EQ(Table.ItemCount(), 138);
  EXPECT_EQ(Table.GetValue("&umacr;"), u"\u016A");
  EXPECT_EQ(Table.GetValue("&Alpha;"), u"A");
  EXPECT_EQ(Table.GetValue("&schwa;"), u"<img src=\"../FILE/schwa.gif\" align=\"middle\">");
  EXPECT_EQ(Table.GetValue("&voicedth;"), u"<sc><u>th</u></sc>");
  EXPECT_TRUE(Table.Exists("&#xA;"));
}

TEST(EntitiesTest, EndTransPass) {
  struct TCase {
    const char* Name;
    std::u16string Text;
    std::u16string Expected;
  };
  // Lookups ignore case, and the text that &amp; yields is looked up again, so &amp;lt; ends as
  // '<'. An '&' with no known name after it is left alone.
  const TCase Cases[] = {
      {"image entity", u"&schwa;", u"<img src=\"../FILE/schwa.gif\" align=\"middle\">"},
      {"line feed reference goes", u"a&#xA;b", u"ab"},
      {"escaped reference resolves", u"&amp;lt;", u"<"},
      {"keys ignore case", u"&EACUTE;&Eacute;", u"\u00E9\u00E9"},
      {"unknown stays", u"&nope; & x;", u"&nope; & x;"},
      {"ampersand alone", u"a & b", u"a & b"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    WideString Text = C.Text;
    ApplyEndTrans(Text);
    EXPECT_EQ(Text, C.Expected);
  }
}

TEST(EntitiesTest, ConvertForTheHtmlView) {
  const TqlEntities Entities;
  struct TCase {
    const char* Name;
    std::string Html;
    std::string Expected;
  };
  // Unlike ApplyEndTrans, names here compare with case, so &EURO; stays. Names the view shows
  // itself also stay, while others become a code-page byte, a Symbol font letter or plain text
  // such as '-'.
  const TCase Cases[] = {
      {"euro to its code-page byte", "&euro;", "\x80"},
      {"Omega to the Symbol font", "&Omega;", "<font face=\"Symbol\">W</font>"},
      {"known to the view stays", "&eacute;&nbsp;", "&eacute;&nbsp;"},
      {"unknown stays", "&frob;", "&frob;"},
      {"numeric reference stays", "&#233;", "&#233;"},
      {"names compare case", "&EURO;", "&EURO;"},
      {"unterminated", "&euro", "&euro"},
      {"several", "a&bull;b&minus;c",
       "a\x95"
       "b-c"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    AnsiString Html(C.Html);
    Entities.Convert(Html);
    EXPECT_EQ(Html, AnsiString(C.Expected));
  }
  TqlEntities Removing;
  Removing.RemoveUnknown = true;
  // With Extra given, &euro; stays as written where the default gives its byte, so the extra names
  // are consulted first. RemoveUnknown drops &zzz; and &frob;.
  const TEntityNames Extra = {{"frob", 0xF0000}, {"euro", 0}, {"sym", 0x10041}};
  AnsiString Html("&frob;|&euro;|&sym;|&zzz;");
  Removing.Convert(Html, &Extra);
  EXPECT_EQ(Html, AnsiString("|&euro;|<font face=\"Symbol\">A</font>|"));
}

TEST(EntitiesTest, FilterTagsKeepsOnlyRenderedElements) {
  struct TCase {
    const char* Name;
    std::string Html;
    std::string Expected;
  };
  // A lone '<' swallows everything up to the next '>'. So "< 2 <b>" goes whole and the bold start
  // tag is lost, while a '<' with no '>' after it stays.
  const TCase Cases[] = {
      {"self-closing br", "a<br/>b", "a<br/>b"},
      {"closing P in capitals", "<P>x</P>", "<P>x</P>"},
      {"font with attributes", "<font face=\"Arial\">x</font>", "<font face=\"Arial\">x</font>"},
      {"unknown element", "<hw>x</hw>", "x"},
      {"comment", "a<!--FULLHTML-->b", "ab"},
      {"entry end", "x</e>", "x"},
      {"lone angle bracket up to the next one", "1 < 2 <b>x</b>", "1 x</b>"},
      {"no closing bracket", "a <b", "a <b"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    AnsiString Html(C.Html);
    FilterTags(Html);
    EXPECT_EQ(Html, AnsiString(C.Expected));
  }
}

}  // namespace
}  // namespace quillon
