/*
 * Pages through an index's headword list inside a listing bracket that the constructor opens and
 * the destructor closes. Page clamps each range to Count and records where Next continues.
 */
#include "index/HeadwordPages.h"

#include <algorithm>

namespace quillon {

THeadwordPages::THeadwordPages(TSearchIndex& Index) : FIndex(Index) { FIndex.BeginListing(); }

THeadwordPages::~THeadwordPages() { FIndex.EndListing(); }

std::int32_t THeadwordPages::Count() { return FIndex.GetHeadwordCount(); }

std::vector<TSearchHit> THeadwordPages::Page(std::int32_t Start, std::int32_t Size) {
  std::vector<TSearchHit> Hits;
  const std::int32_t Total = Count();
  if (Start < 0 || Size <= 0 || Start >= Total) return Hits;
  // Example: Total 10, Start 8, Size 5 gives Take 2 and FNext 10, so the following Next returns
  // empty.
  const std::int32_t Take = std::min(Size, Total - Start);
  Hits.reserve(static_cast<std::size_t>(Take));
  FIndex.GetHeadwords(Hits, Start, Take);
  // Positions count headwords; a 1.x headword may give several hits or none.
  FNext = Start + Take;
  return Hits;
}

std::vector<TSearchHit> THeadwordPages::Next(std::int32_t Size) { return Page(FNext, Size); }

}  // namespace quillon
