#pragma once
// What a captured selection asks to be looked up: the word, and the sentence it stands
// in when the selection holds more than the word. Plain C++.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon::capture {

struct TCapturedText {
  // Valid UTF-8, as the server's lookup takes it.
  std::string Word;
  // The sentence around the word; empty when the selection held only the word.
  std::string Context;
  // The byte offset of the word in Context; 0 without a context.
  std::int32_t StartPos = 0;
};

// The most characters of a selection that are read; the rest is cut.
inline constexpr std::size_t MaxCapturedChars = 1024;

// The longest prefix of Text of at most MaxBytes bytes that does not end inside a UTF-8
// sequence (what is handed on of a long selection).
std::string_view CutUtf8(std::string_view Text, std::size_t MaxBytes);

// A selection as it was copied (UTF-8, possibly several lines; a byte that starts no
// valid sequence counts as U+FFFD, which ends a word): runs of white space
// become one space; the first word (letters, digits, and apostrophes and hyphens
// between them) is the word; when anything besides the word and the punctuation around
// it was selected, the first sentence (up to . ! ? or ; followed by a space, or the end)
// is the context. A selection without a word gives an empty word.
TCapturedText CaptureText(std::string_view Selection);

}  // namespace quillon::capture
