/*
 * Folds accented Latin letters to their base letters for the headword indexes: 8-bit text goes
 * through byte tables, UTF-16 through a fixed switch, and both can also be lowered in case. A
 * TAccentTranslator builds its tables from Groups. The constructor fills the full table once, and
 * SetFlags rebuilds the flag-driven table on each call. Fold maps each byte through one table and
 * first expands the ligature and sharp-s bytes when asked. The UTF-16 functions come in pairs: one
 * builds the folded or lowered text, and the other checks equality against text already converted,
 * without building anything.
 */
#include "index/AccentTranslator.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "platform/Collation.h"

namespace quillon {
namespace {

// One folding group: the Windows-1252 bytes it maps and what they become.
struct TGroup {
  std::uint16_t Bit;
  const char* From;
  const char* To;
};

constexpr TGroup Groups[] = {
    {accent::Grave, "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9", "aeiouAEIOU"},
    {accent::Acute, "\xE1\xE9\xED\xF3\xFA\xFD\xC1\xC9\xCD\xD3\xDA\xDD", "aeiouyAEIOUY"},
    {accent::Diaeresis, "\xE4\xEB\xEF\xF6\xFC\xFF\xC4\xCB\xCF\xD6\xDC", "aeiouyAEIOU"},
    {accent::Circumflex, "\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB", "aeiouAEIOU"},
    {accent::Tilde, "\xE3\xF1\xF5\xC3\xD1\xD5", "anoANO"},
    {accent::Caron, "\x9A\x9E\x8A\x8E", "szSZ"},
    {accent::Cedilla, "\xE7\xC7", "cC"},
    {accent::Stroke, "\xF8\xD8", "oO"},
    {accent::Ring, "\xE5\xC5", "aA"},
    {accent::Hook, "\x83", "f"},
};

// Bytes that Fold expands to two characters instead of mapping them through a table.
constexpr unsigned char SmallAe = 0xE6;
constexpr unsigned char CapitalAe = 0xC6;
constexpr unsigned char SharpS = 0xDF;

// Stops at From's terminating zero, so no group can map the zero byte.
void Apply(std::array<unsigned char, 256>& Table, const TGroup& Group) {
  for (std::size_t I = 0; Group.From[I] != '\0'; ++I)
    Table[static_cast<unsigned char>(Group.From[I])] = static_cast<unsigned char>(Group.To[I]);
}

// Every byte maps to itself; each table starts like this before any group is applied.
void Identity(std::array<unsigned char, 256>& Table) {
  for (std::size_t I = 0; I < Table.size(); ++I) Table[I] = static_cast<unsigned char>(I);
}

// Ligature and Sharp are tested before the table, so these bytes expand even when a table maps
// them elsewhere. The reserve covers a few expansions; more just grow the string.
AnsiString Fold(const AnsiString& Text, const std::array<unsigned char, 256>& Table, bool Ligature,
                bool Sharp) {
  AnsiString Result;
  Result.reserve(Text.size() + 4);
  for (const char Ch : Text) {
    const auto Byte = static_cast<unsigned char>(Ch);
    if (Ligature && Byte == SmallAe) {
      Result += AnsiString("ae");
    } else if (Ligature && Byte == CapitalAe) {
      Result += AnsiString("AE");
    } else if (Sharp && Byte == SharpS) {
      Result += AnsiString("ss");
    } else {
      Result.push_back(static_cast<char>(Table[Byte]));
    }
  }
  return Result;
}

// Collapses a compare result of any size to -1, 0 or +1, the range the header promises.
int Sign(int Value) { return Value < 0 ? -1 : (Value > 0 ? 1 : 0); }

// Works on single UTF-16 units, so only letters of the Basic Multilingual Plane fold; a surrogate
// falls to the default and is kept.
char16_t FoldWide(char16_t Ch) {
  switch (Ch) {
    case u'\u00E1':
    case u'\u00E0':
    case u'\u00E2':
    case u'\u00E4':
    case u'\u00E3':
    case u'\u1EA1':
      return u'a';
    case u'\u00C1':
    case u'\u00C0':
    case u'\u00C2':
    case u'\u00C4':
    case u'\u00C3':
    case u'\u1EA0':
      return u'A';
    case u'\u00E9':
    case u'\u00E8':
    case u'\u00EA':
    case u'\u00EB':
    case u'\u1EB9':
      return u'e';
    case u'\u00C9':
    case u'\u00C8':
    case u'\u00CA':
    case u'\u00CB':
    case u'\u1EB8':
      return u'E';
    case u'\u00ED':
    case u'\u00EC':
    case u'\u00EE':
    case u'\u00EF':
    case u'\u1ECB':
      return u'i';
    case u'\u00CD':
    case u'\u00CC':
    case u'\u00CE':
    case u'\u00CF':
    case u'\u1ECA':
      return u'I';
    case u'\u00F3':
    case u'\u00F2':
    case u'\u00F4':
    case u'\u00F6':
    case u'\u00F5':
    case u'\u1ECD':
      return u'o';
    case u'\u00D3':
    case u'\u00D2':
    case u'\u00D4':
    case u'\u00D6':
    case u'\u00D5':
    case u'\u1ECC':
      return u'O';
    case u'\u00FA':
    case u'\u00F9':
    case u'\u00FB':
    case u'\u00FC':
      return u'u';
    case u'\u00DA':
    case u'\u00D9':
    case u'\u00DB':
    case u'\u00DC':
      return u'U';
    case u'\u00FD':
    case u'\u00FF':
      return u'y';
    case u'\u00DD':
      return u'Y';
    case u'\u00F1':
      return u'n';
    case u'\u00D1':
      return u'N';
    case u'\u0161':
    case u'\u1E63':
      return u's';
    case u'\u0160':
    case u'\u1E62':
      return u'S';
    case u'\u017E':
      return u'z';
    case u'\u017D':
      return u'Z';
    case u'\u00E7':
      return u'c';
    case u'\u00C7':
      return u'C';
    case u'\u0192':
      return u'f';
    default:
      return Ch;
  }
}

}  // namespace

// FTable stays the identity until SetFlags; FFullTable gets every group here once and never
// changes afterwards.
TAccentTranslator::TAccentTranslator() {
  Identity(FTable);
  Identity(FFullTable);
  for (const auto& Group : Groups) Apply(FFullTable, Group);
}

// Rebuilt from the identity on each call, so clearing a bit undoes its group. AllGroups in Value
// applies every group whatever the other bits say. The Ligature and SharpS bits have no table
// group; FoldAccents reads them from FFlags.
void TAccentTranslator::SetFlags(std::uint16_t Value) {
  FFlags = Value;
  Identity(FTable);
  for (const auto& Group : Groups) {
    if ((Value & (Group.Bit | accent::AllGroups)) != 0) Apply(FTable, Group);
  }
}

AnsiString TAccentTranslator::FoldAccents(const AnsiString& Text, bool Full) const {
  if (Full) return Fold(Text, FFullTable, true, true);
  // AllGroups also turns on both expansions, just as SetFlags lets it turn on every table group.
  const bool All = (FFlags & accent::AllGroups) != 0;
  return Fold(Text, FTable, All || (FFlags & accent::Ligature) != 0,
              All || (FFlags & accent::SharpS) != 0);
}

TAccentTranslator& AccentTranslator() {
  // The lambda runs once, on the first call; any later SetFlags changes this one instance for
  // every caller.
  static TAccentTranslator Translator = [] {
    TAccentTranslator Made;
    Made.SetFlags(accent::StartupFlags);
    return Made;
  }();
  return Translator;
}

AnsiString FoldAllAccents(const AnsiString& Text) {
  return AccentTranslator().FoldAccents(Text, true);
}

int CompareIgnoreCase(const AnsiString& A, const AnsiString& B) {
  // The collation is looked up on the first comparison and the reference is kept for the program's
  // life.
  static const TCollation& Neutral = TCollation::ForLanguage(NeutralEnglishLanguageId);
  return Neutral.CompareAnsi(A, B);
}

int CompareFolded(const AnsiString& A, const AnsiString& B) {
  const auto& Translator = AccentTranslator();
  // Only the flag-driven table is used, so letters whose groups are off stay distinct here.
  return CompareIgnoreCase(Translator.FoldAccents(A, false), Translator.FoldAccents(B, false));
}

int CompareFoldedExact(const AnsiString& A, const AnsiString& B) {
  const auto& Translator = AccentTranslator();
  // Plain byte order after folding, with no collation.
  return Sign(Translator.FoldAccents(A, false).compare(Translator.FoldAccents(B, false)));
}

WideString FoldAccentsW(std::u16string_view Text) {
  WideString Result;
  Result.reserve(Text.size());
  for (const char16_t Ch : Text) {
    // The combining acute and the apostrophe are dropped, so "l'eau" folds to "leau" and the
    // reserve is an upper bound.
    if (Ch == u'\u0301' || Ch == u'\'') continue;
    Result.push_back(FoldWide(Ch));
  }
  return Result;
}

bool FoldedEquals(std::u16string_view A, std::u16string_view FoldedB) {
  // J walks FoldedB in step with the units of A that survive the skip. A mismatch, or running past
  // FoldedB, ends early; the final test catches units left over in FoldedB. Example: "l'eau"
  // against "leau" skips the apostrophe and ends with J at 4, the size, so the result is true.
  std::size_t J = 0;
  for (const char16_t Ch : A) {
    if (Ch == u'\u0301' || Ch == u'\'') continue;
    if (J >= FoldedB.size() || FoldWide(Ch) != FoldedB[J]) return false;
    ++J;
  }
  return J == FoldedB.size();
}

AnsiString LowerLatin1(const AnsiString& Text) {
  AnsiString Result = Text;
  for (char& Ch : Result) {
    const auto Byte = static_cast<unsigned char>(Ch);
    // Example: 'Q' (81) becomes 113; bytes at or above 222, and 215 itself, stay unchanged.
    if ((Byte >= 'A' && Byte <= 'Z') || (Byte >= 192 && Byte <= 221 && Byte != 215))
      Ch = static_cast<char>(Byte + 32);
  }
  return Result;
}

AnsiString RepairUtf8Latin(const AnsiString& Text) {
  AnsiString Result;
  Result.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(Text[I]);
    // A lead byte in the last position has no partner and is copied unchanged at the end of the
    // loop.
    if (I + 1 < Text.size()) {
      const auto Next = static_cast<unsigned char>(Text[I + 1]);
      if (Byte == 0xC3) {
        // Example: C3 A9 becomes the single byte A9 + 64 = E9.
        Result.push_back(static_cast<char>(Next + 64));
        ++I;
        continue;
      }
      // Any other C5 pair is not recognised, and its bytes are copied one by one.
      if (Byte == 0xC5 && (Next == 0x92 || Next == 0x93)) {
        Result.push_back(static_cast<char>(Next == 0x92 ? 140 : 156));
        ++I;
        continue;
      }
    }
    Result.push_back(static_cast<char>(Byte));
  }
  return Result;
}

WideString LowerCaseW(std::u16string_view Text) {
  WideString Result;
  Result.reserve(Text.size());
  std::size_t I = 0;
  while (I < Text.size()) {
    const char16_t Unit = Text[I];
    if (Unit < 0x80) {
      Result.push_back(Unit >= u'A' && Unit <= u'Z' ? static_cast<char16_t>(Unit + 32) : Unit);
      ++I;
      continue;
    }
    // A valid surrogate pair is combined, lowered and split again: two units in, two units out.
    if (U16_IS_LEAD(Unit) && I + 1 < Text.size() && U16_IS_TRAIL(Text[I + 1])) {
      const UChar32 Lower = u_tolower(U16_GET_SUPPLEMENTARY(Unit, Text[I + 1]));
      Result.push_back(U16_LEAD(Lower));
      Result.push_back(U16_TRAIL(Lower));
      I += 2;
      continue;
    }
    // A lone surrogate is kept as it is and never passed to the case mapping.
    const UChar32 Lower = U16_IS_SURROGATE(Unit) ? Unit : u_tolower(Unit);
    Result.push_back(static_cast<char16_t>(Lower));
    ++I;
  }
  return Result;
}

bool LowerEquals(std::u16string_view A, std::u16string_view LowerB) {
  // The simple mapping keeps every character in its plane, so lengths must agree.
  if (A.size() != LowerB.size()) return false;
  // Compares the ASCII prefix in place. At the first non-ASCII unit, the rest is lowered and
  // compared at the same offset, which lines up because the lengths already agree.
  std::size_t I = 0;
  for (; I < A.size() && A[I] < 0x80; ++I) {
    const char16_t Unit = A[I];
    const char16_t Lower = Unit >= u'A' && Unit <= u'Z' ? static_cast<char16_t>(Unit + 32) : Unit;
    if (Lower != LowerB[I]) return false;
  }
  if (I == A.size()) return true;
  return LowerCaseW(A.substr(I)) == LowerB.substr(I);
}

}  // namespace quillon
