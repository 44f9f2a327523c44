#pragma once
// Reads a publication's headwords in index order a page at a time. While a pager lives
// the index keeps its loaded list (a listing bracket, SearchIndex.h), so paging through
// N headwords reads the index once, however small the pages.

#include <cstdint>
#include <vector>

#include "index/SearchIndex.h"

namespace quillon {

class THeadwordPages {
 public:
  // Index is not owned and must outlive the pager; nothing else may search or change it
  // meanwhile (not thread-safe). Raises what loading the index raises.
  explicit THeadwordPages(TSearchIndex& Index);
  ~THeadwordPages();
  THeadwordPages(const THeadwordPages&) = delete;
  THeadwordPages& operator=(const THeadwordPages&) = delete;

  // The number of headwords in the list.
  std::int32_t Count();
  // The hits of headwords Start .. Start+Size-1 (one per article of each; fewer headwords,
  // or none, past the end); a negative Start or Size gives none.
  std::vector<TSearchHit> Page(std::int32_t Start, std::int32_t Size);
  // The next Size headwords after the last page read (from the first on the first call);
  // empty at the end.
  std::vector<TSearchHit> Next(std::int32_t Size);

 private:
  TSearchIndex& FIndex;
  std::int32_t FNext = 0;
};

}  // namespace quillon
