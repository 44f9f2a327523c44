#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>
#include <stdexcept>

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
    throw std::invalid_argument("unknown code page '" + Name + "'");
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
  OpenConverter(Name);  // validates before anything changes
  GCodePage = Name;
}

const std::string& AnsiCodePage() { return GCodePage; }

WideString AnsiToWide(std::string_view Text) {
  if (Text.empty()) return {};
  UConverter* C = Converter();
  ucnv_reset(C);
  WideString Result(Text.size() * 2 + 4, u'\0');
  UErrorCode Status = U_ZERO_ERROR;
  const int32_t Length = ucnv_toUChars(C, Result.data(), static_cast<int32_t>(Result.size()),
                                       Text.data(), static_cast<int32_t>(Text.size()), &Status);
  if (U_FAILURE(Status)) throw std::runtime_error("code page conversion failed");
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
  if (U_FAILURE(Status)) throw std::runtime_error("code page conversion failed");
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
std::string AnsiToUtf8(std::string_view Text) { return WideToUtf8(AnsiToWide(Text)); }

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

bool SameText(std::string_view A, std::string_view B) {
  if (SameTextAscii(A, B)) return true;
  const WideString WA = AnsiToWide(A);
  const WideString WB = AnsiToWide(B);
  icu::UnicodeString UA(false, WA.data(), static_cast<int32_t>(WA.size()));
  icu::UnicodeString UB(false, WB.data(), static_cast<int32_t>(WB.size()));
  return UA.caseCompare(UB, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace quillon
