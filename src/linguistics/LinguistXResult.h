#pragma once
// One form the analysis proposes, and the result set of one analysis.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Text.h"

namespace quillon {

// Category flags of a form.
namespace LxCategory {
inline constexpr std::uint16_t Abbreviation = 16;
inline constexpr std::uint16_t Adjective = 32;
inline constexpr std::uint16_t Adverb = 64;
inline constexpr std::uint16_t Conj = 128;
inline constexpr std::uint16_t Determiner = 256;
inline constexpr std::uint16_t Interjection = 512;
inline constexpr std::uint16_t Noun = 1024;
inline constexpr std::uint16_t Number = 2048;
inline constexpr std::uint16_t Preposition = 4096;
inline constexpr std::uint16_t Pronoun = 8192;
inline constexpr std::uint16_t ProperName = 16384;
inline constexpr std::uint16_t Verb = 32768;
}  // namespace LxCategory

struct TLinguistXResult {
  AnsiString Form;              // "_" replaced by blanks
  std::uint16_t Category = 0;   // LxCategory flags
  std::uint8_t CommonFlag = 1;  // 0 for a proper name
  std::int32_t Group = 0;
  std::int32_t Rank = 0;
};

}  // namespace quillon
