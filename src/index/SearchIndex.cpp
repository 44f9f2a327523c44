#include "index/SearchIndex.h"

#include <algorithm>

namespace quillon {
namespace {

// Sorts Hits by article number and keeps one hit per article (the one the sort puts
// first); when none remain and AlwaysHit, adds (LongestText, NoHitArticle).
void FinishHits(std::vector<TSearchHit>& Hits, bool AlwaysHit, const WideString& LongestText) {
  std::stable_sort(Hits.begin(), Hits.end(), [](const TSearchHit& A, const TSearchHit& B) {
    return A.ArticleNumber < B.ArticleNumber;
  });
  Hits.erase(std::unique(Hits.begin(), Hits.end(),
                         [](const TSearchHit& A, const TSearchHit& B) {
                           return A.ArticleNumber == B.ArticleNumber;
                         }),
             Hits.end());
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
  if (Text.size() > FLongestText.size()) FLongestText = Text;
}

std::int32_t TSearchIndex::FinishSearch(std::int32_t Found) {
  if (FMerging) return Found;
  EndSearch();
  return GetHitCount();
}

}  // namespace quillon
