/*
 * Implements the orderings and searches of the small string lists. Each Find bisects with the same
 * comparison its Sort used, so entries added after a sort must be sorted again before Find. The
 * wildcard matcher is one greedy pass that backtracks only to the last star. The object-sorted
 * list uses binary search or a plain scan, depending on SortByObject.
 */
#include "index/StringLists.h"

#include <algorithm>

#include "index/AccentTranslator.h"
#include "platform/Collation.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

const TCollation& CaseSensitiveCollation() {
  // Tertiary differences (case) count here: compare sort keys of the secondary
  // collation first, then the code units, which orders case variants consistently.
  return TCollation::ForLanguage(NeutralEnglishLanguageId);
}

// The collation decides first, and only strings it calls equal are ordered by code units. So two
// distinct strings never compare equal, and Find's lower_bound lands on the exact entry when it is
// there.
int CompareCaseSensitive(std::u16string_view A, std::u16string_view B) {
  const int Primary = CaseSensitiveCollation().Compare(A, B);
  if (Primary != 0) return Primary;
  return A < B ? -1 : (A > B ? 1 : 0);
}

}  // namespace

void TCaseSensitiveStrings::Sort() { std::sort(FItems.begin(), FItems.end()); }

bool TCaseSensitiveStrings::Find(const AnsiString& Text, std::int32_t& Index) const {
  const auto At = std::lower_bound(FItems.begin(), FItems.end(), Text,
                                   [](const AnsiString& A, const AnsiString& B) { return A < B; });
  // On a miss Index is the insertion point: finding "b" in {"a", "c"} gives false with Index 1.
  Index = static_cast<std::int32_t>(At - FItems.begin());
  return At != FItems.end() && *At == Text;
}

void TCaseSensitiveWideStrings::Sort() {
  std::stable_sort(FItems.begin(), FItems.end(), [](const WideString& A, const WideString& B) {
    return CompareCaseSensitive(A, B) < 0;
  });
}

bool TCaseSensitiveWideStrings::Find(std::u16string_view Text, std::int32_t& Index) const {
  const auto At = std::lower_bound(
      FItems.begin(), FItems.end(), Text,
      [](const WideString& A, std::u16string_view B) { return CompareCaseSensitive(A, B) < 0; });
  Index = static_cast<std::int32_t>(At - FItems.begin());
  return At != FItems.end() && *At == Text;
}

TWildCardStrings::TWildCardStrings(const AnsiString& CommaText) {
  std::size_t Start = 0;
  // The bound includes the size so the text after the last comma is taken, and a missing comma is
  // clamped to the end: "a,,b," yields "a" and "b", and an empty text yields no entry.
  while (Start <= CommaText.size()) {
    const std::size_t Comma = std::min(CommaText.find(',', Start), CommaText.size());
    AnsiString Item = CommaText.substr(Start, Comma - Start);
    if (!Item.empty()) FItems.push_back(std::move(Item));
    Start = Comma + 1;
  }
}

bool MatchesWildCard(const AnsiString& Pattern, const AnsiString& Text, bool IgnoreCase) {
  AnsiString P = Pattern;
  AnsiString T = Text;
  if (IgnoreCase) {
    P = LowerLatin1(P);
    T = LowerLatin1(T);
  }
  if (P.find_first_of("*?") == AnsiString::npos) return P == T;
  if (P == "*") return true;
  // Greedy match with one back-tracking point: the last star seen.
  std::size_t Pi = 0;
  std::size_t Ti = 0;
  std::size_t StarAt = AnsiString::npos;
  std::size_t StarText = 0;
  // Each star records where it stood and where its text began. On a mismatch the pattern resumes
  // just past that star and the star covers one more character. "a*c" against "abc": the star
  // covers nothing, "c" fails on "b", the star takes "b", then "c" matches.
  while (Ti < T.size()) {
    if (Pi < P.size() && (P[Pi] == '?' || P[Pi] == T[Ti])) {
      ++Pi;
      ++Ti;
    } else if (Pi < P.size() && P[Pi] == '*') {
      StarAt = Pi++;
      StarText = Ti;
    } else if (StarAt != AnsiString::npos) {
      Pi = StarAt + 1;
      Ti = ++StarText;
    } else {
      return false;
    }
  }
  while (Pi < P.size() && P[Pi] == '*') ++Pi;
  return Pi == P.size();
}

std::int32_t IndexOfMatch(const TWildCardStrings& List, const AnsiString& Text, bool IgnoreCase) {
  const auto& Items = List.Items();
  for (std::size_t I = 0; I < Items.size(); ++I) {
    if (MatchesWildCard(Items[I], Text, IgnoreCase)) return static_cast<std::int32_t>(I);
  }
  return -1;
}

void TObjectSortedStrings::SetSortByObject(bool Value) {
  FSortByObject = Value;
  if (Value) Sort();
}

void TObjectSortedStrings::Sort() {
  // Stable, so entries sharing a number keep their previous relative order.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TEntry& A, const TEntry& B) { return A.Object < B.Object; });
}

std::int32_t TObjectSortedStrings::AddObject(AnsiString Text, std::int32_t Object) {
  if (!FSortByObject) {
    FItems.push_back({std::move(Text), Object});
    return Count() - 1;
  }
  // lower_bound finds the first entry whose number is not below Object, so Accept places the new
  // entry before every entry with that number.
  const auto At = std::lower_bound(FItems.begin(), FItems.end(), Object,
                                   [](const TEntry& E, std::int32_t O) { return E.Object < O; });
  if (At != FItems.end() && At->Object == Object) {
    // Ignore drops Text and returns the existing entry's index.
    if (FDuplicates == TDuplicates::Ignore) return static_cast<std::int32_t>(At - FItems.begin());
    if (FDuplicates == TDuplicates::Error)
      Raise(ErrorCode::Unexpected, "TObjectSortedStrings.AddObject",
            "String list does not allow duplicates");
  }
  const auto Placed = FItems.insert(At, {std::move(Text), Object});
  return static_cast<std::int32_t>(Placed - FItems.begin());
}

std::int32_t TObjectSortedStrings::Add(AnsiString Text) {
  if (FSortByObject) {
    FItems.insert(FItems.begin(), {std::move(Text), 0});
    return 0;
  }
  FItems.push_back({std::move(Text), 0});
  return Count() - 1;
}

std::int32_t TObjectSortedStrings::IndexOfObject(std::int32_t Object) const {
  if (FSortByObject) {
    const auto At = std::lower_bound(FItems.begin(), FItems.end(), Object,
                                     [](const TEntry& E, std::int32_t O) { return E.Object < O; });
    if (At != FItems.end() && At->Object == Object)
      return static_cast<std::int32_t>(At - FItems.begin());
    // Only bare texts added at the top (number 0) may stand out of order.
    if (Object != 0) return -1;
  }
  // An unsorted list, or a 0 missed by the binary search, is scanned from the top; the first entry
  // with that number wins.
  for (std::size_t I = 0; I < FItems.size(); ++I) {
    if (FItems[I].Object == Object) return static_cast<std::int32_t>(I);
  }
  return -1;
}

}  // namespace quillon
