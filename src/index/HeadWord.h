#pragma once
// Headword records of headword.dat and the groups they come in. A group holds the
// headwords that share a 4-character key; its base word is not stored but supplied by
// whoever reads it. Layout: docs/formats/headword-index-20.md.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {

// FormatVersion values of the three sub-generations of 2.0 publications.
inline constexpr std::int32_t FormatVersion21 = 0x20001;
inline constexpr std::int32_t FormatVersion22 = 0x20002;

// Whether a publication of FormatVersion stores headword text as UTF-16 (2.2 and later)
// rather than in the 8-bit code page.
inline bool HasWideHeadwords(std::int32_t FormatVersion) {
  return FormatVersion >= FormatVersion22;
}

// Error code of a headword write that came up short.
inline constexpr std::int32_t HeadwordSaveFailed = 22107;

class THeadWord {
 public:
  // Flags bit 0: the stored text is the whole headword (else it follows the base word).
  static constexpr std::uint16_t WholeText = 1;

  THeadWord() = default;
  // A headword stored whole: Flags gets WholeText added.
  THeadWord(WideString Text, std::int32_t ArticleNumber, std::uint16_t Flags);

  // Text := StoredText when Flags has WholeText, else BaseWord + StoredText.
  void SetStoredText(std::u16string_view BaseWord, std::u16string_view StoredText);
  // As SetStoredText, with the stored text given as Units UTF-16LE code units.
  void SetStoredUtf16(std::u16string_view BaseWord, const char* Bytes, std::size_t Units);
  std::u16string_view StoredText() const { return std::u16string_view(FText).substr(FBaseLength); }
  const WideString& Text() const { return FText; }
  std::uint16_t Flags() const { return FFlags; }
  // From now on the stored text is the whole headword.
  void MakeWhole() {
    FFlags |= WholeText;
    FBaseLength = 0;
  }
  void SetFlags(std::uint16_t Value) { FFlags = Value; }
  std::uint16_t Categories() const { return FFlags & 0xFFF0U; }
  std::int32_t ArticleNumber() const { return FArticleNumber; }
  void SetArticleNumber(std::int32_t Value) { FArticleNumber = Value; }

 private:
  WideString FText;
  std::size_t FBaseLength = 0;  // code units of the base word in front of the stored text
  std::uint16_t FFlags = WholeText;
  std::int32_t FArticleNumber = 0;
};

// One group. Reading checks every count and length against the bytes that remain:
// EqlFileException 22101 (argument "headword.dat", severity 1) at
// "THeadwordCollection.LoadFromStream" when the count is unreadable, negative or larger
// than the remaining bytes can hold, at "THeadWord.LoadFromStream" when a record or its
// text comes up short or its length is negative. Nothing is allocated beyond what the
// stream holds.
class THeadwordCollection {
 public:
  THeadwordCollection() = default;
  THeadwordCollection(WideString BaseWord, std::int32_t FormatVersion)
      : FBaseWord(std::move(BaseWord)), FFormatVersion(FormatVersion) {}

  const WideString& BaseWord() const { return FBaseWord; }
  void SetBaseWord(WideString Value) { FBaseWord = std::move(Value); }
  std::int32_t FormatVersion() const { return FFormatVersion; }
  void SetFormatVersion(std::int32_t Value) { FFormatVersion = Value; }
  bool Unsorted() const { return FUnsorted; }

  const std::vector<THeadWord>& Headwords() const { return FHeadwords; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FHeadwords.size()); }
  // Appends a headword; the group is sorted again before it is written.
  void Add(THeadWord Headword);
  // Hands the headwords over, leaving the group empty.
  std::vector<THeadWord> TakeHeadwords() {
    FUnsorted = false;
    return std::move(FHeadwords);
  }

  // Reads a group at the stream's position, adding its records to this group.
  void LoadFromStream(TStream& Stream);
  // Reads the group at the stream's position and shows each headword to Visit in stored
  // order without keeping it: the headword object is reused for the next record, so a
  // lookup over a large group allocates nothing per record. Checks and raises as
  // LoadFromStream does.
  static void ForEachInStream(TStream& Stream, std::u16string_view BaseWord,
                              std::int32_t FormatVersion,
                              const std::function<void(const THeadWord&)>& Visit);
  // Reads a group at Offset of Bytes; Offset moves past it.
  void LoadFromBytes(std::string_view Bytes, std::size_t& Offset);

  // The group's bytes in the form FormatVersion demands; an unsorted group is sorted
  // first (by text, code unit by code unit, then by article number).
  void AppendTo(std::string& Out);
  // Writes AppendTo's bytes. Raises EqlFileException 22107 ("THeadWord.SaveToStream")
  // when the stream takes fewer.
  void SaveToStream(TStream& Stream);

 private:
  WideString FBaseWord;
  std::vector<THeadWord> FHeadwords;
  bool FUnsorted = false;
  std::int32_t FFormatVersion = FormatVersion22;
};

}  // namespace quillon
