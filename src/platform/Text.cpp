#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/Exceptions.h"

namespace quillon {
namespace {

struct TConverterCloser {
  void operator()(UConverter* C) const { ucnv_close(C); }
};
using TConverterPtr = std::unique_ptr<UConverter, TConverterCloser>;

std::string GCodePage = "windows-1252";

TConverterPtr OpenConverter(const std::string& Name) {
  UErrorCode Status = U_ZERO_ERROR;
  TConverterPtr Converter(ucnv_open(Name.c_str(), &Status));
  if (U_FAILURE(Status)) {
    Raise(ErrorCode::CodePage, "SetAnsiCodePage", "unknown code page '" + Name + "'", Name);
  }
  // Characters the code page cannot hold become '?', as on Windows.
  Status = U_ZERO_ERROR;
  ucnv_setSubstChars(Converter.get(), "?", 1, &Status);
  return Converter;
}

// A converter keeps state, so each thread gets its own; it is rebuilt when the code
// page changes.
UConverter* Converter() {
  thread_local TConverterPtr Cached;
  thread_local std::string CachedName;
  if (!Cached || CachedName != GCodePage) {
    Cached = OpenConverter(GCodePage);
    CachedName = GCodePage;
  }
  return Cached.get();
}

}  // namespace

void SetAnsiCodePage(const std::string& Name) {
  // Every engine of a process applies the user's code page as it starts, while the
  // engines already running read it: setting the page in force writes nothing.
  if (Name == GCodePage) return;
  OpenConverter(Name);  // validates before anything changes
  GCodePage = Name;
}

const std::string& AnsiCodePage() { return GCodePage; }

WideString AnsiToWide(const AnsiString& Text) {
  if (Text.empty()) return {};
  UConverter* C = Converter();
  ucnv_reset(C);
  WideString Result(Text.size() * 2 + 4, u'\0');
  UErrorCode Status = U_ZERO_ERROR;
  const int32_t Length = ucnv_toUChars(C, Result.data(), static_cast<int32_t>(Result.size()),
                                       Text.data(), static_cast<int32_t>(Text.size()), &Status);
  if (U_FAILURE(Status))
    Raise(ErrorCode::CodePage, "ConvertCodePage", "code page conversion failed");
  Result.resize(static_cast<std::size_t>(Length));
  return Result;
}

AnsiString WideToAnsi(std::u16string_view Text) {
  if (Text.empty()) return {};
  UConverter* C = Converter();
  ucnv_reset(C);
  // A single-byte code page needs one byte per code unit; multi-byte ones up to four.
  AnsiString Result(Text.size() * 4 + 4, '\0');
  UErrorCode Status = U_ZERO_ERROR;
  const int32_t Length = ucnv_fromUChars(C, Result.data(), static_cast<int32_t>(Result.size()),
                                         Text.data(), static_cast<int32_t>(Text.size()), &Status);
  if (U_FAILURE(Status))
    Raise(ErrorCode::CodePage, "ConvertCodePage", "code page conversion failed");
  Result.resize(static_cast<std::size_t>(Length));
  return Result;
}

WideString Utf8ToWide(std::string_view Text) {
  const icu::UnicodeString U = icu::UnicodeString::fromUTF8(
      icu::StringPiece(Text.data(), static_cast<int32_t>(Text.size())));
  return WideString(reinterpret_cast<const char16_t*>(U.getBuffer()),
                    static_cast<std::size_t>(U.length()));
}

std::string WideToUtf8(std::u16string_view Text) {
  const icu::UnicodeString U(false, Text.data(), static_cast<int32_t>(Text.size()));
  std::string Result;
  U.toUTF8String(Result);
  return Result;
}

AnsiString Utf8ToAnsi(std::string_view Text) { return WideToAnsi(Utf8ToWide(Text)); }
std::string AnsiToUtf8(const AnsiString& Text) { return WideToUtf8(AnsiToWide(Text)); }

std::string DisplayPath(std::string_view Path) {
  std::string Result;
  Result.reserve(Path.size());
  std::size_t I = 0;
  while (I < Path.size()) {
    const auto Lead = static_cast<unsigned char>(Path[I]);
    std::size_t Length = 0;
    if (Lead < 0x80) {
      Length = 1;
    } else if (Lead >= 0xC2 && Lead <= 0xDF) {
      Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
      Length = 3;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
      Length = 4;
    }
    bool Valid = Length > 0 && I + Length <= Path.size();
    for (std::size_t K = 1; Valid && K < Length; ++K)
      Valid = (static_cast<unsigned char>(Path[I + K]) & 0xC0) == 0x80;
    if (Valid && Length >= 3) {
      // Reject overlong forms, surrogates and code points past U+10FFFF.
      const auto Second = static_cast<unsigned char>(Path[I + 1]);
      if ((Lead == 0xE0 && Second < 0xA0) || (Lead == 0xED && Second > 0x9F) ||
          (Lead == 0xF0 && Second < 0x90) || (Lead == 0xF4 && Second > 0x8F))
        Valid = false;
    }
    if (Valid) {
      Result.append(Path.substr(I, Length));
      I += Length;
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      Result += "\\x";
      Result += Hex[Lead >> 4];
      Result += Hex[Lead & 15];
      ++I;
    }
  }
  return Result;
}

std::string AsciiLower(std::string_view Text) {
  std::string Result(Text);
  for (char& Ch : Result) {
    if (Ch >= 'A' && Ch <= 'Z') Ch = static_cast<char>(Ch - 'A' + 'a');
  }
  return Result;
}

std::string AsciiUpper(std::string_view Text) {
  std::string Result(Text);
  for (char& Ch : Result) {
    if (Ch >= 'a' && Ch <= 'z') Ch = static_cast<char>(Ch - 'a' + 'A');
  }
  return Result;
}

AnsiString AsciiLower(const AnsiString& Text) { return AnsiString(AsciiLower(Text.View())); }
AnsiString AsciiUpper(const AnsiString& Text) { return AnsiString(AsciiUpper(Text.View())); }

bool SameTextAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char X = A[I];
    char Y = B[I];
    if (X >= 'A' && X <= 'Z') X = static_cast<char>(X - 'A' + 'a');
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<char>(Y - 'A' + 'a');
    if (X != Y) return false;
  }
  return true;
}

bool SameText(const AnsiString& A, const AnsiString& B) {
  if (SameTextAscii(A.View(), B.View())) return true;
  const WideString WA = AnsiToWide(A);
  const WideString WB = AnsiToWide(B);
  icu::UnicodeString UA(false, WA.data(), static_cast<int32_t>(WA.size()));
  icu::UnicodeString UB(false, WB.data(), static_cast<int32_t>(WB.size()));
  return UA.caseCompare(UB, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace quillon
