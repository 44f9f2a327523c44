#pragma once
// The address rules of the HTML view: what scheme a link names, how a relative link is
// resolved against the view's base address, the legacy prefix of internal addresses,
// and which addresses may leave the program for the desktop's opener.
//
// Internal addresses ("mk:@Quillon::", InternalUrlPrefix) are taken apart by the
// engine's moniker (ParseInternalUrl). Plain functions of their text; nothing here
// touches a window.

#include <optional>
#include <string>
#include <string_view>

#include "references/QuillonMoniker.h"

namespace quillon {

inline constexpr std::string_view LegacyUrlPrefix = "mk:@QUILLONBHO.QuillonMon::";

// The letters at the start of Url up to its first colon, in lower case; empty when Url
// does not start with one or more letters followed by a colon.
std::string UrlScheme(std::string_view Url);

// The base a view keeps for Url: Url up to and including its last "/" or "\" when
// that separator comes after the "://" (if any), else Url followed by "/".
std::string BaseOf(std::string_view Url);

// The root of Base: up to the first "/" after its "://" (after its first colon when it
// has none); for a base starting with "mk:" up to and including its first "::".
std::string RootOf(std::string_view Base);

// Url resolved against Base. A URL containing a colon is absolute and stays as it is.
// "/x" is appended to the root; otherwise each leading "../" climbs one level of the
// base, never above its root. Every "/./" becomes "/".
std::string ResolveUrl(std::string_view Base, std::string_view Url);

// Url with the legacy internal prefix replaced by InternalUrlPrefix; other URLs as
// they are.
std::string TranslateLegacyPrefix(std::string_view Url);

// Url without the CR, LF and blanks at its end.
std::string TrimUrlEnd(std::string_view Url);

// Whether Url may go to the desktop's opener: http, https and mailto only. Files and
// programs on this machine, and every other scheme, stay inside the program.
bool IsExternalUrl(std::string_view Url);

// The sound a "javascript:" link names: the text between its first single quote (or,
// when it has none, its first double quote) and the next single or double quote;
// nothing when there is no such pair.
std::optional<std::string> ScriptSoundArgument(std::string_view Url);

// The folder an article's script assigns to its sounds: the first non-empty text
// between double quotes after a ".src" inside a script element of Html; empty when
// there is none.
std::string ScriptSourceOf(std::string_view Html);

}  // namespace quillon
