#pragma once
// TWordList: a list of UTF-16 words kept as one buffer of their text and the 32-bit
// offset of each word's start, so a list of a million words costs its text and four
// bytes a word (a vector of strings costs a string object and a block each). The words
// are read as views into the buffer, valid while the list lives unchanged.
//
// Immutable once made; one list may be read from several threads.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace quillon {

class TWordList {
 public:
  TWordList() = default;
  // The words in their order. Raises std::length_error when their text exceeds 4 GiB
  // code units (no word list comes near it).
  explicit TWordList(const std::vector<WideString>& Words);
  // The lines of UTF-16LE text (CR LF, CR or LF end a line; an empty last line is no
  // word; an odd last byte is ignored). Raises as the constructor does.
  static TWordList FromUtf16Lines(std::string_view Utf16Le);

  std::size_t Count() const { return FStarts.empty() ? 0 : FStarts.size() - 1; }
  bool Empty() const { return Count() == 0; }
  // Index below Count().
  std::u16string_view operator[](std::size_t Index) const {
    return std::u16string_view(FText).substr(FStarts[Index], FStarts[Index + 1] - FStarts[Index]);
  }
  // The code units of all words together.
  std::size_t TextSize() const { return FText.size(); }
  // In a list sorted by code units: the first position in [Begin, End) whose word is
  // not before Text (End when there is none).
  std::size_t LowerBound(std::size_t Begin, std::size_t End, std::u16string_view Text) const;

  bool operator==(const TWordList& Other) const = default;

 private:
  std::u16string FText;
  // Count() + 1 entries: each word's start and the end of the last one.
  std::vector<std::uint32_t> FStarts;
};

}  // namespace quillon
