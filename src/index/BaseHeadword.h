#pragma once
// The headword objects an index hands to its callers (they own them).

#include <cstdint>
#include <vector>

#include "platform/Text.h"

namespace quillon {

class TBaseHeadword {
 public:
  TBaseHeadword() = default;
  TBaseHeadword(WideString Text, std::int32_t ArticleNumber)
      : FText(std::move(Text)), FArticleNumber(ArticleNumber) {}
  virtual ~TBaseHeadword() = default;
  TBaseHeadword(const TBaseHeadword&) = default;
  TBaseHeadword& operator=(const TBaseHeadword&) = default;

  const WideString& Text() const { return FText; }
  void SetText(WideString Value) { FText = std::move(Value); }
  std::int32_t ArticleNumber() const { return FArticleNumber; }
  void SetArticleNumber(std::int32_t Value) { FArticleNumber = Value; }
  // Every article the headword leads to (1.x publications may list several).
  std::vector<std::int32_t>& ArticleNumbers() { return FArticleNumbers; }
  const std::vector<std::int32_t>& ArticleNumbers() const { return FArticleNumbers; }

 private:
  WideString FText;
  std::int32_t FArticleNumber = 0;
  std::vector<std::int32_t> FArticleNumbers;
};

// A headword of a 2.0 publication: adds its category bits (flags and $FFF0).
class THeadword20 final : public TBaseHeadword {
 public:
  THeadword20(WideString Text, std::int32_t ArticleNumber, std::uint16_t Categories)
      : TBaseHeadword(std::move(Text), ArticleNumber), FCategories(Categories) {}
  std::uint16_t Categories() const { return FCategories; }

 private:
  std::uint16_t FCategories;
};

}  // namespace quillon
