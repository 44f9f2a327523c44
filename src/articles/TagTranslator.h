#pragma once
// The tag translator of 8-bit article records: a publication's "taglist.txt" names its
// mark-up elements with one-byte codes, and stored article text holds each opening or
// closing tag of a listed element as one byte of 0x80 or above, with other bytes of
// 0x80 or above escaped. Expand turns such text back into ordinary mark-up. Layout of
// the list and of the stored text: docs/formats/tag-list.md.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {

// Turns stored article text into mark-up and back.
class TTranslator {
 public:
  TTranslator() = default;
  virtual ~TTranslator() = default;
  TTranslator(const TTranslator&) = delete;
  TTranslator& operator=(const TTranslator&) = delete;

  // Loads the translator's list from Stream's start. Returns true; failures raise.
  virtual bool LoadFromStream(TStream& Stream) = 0;
  // Loads it from Text, as LoadFromStream would from a stream holding Text.
  bool LoadFromString(const AnsiString& Text);
  // Stored 8-bit text to mark-up.
  virtual AnsiString Expand(const AnsiString& Text) = 0;
  // Mark-up to the form in which it is stored.
  virtual WideString Collapse(const WideString& Text) = 0;
};

class TTagTranslator final : public TTranslator {
 public:
  // Flags of a listed element besides its code (the low six bits).
  static constexpr std::uint32_t CodeMask = 0x3F;
  static constexpr std::uint32_t FlagUncoded = 0x100;      // "R": never stored as a code
  static constexpr std::uint32_t FlagCollapsible = 0x200;  // "X": no effect on reading
  static constexpr std::uint32_t FlagAttributes = 0x400;   // "A": attributes follow the code

  struct TTag {
    AnsiString Name;
    std::uint32_t Flags = 0;
  };

  // Replaces the list by the lines of Stream (from its start; at most MaxTextSize bytes,
  // else EqlFileException 22003). A bad line raises EQuillonException 22003 at
  // "TTagTranslator.Initalize" naming the line number, with the offending name (a
  // character other than '-', digits and ASCII letters) or the code digits (none, or a
  // code of 0) as Argument; the lines before it stay loaded. Stream errors propagate.
  bool LoadFromStream(TStream& Stream) override;
  // Listed elements in file order, duplicates included.
  const std::vector<TTag>& Tags() const { return FTags; }

  // Expands every code byte of Text: 0x80 escapes the next byte of 0x80 or above, 0x81 to
  // 0xBF open the element with code (byte and 0x3F), 0xC0 to 0xFF close it; the last
  // element listed with a code wins, a code that names none gives nothing. Raises
  // EqlFileException 22102 ("TTagTranslator.Expand"), before anything is allocated, when
  // the result would be longer than both Text and MaxTextSize.
  AnsiString Expand(const AnsiString& Text) override;
  // Unicode records carry plain mark-up: Text unchanged.
  WideString Collapse(const WideString& Text) override { return Text; }

 private:
  void BuildDecodeTable();
  // The length Expand gives In.
  std::size_t ExpandedSize(std::string_view In) const;

  std::vector<TTag> FTags;
  // Code to index into FTags, NoTag where no element has the code; valid when FDecodeReady.
  static constexpr std::uint8_t NoTag = 255;
  std::array<std::uint8_t, 64> FDecodeTable{};
  bool FDecodeReady = false;
};

// The 8-bit record form of Text for a publication whose records are 8-bit: every byte of
// 0x80 or above is preceded by the escape byte 0x80, so that Expand gives Text back
// whatever the tag list holds.
AnsiString EscapeHighBytes(const AnsiString& Text);

}  // namespace quillon
