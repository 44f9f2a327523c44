#pragma once
// The three kinds of text the program handles, each with its own type so that mixing
// them does not compile:
//
// - AnsiString: bytes in the program's ANSI code page (Windows-1252 unless the code page
//   is changed). Publication headers, templates, tag lists, 1.x article text and 8-bit
//   headwords are in it.
// - WideString: UTF-16 code units. Looked-up words, contexts, headwords and rendered HTML.
// - std::string: UTF-8, the Linux world's text: paths, messages, settings, tool output.
//
// Conversions are explicit functions; code-page conversions turn every character the
// code page cannot hold into '?'.

#include <compare>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillon {

using WideString = std::u16string;

// Member names follow std::string, so that it reads like the strings around it.
// NOLINTBEGIN(readability-identifier-naming)
class AnsiString {
 public:
  using size_type = std::string::size_type;
  using value_type = char;
  using iterator = std::string::iterator;
  using const_iterator = std::string::const_iterator;
  static constexpr size_type npos = std::string::npos;

  AnsiString() = default;
  // Bytes that are already in the code page.
  explicit AnsiString(std::string Bytes) : FBytes(std::move(Bytes)) {}
  explicit AnsiString(std::string_view Bytes) : FBytes(Bytes) {}
  AnsiString(const char* Bytes, size_type Count) : FBytes(Bytes, Count) {}
  AnsiString(size_type Count, char Ch) : FBytes(Count, Ch) {}
  // String literals of the source: ASCII only, the same bytes in every code page.
  template <std::size_t N>
  AnsiString(const char (&Literal)[N])  // NOLINT(google-explicit-constructor)
      : FBytes(Literal, N - 1) {}

  // The raw bytes.
  const std::string& Bytes() const& { return FBytes; }
  std::string&& Bytes() && { return std::move(FBytes); }
  std::string_view View() const { return FBytes; }

  size_type size() const { return FBytes.size(); }
  size_type length() const { return FBytes.size(); }
  bool empty() const { return FBytes.empty(); }
  const char* data() const { return FBytes.data(); }
  char* data() { return FBytes.data(); }
  const char* c_str() const { return FBytes.c_str(); }
  char& operator[](size_type I) { return FBytes[I]; }
  const char& operator[](size_type I) const { return FBytes[I]; }
  char& front() { return FBytes.front(); }
  const char& front() const { return FBytes.front(); }
  char& back() { return FBytes.back(); }
  const char& back() const { return FBytes.back(); }
  iterator begin() { return FBytes.begin(); }
  iterator end() { return FBytes.end(); }
  const_iterator begin() const { return FBytes.begin(); }
  const_iterator end() const { return FBytes.end(); }

  void clear() { FBytes.clear(); }
  void resize(size_type Count, char Ch = '\0') { FBytes.resize(Count, Ch); }
  void reserve(size_type Count) { FBytes.reserve(Count); }
  void push_back(char Ch) { FBytes.push_back(Ch); }
  void pop_back() { FBytes.pop_back(); }
  AnsiString& append(const AnsiString& Other) {
    FBytes.append(Other.FBytes);
    return *this;
  }
  AnsiString& append(const char* Bytes, size_type Count) {
    FBytes.append(Bytes, Count);
    return *this;
  }
  AnsiString& append(size_type Count, char Ch) {
    FBytes.append(Count, Ch);
    return *this;
  }
  AnsiString& operator+=(const AnsiString& Other) { return append(Other); }
  AnsiString& operator+=(char Ch) {
    FBytes += Ch;
    return *this;
  }
  AnsiString& erase(size_type Pos = 0, size_type Count = npos) {
    FBytes.erase(Pos, Count);
    return *this;
  }
  AnsiString& insert(size_type Pos, const AnsiString& Other) {
    FBytes.insert(Pos, Other.FBytes);
    return *this;
  }
  AnsiString& replace(size_type Pos, size_type Count, const AnsiString& Other) {
    FBytes.replace(Pos, Count, Other.FBytes);
    return *this;
  }

  AnsiString substr(size_type Pos = 0, size_type Count = npos) const {
    return AnsiString(FBytes.substr(Pos, Count));
  }
  size_type find(char Ch, size_type Pos = 0) const { return FBytes.find(Ch, Pos); }
  size_type find(const AnsiString& Other, size_type Pos = 0) const {
    return FBytes.find(Other.FBytes, Pos);
  }
  size_type rfind(char Ch, size_type Pos = npos) const { return FBytes.rfind(Ch, Pos); }
  size_type rfind(const AnsiString& Other, size_type Pos = npos) const {
    return FBytes.rfind(Other.FBytes, Pos);
  }
  size_type find_first_of(const AnsiString& Chars, size_type Pos = 0) const {
    return FBytes.find_first_of(Chars.FBytes, Pos);
  }
  size_type find_first_not_of(const AnsiString& Chars, size_type Pos = 0) const {
    return FBytes.find_first_not_of(Chars.FBytes, Pos);
  }
  size_type find_last_not_of(const AnsiString& Chars, size_type Pos = npos) const {
    return FBytes.find_last_not_of(Chars.FBytes, Pos);
  }
  bool starts_with(const AnsiString& Prefix) const { return FBytes.starts_with(Prefix.FBytes); }
  bool starts_with(char Ch) const { return FBytes.starts_with(Ch); }
  bool ends_with(const AnsiString& Suffix) const { return FBytes.ends_with(Suffix.FBytes); }
  bool ends_with(char Ch) const { return FBytes.ends_with(Ch); }
  int compare(const AnsiString& Other) const { return FBytes.compare(Other.FBytes); }

  friend bool operator==(const AnsiString& A, const AnsiString& B) = default;
  // clang-tidy 14 takes the comparison with 0 it synthesizes here for a null pointer.
  // NOLINTNEXTLINE(modernize-use-nullptr)
  friend std::strong_ordering operator<=>(const AnsiString& A, const AnsiString& B) = default;
  friend AnsiString operator+(AnsiString A, const AnsiString& B) {
    A += B;
    return A;
  }
  friend AnsiString operator+(AnsiString A, char Ch) {
    A += Ch;
    return A;
  }
  friend AnsiString operator+(char Ch, const AnsiString& B) { return AnsiString(1, Ch) + B; }

 private:
  std::string FBytes;
};
// NOLINTEND(readability-identifier-naming)

// The code page that AnsiString text is in, as an ICU converter name
// ("windows-1252" by default). Raises EQuillonException 22114 when ICU does not know the
// name; the previous code page then stays in force. Not thread-safe: set once at
// start-up; setting the page already in force changes nothing, so further engines may
// do so while others run.
void SetAnsiCodePage(const std::string& Name);
const std::string& AnsiCodePage();

WideString AnsiToWide(const AnsiString& Text);
AnsiString WideToAnsi(std::u16string_view Text);

// UTF-8 (the Linux world's text) to and from the ANSI code page and UTF-16. Invalid
// UTF-8 sequences become U+FFFD.
AnsiString Utf8ToAnsi(std::string_view Text);
std::string AnsiToUtf8(const AnsiString& Text);
WideString Utf8ToWide(std::string_view Text);
std::string WideToUtf8(std::u16string_view Text);

// The well-formed UTF-8 sequence that starts at Text[At] (At < Text.size()): its length
// in bytes, 1 to 4, and its code point. Length is 0 when the bytes there are not one: a
// stray continuation byte, a lead byte that no sequence starts with, an overlong form, a
// surrogate, a code point above U+10FFFF, or a sequence cut short by the end of Text.
struct TUtf8Sequence {
  std::size_t Length = 0;
  char32_t Code = 0;
};
inline TUtf8Sequence Utf8SequenceAt(std::string_view Text, std::size_t At) {
  const auto Lead = static_cast<unsigned char>(Text[At]);
  if (Lead < 0x80) return {1, Lead};
  std::size_t Length = 0;
  char32_t Code = 0;
  // The second byte's range rules out overlong forms, surrogates and code points above
  // U+10FFFF at once.
  unsigned char Low = 0x80;
  unsigned char High = 0xBF;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
    Code = Lead & 0x1FU;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Code = Lead & 0x0FU;
    if (Lead == 0xE0) Low = 0xA0;
    if (Lead == 0xED) High = 0x9F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Code = Lead & 0x07U;
    if (Lead == 0xF0) Low = 0x90;
    if (Lead == 0xF4) High = 0x8F;
  } else {
    return {};
  }
  if (Length > Text.size() - At) return {};
  const auto Second = static_cast<unsigned char>(Text[At + 1]);
  if (Second < Low || Second > High) return {};
  Code = (Code << 6U) | (Second & 0x3FU);
  for (std::size_t I = 2; I < Length; ++I) {
    const auto Next = static_cast<unsigned char>(Text[At + I]);
    if ((Next & 0xC0U) != 0x80U) return {};
    Code = (Code << 6U) | (Next & 0x3FU);
  }
  return {Length, Code};
}

// Whether all of Text is well-formed UTF-8 (see Utf8SequenceAt). Runs of ASCII are
// checked many bytes at a time.
bool IsValidUtf8(std::string_view Text);

// A file name for messages: valid UTF-8 whatever bytes the name holds (file names are
// bytes; one that is not UTF-8 shows each invalid byte as "\xNN").
std::string DisplayPath(std::string_view Path);

// ASCII-only case folding and comparison, for names, switches and keys whose
// comparison must not depend on the locale. They work on any bytes: UTF-8 and
// code-page text alike.
std::string AsciiLower(std::string_view Text);
std::string AsciiUpper(std::string_view Text);
bool SameTextAscii(std::string_view A, std::string_view B);
AnsiString AsciiLower(const AnsiString& Text);
AnsiString AsciiUpper(const AnsiString& Text);
inline bool SameTextAscii(const AnsiString& A, const AnsiString& B) {
  return SameTextAscii(A.View(), B.View());
}

// Case-insensitive comparison of 8-bit text in the ANSI code page (both sides are
// folded through UTF-16 with ICU's full case folding).
bool SameText(const AnsiString& A, const AnsiString& B);

}  // namespace quillon

template <>
struct std::hash<quillon::AnsiString> {
  std::size_t operator()(const quillon::AnsiString& Text) const noexcept {
    return std::hash<std::string_view>()(Text.View());
  }
};
