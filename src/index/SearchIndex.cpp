#include "index/SearchIndex.h"

#include <algorithm>
#include <unordered_set>

namespace quillon {
namespace {

// Sorts the hits from From on by article number (one search's hits).
void SortByArticle(std::vector<TSearchHit>& Hits, std::size_t From) {
  std::stable_sort(
      Hits.begin() + static_cast<std::ptrdiff_t>(std::min(From, Hits.size())), Hits.end(),
      [](const TSearchHit& A, const TSearchHit& B) { return A.ArticleNumber < B.ArticleNumber; });
}

// Keeps one hit per article (the first); when none remain and AlwaysHit, adds
// (LongestText, NoHitArticle).
void FinishHits(std::vector<TSearchHit>& Hits, bool AlwaysHit, const WideString& LongestText) {
  std::unordered_set<std::int32_t> Seen;
  std::erase_if(Hits,
                [&](const TSearchHit& Hit) { return !Seen.insert(Hit.ArticleNumber).second; });
  if (Hits.empty() && AlwaysHit) Hits.push_back({LongestText, NoHitArticle});
}

}  // namespace

AnsiString TSearchIndex::GetHitHeadline(std::int32_t Index) const {
  AnsiString Text = GetHitText(Index);
  const std::size_t LineFeed = Text.find('\n');
  if (LineFeed != AnsiString::npos) Text.resize(LineFeed);
  return Text;
}

void TSearchIndex::BeginSearch() {
  FSavedHits = std::move(FHits);
  FHits.clear();
  FMerging = true;
  FLongestText.clear();
}

void TSearchIndex::EndSearch() {
  FMerging = false;
  FinishHits(FHits, FOwner.GetAlwaysHit(), FLongestText);
  FSavedHits.clear();
}

void TSearchIndex::CancelSearch() {
  FMerging = false;
  FHits = std::move(FSavedHits);
  FSavedHits.clear();
}

void TSearchIndex::StartSearch(const WideString& Text) {
  if (!FMerging) {
    FHits.clear();
    FLongestText.clear();
  }
  FSearchStart = FHits.size();
  if (Text.size() > FLongestText.size()) FLongestText = Text;
}

std::int32_t TSearchIndex::FinishSearch(std::int32_t Found) {
  // A merged search keeps the order of its searches (a lookup's ranked forms before the
  // word as written), so only this search's own hits are put in article order.
  SortByArticle(FHits, FSearchStart);
  if (FMerging) return Found;
  EndSearch();
  return GetHitCount();
}

}  // namespace quillon
