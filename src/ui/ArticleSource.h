#pragma once
// Where the result rows get their articles: a reference's article by number, or the
// article before or after a number in number order.

#include <cstdint>

#include "articles/BaseArticle.h"
#include "references/Reference.h"

namespace quillon {

enum class TArticleStep : std::uint8_t { This = 0, Previous = 1, Next = 2 };

// The article, acquired once for the caller (who releases it); nullptr when the
// reference has no article index or no such article. Failures of the publication
// (a damaged index or text) propagate as the program's exceptions.
TBaseArticle* FetchArticle(TReference& Reference, std::int32_t Number, TArticleStep Step);

}  // namespace quillon
