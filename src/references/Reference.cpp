#include "references/Reference.h"

#include <exception>

#include "articles/ArticleIndex.h"
#include "base/ErrorHandler.h"

namespace quillon {

const std::string& TReference::FileName() const {
  static const std::string None;
  return None;
}

void TReference::ClearHits() {
  if (TSearchIndex* Index = GetHeadwordIndex()) Index->ClearHits();
}

TArticleRef TReference::GetArticle(std::int32_t Number) {
  TLocalArticleIndex* Index = GetArticleIndex();
  return Index != nullptr ? Index->GetArticle(Number) : TArticleRef();
}

TArticleRef TReference::GetHitArticle(std::int32_t Hit) {
  const TSearchIndex* Hits = GetHeadwordIndex();
  if (Hits == nullptr || Hit < 0 || Hit >= Hits->GetHitCount()) return {};
  TArticleRef Article = GetArticle(Hits->GetHitArticle(Hit));
  // The hit text is what the 1.x short form and the no-hit article show.
  if (Article) Article->SetHeadword(Hits->GetHitText(Hit));
  return Article;
}

TSearchBracket::TSearchBracket(TReference& Reference, TErrorHandler* Errors)
    : FReference(Reference), FErrors(Errors) {
  FReference.BeginSearch();
}

TSearchBracket::~TSearchBracket() {
  if (FEnded) return;
  try {
    FReference.EndSearch();
  } catch (const std::exception&) {
    // The search's own failure is on its way up; this one is shown after it.
    if (FErrors != nullptr) FErrors->Defer(std::current_exception());
  }
}

void TSearchBracket::End() {
  FEnded = true;
  FReference.EndSearch();
}

}  // namespace quillon
