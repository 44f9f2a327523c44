#include "platform/Text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cstdint>
#include <cstring>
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

// A code page's converter with what the conversions may do without it. Most text of
// publications and pages is ASCII, which ICU converts at several instructions a
// character; a code page that keeps ASCII as it is (and no state between characters)
// lets those runs be copied instead.
struct TCodePage {
  TConverterPtr Converter;
  std::string Name;
  // Every byte below 0x80 is the same code point either way, and a run of them leaves
  // the converter as it found it.
  bool AsciiSame = false;
  // A single-byte code page: each byte stands for itself alone, as ByteToWide says.
  bool SingleByte = false;
  std::array<char16_t, 256> ByteToWide{};
};

void Describe(TCodePage& Page) {
  UConverter* C = Page.Converter.get();
  UErrorCode Status = U_ZERO_ERROR;
  const UConverterType Type = ucnv_getType(C);
  // Stateful code pages (ISO-2022, HZ, UTF-7, EBCDIC with shifts...) give ASCII bytes
  // other meanings after an escape; only these are known to keep no state.
  const bool Stateless = Type == UCNV_SBCS || Type == UCNV_LATIN_1 || Type == UCNV_US_ASCII ||
                         Type == UCNV_MBCS || Type == UCNV_DBCS || Type == UCNV_UTF8;
  Page.AsciiSame = false;
  Page.SingleByte = false;
  if (!Stateless) return;
  char Bytes[128];
  char16_t Units[128];
  for (int I = 0; I < 128; ++I) {
    Bytes[I] = static_cast<char>(I);
    Units[I] = static_cast<char16_t>(I);
  }
  char16_t Wide[256];
  ucnv_reset(C);
  std::int32_t Length = ucnv_toUChars(C, Wide, 256, Bytes, 128, &Status);
  bool Same = U_SUCCESS(Status) && Length == 128 && std::memcmp(Wide, Units, sizeof Units) == 0;
  char Narrow[512];
  Status = U_ZERO_ERROR;
  ucnv_reset(C);
  Length = ucnv_fromUChars(C, Narrow, 512, Units, 128, &Status);
  Same = Same && U_SUCCESS(Status) && Length == 128 && std::memcmp(Narrow, Bytes, 128) == 0;
  Page.AsciiSame = Same;
  if (!Same || ucnv_getMaxCharSize(C) != 1 || (Type != UCNV_SBCS && Type != UCNV_LATIN_1)) return;
  // Each byte alone, as ICU reads it: its character or ICU's substitute.
  for (int I = 0; I < 256; ++I) {
    const char Byte = static_cast<char>(I);
    char16_t Unit[4];
    Status = U_ZERO_ERROR;
    ucnv_reset(C);
    if (ucnv_toUChars(C, Unit, 4, &Byte, 1, &Status) != 1 || U_FAILURE(Status)) return;
    Page.ByteToWide[static_cast<std::size_t>(I)] = Unit[0];
  }
  Page.SingleByte = true;
}

// A converter keeps state, so each thread gets its own; it is rebuilt when the code
// page changes.
TCodePage& CodePage() {
  thread_local TCodePage Cached;
  if (!Cached.Converter || Cached.Name != GCodePage) {
    Cached.Converter = OpenConverter(GCodePage);
    Cached.Name = GCodePage;
    Describe(Cached);
  }
  return Cached;
}

constexpr std::uint64_t HighBytes = 0x8080808080808080ULL;
constexpr std::uint64_t HighUnits = 0xFF80FF80FF80FF80ULL;

// The ASCII loops below take sixteen characters a round with SSE2 (every x86-64 has
// it), eight or four through 64-bit words elsewhere.

// How many bytes from the start are below 0x80.
std::size_t AsciiPrefix(std::string_view Text) {
  std::size_t I = 0;
#if defined(__SSE2__)
  for (; I + 16 <= Text.size(); I += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + I));
    if (_mm_movemask_epi8(Bytes) != 0) break;
  }
#endif
  for (; I + 8 <= Text.size(); I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, Text.data() + I, 8);
    if ((Word & HighBytes) != 0) break;
  }
  while (I < Text.size() && static_cast<unsigned char>(Text[I]) < 0x80) ++I;
  return I;
}

// Bytes below 0x80 widened one for one.
void WidenAscii(const char* From, std::size_t Count, char16_t* To) {
  std::size_t I = 0;
#if defined(__SSE2__)
  const __m128i Zero = _mm_setzero_si128();
  for (; I + 16 <= Count; I += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + I));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(To + I), _mm_unpacklo_epi8(Bytes, Zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(To + I + 8), _mm_unpackhi_epi8(Bytes, Zero));
  }
#endif
  // Eight at a time through local copies, which nothing else can alias.
  for (; I + 8 <= Count; I += 8) {
    unsigned char Bytes[8];
    char16_t Units[8];
    std::memcpy(Bytes, From + I, 8);
    for (int K = 0; K < 8; ++K) Units[K] = Bytes[K];
    std::memcpy(To + I, Units, sizeof Units);
  }
  for (; I < Count; ++I) To[I] = static_cast<char16_t>(From[I]);
}

// Copies the code units below 0x80 at the start of From (Count units) to Out as bytes;
// returns how many there were.
std::size_t NarrowAscii(const char16_t* From, std::size_t Count, unsigned char* Out) {
  std::size_t I = 0;
#if defined(__SSE2__)
  const __m128i High = _mm_set1_epi16(static_cast<short>(0xFF80));
  for (; I + 16 <= Count; I += 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + I));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + I + 8));
    const __m128i Bits = _mm_and_si128(_mm_or_si128(A, B), High);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(Bits, _mm_setzero_si128())) != 0xFFFF) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + I), _mm_packus_epi16(A, B));
  }
#endif
  for (; I + 4 <= Count; I += 4) {
    std::uint64_t Units;
    std::memcpy(&Units, From + I, 8);
    if ((Units & HighUnits) != 0) break;
    char16_t Wide[4];
    std::memcpy(Wide, &Units, 8);
    unsigned char Bytes[4];
    for (int K = 0; K < 4; ++K) Bytes[K] = static_cast<unsigned char>(Wide[K]);
    std::memcpy(Out + I, Bytes, 4);
  }
  for (; I < Count && From[I] < 0x80; ++I) Out[I] = static_cast<unsigned char>(From[I]);
  return I;
}

void RaiseConversion() {
  Raise(ErrorCode::CodePage, "ConvertCodePage", "code page conversion failed");
}

bool IsSurrogate(char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDFFF; }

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
  TCodePage& Page = CodePage();
  const std::size_t Size = Text.size();
  if (Page.SingleByte) {
    WideString Result(Size, u'\0');
    char16_t* Out = Result.data();
    const char16_t* Table = Page.ByteToWide.data();
    std::size_t I = 0;
    while (I < Size) {
      const std::size_t Ascii = AsciiPrefix(Text.View().substr(I));
      WidenAscii(Text.data() + I, Ascii, Out + I);
      I += Ascii;
      for (; I < Size && static_cast<unsigned char>(Text[I]) >= 0x80; ++I)
        Out[I] = Table[static_cast<unsigned char>(Text[I])];
    }
    return Result;
  }
  // An ASCII start is copied; ICU reads the rest, starting afresh: nothing before it
  // left the converter in another state.
  const std::size_t Ascii = Page.AsciiSame ? AsciiPrefix(Text.View()) : 0;
  WideString Result(Ascii == Size ? Size : Ascii + (Size - Ascii) * 2 + 4, u'\0');
  WidenAscii(Text.data(), Ascii, Result.data());
  if (Ascii == Size) return Result;
  UConverter* C = Page.Converter.get();
  ucnv_reset(C);
  UErrorCode Status = U_ZERO_ERROR;
  const int32_t Length =
      ucnv_toUChars(C, Result.data() + Ascii, static_cast<int32_t>(Result.size() - Ascii),
                    Text.data() + Ascii, static_cast<int32_t>(Size - Ascii), &Status);
  if (U_FAILURE(Status)) RaiseConversion();
  Result.resize(Ascii + static_cast<std::size_t>(Length));
  return Result;
}

AnsiString WideToAnsi(std::u16string_view Text) {
  if (Text.empty()) return {};
  TCodePage& Page = CodePage();
  const std::size_t Size = Text.size();
  std::size_t Ascii = 0;
  if (Page.AsciiSame) {
    while (Ascii < Size && Text[Ascii] < 0x80) ++Ascii;
  }
  UConverter* C = Page.Converter.get();
  // ICU's bound: a stateful code page may need more than four bytes a unit for its
  // escapes.
  AnsiString Result(Ascii == Size ? Size
                                  : Ascii + static_cast<std::size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(
                                                Size - Ascii, ucnv_getMaxCharSize(C))),
                    '\0');
  for (std::size_t I = 0; I < Ascii; ++I) Result[I] = static_cast<char>(Text[I]);
  if (Ascii == Size) return Result;
  ucnv_reset(C);
  UErrorCode Status = U_ZERO_ERROR;
  const int32_t Length =
      ucnv_fromUChars(C, Result.data() + Ascii, static_cast<int32_t>(Result.size() - Ascii),
                      Text.data() + Ascii, static_cast<int32_t>(Size - Ascii), &Status);
  if (U_FAILURE(Status)) RaiseConversion();
  Result.resize(Ascii + static_cast<std::size_t>(Length));
  return Result;
}

WideString Utf8ToWide(std::string_view Text) {
  // Never more code units than bytes. ASCII runs are widened here; each run of bytes
  // of 0x80 and above goes to ICU alone, which reads it as it would inside the whole:
  // an ASCII byte always ends a sequence, complete or not.
  WideString Result(Text.size(), u'\0');
  std::size_t From = 0;
  std::size_t To = 0;
  while (From < Text.size()) {
    const std::size_t Ascii = AsciiPrefix(Text.substr(From));
    WidenAscii(Text.data() + From, Ascii, Result.data() + To);
    From += Ascii;
    To += Ascii;
    if (From == Text.size()) break;
    std::size_t End = From;
    while (End < Text.size() && static_cast<unsigned char>(Text[End]) >= 0x80) ++End;
    UErrorCode Status = U_ZERO_ERROR;
    int32_t Length = 0;
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(Result.data() + To),
                         static_cast<int32_t>(Result.size() - To), &Length, Text.data() + From,
                         static_cast<int32_t>(End - From), 0xFFFD, nullptr, &Status);
    if (U_FAILURE(Status)) RaiseConversion();
    To += static_cast<std::size_t>(Length);
    From = End;
  }
  Result.resize(To);
  return Result;
}

std::string WideToUtf8(std::u16string_view Text) {
  const std::size_t Size = Text.size();
  // Room for ASCII at first; the first other character makes room for the rest at
  // three bytes a unit, the most any takes (a pair takes 4 for its two).
  std::string Result(Size, '\0');
  auto* Out = reinterpret_cast<unsigned char*>(Result.data());
  std::size_t At = 0;
  std::size_t I = 0;
  bool Sized = false;
  while (I < Size) {
    const std::size_t Ascii = NarrowAscii(Text.data() + I, Size - I, Out + At);
    At += Ascii;
    I += Ascii;
    if (I == Size) break;
    if (!Sized) {
      Result.resize(At + 3 * (Size - I));
      Out = reinterpret_cast<unsigned char*>(Result.data());
      Sized = true;
    }
    const char16_t Unit = Text[I];
    if (Unit < 0x800) {
      Out[At++] = static_cast<unsigned char>(0xC0 | (Unit >> 6));
      Out[At++] = static_cast<unsigned char>(0x80 | (Unit & 0x3F));
      ++I;
    } else if (!IsSurrogate(Unit)) {
      Out[At++] = static_cast<unsigned char>(0xE0 | (Unit >> 12));
      Out[At++] = static_cast<unsigned char>(0x80 | ((Unit >> 6) & 0x3F));
      Out[At++] = static_cast<unsigned char>(0x80 | (Unit & 0x3F));
      ++I;
    } else {
      // Pairs and lone surrogates (U+FFFD) are ICU's, a run of surrogates at a time.
      std::size_t End = I;
      while (End < Size && IsSurrogate(Text[End])) ++End;
      UErrorCode Status = U_ZERO_ERROR;
      int32_t Length = 0;
      u_strToUTF8WithSub(reinterpret_cast<char*>(Out + At),
                         static_cast<int32_t>(Result.size() - At), &Length,
                         reinterpret_cast<const UChar*>(Text.data() + I),
                         static_cast<int32_t>(End - I), 0xFFFD, nullptr, &Status);
      if (U_FAILURE(Status)) RaiseConversion();
      At += static_cast<std::size_t>(Length);
      I = End;
    }
  }
  Result.resize(At);
  return Result;
}

AnsiString Utf8ToAnsi(std::string_view Text) { return WideToAnsi(Utf8ToWide(Text)); }
std::string AnsiToUtf8(const AnsiString& Text) { return WideToUtf8(AnsiToWide(Text)); }

bool IsValidUtf8(std::string_view Text) {
  std::size_t I = 0;
  while (I < Text.size()) {
    I += AsciiPrefix(Text.substr(I));
    if (I >= Text.size()) break;
    // Characters outside ASCII tend to come in runs; stay here while they do.
    do {
      const std::size_t Length = Utf8SequenceAt(Text, I).Length;
      if (Length == 0) return false;
      I += Length;
    } while (I < Text.size() && static_cast<unsigned char>(Text[I]) >= 0x80);
  }
  return true;
}

std::string DisplayPath(std::string_view Path) {
  std::string Result;
  Result.reserve(Path.size());
  std::size_t I = 0;
  while (I < Path.size()) {
    const std::size_t Length = Utf8SequenceAt(Path, I).Length;
    if (Length > 0) {
      Result.append(Path.substr(I, Length));
      I += Length;
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      const auto Byte = static_cast<unsigned char>(Path[I]);
      Result += "\\x";
      Result += Hex[Byte >> 4];
      Result += Hex[Byte & 15];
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
