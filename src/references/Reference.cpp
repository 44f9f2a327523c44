#include "references/Reference.h"

namespace quillon {

void TReference::ClearHits() {
  if (TSearchIndex* Index = GetHeadwordIndex()) Index->ClearHits();
}

}  // namespace quillon
