/*
 * Tests the dictd article formatter in its four styles, its link builder and its style detection.
 * Each FormatCases entry gives a source article and HTML pieces that must appear in the output.
 * The same table feeds a check that the words a reader sees match the source's words in order.
 * VisibleText and Words reduce HTML and source to comparable word lists. That also lets a hostile
 * source full of tags and entity characters show that markup is escaped and never passed through.
 */
#include <gmock/gmock.h>

#include <vector>

#include "publishing/DictdArticleFormatter.h"

namespace quillon {
namespace {

using testing::HasSubstr;
using testing::Not;

// The text a reader sees: tags removed, the entities we write turned back.
std::string VisibleText(std::string_view Html) {
  std::string Text;
  bool InTag = false;
  for (std::size_t I = 0; I < Html.size(); ++I) {
    const char C = Html[I];
    // Inside a tag everything up to the next '>' is dropped, and the tag itself counts as one
    // space, so "a<br>b" gives "a b".
    if (InTag) {
      InTag = C != '>';
      continue;
    }
    if (C == '<') {
      InTag = true;
      Text += ' ';  // block and line breaks separate words
      continue;
    }
    if (C == '&') {
      // An entity runs from '&' to the next ';'. Only the five listed map back; any other becomes
      // "?", which Words treats as a separator.
      const auto End = Html.find(';', I);
      const std::string_view Entity = Html.substr(I, End - I + 1);
      Text += Entity == "&amp;"    ? "&"
              : Entity == "&lt;"   ? "<"
              : Entity == "&gt;"   ? ">"
              : Entity == "&quot;" ? "\""
              : Entity == "&#39;"  ? "'"
                                   : "?";
      // The loop's increment then moves past the ';'.
      I = End;
      continue;
    }
    Text += C;
  }
  return Text;
}

// Word tokens: runs of ASCII letters and digits and of non-ASCII bytes.
std::vector<std::string> Words(std::string_view Text) {
  std::vector<std::string> Result;
  std::string Current;
  for (const char C : Text) {
    const auto B = static_cast<unsigned char>(C);
    // Bytes at or above 0x80 count as word characters, so UTF-8 letters as in "lˈaʊfən" stay
    // inside one token. Braces, quotes, backslashes and brackets all separate words, so "{happy\n
    // go}" gives "happy" and "go".
    if (B >= 0x80 || std::isalnum(B) != 0) {
      Current += C;
    } else if (!Current.empty()) {
      Result.push_back(Current);
      Current.clear();
    }
  }
  // Keeps a word that runs to the very end of the text.
  if (!Current.empty()) Result.push_back(Current);
  return Result;
}

struct TFormatCase {
  const char* Name;
  TDictdStyle Style;
  const char* Source;
  // Each string must occur verbatim somewhere in the HTML; the order between pieces is not
  // checked.
  std::vector<std::string> Expected;  // pieces of the HTML
};

// Braced words become links under ../WORD/ with the word as one segment, even when the braces span
// a line break. The last case leaves "{}" and an unclosed "{" as text, while "{ b }" keeps its
// spaces in the link text but not in the link.
const TFormatCase FormatCases[] = {
    {"gcide headword, syllables, part of speech, etymology",
     TDictdStyle::Gcide,
     "Trace \\Trace\\, v. t. [F. trace. See {Trait}.]\n"
     "   1. A mark left by anything passing; a track.\n"
     "      [1913 Webster]\n",
     {"<div class=\"hw\"><b>Trace</b> <span class=\"pron\">\\Trace\\</span>, "
      "<span class=\"pos\">v. t.</span> <span class=\"ety\">[F. trace. See "
      "<a href=\"../WORD/Trait\">Trait</a>.]</span></div>",
      "<div class=\"sense\"><b class=\"num\">1.</b> A mark left by anything passing; a "
      "track. <span class=\"src\">[1913 Webster]</span></div>"}},
    {"gcide pronunciation in parentheses and sub-senses",
     TDictdStyle::Gcide,
     "Run \\Run\\ (r[u^]n), v. i. [imp. {Ran}.]\n"
     "   2. Of voluntary or personal action:\n"
     "      (a) To go swiftly.\n"
     "          [1913 Webster]\n",
     {"<span class=\"pron\">(r[u^]n)</span>, <span class=\"pos\">v. i.</span>",
      "<div class=\"sub\"><b class=\"num\">(a)</b> To go swiftly."}},
    {"gcide quotation and synonyms",
     TDictdStyle::Gcide,
     "Trace \\Trace\\, n.\n"
     "   3. A mark.\n\n"
     "            The shady empire shall retain no trace\n"
     "            Of war or blood. --Pope.\n"
     "      [1913 Webster]\n\n"
     "   Syn: Vestige; mark; token. See {Vestige}.\n",
     {"<div class=\"quote\">The shady empire shall retain no trace<br>Of war or blood. "
      "--Pope.<br><span class=\"src\">[1913 Webster]</span></div>",
      "<div class=\"syn\">Syn: Vestige; mark; token. See <a "
      "href=\"../WORD/Vestige\">Vestige</a>.</div>"}},
    {"gcide cross-reference wrapped over two lines",
     TDictdStyle::Gcide,
     "Apple \\Ap\"ple\\, n.\n"
     "   1. The fruit of a tree ({Pyrus\n"
     "      malus}) grown in many varieties.\n",
     {"tree (<a href=\"../WORD/Pyrus%20malus\">Pyrus malus</a>) grown"}},
    {"gcide without a syllabified form",
     TDictdStyle::Gcide,
     "Plain words\n   more text\n",
     {"<div class=\"hw\"><b>Plain words more text</b></div>"}},
    {"wordnet senses, examples, relations across lines",
     TDictdStyle::WordNet,
     "happy\n"
     "    adj 1: enjoying joy; \"a\n"
     "           happy smile\" [ant: {unhappy}]\n"
     "    2: marked by good fortune [syn: {felicitous}, {happy\n"
     "       go lucky}]\n"
     "    v 1: to be glad\n",
     {"<div class=\"hw\"><b>happy</b></div>", "<div class=\"pos\"><i>adj</i></div>",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one piece, wrapped
      "<b class=\"num\">1:</b> enjoying joy<span class=\"ex\">; &quot;a happy "
      "smile&quot;</span><br><span class=\"syn\">[ant: <a "
      "href=\"../WORD/unhappy\">unhappy</a>]</span>",
      "<a href=\"../WORD/happy%20go%20lucky\">happy go lucky</a>",
      "<div class=\"pos\"><i>v</i></div>\n<div class=\"sense\"><b class=\"num\">1:</b> to be "
      "glad</div>"}},
    {"wordnet sense without a number",
     TDictdStyle::WordNet,
     "'hood\n    n : (slang) a place\n",
     {"<div class=\"pos\"><i>n</i></div>", "<b class=\"num\">:</b> (slang) a place"}},
    {"freedict header, numbered translations",
     TDictdStyle::FreeDict,
     "aller /ale/ <v>\n1. fare\n2. go, ride, travel\n",
     {"<div class=\"hw\"><b>aller</b> <span class=\"pron\">/ale/</span> <span "
      "class=\"gram\">&lt;v&gt;</span></div>",
      "<div class=\"sense\"><b class=\"num\">2.</b> go, ride, travel</div>"}},
    {"freedict notes, examples, synonyms, see also",
     TDictdStyle::FreeDict,
     "Laufen /lˈaʊfən/ <neut, n, sg>\n"
     " [mach.] operation <n>\n"
     "         Note: working of a machine\n"
     "      \"zum Bus laufen\"  - run for the bus\n"
     "   Synonyms: {Gang}, {Lauf}\n\n"
     " see: {unrunder Lauf}\n",
     {"<span class=\"pron\">/lˈaʊfən/</span>",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one piece, wrapped
      "<div class=\"sense\"><span class=\"usage\">[mach.]</span> operation <span "
      "class=\"gram\">&lt;n&gt;</span></div>",
      "<div class=\"note\"><small>Note: working of a machine</small></div>",
      "<div class=\"ex\">&quot;zum Bus laufen&quot;  - run for the bus</div>",
      "<div class=\"syn\">Synonyms: <a href=\"../WORD/Gang\">Gang</a>",
      "<div class=\"xref\">see: <a href=\"../WORD/unrunder%20Lauf\">unrunder Lauf</a></div>"}},
    {"generic paragraphs with links",
     TDictdStyle::Generic,
     "word\n  first line\n  second {line}\n\n  new paragraph\n",
     {"<div class=\"p\">word<br>first line<br>second <a href=\"../WORD/line\">line</a></div>",
      "<div class=\"p\">new paragraph</div>"}},
    {"generic cross-reference wrapped over two lines",
     TDictdStyle::Generic,
     "see {run\n away} now\n",
     {"see <a href=\"../WORD/run%20away\">run away</a> now"}},
    {"unbalanced and empty braces stay text",
     TDictdStyle::Generic,
     "a { b } c {} d {",
     {"a <a href=\"../WORD/b\"> b </a> c {} d {"}},
};

TEST(DictdArticleFormatterTest, FormatsEachStyle) {
  for (const auto& C : FormatCases) {
    SCOPED_TRACE(C.Name);
    const std::string Html = TDictdArticleFormatter(C.Style).Format(C.Source);
    for (const auto& Piece : C.Expected) EXPECT_THAT(Html, HasSubstr(Piece));
  }
}

TEST(DictdArticleFormatterTest, EveryWordOfTheSourceStaysVisibleInOrder) {
  // Mixes raw tags, a bare '&' and '"', braces holding markup, a gcide syllable form, numbered
  // senses and a WordNet relation. Each style thus meets text it could mistake for markup or
  // structure.
  const char* Hostile =
      "<script>alert('x')</script> & \"q\" {a<b>} \\x\\, n.\n   1. <i>one</i>\n"
      "    v 2: two; \"<b>\" [syn: {c&d}]\n 3. three <tag> [x]\n";
  for (const auto& C : FormatCases) {
    SCOPED_TRACE(C.Name);
    const std::string Html = TDictdArticleFormatter(C.Style).Format(C.Source);
    // Comparing word lists rather than HTML lets each style add its own markup while showing no
    // source word is dropped, doubled or moved.
    EXPECT_EQ(Words(VisibleText(Html)), Words(C.Source)) << Html;
  }
  for (const auto Style :
       {TDictdStyle::Gcide, TDictdStyle::WordNet, TDictdStyle::FreeDict, TDictdStyle::Generic}) {
    SCOPED_TRACE(static_cast<int>(Style));
    const std::string Html = TDictdArticleFormatter(Style).Format(Hostile);
    EXPECT_EQ(Words(VisibleText(Html)), Words(Hostile)) << Html;
    // Tags from the source must come out escaped, never as live elements, in every style.
    EXPECT_THAT(Html, Not(HasSubstr("<script")));
    EXPECT_THAT(Html, Not(HasSubstr("<i>one")));
    EXPECT_THAT(Html, Not(HasSubstr("<tag")));
  }
}

// The word is trimmed and each inner run of whitespace becomes one %20. UTF-8 bytes and reserved
// characters are percent-encoded in upper-case hex. ".." is encoded whole, so the segment cannot
// name the parent directory, while "-_~" pass unchanged.
TEST(DictdArticleFormatterTest, LinksEncodeTheWordAsOnePathSegment) {
  EXPECT_EQ(TDictdArticleFormatter::WordLink("house"), "../WORD/house");
  EXPECT_EQ(TDictdArticleFormatter::WordLink(" run\n   away "), "../WORD/run%20away");
  EXPECT_EQ(TDictdArticleFormatter::WordLink("läuft"), "../WORD/l%C3%A4uft");
  EXPECT_EQ(TDictdArticleFormatter::WordLink("a/b?c#d\"e"), "../WORD/a%2Fb%3Fc%23d%22e");
  EXPECT_EQ(TDictdArticleFormatter::WordLink(".."), "../WORD/%2E%2E");
  EXPECT_EQ(TDictdArticleFormatter::WordLink("-_~"), "../WORD/-_~");
}

TEST(DictdArticleFormatterTest, DetectsTheStyleFromTheNameOrDescription) {
  struct TCase {
    const char* Short;
    const char* File;
    TDictdStyle Style;
  };
  // Either the short description or the file name can decide. A gcide description wins even for
  // the file "x", and with an empty description names like "gcide", "wn" or "freedict-eng-deu"
  // decide. Anything unmatched, like "Jargon File", is Generic.
  const TCase Cases[] = {
      {"The Collaborative International Dictionary of English v.0.48", "x", TDictdStyle::Gcide},
      {"", "gcide", TDictdStyle::Gcide},
      {"WordNet (r) 3.0 (2006)", "dict", TDictdStyle::WordNet},
      {"", "wn", TDictdStyle::WordNet},
      {"French-English FreeDict Dictionary ver. 0.4.1", "fra-eng", TDictdStyle::FreeDict},
      {"", "freedict-eng-deu", TDictdStyle::FreeDict},
      {"Jargon File", "jargon", TDictdStyle::Generic},
  };
  for (const auto& C : Cases) {
    EXPECT_EQ(DetectDictdStyle(C.Short, C.File), C.Style) << C.Short << " " << C.File;
  }
}

}  // namespace
}  // namespace quillon
