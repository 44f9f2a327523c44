#pragma once
// Folding of accented Latin letters to their base letters, and the comparisons built on
// it that every headword index uses. 8-bit text is in the program's code page
// (Windows-1252 values below); UTF-16 folding is fixed.

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/Text.h"

namespace quillon {

// Bits of TAccentTranslator::SetFlags. AllGroups switches on every group.
namespace accent {
inline constexpr std::uint16_t AllGroups = 1U << 0;
inline constexpr std::uint16_t Grave = 1U << 1;       // à è ì ò ù and capitals
inline constexpr std::uint16_t Acute = 1U << 2;       // á é í ó ú ý and capitals
inline constexpr std::uint16_t Diaeresis = 1U << 3;   // ä ë ï ö ü ÿ and capitals
inline constexpr std::uint16_t Circumflex = 1U << 4;  // â ê î ô û and capitals
inline constexpr std::uint16_t Tilde = 1U << 5;       // ã ñ õ and capitals
inline constexpr std::uint16_t Caron = 1U << 6;       // š ž and capitals
inline constexpr std::uint16_t Cedilla = 1U << 7;     // ç Ç
inline constexpr std::uint16_t Stroke = 1U << 8;      // ø Ø
inline constexpr std::uint16_t Ring = 1U << 9;        // å Å
inline constexpr std::uint16_t Hook = 1U << 10;       // ƒ
inline constexpr std::uint16_t Ligature = 1U << 11;   // æ → ae, Æ → AE
inline constexpr std::uint16_t SharpS = 1U << 12;     // ß → ss
// What the program starts with: ø, å and æ stay distinct, ß folds to ss.
inline constexpr std::uint16_t StartupFlags = 0x14FE;
}  // namespace accent

// Two byte-to-byte tables: Table follows the flags, FullTable always holds the
// groups Grave to Hook. Folding with FullTable also expands æ, Æ and ß.
class TAccentTranslator {
 public:
  // Both tables filled; Table as for Flags 0 (identity) until SetFlags.
  TAccentTranslator();

  void SetFlags(std::uint16_t Value);
  std::uint16_t Flags() const { return FFlags; }

  // Text mapped through Table (Full false) or FullTable (Full true), then the
  // two-character expansions the flags (or Full) ask for.
  AnsiString FoldAccents(const AnsiString& Text, bool Full) const;

 private:
  std::array<unsigned char, 256> FTable{};
  std::array<unsigned char, 256> FFullTable{};
  std::uint16_t FFlags = 0;
};

// The program-wide translator, made with accent::StartupFlags on first use. Not
// thread-safe to change; the program sets it up on its one user-interface thread.
TAccentTranslator& AccentTranslator();

// FoldAccents of the global translator with Full true.
AnsiString FoldAllAccents(const AnsiString& Text);

// Locale comparison under neutral English (language 9), case and width ignored: -1, 0, +1.
int CompareIgnoreCase(const AnsiString& A, const AnsiString& B);
// CompareIgnoreCase of both texts folded through the global translator's Table.
int CompareFolded(const AnsiString& A, const AnsiString& B);
// Ordinal (byte) comparison of both texts folded through the global Table: -1, 0, +1.
int CompareFoldedExact(const AnsiString& A, const AnsiString& B);

// The fixed UTF-16 folding: accented Latin letters of the 8-bit groups except ø, å, æ
// and ß, the dotted-below letters Ạ Ẹ Ị Ọ Ṣ (and small), to their base letters; the
// combining acute accent (U+0301) and the apostrophe are removed, so the result may be
// shorter.
WideString FoldAccentsW(std::u16string_view Text);

// Whether FoldAccentsW(A) equals FoldedB, without building the folded text.
bool FoldedEquals(std::u16string_view A, std::u16string_view FoldedB);

// A-Z and the 8-bit values 192..221 except 215 (×) gain 32; nothing else changes.
AnsiString LowerLatin1(const AnsiString& Text);

// Undoes UTF-8 that survived in 8-bit text: C3 xx becomes the one byte xx + 64, and the
// UTF-8 forms of Œ and œ (C5 92, C5 93) become 140 and 156.
AnsiString RepairUtf8Latin(const AnsiString& Text);

// The Unicode simple lower-case mapping, code point by code point (a surrogate pair is
// mapped as one character; a lone surrogate stays as it is).
WideString LowerCaseW(std::u16string_view Text);
// Whether LowerCaseW(A) equals LowerB, without building the lower-cased text.
bool LowerEquals(std::u16string_view A, std::u16string_view LowerB);

}  // namespace quillon
