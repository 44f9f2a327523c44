// An article page read back, as publications can make it: flattened, as readable text,
// and made self-contained for a document of its own. The flattened page nests no
// deeper than MaxNesting (tables MaxTableNesting), closes every element in order and
// comes out of a second flattening unchanged. The text never holds three line breaks
// in a row, a blank at a line's end, or a break at either end; the self-contained page
// is read back tag by tag as it was written (every value quoted) and must hold no
// script, frame, object, base, link or meta element, no SVG animation, no
// event-handler attribute (prefixed or not), and no address but data:, http:, https:,
// mailto: or a fragment, and no link to a data: page that could run scripts. No sheet
// may close its style element.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "articles/HtmlNesting.h"
#include "articles/HtmlText.h"
#include "articles/InlinedPage.h"

using namespace quillon;

namespace {

bool StartsNoCase(std::string_view Text, std::string_view Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (std::size_t I = 0; I < Prefix.size(); ++I) {
    if (std::tolower(static_cast<unsigned char>(Text[I])) != Prefix[I]) return false;
  }
  return true;
}

bool ContainsNoCase(std::string_view Text, std::string_view What) {
  for (std::size_t I = 0; I + What.size() <= Text.size(); ++I) {
    if (StartsNoCase(Text.substr(I), What)) return true;
  }
  return false;
}

void CheckText(const std::string& Text) {
  if (Text.find("\n\n\n") != std::string::npos) __builtin_trap();
  if (!Text.empty() && (Text.front() == '\n' || Text.back() == '\n')) __builtin_trap();
  if (Text.find(" \n") != std::string::npos || (!Text.empty() && Text.back() == ' '))
    __builtin_trap();
}

// Reads the page as FlattenNesting writes it: "<name ...>" and "</name>", nothing in a
// style or script but text without '<'.
void CheckNesting(std::string_view Page) {
  std::vector<std::string_view> Open;
  std::size_t Tables = 0;
  for (std::size_t I = Page.find('<'); I != std::string_view::npos; I = Page.find('<', I + 1)) {
    const bool Closing = I + 1 < Page.size() && Page[I + 1] == '/';
    const std::size_t From = I + (Closing ? 2 : 1);
    const std::size_t End = Page.find_first_of(" >", From);
    if (End == std::string_view::npos) __builtin_trap();
    const std::string_view Name = Page.substr(From, End - From);
    if (Closing) {
      if (Open.empty() || Open.back() != Name) __builtin_trap();
      Open.pop_back();
      if (Name == "table") --Tables;
    } else if (Name != "br" && Name != "hr" && Name != "img" && Name != "meta") {
      Open.push_back(Name);
      if (Name == "table") ++Tables;
      // An element with no element content (one closed at once, a style sheet) may lie
      // below the deepest.
      const std::size_t Next = Page.find('<', I + 1);
      const bool Leaf = Next != std::string_view::npos &&
                        Page.substr(Next).starts_with("</" + std::string(Name) + ">");
      if (Open.size() > MaxNesting + (Leaf ? 1 : 0) || Tables > MaxTableNesting) __builtin_trap();
    }
  }
  if (!Open.empty()) __builtin_trap();
}

bool IsAddressAttribute(std::string_view Name) {
  for (const std::string_view Each : {"href", "src", "background", "lowsrc", "poster", "dynsrc"}) {
    if (Name == Each) return true;
  }
  return false;
}

// Reads the tags of Body as InlinePage writes them: "<name", then ' name="value"'
// pairs, then ">"; "</name>" closes.
void CheckBody(std::string_view Body) {
  std::size_t I = 0;
  while ((I = Body.find('<', I)) != std::string_view::npos) {
    ++I;
    if (I < Body.size() && Body[I] == '/') ++I;
    const std::size_t NameStart = I;
    while (I < Body.size() && Body[I] != ' ' && Body[I] != '>') ++I;
    const std::string_view Name = Body.substr(NameStart, I - NameStart);
    if (Name.empty()) __builtin_trap();
    for (const std::string_view Banned :
         {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "base", "link",
          "meta", "style", "set", "animate", "animatemotion", "animatetransform"}) {
      if (Name == Banned) __builtin_trap();
    }
    while (I < Body.size() && Body[I] == ' ') {
      ++I;
      const std::size_t Equals = Body.find("=\"", I);
      if (Equals == std::string_view::npos) __builtin_trap();
      const std::string_view Attribute = Body.substr(I, Equals - I);
      const std::size_t Close = Body.find('"', Equals + 2);
      if (Close == std::string_view::npos) __builtin_trap();
      const std::string_view Value = Body.substr(Equals + 2, Close - Equals - 2);
      if (Attribute.empty() || Attribute.find_first_of("<>\"' ") != std::string_view::npos)
        __builtin_trap();
      const std::string_view Local = Attribute.substr(Attribute.rfind(':') + 1);
      if (StartsNoCase(Local, "on")) __builtin_trap();
      if ((IsAddressAttribute(Attribute) || Local == "href") && !Value.starts_with("data:") &&
          !Value.starts_with("#") && !StartsNoCase(Value, "http:") &&
          !StartsNoCase(Value, "https:") && !StartsNoCase(Value, "mailto:"))
        __builtin_trap();
      if (Value.find_first_of("<>") != std::string_view::npos) __builtin_trap();
      // A link opens what it names as a page of its own: never one that runs scripts.
      if ((Name == "a" || Name == "area") && Attribute == "href" && Value.starts_with("data:") &&
          !(Value.starts_with("data:image/") && !Value.starts_with("data:image/svg")) &&
          !Value.starts_with("data:audio/") && !Value.starts_with("data:video/") &&
          !Value.starts_with("data:text/plain;"))
        __builtin_trap();
      I = Close + 1;
    }
    if (I >= Body.size() || Body[I] != '>') __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Page(reinterpret_cast<const char*>(Data), Size);
  const std::string Flat = FlattenNesting(Page);
  CheckNesting(Flat);
  if (FlattenNesting(Flat) != Flat) __builtin_trap();
  CheckText(HtmlToText(Page));

  // Internal addresses are served by their look: "html" pages, "svg" pictures, others
  // PNG; media types come from the address too, however odd.
  TPageLinks Links;
  Links.Resolve = [](std::string_view Base, std::string_view Href) {
    return std::string(Base.substr(0, Base.rfind('/') + 1)) + std::string(Href);
  };
  Links.Fetch = [](const std::string& Url) -> std::optional<TPageResource> {
    if (!Url.starts_with("mk:")) return std::nullopt;
    if (Url.find("html") != std::string::npos) return TPageResource{"text/html", "<script>"};
    if (Url.find("svg") != std::string::npos) return TPageResource{"image/svg+xml", "<svg/>"};
    if (Url.find("type=") != std::string::npos)
      return TPageResource{Url.substr(Url.find("type=") + 5), "x"};
    return TPageResource{"image/png", std::string(Url.size() % 7, '\x89')};
  };
  const TInlinedPage Inlined = InlinePage(Page, "mk:@Quillon::EN/ARTID/1", Links);
  CheckBody(Inlined.Body);
  for (const auto& Style : Inlined.Styles) {
    if (ContainsNoCase(Style, "</style")) __builtin_trap();
  }
  return 0;
}
