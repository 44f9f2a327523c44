#pragma once
// The kit's tokenizer: words (letters and digits, with inner apostrophes, hyphens and
// dots of abbreviations), and punctuation; white space separates tokens and is not one.
// A ".", "!", "?" or "…" ends a sentence unless it closes a known abbreviation.

#include <memory>
#include <span>
#include <string_view>

#include "linguistics/kit/LinguisticKit.h"
#include "linguistics/kit/LxDataFile.h"

namespace quillon {

inline constexpr std::uint32_t LxTokenizerKind = LxFourCC("TOKN");
// Table of the tokenizer file: abbreviations (lower case, without their final dot).
inline constexpr std::uint32_t LxAbbreviationTable = LxFourCC("ABBR");

class TLxTokenizer final {
 public:
  // Data may be null (no abbreviations).
  explicit TLxTokenizer(std::shared_ptr<const TLxDataFile> Data) : FData(std::move(Data)) {}

  // As TLinguisticKit::Tokenize; never fails.
  int Tokenize(std::string_view Text, std::span<TLxToken> Tokens, std::size_t& Consumed) const;

 private:
  bool IsAbbreviation(std::string_view Word) const;
  std::shared_ptr<const TLxDataFile> FData;
};

}  // namespace quillon
