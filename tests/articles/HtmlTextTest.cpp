#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "articles/HtmlNesting.h"
#include "articles/HtmlText.h"

namespace quillon {
namespace {

struct TCase {
  const char* Name;
  std::string Html;
  std::string Expected;
};

void RunCases(const std::vector<TCase>& Cases) {
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(HtmlToText(C.Html), C.Expected);
  }
}

TEST(HtmlTextTest, BlocksBecomeLinesAndWhitespaceCollapses) {
  RunCases({
      {"empty", "", ""},
      {"plain text", "  a  \n\t b  ", "a b"},
      {"divs are lines", "<div>a</div><div> b </div>c", "a\nb\nc"},
      {"nested divs make no empty lines", "<div><div><div>a</div></div></div><div>b</div>", "a\nb"},
      {"inline elements join", "<b>bold</b><i>it</i> <span>x</span>", "boldit x"},
      {"space across inline edges", "<b>a </b> <i> b</i>", "a b"},
      {"br ends a line", "a<br>b<br/>  c", "a\nb\nc"},
      {"two br leave one empty line, more no more", "a<br><br>b<br><br><br><br>c", "a\n\nb\n\nc"},
      {"leading and trailing breaks go", "<br><br>a<br><br>", "a"},
      {"paragraphs stand apart", "<p>one</p><p>two</p>three", "one\n\ntwo\n\nthree"},
      {"heading stands apart", "<div>x</div><h2>Title</h2><div>y</div>", "x\n\nTitle\n\ny"},
      {"pre keeps its blanks", "<pre>a  b\n  c</pre>", "a  b\n  c"},
      {"blank pre lines make one empty line", "x<pre> \n  \n \ny</pre>", "x\n\ny"},
      {"table cells joined", "<table><tr><td>a</td><td>b</td></tr><tr><th>c</th></tr></table>",
       "a | b\nc"},
      {"dd indented", "<dl><dt>term</dt><dd>meaning</dd></dl>", "term\n  meaning"},
  });
}

TEST(HtmlTextTest, ListsAreNumberedOrBulleted) {
  RunCases({
      {"ordered", "<ol><li>one</li><li>two</li></ol>", "1. one\n2. two"},
      {"ordered from start", "<ol start=\"9\"><li>nine</li><li>ten</li></ol>", "9. nine\n10. ten"},
      {"bad start ignored", "<ol start=\"x\"><li>a</li></ol>", "1. a"},
      {"bulleted", "<ul><li>a</li><li>b</li></ul>", "* a\n* b"},
      {"nested lines up with the item's text",
       "<ol><li>a<ul><li>b<br>c</li></ul></li><li>d</li></ol>", "1. a\n   * b\n     c\n2. d"},
      {"an item of blocks keeps its marker", "<ul><li><div>x</div><div>y</div></li></ul>",
       "* x\n  y"},
      {"empty item leaves no marker behind", "<ul><li></li></ul>z", "z"},
  });
}

TEST(HtmlTextTest, EntitiesAreDecodedAndUnrenderedPartsDropped) {
  RunCases({
      {"named and numeric references", "caf&eacute; &amp; &lt;b&gt; &#x263A;&#233;",
       "caf\xC3\xA9 & <b> \xE2\x98\xBA\xC3\xA9"},
      {"no-break spaces are kept", "a&nbsp;&nbsp;b", "a  b"},
      {"unknown entity stays", "&schwa;x", "&schwa;x"},
      {"head, style and script go",
       "<html><head><title>T</title><style>b{}</style></head><body>a<script>x()</script>"
       "<noscript>n</noscript><style>i{}</style>b</body></html>",
       "ab"},
      {"comments go", "a<!-- hidden -->b", "ab"},
      {"a whole page with a doctype",
       "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>T</title>"
       "</head><body bgcolor=\"#fff\"><p>x <b>y</b></p></body></html>",
       "x y"},
      {"links are their words", "see <a href=\"../WORD/home\">home</a>, <a href=\"x\">x</a>",
       "see home, x"},
      {"images are their alt text", "a <img src=\"x.gif\" alt=\"[picture]\"> b<img src=y>",
       "a [picture] b"},
      {"a charset in the page changes nothing",
       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
       "<div>\xC3\xA9</div>",
       "\xC3\xA9"},
      {"broken mark-up is read as far as it goes", "<div>a<b>b</div><p>c<", "ab\n\nc<"},
  });
}

// Count times Open, then Text, then Count times Close.
std::string Nest(const std::string& Open, const std::string& Close, std::size_t Count,
                 const std::string& Text) {
  std::string Html;
  for (std::size_t I = 0; I < Count; ++I) Html += Open;
  Html += Text;
  for (std::size_t I = 0; I < Count; ++I) Html += Close;
  return Html;
}

// libxml2 gave up on a whole page nested 256 deep, so the page read as nothing, and
// took the text after an embed element (which it does not know as empty) for the
// element's content, which is not shown.
TEST(HtmlTextTest, DeepPagesAndTextAfterVoidElementsKeepTheirText) {
  RunCases({
      {"text after an embed", "A<embed src=x>B<i>C</i>", "ABC"},
      {"after a source and a track", "<video><source src=a>B<track src=c>D</video>E", "BDE"},
      {"nested 256 deep", Nest("<div>", "</div>", 256, "deep") + "after", "deep\nafter"},
      {"nested 100,000 deep", Nest("<b>", "</b>", 100000, "deep") + " after", "deep after"},
      {"lines below the nesting kept apart",
       Nest("<div>", "</div>", MaxNesting, Nest("<div>a</div>", "", 3, "<div>b</div>")),
       "a\na\na\nb"},
  });
}

// At the depth where pages begin to be flattened the scanner hands the page over to the
// parser, so the two still give one text.
TEST(HtmlTextTest, TheScannerStopsWhereFlatteningStarts) {
  for (const std::size_t Depth : {MaxNesting - 1, MaxNesting, MaxNesting + 1}) {
    for (const std::string& Page : {Nest("<div>x", "</div>", Depth, "y"),
                                    "<html><body>" + Nest("<div>x", "</div>", Depth, "y")}) {
      SCOPED_TRACE(Page);
      const std::optional<std::string> Plain = PlainHtmlToText(Page);
      if (Plain) {
        EXPECT_EQ(*Plain, HtmlToTextByParser(Page));
      }
      EXPECT_EQ(HtmlToText(Page), HtmlToTextByParser(Page));
    }
  }
  // The page's html end tag closes nothing else, for the parser either.
  EXPECT_EQ(PlainHtmlToText("<html><div c=\"\">o</html>m"), "om");
  EXPECT_EQ(HtmlToTextByParser("<html><div c=\"\">o</html>m"), "om");
  EXPECT_TRUE(PlainHtmlToText(Nest("<div>", "</div>", MaxNesting, "y")).has_value());
  EXPECT_FALSE(PlainHtmlToText(Nest("<div>", "</div>", MaxNesting + 1, "y")).has_value());
}

// The page shell our templates put around an article.
std::string InPage(const std::string& Article) {
  return "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
         "<style type=\"text/css\">\r\nbody { color: #1e1e1e; }\r\n</style></head>\r\n"
         "<body bgcolor=\"#FFFFFF\">\r\n<div class=\"article\">" +
         Article + "</div>\r\n</body></html>\r\n";
}

// The scanner must give the parser's text for every page it reads: the nesting of the
// elements it knows and the blank text between them, which the parser keeps or drops
// depending on the element before it.
TEST(HtmlTextTest, PlainMarkupReadsAsThroughTheParser) {
  const char* const Elements[] = {"a",    "b",      "div", "em",  "i", "small",
                                  "span", "strong", "sub", "sup", "u"};
  const char* const Shapes[] = {
      "<X>a</X> <Y>b</Y>c",
      "<X> <Y>b</Y> </X> c",
      "x <X><Y>a</Y> <br> b</X>\n<Y>z</Y>",
      "<X>a<img src=\"p.gif\" alt=\"[p]\"> <Y>b</Y></X> <img alt='q'>\n\t<Y>c</Y>",
      "&lt; <X>&amp;&quot;</X>\n<Y> &#39;&nbsp;x</Y> <br/>",
      "<X><Y> </Y> <Y>y</Y>\r\n</X>\r\n<X>x</X>",
  };
  for (const char* Shape : Shapes) {
    for (const char* X : Elements) {
      for (const char* Y : Elements) {
        if (std::string_view(X) == "a" && std::string_view(Y) == "a") continue;
        std::string Html = Shape;
        for (std::size_t At; (At = Html.find('X')) != std::string::npos;) Html.replace(At, 1, X);
        for (std::size_t At; (At = Html.find('Y')) != std::string::npos;) Html.replace(At, 1, Y);
        for (const std::string& Page : {Html, InPage(Html)}) {
          SCOPED_TRACE(Page);
          const std::optional<std::string> Plain = PlainHtmlToText(Page);
          ASSERT_TRUE(Plain.has_value());
          EXPECT_EQ(*Plain, HtmlToTextByParser(Page));
        }
      }
    }
  }
}

// Anything else goes to the parser, whatever the scanner had read before it.
TEST(HtmlTextTest, OtherMarkupIsLeftToTheParser) {
  const char* const Pages[] = {
      "<div>a<p>b</p></div>",                    // an element it does not know
      "<DIV>a</DIV>",                            // upper case
      "a<!-- c -->b",                            // a comment
      "<div>a<b>b</div>c</b>",                   // end tags out of order
      "<a href=\"x\">a<a href=\"y\">b</a></a>",  // a link inside a link
      "<b>x</b></body>y",                        // the body's own end
      "<b>a<style>b{}</style></b>",              // a style sheet inside an element
      "<div class=x>a</div>",                    // an unquoted attribute
      "<div title=\"a&amp;b\">c</div>",          // a reference in an attribute
      "&eacute;&#233;&#x41;",                    // less common references
      "a\xC3(b",                                 // text that is not UTF-8
      "a\x01z",                                  // a control code
      "<style>b{}\x01</style>x",                 // a control code in a style sheet
      "<img alt=\"a\xC3\">",                     // an attribute that is not UTF-8
      "<b>x</b><br>   <i>y</i>a<",               // a lone '<'
  };
  for (const char* Html : Pages) {
    SCOPED_TRACE(Html);
    EXPECT_FALSE(PlainHtmlToText(Html).has_value());
    EXPECT_EQ(HtmlToText(Html), HtmlToTextByParser(Html));
  }
}

// The shape the dictd import gives an article: the headword line, then one sense per
// block, cross-references as links.
TEST(HtmlTextTest, ImportedArticleReadsAsLines) {
  const std::string Html =
      "<html><head><style>.hw{}</style></head><body><div class=\"article\">"
      "<div class=\"hw\"><b>house</b> <span class=\"pron\">/ha\xCA\x8As/</span> "
      "<span class=\"pos\">&lt;n, sg&gt;</span></div>\n"
      "<div class=\"sense\"><span class=\"num\">1.</span> Haus</div>\n"
      "<div class=\"sense\"><span class=\"num\">2.</span> Geb&auml;ude</div>\n"
      "<div class=\"xref\">see: <a href=\"../WORD/home\">home</a></div>"
      "</div></body></html>";
  EXPECT_EQ(HtmlToText(Html), "house /ha\xCA\x8As/ <n, sg>\n1. Haus\n2. Geb\xC3\xA4ude\nsee: home");
}

}  // namespace
}  // namespace quillon
