/*
 * Decides whether each stored headword matches a search item and counts a group's matches.
 * TPreparedItem converts the search text once into the forms that the mode and format version
 * need. Match compares a headword with those forms by text and categories, then from
 * FormatVersion21 on by accent-folded text. MatchGroup applies it to a kept group, and
 * TGroupMatcher does the same one headword at a time.
 */
#include "index/HeadwordMatch.h"

#include "index/AccentTranslator.h"
#include "storage/PublicationFormat.h"

namespace quillon {

// The forms of the search text every comparison of one group needs, made once.
struct TPreparedItem {
  // Held by reference, so the search item must outlive the prepared forms.
  const TSearchItem& Item;
  std::int32_t FormatVersion;
  WideString Lower;   // mode 0 from 2.1 on
  AnsiString Narrow;  // mode 0 in 2.0, mode 1
  WideString Folded;  // the second comparison from 2.1 on

  TPreparedItem(const TSearchItem& Source, std::int32_t Format)
      : Item(Source), FormatVersion(Format) {
    // Only the form that the comparison will read is filled. Mode 0 above FormatVersion20 gets
    // Lower, mode 0 at 2.0 and mode 1 get Narrow, and the other modes get neither because they
    // compare Item.Text() directly.
    const std::uint16_t Mode = Item.CompareMode();
    if (Mode == TSearchItem::ModeIgnoreCase && FormatVersion > FormatVersion20)
      Lower = LowerCaseW(Item.Text());
    else if (Mode == TSearchItem::ModeIgnoreCase || Mode == TSearchItem::ModeFoldedExact)
      Narrow = WideToAnsi(Item.Text());
    // Built whatever the mode, because from FormatVersion21 on the folded comparison in Match runs
    // after every non-match.
    if (FormatVersion >= FormatVersion21) Folded = FoldAccentsW(Item.Text());
  }
};

namespace {

bool TextsEqual(const THeadWord& Headword, const TPreparedItem& P) {
  switch (P.Item.CompareMode()) {
    case TSearchItem::ModeIgnoreCase:
      if (P.FormatVersion > FormatVersion20) return LowerEquals(Headword.Text(), P.Lower);
      return CompareFolded(WideToAnsi(Headword.Text()), P.Narrow) == 0;
    case TSearchItem::ModeFoldedExact:
      return CompareFoldedExact(WideToAnsi(Headword.Text()), P.Narrow) == 0;
    default:
      return Headword.Text() == P.Item.Text();
  }
}

// Example: the item wants categories 0b011 and the headword carries 0b001, so Common is 0b001.
// With AllRequired, Common differs from Wanted and the result is WrongCategory; without it, the
// result is Match.
TMatchResult Match(const THeadWord& Headword, const TPreparedItem& P) {
  TMatchResult Result = TMatchResult::Differ;
  if (TextsEqual(Headword, P)) {
    const std::uint16_t Wanted = P.Item.Categories() & TSearchItem::CategoryMask;
    if (Wanted == 0) return TMatchResult::Match;
    const std::uint16_t Common = Wanted & Headword.Categories();
    Result = (Common == 0 || (P.Item.AllRequired() && Common != Wanted))
                 ? TMatchResult::WrongCategory
                 : TMatchResult::Match;
    if (Result == TMatchResult::Match) return Result;
  }
  // This also overrides WrongCategory, so from FormatVersion21 on Match returns only Match or
  // Differ, and near hits arise only in older formats.
  if (P.FormatVersion >= FormatVersion21)
    return FoldedEquals(Headword.Text(), P.Folded) ? TMatchResult::Match : TMatchResult::Differ;
  return Result;
}

}  // namespace

TMatchResult MatchHeadword(const THeadWord& Headword, const TSearchItem& Item,
                           std::int32_t FormatVersion) {
  return Match(Headword, TPreparedItem(Item, FormatVersion));
}

TGroupMatcher::TGroupMatcher(const TSearchItem& Item, std::int32_t FormatVersion,
                             std::vector<TSearchHit>* Hits)
    : FPrepared(std::make_unique<TPreparedItem>(Item, FormatVersion)), FHits(Hits) {}

TGroupMatcher::~TGroupMatcher() = default;

void TGroupMatcher::Visit(const THeadWord& Headword) {
  const TMatchResult Result = Match(Headword, *FPrepared);
  if (Result == TMatchResult::Match) {
    ++FMatches;
    if (FHits != nullptr) FHits->push_back({Headword.Text(), Headword.ArticleNumber()});
  } else if (Result == TMatchResult::WrongCategory) {
    FNearHits.push_back({Headword.Text(), Headword.ArticleNumber()});
  }
}

// Near hits count only when the group had no match. The reset below lets one matcher serve group
// after group.
std::int32_t TGroupMatcher::FinishGroup() {
  std::int32_t Count = FMatches;
  if (Count == 0) {
    Count = static_cast<std::int32_t>(FNearHits.size());
    if (FHits != nullptr) FHits->insert(FHits->end(), FNearHits.begin(), FNearHits.end());
  }
  FMatches = 0;
  FNearHits.clear();
  return Count;
}

std::int32_t MatchGroup(const THeadwordCollection& Group, const TSearchItem& Item,
                        std::vector<TSearchHit>* Hits) {
  const TPreparedItem Prepared(Item, Group.FormatVersion());
  std::int32_t Matches = 0;
  // Pointers into Group, copied into Hits only if no headword matched.
  std::vector<const THeadWord*> NearHits;
  for (const THeadWord& Headword : Group.Headwords()) {
    const TMatchResult Result = Match(Headword, Prepared);
    if (Result == TMatchResult::Match) {
      ++Matches;
      if (Hits != nullptr) Hits->push_back({Headword.Text(), Headword.ArticleNumber()});
    } else if (Result == TMatchResult::WrongCategory) {
      NearHits.push_back(&Headword);
    }
  }
  if (Matches > 0) return Matches;
  if (Hits != nullptr) {
    for (const THeadWord* Near : NearHits) Hits->push_back({Near->Text(), Near->ArticleNumber()});
  }
  return static_cast<std::int32_t>(NearHits.size());
}

}  // namespace quillon
