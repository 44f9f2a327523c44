/*
 * Checks InlinePage, which turns an article's HTML into a body and a list of style sheets that
 * hold no addresses into the publication. Stored files named by ../FILE/ addresses are fetched and
 * set in as base64 data URLs, and other links into the publication lose their address. Scripts,
 * event handlers, frames and script addresses are removed. TFakeResources stands in for the
 * publication: Links() resolves addresses against Base and answers fetches from a fixed map,
 * recording every address asked. The EscapeHtml and DataUrl helpers are checked as well.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "articles/InlinedPage.h"
#include "articles/TextCase.h"

namespace quillon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Every case passes this article base, and Resolve checks that it arrives unchanged.
constexpr const char* Base = "mk:@Quillon::EN/ARTID/12";

// Serves a few streams of publication EN and counts what it is asked.
struct TFakeResources {
  // Keyed by resolved address. The "odd" entry carries a media type holding a quote and an onload
  // attribute, to see whether it can break out of the src attribute.
  std::map<std::string, TPageResource> Streams = {
      {"mk:@Quillon::EN/FILE/dot.png", {"image/png", "PNG"}},
      {"mk:@Quillon::EN/FILE/say.wav", {"audio/wav", "RIFF"}},
      {"mk:@Quillon::EN/FILE/Kolofon.htm", {"text/html", "<script>x()</script>"}},
      {"mk:@Quillon::EN/FILE/odd", {"image/png\" onload=\"x", "?"}},
  };
  // Every address Fetch was called with, in order and with duplicates, so tests can check that
  // addresses are fetched once and that some are never fetched.
  std::vector<std::string> Asked;
  // Resolves "../X" inside publication EN, as the moniker does for an article's base.
  TPageLinks Links() {
    TPageLinks Links;
    // A "../X" address resolves to X under the publication root, and any other address is taken
    // inside the ARTID folder, e.g. "pic.gif" becomes mk:@Quillon::EN/ARTID/pic.gif.
    Links.Resolve = [](std::string_view PageBase, std::string_view Href) {
      EXPECT_EQ(PageBase, Base);
      if (Href.starts_with("../")) return "mk:@Quillon::EN/" + std::string(Href.substr(3));
      return "mk:@Quillon::EN/ARTID/" + std::string(Href);
    };
    // Addresses missing from the map give nullopt, which stands for a resource the publication
    // lacks, such as none.gif.
    Links.Fetch = [this](const std::string& Url) -> std::optional<TPageResource> {
      Asked.push_back(Url);
      const auto Found = Streams.find(Url);
      if (Found == Streams.end()) return std::nullopt;
      return Found->second;
    };
    return Links;
  }
};

TEST(InlinedPageTest, EscapesAndDataUrls) {
  // All five of <, >, ", ' and & are escaped, and the single quote becomes &#39;.
  EXPECT_EQ(EscapeHtml(std::string_view("<a href=\"x\">'&'</a>")),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  EXPECT_EQ(DataUrl("image/gif", ""), "data:image/gif;base64,");
  // The three lengths show base64 padding: one byte gets two '=' signs, two bytes get one and
  // three bytes get none. An empty payload keeps the prefix with nothing after it.
  EXPECT_EQ(DataUrl("t/p", "f"), "data:t/p;base64,Zg==");
  EXPECT_EQ(DataUrl("t/p", "fo"), "data:t/p;base64,Zm8=");
  EXPECT_EQ(DataUrl("t/p", "foo"), "data:t/p;base64,Zm9v");
  // NUL and bytes above 0x7F are encoded too, so the payload is treated as binary and not as a C
  // string.
  EXPECT_EQ(DataUrl("t/p", std::string("\xFF\x00\xFE\x01", 4)), "data:t/p;base64,/wD+AQ==");
}

TEST(InlinedPageTest, InternalResourcesAreSetInAndLinksMadeHarmless) {
  struct TCase {
    const char* Name;
    std::string Html;
    std::string Body;
  };
  // Each case compares the whole body, so a stray or missing attribute fails just as a wrong value
  // does.
  const std::vector<TCase> Cases = {
      {"stored picture set in", "<img src=\"../FILE/dot.png\" alt=\"dot\">",
       "<img src=\"data:image/png;base64,UE5H\" alt=\"dot\">"},
      {"picture the publication lacks loses its address", "<img src=\"../FILE/none.gif\">",
       "<img>"},
      {"word link keeps its words only", "see <a href=\"../WORD/home\" class=\"x\">home</a>",
       "see <a class=\"x\">home</a>"},
      {"article and colophon links too",
       "<a href=\"mk:@Quillon::EN/ARTID/3\">a</a><a href=\"../KOLOFON\">k</a>", "<a>a</a><a>k</a>"},
      {"stored sound link set in", "<a href=\"../FILE/say.wav\">say</a>",
       "<a href=\"data:audio/wav;base64,UklGRg==\">say</a>"},
      {"stored page link dropped", "<a href=\"../FILE/Kolofon.htm\">about</a>", "<a>about</a>"},
      {"odd media type cannot reach the attribute", "<img src=\"../FILE/odd\">",
       "<img src=\"data:application/octet-stream;base64,Pw==\">"},
      {"web links stay",
       "<a href=\"https://example.org/?a=1&amp;b=2\">w</a><a href=\"#s\">s</a>"
       "<a href=\"mailto:a@example.org\">m</a>",
       "<a href=\"https://example.org/?a=1&amp;b=2\">w</a><a href=\"#s\">s</a>"
       "<a href=\"mailto:a@example.org\">m</a>"},
      {"script addresses dropped, however written",
       "<a href=\"javascript:x()\">1</a><a href=\" java&#9;script:x()\">2</a>"
       "<img src=\"file:///etc/passwd\"><img src=\"data:text/html,x\"><a "
       "href=\"data:text/html,x\">3</a>",
       "<a>1</a><a>2</a><img><img><a>3</a>"},
      {"scripts, handlers and frames go",
       "<div onclick=\"x()\" ONMOUSEOVER=\"y()\" id=\"d\">a<script>x()</script>"
       "<iframe src=\"http://example.org\"></iframe><object data=\"x\"></object></div>",
       "<div id=\"d\">a</div>"},
      {"text and attributes escaped anew",
       "<p title='say \"hi\" &amp; &lt;b&gt;'>1 &lt; 2 &amp;&amp; <b>&lt;script&gt;</b></p>",
       "<p title=\"say &quot;hi&quot; &amp; &lt;b&gt;\">1 &lt; 2 &amp;&amp; "
       "<b>&lt;script&gt;</b></p>"},
      {"raw-text element becomes pre", "<xmp><b>x</b></xmp>", "<pre><b>x</b></pre>"},
      {"web picture stays, data picture too",
       "<img src=\"http://example.org/a.gif\"><img src=\"data:image/gif;base64,R0\">",
       "<img src=\"http://example.org/a.gif\"><img src=\"data:image/gif;base64,R0\">"},
      {"background attribute", "<table background=\"../FILE/dot.png\"></table>",
       "<table background=\"data:image/png;base64,UE5H\"></table>"},
      // SVG and MathML carry addresses in xlink:href, and animations that set them.
      {"SVG link to a script", "<svg><a xlink:href=\"javascript:x()\"><text>t</text></a></svg>",
       "<svg><a><text>t</text></a></svg>"},
      {"SVG link to the web stays",
       "<svg><a xlink:href=\"https://example.org/\" href=\"java\nscript:x()\">w</a></svg>",
       "<svg><a xlink:href=\"https://example.org/\">w</a></svg>"},
      {"MathML links to scripts",
       "<math xlink:href=\"javascript:x()\"><mi href=\"javascript:y()\">m</mi></math>",
       "<math><mi>m</mi></math>"},
      {"animations that set an address go",
       "<svg><a href=\"#s\"><set attributeName=\"href\" to=\"javascript:x()\"/>"
       "<animate attributeName=\"xlink:href\" values=\"javascript:x();#s\"/>"
       "<animateMotion><mpath xlink:href=\"#p\"/></animateMotion>s</a></svg>",
       "<svg><a href=\"#s\">s</a></svg>"},
      {"other elements point into the page only",
       "<svg><use href=\"#icon\"/><use xlink:href=\"data:image/svg+xml;base64,PHN2Zz4=#x\"/>"
       "<pattern xlink:href=\"https://example.org/p.svg#p\"></pattern></svg>",
       "<svg><use href=\"#icon\"></use><use></use><pattern></pattern></svg>"},
      {"an in-page address is written cleaned", "<svg><use xlink:href=\"\x08 #icon\t\"/></svg>",
       "<svg><use xlink:href=\"#icon\"></use></svg>"},
      {"handlers and bases with a prefix go",
       "<svg ev:onclick=\"x()\" xml:base=\"javascript:/\" width=\"1\"><feImage "
       "xlink:href=\"../FILE/dot.png\"/></svg>",
       "<svg width=\"1\"><feimage xlink:href=\"data:image/png;base64,UE5H\"></feimage></svg>"},
  };
  // A fresh TFakeResources for each case keeps Asked from carrying over between cases.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeResources Resources;
    // Only Body is compared here; style sheets are checked in the tests below.
    EXPECT_EQ(InlinePage(C.Html, Base, Resources.Links()).Body, C.Body);
  }
}

TEST(InlinedPageTest, StylesAreTakenOutWithTheirPicturesSetIn) {
  TFakeResources Resources;
  // Sheets from both the head and the body are taken out of the page, and url() in them is fetched
  // as an attribute's address would be.
  const TInlinedPage Page = InlinePage(
      "<html><head><style>.a { background: url( '../FILE/dot.png' ) }</style></head>"
      "<body><style>.b { background: URL(javascript:x) } .c{}</style>"
      "<span style=\"background:url(../FILE/dot.png)\">x</span>"
      "<img src=\"../FILE/dot.png\"></body></html>",
      Base, Resources.Links());
  // The sheets come out in document order, each url() rewritten in double quotes, and
  // url(javascript:x) becomes about:invalid.
  EXPECT_THAT(Page.Styles, ElementsAre(".a { background: url(\"data:image/png;base64,UE5H\") }",
                                       ".b { background: url(\"about:invalid\") } .c{}"));
  // Inside the style attribute the inserted quotes are escaped as &quot; because the attribute is
  // written in double quotes.
  EXPECT_EQ(Page.Body,
            "<span style=\"background:url(&quot;data:image/png;base64,UE5H&quot;)\">x</span>"
            "<img src=\"data:image/png;base64,UE5H\">");
  // dot.png is used three times but fetched once, and the javascript: address reaches Fetch as it
  // stands: Resolve would have put it under ARTID.
  EXPECT_THAT(Resources.Asked, ElementsAre("mk:@Quillon::EN/FILE/dot.png", "javascript:x"))
      << "each address is asked once per page";
}

// A sheet's @import names its sheet in a plain string too, which the browser opening
// the document then loaded, from a file ("/dev/zero", a FIFO) as well.
TEST(InlinedPageTest, StyleSheetsImportNothing) {
  TFakeResources Resources;
  // Every @import form is removed: double or single quoted, upper case, with a media list, spelled
  // with a CSS escape, or with url(). The same text inside a string or a comment stays.
  const TInlinedPage Page = InlinePage(
      "<style>@import \"file:///dev/zero\"; @IMPORT '/tmp/fifo' screen;@\\69mport \"y.css\";"
      "@import url(../FILE/dot.png);b { content: \"@import 'z';\" } /* @import 'w'; */ "
      "@media print { i { color: red } }</style>x",
      Base, Resources.Links());
  EXPECT_THAT(Page.Styles, ElementsAre(" b { content: \"@import 'z';\" } /* @import 'w'; */ "
                                       "@media print { i { color: red } }"));
  // Nothing named by an @import is fetched, not even the stored dot.png.
  EXPECT_TRUE(Resources.Asked.empty());
}

TEST(InlinedPageTest, AWholePageGivesItsBodyAndSheets) {
  TFakeResources Resources;
  // The doctype, the title, the meta element and the body element's own attributes are dropped,
  // and only the body's content and the sheet remain.
  const TInlinedPage Page = InlinePage(
      "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\">\n<html><head><title>T</title>"
      "<style>b{}</style><meta charset=\"latin1\"></head><body bgcolor=\"#fff\">"
      "<p>x <b>y</b></p></body></html>",
      Base, Resources.Links());
  EXPECT_THAT(Page.Styles, ElementsAre("b{}"));
  EXPECT_EQ(Page.Body, "\n<p>x <b>y</b></p>") << "blanks between the tags stay as they were";
}

// libxml2 gave up on a page nested 256 deep (the document showed nothing of it) and
// took the text after an embed element for the dropped element's content.
TEST(InlinedPageTest, ADeepPageAndTextAfterAnEmbedKeepTheirText) {
  TFakeResources Resources;
  // The embed element is removed without taking B with it, so the text after it stays in place.
  EXPECT_EQ(InlinePage("A<embed src=\"x.swf\">B<i>C</i>", Base, Resources.Links()).Body,
            "AB<i>C</i>");
  // Each depth must keep both the innermost text and the text after the nesting; 100000 goes far
  // beyond 256.
  for (const std::size_t Depth : {256, 100000}) {
    std::string Html;
    for (std::size_t I = 0; I < Depth; ++I) Html += "<div><a href=\"#x\">";
    Html += "deep";
    for (std::size_t I = 0; I < Depth; ++I) Html += "</a></div>";
    // "after" follows the last closing tag, so finding it shows that text past the nesting is kept
    // too.
    const std::string Body = InlinePage(Html + "after", Base, Resources.Links()).Body;
    EXPECT_THAT(Body, HasSubstr("deep"));
    EXPECT_THAT(Body, HasSubstr("after"));
  }
}

TEST(InlinedPageTest, WithoutABaseRelativeAddressesAreDropped) {
  TFakeResources Resources;
  // With an empty base nothing relative can be resolved, so ../WORD, a bare file name and a
  // scheme-relative //example.org address all lose their address.
  const TInlinedPage Page = InlinePage(
      "<a href=\"../WORD/x\">x</a><img src=\"pic.gif\"><img src=\"//example.org/a.gif\">", "",
      Resources.Links());
  EXPECT_EQ(Page.Body, "<a>x</a><img><img>");
  // When no address can be resolved, nothing is fetched.
  EXPECT_TRUE(Resources.Asked.empty());
  // Empty HTML gives a body with no tags at all.
  EXPECT_THAT(InlinePage("", Base, Resources.Links()).Body, Not(HasSubstr("<")));
}

}  // namespace
}  // namespace quillon
