#pragma once
// The address rules of the HTML view: what scheme a link names, how a relative link is
// resolved against the view's base address, the legacy prefix of internal addresses,
// and which addresses may leave the program for the desktop's opener.
//
// Internal addresses are "mk:@Quillon::" RefId "/" Command "/" Argument. Plain
// functions of their text; nothing here touches a window.

#include <string>
#include <string_view>

namespace quillon {

inline constexpr std::string_view InternalUrlPrefix = "mk:@Quillon::";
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

// The parts of an internal address after the prefix: RefId "/" Command "/" Argument
// (Argument may hold further slashes). False when Rest has fewer than two slashes.
struct TInternalUrl {
  std::string RefId;
  std::string Command;
  std::string Argument;
};
bool SplitInternalUrl(std::string_view Rest, TInternalUrl& Parts);

// %XX escapes decoded (a malformed escape stays as it is).
std::string PercentDecode(std::string_view Text);

}  // namespace quillon
