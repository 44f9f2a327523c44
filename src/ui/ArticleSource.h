#pragma once
// Where the result rows get their articles: a reference's article by number, or the
// article before or after a number in the article index's number order.

#include <cstdint>

#include "articles/BaseArticle.h"
#include "references/Reference.h"

namespace quillon {

enum class TArticleStep : std::uint8_t { This = 0, Previous = 1, Next = 2 };

// The article rendered through the reference's templates; empty when the reference has
// no article index or there is no such neighbour. Failures of the publication (a
// damaged index or text, 22301 for a number it lacks) propagate.
TArticleRef FetchArticle(TReference& Reference, std::int32_t Number, TArticleStep Step);

}  // namespace quillon
