#pragma once
// The headwords of one dictionary held for the matching strategies that must look at
// every headword (suffix, substring, re, lev): each headword once, in index order, in
// one buffer, beside its case-folded form in another, so that a strategy is a search
// through one block of memory rather than a walk over a million strings.
//
// Threads: made once, then only read; any number of threads may match at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::dictd {

// The comparison form of Text (UTF-8): Unicode case folding. Bytes that are not UTF-8
// stay as they are.
std::string Folded(std::string_view Text);

class THeadwordMatch {
 public:
  enum class TStrategy : std::uint8_t { Exact, Prefix, Suffix, Substring, Regex, Levenshtein };

  // Headwords (UTF-8) in index order; repeats (after folding alike and written alike)
  // are kept once. Headwords holding a line feed are cut at it.
  explicit THeadwordMatch(const std::vector<std::string>& Headwords);

  // The strategy's name as the protocol names it ("exact", "re", "lev", ...); nullopt
  // for a name it does not know.
  static std::optional<TStrategy> StrategyNamed(std::string_view Name);

  struct TResult {
    std::vector<std::string> Headwords;  // at most Limit, in index order
    bool Cut = false;                    // more matched than Limit, or time ran out
    bool BadPattern = false;             // Regex: the pattern does not compile
  };
  // The headwords Word matches under Strategy (compared case-folded; Regex caseless,
  // with PCRE2 syntax, each headword's match bounded in steps and the whole search by
  // Budget; Levenshtein: an edit distance of at most one, in code points).
  TResult Match(TStrategy Strategy, std::string_view Word, std::size_t Limit,
                std::chrono::milliseconds Budget = std::chrono::milliseconds(2000)) const;

  std::size_t Count() const { return FStarts.size(); }
  std::size_t Bytes() const;

 private:
  // Headword I as written and as folded.
  std::string_view Written(std::size_t I) const;
  std::string_view FoldedAt(std::size_t I) const;
  // The headword whose folded text holds byte Offset of FFolded.
  std::size_t HeadwordAt(std::size_t Offset) const;

  // Every headword between line feeds, one leading: "\nhouse\nhouseboat\n".
  std::string FWritten;
  std::string FFolded;
  std::vector<std::uint32_t> FStarts;        // each headword's first byte in FWritten
  std::vector<std::uint32_t> FFoldedStarts;  // and in FFolded
};

}  // namespace quillon::dictd
