#pragma once
// The characters that end a word and the characters trimmed from a word's ends, as
// lookups from running text use them. Both sets are defined as bytes of the code page
// (word separators: blank , ? = : ; ! - 0x85 0xB7 ( ) [ ] { } < > * / \ ^ " TAB LF CR
// 0xFF; trim separators: those and . @ ' ` 0xB4 % 0xA4 # 0xA7 | 0xBF 0xA1 0xAB 0xBB) and
// tested on UTF-16 text through the code page in force, so text outside the code page
// is never turned into question marks before it is split.

#include <string_view>

#include "platform/Text.h"

namespace quillon {

bool IsWordSeparator(char16_t Ch);
bool IsTrimSeparator(char16_t Ch);

// Text without trim separators at either end.
WideString TrimSeparators(std::u16string_view Text);
// Text without trim separators at its end.
WideString TrimTrailingSeparators(std::u16string_view Text);

// The word at CursorPos (0-based, in UTF-16 code units, clamped to Context) of Context:
// cut at the first word separator at or after CursorPos, then after the last word
// separator before the cursor, trimmed of trim separators. "The red-house!" at 4, 6 or
// 7 gives "red", at 8 "house"; on a separator or at the end the word just before it.
WideString WordAtCursor(std::u16string_view Context, std::int32_t CursorPos);

}  // namespace quillon
