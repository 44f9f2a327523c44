#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "articles/HtmlNesting.h"

namespace quillon {
namespace {

TEST(HtmlNestingTest, PagesComeOutInPlainMarkup) {
  struct TCase {
    const char* Name;
    std::string Html;
    std::string Expected;
  };
  const std::vector<TCase> Cases = {
      {"void elements are closed at once",
       "A<embed src=x>B<i>C</i><source src=y>D<br/>E<img src=z />F",
       "A<embed src=\"x\"></embed>B<i>C</i><source src=\"y\"></source>D<br>E<img src=\"z\">F"},
      {"omitted end tags are written",
       "<ul><li>a<li>b<ul><li>c</ul></ul><p>d<p>e<table><tr><td>f<td>g<tr><td>h</table>",
       "<ul><li>a</li><li>b<ul><li>c</li></ul></li></ul><p>d</p><p>e<table><tr><td>f</td>"
       "<td>g</td></tr><tr><td>h</td></tr></table></p>"},
      {"a paragraph ends a paragraph around inline elements only",
       "<p><b>a<p>b</b><div><p>c<div><p>d</div></div>",
       "<p><b>a</b></p><p>b<div><p>c<div><p>d</p></div></p></div></p>"},
      {"an end tag closes what lies above its element, unless a div or table part does",
       "<b><i>x</b>y</i><b><div>z</b>w</div>v</b><table><tr><td><b>u</table>t",
       "<b><i>x</i></b>y<b><div>zw</div>v</b><table><tr><td><b>u</b></td></tr></table>t"},
      // A second reading would otherwise close what the first left open.
      {"omitted end tags close from the outermost",
       "<head><head><body>x<select><optgroup><option>a<optgroup>b",
       "<head></head><head></head><body>x<select><optgroup><option>a</option></optgroup>"
       "<optgroup>b</optgroup></select></body>"},
      {"what is left out bounds nothing",
       "<table><tr><td><table><tr><td><table><tr><td><p>a<table><tr><td><p>b",
       "<table><tr><td><table><tr><td><table><tr><td><p>a<br></p></td></tr><tr><td><p>b</p>"
       "</td></tr></table></td></tr></table></td></tr></table>"},
      {"rows and cells outside a table go", "a<td>b</td><tr>c", "a<br>b<br>c<br>"},
      {"end tags of nothing open go", "a</p></br></div>b</ x>c</>d", "abcd"},
      {"attributes in one form",
       "<A HREF='x\"y' title=a&amp;b checked onclick=\"a>b\" \"q=1 x<y=2 data-x=''>l</A>",
       "<a href=\"x&quot;y\" title=\"a&amp;b\" checked onclick=\"a&gt;b\" data-x=\"\">l</a>"},
      {"a '<' of the text is escaped", "a < b <3 <_x> 1<2", "a &lt; b &lt;3 &lt;_x> 1&lt;2"},
      {"comments, declarations and instructions go",
       "<!DOCTYPE html>a<!-- <b> -->b<?x ?>c<![CDATA[d]]>e<!--f", "abce"},
      {"a style sheet holds no mark-up",
       "<STYLE type=text/css><!-- p::before { content: \"</b><b>\" } --></style >x",
       "<style type=\"text/css\"> p::before { content: \"\\3C /b>\\3C b>\" } </style>x"},
      {"nor does a control code leave one", std::string("<style>--\x04>x</style>y"),
       "<style>x</style>y"},
      {"a script holds nothing", "<script>a<b>c</script>d<script src=x>e",
       "<script></script>d<script src=\"x\"></script>"},
      {"a tag open at the end goes", "a<b title=\"x>y", "a"},
      {"NUL bytes go", std::string("a\0b<i\0>c</i>d", 13), "abcd"},
      {"self-closed elements are empty", "<b/>x<div/>y<a name=top />z",
       "<b></b>x<div></div>y<a name=\"top\"></a>z"},
      {"the page's own head and body", "<html><head><title>T</title><body bgcolor=red>x",
       "<html><head><title>T</title></head><body bgcolor=\"red\">x</body></html>"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Out = FlattenNesting(C.Html);
    EXPECT_EQ(Out, C.Expected);
    EXPECT_EQ(FlattenNesting(Out), Out) << "a page in plain mark-up comes out unchanged";
  }
}

// What FlattenNesting wrote: how deep its elements nest, how many tables at most lie
// inside each other, whether each is closed in order, and its words (each tag counting
// as a blank).
struct TShape {
  std::size_t Depth = 0;
  std::size_t Tables = 0;
  bool Balanced = true;
  std::vector<std::string> Words;
};

TShape ShapeOf(std::string_view Html) {
  TShape Shape;
  std::vector<std::string> Open;
  std::size_t Tables = 0;
  std::string Text;
  for (std::size_t At = 0; At < Html.size();) {
    if (Html[At] != '<') {
      Text += Html[At++];
      continue;
    }
    Text += ' ';
    const std::size_t End = Html.find('>', At);
    const bool Closing = Html[At + 1] == '/';
    const std::size_t NameFrom = At + (Closing ? 2 : 1);
    const std::string Name(Html.substr(NameFrom, Html.find_first_of(" >", NameFrom) - NameFrom));
    At = End + 1;
    if (Closing) {
      if (Open.empty() || Open.back() != Name) Shape.Balanced = false;
      if (!Open.empty()) Open.pop_back();
      if (Name == "table") --Tables;
    } else if (Name != "br" && Name != "hr" && Name != "img" && Name != "meta") {
      Open.push_back(Name);
      if (Name == "table") ++Tables;
      Shape.Depth = std::max(Shape.Depth, Open.size());
      Shape.Tables = std::max(Shape.Tables, Tables);
    }
  }
  if (!Open.empty()) Shape.Balanced = false;
  std::istringstream Words(Text);
  for (std::string Word; Words >> Word;) Shape.Words.push_back(Word);
  return Shape;
}

// libxml2 dropped a whole page nested 256 deep, and the viewer took minutes over one
// nested 100,000 deep: the nesting is cut at MaxNesting and every word stays, in its
// order and apart from its neighbours, however the elements nest or fail to close.
TEST(HtmlNestingTest, DeepNestingIsFlattenedWithEveryWordKept) {
  struct TCase {
    const char* Name;
    std::string Open;
    std::string Close;
    std::size_t Count;
    // Between the words: inline elements keep no words apart, in a browser either.
    const char* Apart;
  };
  const std::vector<TCase> Cases = {
      {"inline elements", "<b>", "</b>", 100000, " "},
      {"blocks", "<div class=\"x\">", "</div>", 100000, ""},
      {"lists", "<ul><li>", "</li></ul>", 50000, ""},
      {"tables", "<table><tr><td>", "</td></tr></table>", 30000, ""},
      {"unclosed spans", "<span>", "", 100000, " "},
      {"unclosed paragraphs in blocks", "<blockquote><p>", "", 50000, " "},
      {"just past libxml2's limit", "<div>", "</div>", 256, ""},
      {"within the limit", "<i>", "</i>", MaxNesting, " "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Html;
    std::vector<std::string> Words;
    for (std::size_t I = 0; I < C.Count; ++I) {
      Words.push_back("w" + std::to_string(I));
      Html += C.Open + Words.back() + C.Apart;
    }
    for (std::size_t I = 0; I < C.Count; ++I) {
      Words.push_back("v" + std::to_string(I));
      Html += C.Close + Words.back() + C.Apart;
    }
    const std::string Out = FlattenNesting(Html);
    const TShape Shape = ShapeOf(Out);
    EXPECT_LE(Shape.Depth, MaxNesting);
    EXPECT_LE(Shape.Tables, MaxTableNesting);
    EXPECT_TRUE(Shape.Balanced);
    EXPECT_TRUE(Shape.Words == Words) << "the words are not all kept, in order, apart";
    EXPECT_EQ(FlattenNesting(Out), Out);
  }
}

// End tags that cannot close what they name (a div outranks them), and start tags that
// each look for an element to close, between many open elements: each is answered
// without walking the open elements.
TEST(HtmlNestingTest, EndTagsThatCloseNothingAmongManyOpenElements) {
  std::string Html = "<b><div>";
  for (int I = 0; I < 100000; ++I) Html += "<i><li><td>";
  for (int I = 0; I < 100000; ++I) Html += "</b><p>x";
  const TShape Shape = ShapeOf(FlattenNesting(Html));
  EXPECT_LE(Shape.Depth, MaxNesting);
  EXPECT_TRUE(Shape.Balanced);
  EXPECT_EQ(Shape.Words.size(), 100000U);
}

}  // namespace
}  // namespace quillon
