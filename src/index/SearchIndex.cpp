#include "index/SearchIndex.h"

#include <algorithm>

namespace quillon {

AnsiString TSearchIndex::GetHitHeadline(std::int32_t Index) const {
  AnsiString Text = GetHitText(Index);
  const std::size_t LineFeed = Text.find('\n');
  if (LineFeed != AnsiString::npos) Text.resize(LineFeed);
  return Text;
}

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

}  // namespace quillon
