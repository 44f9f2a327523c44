#include "ui/ArticleSource.h"

#include "articles/ArticleIndex.h"
#include "articles/LocalArticle.h"

namespace quillon {

TBaseArticle* FetchArticle(TReference& Reference, std::int32_t Number, TArticleStep Step) {
  TLocalArticleIndex* Index = Reference.GetArticleIndex();
  if (Index == nullptr) return nullptr;
  std::optional<TArticleLocator> Locator;
  if (Step == TArticleStep::This) {
    Locator = Index->GetArticleInfo(Number);
  } else {
    Locator = Index->FindAdjacentInfo(Number, Step == TArticleStep::Next);
  }
  if (!Locator) return nullptr;
  TBaseArticle* Article = TArticle20::Create(Index, 0, *Locator);
  Article->Acquire();
  return Article;
}

}  // namespace quillon
