#pragma once
// UTF-8 helpers of the linguistic kit. Invalid bytes are kept as they are and count as
// one character each, so no input can make them fail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// The code point at Text[At] and its byte length (an invalid byte: its value, length 1).
std::pair<std::int32_t, std::size_t> LxDecode(std::string_view Text, std::size_t At);
// Text in lower case (full Unicode case mapping, root locale).
std::string LxLower(std::string_view Text);
// Text with its first character in lower / upper case.
std::string LxLowerFirst(std::string_view Text);
std::string LxUpperFirst(std::string_view Text);
bool LxIsUpperFirst(std::string_view Text);
// The number of characters.
std::size_t LxLength(std::string_view Text);
// Letters, digits and marks make words.
bool LxIsWordChar(std::int32_t CodePoint);

}  // namespace quillon
