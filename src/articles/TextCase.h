#pragma once
// Case mapping and case-blind search for the template machinery. Code-page text is
// mapped letter by letter through the code page (a byte keeps its length), UTF-16
// text code unit by code unit with ICU's simple case mapping, so positions found in
// folded text are positions in the original.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace quillon {

// Upper and lower case in the user's locale. A code-page letter whose other case the
// code page lacks stays as it is.
AnsiString AnsiUpperCase(const AnsiString& Text);
AnsiString AnsiLowerCase(const AnsiString& Text);
WideString WideUpperCase(std::u16string_view Text);
WideString WideLowerCase(std::u16string_view Text);

// Text folded for comparison without regard to case; same length as Text.
std::string FoldAnsi(std::string_view Text);
WideString FoldWide(std::u16string_view Text);

// The first occurrence of What in Text at or after From, compared without regard to
// case; npos when there is none. An empty What is found at From.
std::size_t FindNoCase(std::string_view Text, std::string_view What, std::size_t From = 0);
std::size_t FindNoCase(std::u16string_view Text, std::u16string_view What, std::size_t From = 0);

// The most text a replacement may make (a rule of a publication could otherwise ask
// for gigabytes: a one-letter name and a long value).
inline constexpr std::size_t MaxRenderedText = std::size_t{16} * 1024 * 1024;

// Raises EQuillonException 22003 at Place when Size exceeds MaxRenderedText.
void CheckRenderedSize(std::size_t Size, std::string_view Place);

// Every occurrence of What in Text replaced by With, left to right, without rescanning
// inserted text. IgnoreCase compares without regard to case. Returns the count.
// Raises EQuillonException 22003 (Text unchanged) when the result would exceed
// MaxRenderedText.
std::size_t ReplaceAll(std::string& Text, std::string_view What, std::string_view With,
                       bool IgnoreCase);
std::size_t ReplaceAll(std::u16string& Text, std::u16string_view What, std::u16string_view With,
                       bool IgnoreCase);

// Text with &, <, > and " written as entities and ' as "&#39;", for text set into HTML
// as text or as an attribute value. UTF-16, code-page and UTF-8 text (a string literal
// needs std::string_view: it would make an AnsiString as well).
WideString EscapeHtml(std::u16string_view Text);
AnsiString EscapeHtml(const AnsiString& Text);
std::string EscapeHtml(std::string_view Utf8Text);

// Bytes as one segment of an address: every byte but the unreserved ASCII letters,
// digits, "-", "_" and "~" as "%" and two upper-case hexadecimal digits, "." and "/"
// included, so the segment can neither step up ("..") nor split.
std::string PercentEncodeSegment(std::string_view Bytes);

// Which "%" escapes PercentDecode turns into bytes. Every other "%" stays as written,
// and the bytes an escape gives are never read again ("%252F" gives the text "%2F").
struct TPercentEscapes {
  // Hexadecimal digits in lower case count too ("%2f"), not only "%2F".
  bool LowerCaseDigits = true;
  // "%00" gives the byte 0; otherwise it stays as written.
  bool Nul = true;
};

// Text with its "%" escapes decoded as Escapes says. Internal addresses take the
// defaults; the query of a template's download address only upper-case escapes of the
// bytes 01 to FF.
std::string PercentDecode(std::string_view Text, TPercentEscapes Escapes = {});

}  // namespace quillon
