/*
 * Checks the rule-value language. In EvaluateRuleValue the wildcard W is replaced by the captured
 * text, and calls that start with L apply string functions to it. EvaluateCase picks a result by
 * key from semicolon-separated key:value pairs. DecodeRuleText turns #NNN escapes into bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "articles/RuleExpression.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

// "£" and "¤" of the code page, kept apart from the text around them so that no
// hexadecimal escape swallows a following letter.
const std::string L = "\xA3";
const std::string W = "\xA4";

// One call of EvaluateRuleValue: the rule's value, the captured text and the expected output.
struct TExpressionCase {
  const char* Name;
  std::string Value;
  std::string Captured;
  std::string Expected;
};

TEST(RuleExpressionTest, FunctionsOfTheCapturedText) {
  // UCASE leaves the Latin-1 sharp s as it is, while LCASE lowers accented capitals. Arguments are
  // quoted with ' or ", and a doubled quote stands for one. A count below one, or one that cannot
  // be read, gives an empty result.
  const TExpressionCase Cases[] = {
      {"value without wildcard drops the capture", "<br>", "word", "<br>"},
      {"plain wildcard", "<b>" + W + "</b>", "word", "<b>word</b>"},
      {"upper case", L + "UCASE(" + W + ")",
       "stra\xDF"
       "e",
       "STRA\xDF"
       "E"},
      {"lower case of Latin-1 letters", L + "LCASE(" + W + ")", "\xC9T\xC9", "\xE9t\xE9"},
      {"trim", "[" + L + "TRIM(" + W + ")]", " \t x \n", "[x]"},
      {"left trim", "[" + L + "LTRIM(" + W + ")]", "  x  ", "[x  ]"},
      {"right trim", "[" + L + "RTRIM(" + W + ")]", "  x  ", "[  x]"},
      {"left part", L + "LEFTPART(" + W + ", ',')", "a,b,c", "a"},
      {"left part without separator", L + "LEFTPART(" + W + ",'|')", "abc", "abc"},
      {"right part", L + "RIGHTPART(" + W + ", \",\")", "a,b,c", "b,c"},
      {"right part without separator", L + "RIGHTPART(" + W + ", '|')", "abc", ""},
      {"strip", L + "STRIP(" + W + ", '*-')", "-*x*-", "x"},
      {"left strip keeps the last character", L + "LSTRIP(" + W + ", '0')", "000", "0"},
      {"left strip", L + "LSTRIP(" + W + ", '0')", "007", "7"},
      {"right strip", L + "RSTRIP(" + W + ", '.')", "a..", "a"},
      {"doubled quote inside the argument", L + "STRIP(" + W + ", '''')", "'x'", "x"},
      {"left", L + "LEFT(" + W + ", 3)", "abcdef", "abc"},
      {"left beyond the length", L + "LEFT(" + W + ", 30)", "abc", "abc"},
      {"left zero", L + "LEFT(" + W + ",0)", "abc", ""},
      {"left negative", L + "LEFT(" + W + ",-2)", "abc", ""},
      {"left invalid count reads as zero", L + "LEFT(" + W + ",x)", "abc", ""},
      {"right", L + "RIGHT(" + W + ", 2 )", "abcdef", "ef"},
      {"functions and wildcard together", L + "UCASE(" + W + ")=" + W, "ab", "AB=ab"},
      {"unterminated call stays", L + "LEFTPART(" + W + ", 'x", "abc", L + "LEFTPART(abc, 'x"},
      {"capture holding a call is not evaluated again", L + "LEFTPART(" + W + ", ',')",
       L + "LEFTPART(" + W + ", ',')", L + "LEFTPART(" + L + "LEFTPART(" + W + ", ',')"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The captured text is put in once: a call that appears only after substitution stays as text,
    // as the last case shows.
    EXPECT_EQ(EvaluateRuleValue(AnsiString(C.Value), AnsiString(C.Captured)),
              AnsiString(C.Expected));
  }
}

TEST(RuleExpressionTest, CaseChoosesByTheCapturedText) {
  struct TCase {
    const char* Name;
    std::string Choices;
    std::string Captured;
    std::string Expected;
  };
  // Pairs are split on an unescaped ';' and keys on an unescaped ':'. A backslash escapes the next
  // character, so a doubled backslash is a literal one and the ';' after it still separates.
  const TCase Cases[] = {
      {"first key", "a:x;b:y;*:z", "a", "x"},
      {"second key", "a:x;b:y;*:z", "b", "y"},
      {"star pair for anything else", "a:x;b:y;*:z", "q", "z"},
      {"without star the text itself", "a:x;b:y", "q", "q"},
      {"result with wildcard", "a:[" + W + "]", "a", "[a]"},
      {"star result with wildcard", "a:x;*:<" + W + ">", "q", "<q>"},
      {"escaped separator", "a\\;b:x;*:z", "a;b", "x"},
      {"escaped colon in the key", "a\\:b:x", "a:b", "x"},
      {"double backslash then a real separator", "a\\\\;b:y", "b", "y"},
      {"keys compare case", "A:x", "a", "a"},
      {"pair without colon", "a;*:z", "a", ""},
      {"empty choices", "", "a", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // With no matching key and no star pair the captured text comes back, yet empty choices and a
    // matching pair without a colon both give an empty result.
    EXPECT_EQ(EvaluateCase(AnsiString(C.Captured), C.Choices), AnsiString(C.Expected));
  }
  // Inside a value, through the call syntax.
  EXPECT_EQ(EvaluateRuleValue(AnsiString(L + "CASE(" + W + ", 'n:noun;v:verb;*:other')"), "v"),
            AnsiString("verb"));
}

TEST(RuleExpressionTest, HashEscapesDecodeOutsideCharacterReferences) {
  // An escape takes exactly three decimal digits, so #060 and #062 give the angle brackets around
  // b.
  EXPECT_EQ(DecodeRuleText("#060b#062"), AnsiString("<b>"));
  // After '&', the #233 belongs to an HTML character reference and is left as it is.
  EXPECT_EQ(DecodeRuleText("&#233;"), AnsiString("&#233;"));
  // A value above 255, fewer than three digits and a lone # all stay as written.
  EXPECT_EQ(DecodeRuleText("#256 #12 #"), AnsiString("#256 #12 #"));
  EXPECT_EQ(DecodeRuleText("x#163"), AnsiString("x\xA3"));
}

}  // namespace
}  // namespace quillon
