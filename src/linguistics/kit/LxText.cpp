/*
 * UTF-8 helpers built on ICU: decoding one code point, lower-casing, first-letter case mapping,
 * counting characters and the word-character test. Ill-formed bytes decode as themselves, one byte
 * long, so every loop over LxDecode advances.
 */
#include "linguistics/kit/LxText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace quillon {

std::pair<std::int32_t, std::size_t> LxDecode(std::string_view Text, std::size_t At) {
  const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Text.data());
  const auto Length = static_cast<std::int32_t>(Text.size());
  auto I = static_cast<std::int32_t>(At);
  UChar32 C = 0;
  U8_NEXT(Bytes, I, Length, C);
  // U8_NEXT gives a negative value for ill-formed input; the raw byte with length 1 takes its
  // place.
  if (C < 0) return {Bytes[At], 1};
  return {C, static_cast<std::size_t>(I) - At};
}

std::string LxLower(std::string_view Text) {
  bool Ascii = true;
  for (const char C : Text) Ascii = Ascii && static_cast<unsigned char>(C) < 0x80;
  // Pure ASCII skips the ICU round trip; only A to Z change.
  if (Ascii) {
    std::string Out(Text);
    for (char& C : Out) {
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    }
    return Out;
  }
  std::string Out;
  // Full case mapping may change the byte length, so the result is rebuilt rather than edited in
  // place.
  icu::UnicodeString::fromUTF8(
      icu::StringPiece(Text.data(), static_cast<std::int32_t>(Text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(Out);
  return Out;
}

namespace {
std::string MapFirst(std::string_view Text, bool Upper) {
  if (Text.empty()) return {};
  const auto [C, Size] = LxDecode(Text, 0);
  const UChar32 Mapped = Upper ? u_toupper(C) : u_tolower(C);
  if (Mapped == C) return std::string(Text);
  std::string Out;
  char Buffer[4];
  std::int32_t Length = 0;
  UBool Error = false;
  // Error only on an invalid mapped value; the text is then returned unchanged.
  U8_APPEND(reinterpret_cast<std::uint8_t*>(Buffer), Length, 4, Mapped, Error);
  if (Error) return std::string(Text);
  Out.assign(Buffer, static_cast<std::size_t>(Length));
  Out.append(Text.substr(Size));
  return Out;
}
}  // namespace

std::string LxLowerFirst(std::string_view Text) { return MapFirst(Text, false); }
std::string LxUpperFirst(std::string_view Text) { return MapFirst(Text, true); }

bool LxIsUpperFirst(std::string_view Text) {
  return !Text.empty() && u_isupper(LxDecode(Text, 0).first);
}

std::size_t LxLength(std::string_view Text) {
  std::size_t Count = 0;
  for (std::size_t At = 0; At < Text.size(); At += LxDecode(Text, At).second) ++Count;
  return Count;
}

bool LxIsWordChar(std::int32_t CodePoint) {
  // Combining and non-spacing marks count as word characters, so a word keeps its accents.
  return u_isalnum(CodePoint) || u_getCombiningClass(CodePoint) != 0 ||
         (u_charType(CodePoint) == U_NON_SPACING_MARK);
}

}  // namespace quillon
