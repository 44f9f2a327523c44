/*
 * Provides case mapping, case-insensitive search and replace, HTML escaping and percent coding for
 * both text forms. Code-page bytes go through three 256-entry tables, built from the ICU mappings
 * of each byte's character and rebuilt when the code page changes. UTF-16 text is mapped one unit
 * at a time through ICU. Every mapping keeps the text's length, which lets ReplaceAllIn search a
 * folded copy and copy from the original at the same positions.
 */
#include "articles/TextCase.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>
#include <mutex>

#include "platform/Exceptions.h"

namespace quillon {

namespace {

// One byte table per code page: every byte of a single-byte code page maps to one
// character, so the code page's own letters fold without a round trip per call.
struct TByteTables {
  std::string CodePage;
  std::array<char, 256> Fold{};
  std::array<char, 256> Upper{};
  std::array<char, 256> Lower{};
};

// Maps one byte by converting it to its character, applying Map and converting back; any step that
// does not give exactly one character keeps the byte.
char MapByte(unsigned char Byte, UChar32 (*Map)(UChar32)) {
  const AnsiString One(1, static_cast<char>(Byte));
  const WideString Wide = AnsiToWide(One);
  if (Wide.size() != 1) return static_cast<char>(Byte);
  const auto Mapped = static_cast<char16_t>(Map(Wide[0]));
  // An unchanged character needs no conversion back.
  if (Mapped == Wide[0]) return static_cast<char>(Byte);
  const AnsiString Back = WideToAnsi(std::u16string_view(&Mapped, 1));
  // A character the code page lacks comes back as '?': keep the letter unchanged.
  if (Back.size() != 1 || (Back[0] == '?' && Mapped != u'?')) return static_cast<char>(Byte);
  return Back[0];
}

UChar32 SimpleFold(UChar32 Ch) { return u_foldCase(Ch, U_FOLD_CASE_DEFAULT); }

const TByteTables& ByteTables() {
  static std::mutex Lock;
  static TByteTables Tables;
  const std::lock_guard Guard(Lock);
  // The lock covers the check and the rebuild; an empty code page name makes every call rebuild
  // the tables.
  if (Tables.CodePage != AnsiCodePage() || Tables.CodePage.empty()) {
    for (int B = 0; B < 256; ++B) {
      const auto Byte = static_cast<unsigned char>(B);
      Tables.Fold[static_cast<std::size_t>(B)] = MapByte(Byte, SimpleFold);
      Tables.Upper[static_cast<std::size_t>(B)] = MapByte(Byte, u_toupper);
      Tables.Lower[static_cast<std::size_t>(B)] = MapByte(Byte, u_tolower);
    }
    Tables.CodePage = AnsiCodePage();
  }
  return Tables;
}

std::string MapBytes(std::string_view Text, const std::array<char, 256>& Table) {
  std::string Result(Text);
  for (char& Ch : Result) Ch = Table[static_cast<unsigned char>(Ch)];
  return Result;
}

WideString MapWide(std::u16string_view Text, UChar32 (*Map)(UChar32)) {
  WideString Result(Text);
  for (char16_t& Ch : Result) {
    // Surrogates are left alone so that the length never changes.
    if (U16_IS_SURROGATE(Ch)) continue;
    const UChar32 Mapped = Map(Ch);
    // A mapping beyond the 16-bit range would need two units, so that unit stays as it is.
    if (Mapped <= 0xFFFF) Ch = static_cast<char16_t>(Mapped);
  }
  return Result;
}

template <class S, class V>
std::size_t ReplaceAllIn(S& Text, V What, V With, bool IgnoreCase, const S& Folded,
                         const S& FoldedWhat) {
  if (What.empty()) return 0;
  // With IgnoreCase, positions come from the folded copies but text is copied from Text; this
  // needs Folded to be as long as Text, which both fold functions keep.
  const V Haystack = IgnoreCase ? V(Folded) : V(Text);
  const V Needle = IgnoreCase ? V(FoldedWhat) : What;
  std::size_t At = Haystack.find(Needle);
  if (At == V::npos) return 0;
  S Result;
  Result.reserve(Text.size());
  std::size_t From = 0;
  std::size_t Count = 0;
  while (At != V::npos) {
    // The size is checked before each append and Text is assigned only at the end, so a raise
    // leaves Text as it was; e.g. "aXbXc" with X replaced by "yy" gives "ayybyyc" and returns 2.
    CheckRenderedSize(Result.size() + (At - From) + With.size(), "ReplaceAll");
    Result.append(Text, From, At - From);
    Result.append(With);
    // The search goes on after the match, so matches never overlap: replacing "aa" in "aaa" counts
    // 1.
    From = At + What.size();
    ++Count;
    At = Haystack.find(Needle, From);
  }
  Result.append(Text, From, S::npos);
  Text = std::move(Result);
  return Count;
}

template <class S>
S Escape(std::basic_string_view<typename S::value_type> Text) {
  S Result;
  Result.reserve(Text.size());
  for (const auto Ch : Text) {
    switch (Ch) {
      // Escapes these five characters; the apostrophe uses the numeric form.
      case '&':
        Result += {'&', 'a', 'm', 'p', ';'};
        break;
      case '<':
        Result += {'&', 'l', 't', ';'};
        break;
      case '>':
        Result += {'&', 'g', 't', ';'};
        break;
      case '"':
        Result += {'&', 'q', 'u', 'o', 't', ';'};
        break;
      case '\'':
        Result += {'&', '#', '3', '9', ';'};
        break;
      default:
        Result += Ch;
    }
  }
  return Result;
}

}  // namespace

void CheckRenderedSize(std::size_t Size, std::string_view Place) {
  // A size equal to MaxRenderedText still passes.
  if (Size > MaxRenderedText)
    Raise(ErrorCode::InvalidFormat, Place,
          "A template step would make more than " + std::to_string(MaxRenderedText) +
              " characters of text; it was skipped");
}

AnsiString AnsiUpperCase(const AnsiString& Text) {
  return AnsiString(MapBytes(Text.View(), ByteTables().Upper));
}

AnsiString AnsiLowerCase(const AnsiString& Text) {
  return AnsiString(MapBytes(Text.View(), ByteTables().Lower));
}

WideString WideUpperCase(std::u16string_view Text) { return MapWide(Text, u_toupper); }
WideString WideLowerCase(std::u16string_view Text) { return MapWide(Text, u_tolower); }

std::string FoldAnsi(std::string_view Text) { return MapBytes(Text, ByteTables().Fold); }
WideString FoldWide(std::u16string_view Text) { return MapWide(Text, SimpleFold); }

std::size_t FindNoCase(std::string_view Text, std::string_view What, std::size_t From) {
  if (From > Text.size()) return std::string_view::npos;
  const auto& Fold = ByteTables().Fold;
  const std::string Needle = MapBytes(What, Fold);
  // An empty needle matches at From, even when From equals the length.
  if (Needle.empty()) return From;
  for (std::size_t At = From; At + Needle.size() <= Text.size(); ++At) {
    std::size_t I = 0;
    while (I < Needle.size() && Fold[static_cast<unsigned char>(Text[At + I])] == Needle[I]) ++I;
    if (I == Needle.size()) return At;
  }
  return std::string_view::npos;
}

std::size_t FindNoCase(std::u16string_view Text, std::u16string_view What, std::size_t From) {
  if (From > Text.size()) return std::u16string_view::npos;
  const WideString Needle = FoldWide(What);
  if (Needle.empty()) return From;
  // Folds each unit exactly as MapWide does, so text and needle fold alike.
  const auto FoldUnit = [](char16_t Ch) {
    if (U16_IS_SURROGATE(Ch)) return Ch;
    const UChar32 Mapped = SimpleFold(Ch);
    return Mapped <= 0xFFFF ? static_cast<char16_t>(Mapped) : Ch;
  };
  for (std::size_t At = From; At + Needle.size() <= Text.size(); ++At) {
    std::size_t I = 0;
    while (I < Needle.size() && FoldUnit(Text[At + I]) == Needle[I]) ++I;
    if (I == Needle.size()) return At;
  }
  return std::u16string_view::npos;
}

std::size_t ReplaceAll(std::string& Text, std::string_view What, std::string_view With,
                       bool IgnoreCase) {
  if (!IgnoreCase)
    return ReplaceAllIn<std::string, std::string_view>(Text, What, With, false, {}, {});
  const std::string Folded = FoldAnsi(Text);
  const std::string FoldedWhat = FoldAnsi(What);
  return ReplaceAllIn<std::string, std::string_view>(Text, What, With, true, Folded, FoldedWhat);
}

std::size_t ReplaceAll(std::u16string& Text, std::u16string_view What, std::u16string_view With,
                       bool IgnoreCase) {
  if (!IgnoreCase)
    return ReplaceAllIn<std::u16string, std::u16string_view>(Text, What, With, false, {}, {});
  const WideString Folded = FoldWide(Text);
  const WideString FoldedWhat = FoldWide(What);
  return ReplaceAllIn<std::u16string, std::u16string_view>(Text, What, With, true, Folded,
                                                           FoldedWhat);
}

WideString EscapeHtml(std::u16string_view Text) { return Escape<WideString>(Text); }
AnsiString EscapeHtml(const AnsiString& Text) {
  return AnsiString(Escape<std::string>(Text.View()));
}
std::string EscapeHtml(std::string_view Utf8Text) { return Escape<std::string>(Utf8Text); }

std::string PercentEncodeSegment(std::string_view Bytes) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Out;
  Out.reserve(Bytes.size());
  for (const char C : Bytes) {
    const auto B = static_cast<unsigned char>(C);
    // Only ASCII letters, digits, "-", "_" and "~" stay; every other byte becomes "%" and two
    // upper-case hex digits, e.g. "/" becomes "%2F".
    if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
        C == '_' || C == '~') {
      Out += C;
    } else {
      Out += '%';
      Out += Hex[B >> 4];
      Out += Hex[B & 15];
    }
  }
  return Out;
}

std::string PercentDecode(std::string_view Text, TPercentEscapes Escapes) {
  const auto Digit = [Escapes](char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    if (Escapes.LowerCaseDigits && C >= 'a' && C <= 'f') return C - 'a' + 10;
    return -1;
  };
  std::string Out;
  Out.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    // An escape needs two more characters after "%"; a "%" too near the end or followed by non-hex
    // digits is copied as it is.
    if (Text[I] == '%' && I + 2 < Text.size()) {
      const int High = Digit(Text[I + 1]);
      const int Low = Digit(Text[I + 2]);
      // With Nul false, "%00" (High + Low = 0) stays as written; e.g. "a%2Fb" gives "a/b", while
      // "%2f" decodes only with LowerCaseDigits.
      if (High >= 0 && Low >= 0 && (Escapes.Nul || High + Low > 0)) {
        Out += static_cast<char>(High * 16 + Low);
        I += 2;
        continue;
      }
    }
    Out += Text[I];
  }
  return Out;
}

}  // namespace quillon
