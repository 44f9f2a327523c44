/*
 * Holds one dictionary's headwords as two line-feed-separated buffers, the written forms and their
 * case-folded forms, and answers the matching strategies by searching those buffers. The
 * constructor fills both buffers and the start offsets into them, then drops repeated spellings
 * from the offsets only. Match folds the word and then does one of three things. Exact, prefix,
 * suffix and substring search FFolded for an anchored needle and map each hit back to a headword
 * through HeadwordAt's binary search. Levenshtein compares each folded headword by code points.
 * Regex runs PCRE2 over each written headword.
 */
#include "HeadwordMatch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "platform/Text.h"

namespace quillon::dictd {

namespace {

bool IsAscii(std::string_view Text) {
  return std::all_of(Text.begin(), Text.end(),
                     [](char Ch) { return static_cast<unsigned char>(Ch) < 0x80; });
}

// The code points of Text; a byte that is not UTF-8 counts as one.
std::u32string CodePoints(std::string_view Text) {
  std::u32string Points;
  for (std::size_t At = 0; At < Text.size();) {
    const TUtf8Sequence Sequence = Utf8SequenceAt(Text, At);
    if (Sequence.Length == 0) {
      // 0xDC00 plus the byte is a lone surrogate, which well-formed UTF-8 never encodes. Two bad
      // bytes are therefore equal only when the bytes are, and each still counts as one code point
      // in the edit distance.
      Points += static_cast<char32_t>(0xDC00 + static_cast<unsigned char>(Text[At]));
      ++At;
    } else {
      Points += Sequence.Code;
      At += Sequence.Length;
    }
  }
  return Points;
}

// Whether A and B are at most one insertion, deletion or substitution apart.
bool WithinOneEdit(const std::u32string& A, const std::u32string& B) {
  const std::u32string& Short = A.size() <= B.size() ? A : B;
  const std::u32string& Long = A.size() <= B.size() ? B : A;
  // A length gap of two or more needs at least two edits, so "cat" against "carts" fails here.
  if (Long.size() - Short.size() > 1) return false;
  std::size_t Head = 0;
  while (Head < Short.size() && Short[Head] == Long[Head]) ++Head;
  // Short is a prefix of Long, so they are equal or one trailing insertion apart.
  if (Head == Short.size()) return true;
  if (Short.size() == Long.size()) {
    // With equal lengths the first mismatch is taken as the substitution. For "cat" and "cut",
    // Head is 1 and the tails "t" and "t" are compared.
    return std::equal(Short.begin() + static_cast<std::ptrdiff_t>(Head) + 1, Short.end(),
                      Long.begin() + static_cast<std::ptrdiff_t>(Head) + 1);
  }
  // With lengths one apart, Long's code point at Head is taken as the insertion. For "cat" and
  // "cart", Head is 2 and Short's "t" is compared with Long from index 3.
  return std::equal(Short.begin() + static_cast<std::ptrdiff_t>(Head), Short.end(),
                    Long.begin() + static_cast<std::ptrdiff_t>(Head) + 1);
}

struct TCodeFree {
  void operator()(pcre2_code* Code) const { pcre2_code_free(Code); }
};
struct TMatchDataFree {
  void operator()(pcre2_match_data* Data) const { pcre2_match_data_free(Data); }
};
struct TContextFree {
  void operator()(pcre2_match_context* Context) const { pcre2_match_context_free(Context); }
};

// Steps one headword's match may take: a pattern that backtracks badly gives up on the
// headword instead of holding a worker.
constexpr std::uint32_t MatchSteps = 20000;
constexpr std::uint32_t MatchDepth = 2000;

}  // namespace

std::string Folded(std::string_view Text) {
  // For ASCII, Unicode case folding is just A–Z to a–z, so ICU is not needed.
  if (IsAscii(Text)) {
    std::string Result(Text);
    for (char& Ch : Result) {
      if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
    }
    return Result;
  }
  // Invalid UTF-8 is kept byte for byte and matches only the same bytes.
  if (!IsValidUtf8(Text)) return std::string(Text);
  std::string Result;
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(Text.data(), static_cast<std::int32_t>(Text.size())))
      .foldCase()
      .toUTF8String(Result);
  return Result;
}

THeadwordMatch::THeadwordMatch(const std::vector<std::string>& Headwords) {
  // The leading line feed puts one before the first headword like every other, so prefix and exact
  // needles that start with '\n' also find it.
  FWritten = "\n";
  FFolded = "\n";
  for (const std::string& Headword : Headwords) {
    const std::string_view Text = std::string_view(Headword).substr(0, Headword.find('\n'));
    // An empty headword, or one starting with a line feed, is left out, so Count may be less than
    // Headwords.size().
    if (Text.empty()) continue;
    // The starts are 32-bit, which holds while each buffer stays under 4 GiB.
    FStarts.push_back(static_cast<std::uint32_t>(FWritten.size()));
    FFoldedStarts.push_back(static_cast<std::uint32_t>(FFolded.size()));
    FWritten.append(Text);
    FWritten += '\n';
    FFolded.append(Folded(Text));
    FFolded += '\n';
  }
  // Repeats are found by sorting the headwords' hashes (16 bytes a headword, where a
  // hash set of a million strings would take several times that); the first of each
  // spelling stays.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> Hashes;
  Hashes.reserve(FStarts.size());
  const std::hash<std::string_view> Hash;
  for (std::size_t I = 0; I < FStarts.size(); ++I) {
    Hashes.emplace_back(Hash(Written(I)), static_cast<std::uint32_t>(I));
  }
  // Sorting puts equal hashes side by side. The texts in a run are still compared, since different
  // spellings may share a hash.
  std::sort(Hashes.begin(), Hashes.end());
  std::vector<bool> Repeat(FStarts.size(), false);
  for (std::size_t From = 0; From < Hashes.size();) {
    std::size_t To = From + 1;
    while (To < Hashes.size() && Hashes[To].first == Hashes[From].first) ++To;
    for (std::size_t A = From; A < To; ++A) {
      // A headword already marked was compared with the rest of the run through its earlier twin.
      if (Repeat[Hashes[A].second]) continue;
      for (std::size_t B = A + 1; B < To; ++B) {
        if (Written(Hashes[A].second) == Written(Hashes[B].second)) Repeat[Hashes[B].second] = true;
      }
    }
    From = To;
  }
  Hashes = {};
  std::size_t Kept = 0;
  // Only the offsets are compacted, keeping index order. The repeats' text stays in both buffers
  // with no start pointing at it.
  for (std::size_t I = 0; I < FStarts.size(); ++I) {
    if (Repeat[I]) continue;
    FStarts[Kept] = FStarts[I];
    FFoldedStarts[Kept] = FFoldedStarts[I];
    ++Kept;
  }
  FStarts.resize(Kept);
  FFoldedStarts.resize(Kept);
  FStarts.shrink_to_fit();
  FFoldedStarts.shrink_to_fit();
  FWritten.shrink_to_fit();
  FFolded.shrink_to_fit();
}

std::optional<THeadwordMatch::TStrategy> THeadwordMatch::StrategyNamed(std::string_view Name) {
  struct TName {
    std::string_view Text;
    TStrategy Strategy;
  };
  static constexpr TName Names[] = {
      {"exact", TStrategy::Exact},   {"prefix", TStrategy::Prefix},
      {"suffix", TStrategy::Suffix}, {"substring", TStrategy::Substring},
      {"re", TStrategy::Regex},      {"lev", TStrategy::Levenshtein},
  };
  for (const auto& Entry : Names) {
    if (Entry.Text == Name) return Entry.Strategy;
  }
  return std::nullopt;
}

std::size_t THeadwordMatch::Bytes() const {
  return FWritten.capacity() + FFolded.capacity() +
         (FStarts.capacity() + FFoldedStarts.capacity()) * sizeof(std::uint32_t);
}

std::string_view THeadwordMatch::Written(std::size_t I) const {
  const std::size_t Start = FStarts[I];
  return std::string_view(FWritten).substr(Start, FWritten.find('\n', Start) - Start);
}

std::string_view THeadwordMatch::FoldedAt(std::size_t I) const {
  const std::size_t Start = FFoldedStarts[I];
  return std::string_view(FFolded).substr(Start, FFolded.find('\n', Start) - Start);
}

std::size_t THeadwordMatch::HeadwordAt(std::size_t Offset) const {
  const auto Next = std::upper_bound(FFoldedStarts.begin(), FFoldedStarts.end(), Offset);
  // upper_bound finds the first start past Offset, and the one before owns the byte. In
  // "\nhouse\nboat\n" the starts are 1 and 7, so Offset 8 gives 2 − 1 = 1. This needs Offset at or
  // past the first start.
  return static_cast<std::size_t>(Next - FFoldedStarts.begin()) - 1;
}

THeadwordMatch::TResult THeadwordMatch::Match(TStrategy Strategy, std::string_view Word,
                                              std::size_t Limit,
                                              std::chrono::milliseconds Budget) const {
  TResult Result;
  const auto Deadline = std::chrono::steady_clock::now() + Budget;
  // Count() is an index that no headword has.
  std::size_t Last = Count();  // the headword added last, so that one is added once
  auto Add = [&](std::size_t I) {
    // Hits arrive in offset order, so a key found twice in one headword gives the same index twice
    // in a row, and it is added once.
    if (I == Last) return true;
    Last = I;
    // Cut is set only when one more distinct headword matches after Limit is reached.
    if (Result.Headwords.size() == Limit) {
      Result.Cut = true;
      return false;
    }
    Result.Headwords.emplace_back(Written(I));
    return true;
  };
  // A headword never holds a line feed, so neither may what is searched for.
  const std::string Key = Folded(Word.substr(0, Word.find('\n')));
  switch (Strategy) {
    case TStrategy::Exact:
    case TStrategy::Prefix:
    case TStrategy::Suffix:
    case TStrategy::Substring: {
      // The line feeds around each headword mark its ends: "\nhou" finds the prefix.
      std::string Needle = Key;
      // For "house" the needles are "\nhouse\n" (exact), "\nhouse" (prefix), "house\n" (suffix)
      // and "house" (substring).
      if (Strategy != TStrategy::Suffix && Strategy != TStrategy::Substring) Needle = '\n' + Needle;
      if (Strategy == TStrategy::Exact || Strategy == TStrategy::Suffix) Needle += '\n';
      // Each hit is a folded headword, but the repeats left out are not among FFoldedStarts:
      // such a hit is owned by an earlier headword, or by none that is kept.
      for (std::size_t At = FFolded.find(Needle); At != std::string::npos;
           At = FFolded.find(Needle, At + 1)) {
        // Own is where the key itself starts, past the needle's leading line feed if it has one.
        const std::size_t Own =
            Strategy == TStrategy::Suffix || Strategy == TStrategy::Substring ? At : At + 1;
        // With an empty key, a prefix needle of "\n" also hits the buffer's last line feed, where
        // Own equals the size.
        if (Own >= FFolded.size() || FFoldedStarts.empty() || Own < FFoldedStarts.front()) continue;
        const std::size_t I = HeadwordAt(Own);
        const std::size_t End = FFoldedStarts[I] + FoldedAt(I).size();
        // A hit that runs past its headword's end, or one in a repeat left out.
        if (Own + Key.size() > End) continue;
        if (!Add(I)) break;
        // The clock is read only after each 1024th headword added.
        if ((Result.Headwords.size() & 1023U) == 0 && std::chrono::steady_clock::now() > Deadline) {
          Result.Cut = true;
          break;
        }
      }
      break;
    }
    case TStrategy::Levenshtein: {
      const std::u32string Wanted = CodePoints(Key);
      for (std::size_t I = 0; I < Count(); ++I) {
        const std::string_view Text = FoldedAt(I);
        // A code point is one to four bytes: a cheap bound before decoding.
        if (Text.size() + 4 < Key.size() || Text.size() > Key.size() + 4 * (Wanted.size() + 1))
          continue;
        if (WithinOneEdit(Wanted, CodePoints(Text)) && !Add(I)) break;
      }
      break;
    }
    case TStrategy::Regex: {
      int Error = 0;
      PCRE2_SIZE ErrorAt = 0;
      // The pattern is Word as given, neither folded nor cut at a line feed; PCRE2_CASELESS does
      // the case matching. PCRE2_MATCH_INVALID_UTF lets headwords that are not UTF-8 be searched
      // instead of failing.
      const std::unique_ptr<pcre2_code, TCodeFree> Code(pcre2_compile(
          reinterpret_cast<PCRE2_SPTR>(Word.data()), Word.size(),
          PCRE2_UTF | PCRE2_CASELESS | PCRE2_MATCH_INVALID_UTF, &Error, &ErrorAt, nullptr));
      if (!Code) {
        Result.BadPattern = true;
        break;
      }
      const std::unique_ptr<pcre2_match_data, TMatchDataFree> Data(
          pcre2_match_data_create_from_pattern(Code.get(), nullptr));
      const std::unique_ptr<pcre2_match_context, TContextFree> Context(
          pcre2_match_context_create(nullptr));
      // A headword that hits either limit makes pcre2_match return a negative code, which the
      // Found >= 0 test counts as no match.
      pcre2_set_match_limit(Context.get(), MatchSteps);
      pcre2_set_depth_limit(Context.get(), MatchDepth);
      for (std::size_t I = 0; I < Count(); ++I) {
        // This runs at I = 0 too, so a Budget already spent returns nothing.
        if ((I & 1023U) == 0 && std::chrono::steady_clock::now() > Deadline) {
          Result.Cut = true;
          break;
        }
        // Regex matches the written form, not the folded one.
        const std::string_view Text = Written(I);
        const int Found = pcre2_match(Code.get(), reinterpret_cast<PCRE2_SPTR>(Text.data()),
                                      Text.size(), 0, 0, Data.get(), Context.get());
        if (Found >= 0 && !Add(I)) break;
      }
      break;
    }
  }
  return Result;
}

}  // namespace quillon::dictd
