/*
 * Pure string functions for the HTML view's addresses. ResolveUrl takes a base (as BaseOf forms
 * one) and uses RootOf to stop "../" from climbing past the root. Join glues the parts with a
 * slash, or with none after a colon. IsExternalUrl builds on UrlScheme. ScriptSoundArgument and
 * ScriptSourceOf pull quoted text out of a script link or a page.
 */
#include "ui/HtmlLinks.h"

#include <cctype>

#include "platform/Text.h"

namespace quillon {

std::string UrlScheme(std::string_view Url) {
  std::size_t I = 0;
  while (I < Url.size() && std::isalpha(static_cast<unsigned char>(Url[I])) != 0) ++I;
  if (I == 0 || I >= Url.size() || Url[I] != ':') return {};
  return AsciiLower(Url.substr(0, I));
}

std::string BaseOf(std::string_view Url) {
  const std::size_t Separator = Url.find_last_of("/\\");
  const std::size_t Scheme = Url.find("://");
  const bool AfterScheme = Separator != std::string_view::npos &&
                           (Scheme == std::string_view::npos || Separator >= Scheme + 3);
  if (AfterScheme) return std::string(Url.substr(0, Separator + 1));
  return std::string(Url) + "/";
}

std::string RootOf(std::string_view Base) {
  // For example, "mk:@Quillon::dir/x" gives "mk:@Quillon::".
  if (Base.substr(0, 3) == "mk:") {
    const std::size_t Double = Base.find("::");
    if (Double != std::string_view::npos) return std::string(Base.substr(0, Double + 2));
  }
  const std::size_t Scheme = Base.find("://");
  std::size_t From = 0;
  if (Scheme != std::string_view::npos) {
    From = Scheme + 3;
  } else {
    const std::size_t Colon = Base.find(':');
    if (Colon == std::string_view::npos) return {};
    From = Colon + 1;
  }
  const std::size_t Slash = Base.find('/', From);
  return std::string(Slash == std::string_view::npos ? Base : Base.substr(0, Slash));
}

namespace {

std::string Join(const std::string& Left, std::string_view Right) {
  if (!Left.empty() && Left.back() == ':') return Left + std::string(Right);
  return Left + "/" + std::string(Right);
}

void ReplaceAll(std::string& Text, std::string_view From, std::string_view To) {
  // The search resumes at At, not past the replacement, so overlapping runs collapse: "a/././b"
  // becomes "a/./b" and then "a/b".
  for (std::size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At))
    Text.replace(At, From.size(), To);
}

}  // namespace

std::string ResolveUrl(std::string_view Base, std::string_view Url) {
  // Any colon counts, so "javascript:..." and "c:..." are returned unchanged.
  if (Url.find(':') != std::string_view::npos) return std::string(Url);
  const std::string Root = RootOf(Base);
  std::string Result;
  if (!Url.empty() && Url.front() == '/') {
    // A root that ends in a colon drops the slash: "mk:@Quillon::" with "/x" gives
    // "mk:@Quillon::x".
    Result = Root.empty() || Root.back() != ':' ? Root + std::string(Url)
                                                : Root + std::string(Url.substr(1));
  } else {
    std::string Left(Base);
    if (!Left.empty() && Left.back() == '/') Left.pop_back();
    bool BelowRoot = false;
    while (Url.substr(0, 3) == "../") {
      Url.remove_prefix(3);
      const std::size_t Slash = Left.rfind('/');
      // A cut that would reach into the root is refused, but the "../" is still consumed, so extra
      // levels are simply swallowed.
      if (Slash == std::string::npos || Slash < Root.size()) {
        BelowRoot = true;
        continue;
      }
      Left.resize(Slash);
    }
    if (BelowRoot || Left.size() < Root.size()) Left = Root;
    Result = Join(Left, Url);
  }
  ReplaceAll(Result, "/./", "/");
  return Result;
}

std::string TranslateLegacyPrefix(std::string_view Url) {
  if (Url.substr(0, LegacyUrlPrefix.size()) == LegacyUrlPrefix)
    return std::string(InternalUrlPrefix) + std::string(Url.substr(LegacyUrlPrefix.size()));
  return std::string(Url);
}

std::string TrimUrlEnd(std::string_view Url) {
  while (!Url.empty() && (Url.back() == '\r' || Url.back() == '\n' || Url.back() == ' '))
    Url.remove_suffix(1);
  return std::string(Url);
}

bool IsExternalUrl(std::string_view Url) {
  const std::string Scheme = UrlScheme(Url);
  // "mailto:" is 7 characters, so at least one character must follow the colon.
  if (Scheme == "mailto") return Url.size() > 7;
  if (Scheme != "http" && Scheme != "https") return false;
  // A host must follow: "http:foo" or "http:///etc/passwd" names nothing on the web.
  const std::string_view Rest = Url.substr(Scheme.size() + 1);
  return Rest.size() > 2 && Rest.substr(0, 2) == "//" && Rest[2] != '/';
}

std::optional<std::string> ScriptSoundArgument(std::string_view Url) {
  std::size_t Open = Url.find('\'');
  if (Open == std::string_view::npos) Open = Url.find('"');
  if (Open == std::string_view::npos) return std::nullopt;
  // The closing quote may be either kind, so 'x" also gives x.
  const std::size_t Close = Url.find_first_of("'\"", Open + 1);
  if (Close == std::string_view::npos) return std::nullopt;
  return std::string(Url.substr(Open + 1, Close - Open - 1));
}

std::string ScriptSourceOf(std::string_view Html) {
  // Searches run on the lowered copy so that "<SCRIPT" and ".SRC" match; the returned text is cut
  // from Html at the same positions and keeps its case.
  const std::string Lower = AsciiLower(Html);
  // One pass over each script: the quotes are paired from the first ".src" on, so a
  // page full of ".src" and empty quotes costs no more than its length.
  for (std::size_t Tag = Lower.find("<script"); Tag != std::string::npos;
       Tag = Lower.find("<script", Tag + 7)) {
    const std::size_t Body = Lower.find('>', Tag);
    // A tag with no '>' after it ends the whole search.
    if (Body == std::string::npos) break;
    std::size_t End = Lower.find("</script", Body);
    // A script that is never closed runs to the end of the text.
    if (End == std::string::npos) End = Lower.size();
    const std::size_t Src = Lower.find(".src", Body);
    if (Src == std::string::npos || Src >= End) continue;
    for (std::size_t Open = Lower.find('"', Src); Open != std::string::npos && Open < End;) {
      const std::size_t Close = Lower.find('"', Open + 1);
      if (Close == std::string::npos || Close > End) break;
      // Empty pairs are skipped: in src = "" + "snd/", the pair "" is passed over and "snd/" is
      // returned.
      if (Close > Open + 1) return std::string(Html.substr(Open + 1, Close - Open - 1));
      Open = Lower.find('"', Close + 1);
    }
  }
  return {};
}

}  // namespace quillon
