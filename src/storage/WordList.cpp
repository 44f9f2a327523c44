/*
 * Builds and searches TWordList, which stores all words in one UTF-16 buffer plus a table of start
 * offsets. FromUtf16Lines scans the text twice with the same line rules as SplitWordLines: the
 * first pass counts words and units, the second fills buffers reserved to exactly those counts.
 * CheckSize runs before any buffer is filled, so each offset fits the 32-bit table.
 */
#include "storage/WordList.h"

#include <limits>
#include <stdexcept>

namespace quillon {

namespace {

// Offsets are stored as uint32_t, so the combined text must fit in that range.
void CheckSize(std::size_t Units) {
  if (Units > std::numeric_limits<std::uint32_t>::max())
    throw std::length_error("a word list's text exceeds 4 GiB code units");
}

// The caller guarantees that I + 1 is inside Bytes.
char16_t UnitAt(std::string_view Bytes, std::size_t I) {
  return static_cast<char16_t>(static_cast<unsigned char>(Bytes[I]) |
                               (static_cast<unsigned char>(Bytes[I + 1]) << 8));
}

}  // namespace

// FStarts begins with 0 and gains each word's end offset. For example, {"ab", "c"} gives FText
// "abc" and FStarts {0, 2, 3}, so Count() is 2.
TWordList::TWordList(const std::vector<WideString>& Words) {
  std::size_t Units = 0;
  for (const WideString& Word : Words) Units += Word.size();
  CheckSize(Units);
  FText.reserve(Units);
  FStarts.reserve(Words.size() + 1);
  FStarts.push_back(0);
  for (const WideString& Word : Words) {
    FText += Word;
    FStarts.push_back(static_cast<std::uint32_t>(FText.size()));
  }
}

TWordList TWordList::FromUtf16Lines(std::string_view Utf16Le) {
  // Two passes: the first counts the words and their units, so both buffers are made
  // at their final size and a large list is never copied to grow.
  std::size_t Words = 0;
  std::size_t Units = 0;
  // The callbacks differ between the two passes, while the line splitting stays identical, so the
  // counts match what the second pass appends.
  const auto Scan = [&Utf16Le](const auto& OnUnit, const auto& OnLineEnd) {
    bool AfterCr = false;
    bool InLine = false;
    for (std::size_t I = 0; I + 1 < Utf16Le.size(); I += 2) {
      const char16_t Unit = UnitAt(Utf16Le, I);
      if (Unit == u'\n' && AfterCr) {
        AfterCr = false;
        continue;
      }
      AfterCr = Unit == u'\r';
      if (Unit == u'\r' || Unit == u'\n') {
        OnLineEnd();
        InLine = false;
      } else {
        OnUnit(Unit);
        InLine = true;
      }
    }
    // A last line with no terminator still counts as a word; an empty one does not.
    if (InLine) OnLineEnd();
  };
  Scan([&Units](char16_t) { ++Units; }, [&Words] { ++Words; });
  CheckSize(Units);
  TWordList List;
  List.FText.reserve(Units);
  List.FStarts.reserve(Words + 1);
  List.FStarts.push_back(0);
  Scan([&List](char16_t Unit) { List.FText.push_back(Unit); },
       [&List] { List.FStarts.push_back(static_cast<std::uint32_t>(List.FText.size())); });
  return List;
}

// A binary search that is correct only when [Begin, End) is sorted by code units, the order that
// u16string_view's operator< uses.
std::size_t TWordList::LowerBound(std::size_t Begin, std::size_t End,
                                  std::u16string_view Text) const {
  while (Begin < End) {
    // Taking half the distance from Begin avoids overflowing Begin + End.
    const std::size_t Middle = Begin + (End - Begin) / 2;
    if ((*this)[Middle] < Text) {
      Begin = Middle + 1;
    } else {
      End = Middle;
    }
  }
  return Begin;
}

}  // namespace quillon
