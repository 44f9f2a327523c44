/*
 * FetchArticle returns the reference's article directly for This. For Previous and Next it asks
 * the local article index for the neighbouring entry, then fetches that entry's ArticleID.
 */
#include "ui/ArticleSource.h"

#include "articles/ArticleIndex.h"

namespace quillon {

TArticleRef FetchArticle(TReference& Reference, std::int32_t Number, TArticleStep Step) {
  if (Step == TArticleStep::This) return Reference.GetArticle(Number);
  TLocalArticleIndex* Index = Reference.GetArticleIndex();
  if (Index == nullptr) return {};
  const auto Neighbour = Index->FindAdjacentInfo(Number, Step == TArticleStep::Next);
  if (!Neighbour) return {};
  return Reference.GetArticle(Neighbour->ArticleID);
}

}  // namespace quillon
