#pragma once
// How a stored headword matches a search item in a 2.0 publication, by the comparison
// mode of the item and the sub-generation of the publication:
//   mode 0: 2.1 and later compare both texts lower-cased (Unicode simple mapping);
//           2.0 compares them in the code page with CompareFolded (table folding, then
//           case ignored), so there "hauser" reaches "Häuser".
//   mode 1: both in the code page, CompareFoldedExact (table folding, case kept).
//   mode 2, 3: the texts code unit by code unit.
// Equal texts match when the item asks for no categories, or when the headword carries
// the wanted ones (all of them when the item requires all); otherwise the result is the
// wrong-category result. In 2.1 and later a result that is not a match is replaced by a
// second comparison of both texts folded by FoldAccentsW, case kept: equal matches
// (whatever the categories), else no match.

#include <cstdint>
#include <memory>
#include <vector>

#include "index/HeadWord.h"
#include "index/SearchIndex.h"
#include "index/SearchItem.h"

namespace quillon {

enum class TMatchResult { Match, WrongCategory, Differ };

struct TPreparedItem;

// Matches the headwords of one group as they are read, one at a time (MatchGroup over
// headwords that are not kept).
class TGroupMatcher {
 public:
  // Item must outlive the matcher; Hits may be null.
  TGroupMatcher(const TSearchItem& Item, std::int32_t FormatVersion, std::vector<TSearchHit>* Hits);
  ~TGroupMatcher();
  TGroupMatcher(const TGroupMatcher&) = delete;
  TGroupMatcher& operator=(const TGroupMatcher&) = delete;

  void Visit(const THeadWord& Headword);
  // Ends one group: its match count, or when it had none, its near hits (added to Hits).
  // The matcher is then ready for the next group.
  std::int32_t FinishGroup();

 private:
  std::unique_ptr<TPreparedItem> FPrepared;
  std::vector<TSearchHit>* FHits;
  std::int32_t FMatches = 0;
  std::vector<TSearchHit> FNearHits;
};

TMatchResult MatchHeadword(const THeadWord& Headword, const TSearchItem& Item,
                           std::int32_t FormatVersion);

// Adds the matches of Group, in stored order, to Hits (when not null) and returns their
// number; when nothing matched, adds the wrong-category headwords (near hits) instead
// and returns their number.
std::int32_t MatchGroup(const THeadwordCollection& Group, const TSearchItem& Item,
                        std::vector<TSearchHit>* Hits);

}  // namespace quillon
