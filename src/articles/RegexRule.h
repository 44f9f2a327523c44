#pragma once
// The regular-expression rule of templates: a Perl-compatible pattern (PCRE2, case
// counts, "." matches line breaks) over code-page bytes, or over UTF-8 text for pages
// that render as UTF-16, every match replaced by a value in which "$0" to "$9" stand
// for the match and its groups.
//
// A publication's pattern is outside input, so it runs bounded: a match limit and a
// depth limit stop a pattern that backtracks for ever, and a match of no length moves
// the search on by one byte, so a rule always ends.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

class TRegexRule final {
 public:
  // Raises EQuillonException 22003 at "TRegexRule.Compile" naming the pattern, the
  // offset and PCRE2's reason when the pattern does not compile. Utf8: Pattern and
  // the texts are UTF-8 and match character by character (Pattern and texts must be
  // valid UTF-8).
  explicit TRegexRule(std::string_view Pattern, bool Utf8 = false);
  ~TRegexRule();
  TRegexRule(const TRegexRule&) = delete;
  TRegexRule& operator=(const TRegexRule&) = delete;

  // Text with every match replaced by Replacement, group references substituted (a
  // group that did not take part stands for nothing; "$" before anything but a digit
  // stays). Raises EQuillonException 22003 at "TRegexRule.Replace" when a match runs
  // into a limit or the result would exceed MaxRenderedText; the text is then the
  // caller's to keep.
  std::string Replace(std::string_view Text, std::string_view Replacement) const;

  const std::string& Pattern() const { return FPattern; }

  // Backtracking steps per match attempt and nesting depth of the matcher.
  static constexpr std::uint32_t MatchLimit = 1000000;
  static constexpr std::uint32_t DepthLimit = 10000;

 private:
  struct TState;
  std::string FPattern;
  bool FUtf8;
  std::unique_ptr<TState> FState;
};

}  // namespace quillon
