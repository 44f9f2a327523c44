#pragma once
// 8-bit and UTF-16 text as the program uses them.
//
// AnsiString holds bytes in the program's ANSI code page (Windows-1252 unless the
// code page is changed); it names files, header values, configuration and old
// templates. WideString holds UTF-16 code units; it carries looked-up words,
// contexts, headwords and rendered HTML. Conversions go through the ANSI code page
// and turn every character the code page cannot hold into '?'.

#include <string>
#include <string_view>

namespace quillon {

using AnsiString = std::string;
using WideString = std::u16string;

// The code page that AnsiString text is in, as an ICU converter name
// ("windows-1252" by default). Raises std::invalid_argument when ICU does not know
// the name; the previous code page then stays in force. Not thread-safe: set once at
// start-up.
void SetAnsiCodePage(const std::string& Name);
const std::string& AnsiCodePage();

WideString AnsiToWide(std::string_view Text);
AnsiString WideToAnsi(std::u16string_view Text);

// UTF-8 (the Linux world's text) to and from the ANSI code page and UTF-16.
AnsiString Utf8ToAnsi(std::string_view Text);
std::string AnsiToUtf8(std::string_view Text);
WideString Utf8ToWide(std::string_view Text);
std::string WideToUtf8(std::u16string_view Text);

// ASCII-only case folding and comparison, for names, switches and keys whose
// comparison must not depend on the locale.
std::string AsciiLower(std::string_view Text);
std::string AsciiUpper(std::string_view Text);
bool SameTextAscii(std::string_view A, std::string_view B);

// Case-insensitive comparison of 8-bit text in the ANSI code page (both sides are
// folded through UTF-16 with ICU's full case folding).
bool SameText(std::string_view A, std::string_view B);

}  // namespace quillon
