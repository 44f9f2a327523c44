#pragma once
// The small language of translation rules: the "#nnn" escapes of rule lines and the
// expression a wildcard rule's value is (the captured text "¤" and the text functions
// "£UCASE(¤)" … "£RIGHT(¤, n)"). Rule syntax: docs/formats/template.md.

#include <string_view>

#include "platform/Text.h"

namespace quillon {

// The template command and wildcard bytes of the code page ("£" and "¤").
inline constexpr char CommandChar = '\xA3';
inline constexpr char WildcardChar = '\xA4';

// Text with every "#" followed by three decimal digits of a value up to 255 replaced by
// the byte of that value, except in an HTML numeric reference ("&#" digits ";").
AnsiString DecodeRuleText(std::string_view Text);

// Value evaluated on the captured text Captured. Every input ends; a result that would
// exceed MaxRenderedText (TextCase.h) raises EQuillonException 22003.
AnsiString EvaluateRuleValue(const AnsiString& Value, const AnsiString& Captured);

// The result of "£CASE(¤, 'Choices')": the pairs Key:Result of Choices, separated by
// ";" ("\;" and "\:" escape the separators, "\\" before one is a backslash).
AnsiString EvaluateCase(const AnsiString& Captured, std::string_view Choices);

}  // namespace quillon
