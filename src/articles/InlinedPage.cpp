#include "articles/InlinedPage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <map>

#include "articles/HtmlParse.h"
#include "articles/TextCase.h"

namespace quillon {
namespace {

bool EqualsNoCase(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

bool StartsNoCase(std::string_view Text, std::string_view Prefix) {
  return Text.size() >= Prefix.size() && EqualsNoCase(Text.substr(0, Prefix.size()), Prefix);
}

// The scheme of Url in lower case, or empty when it has none (a relative address).
std::string SchemeOf(std::string_view Url) {
  if (Url.empty() || std::isalpha(static_cast<unsigned char>(Url[0])) == 0) return {};
  for (std::size_t I = 1; I < Url.size(); ++I) {
    const auto Ch = static_cast<unsigned char>(Url[I]);
    if (Ch == ':') {
      std::string Scheme(Url.substr(0, I));
      for (char& C : Scheme) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
      return Scheme;
    }
    if (std::isalnum(Ch) == 0 && Ch != '+' && Ch != '-' && Ch != '.') return {};
  }
  return {};
}

// An attribute value as a browser reads an address: tabs and line breaks inside are
// ignored ("java\tscript:" is javascript:), blanks and controls at both ends dropped.
std::string CleanUrl(std::string_view Value) {
  std::string Url;
  for (const char Ch : Value) {
    if (Ch != '\t' && Ch != '\n' && Ch != '\r') Url += Ch;
  }
  const auto Blank = [](char Ch) { return static_cast<unsigned char>(Ch) <= ' '; };
  while (!Url.empty() && Blank(Url.back())) Url.pop_back();
  std::size_t First = 0;
  while (First < Url.size() && Blank(Url[First])) ++First;
  return Url.substr(First);
}

// A media type fit for a data: URL, in lower case; anything else is octet-stream, so
// that no odd text reaches the attribute.
std::string CleanMediaType(std::string_view Type) {
  std::string Clean;
  bool Slash = false;
  for (const char Ch : Type) {
    const auto C = static_cast<unsigned char>(Ch);
    if (Ch == '/' && !Slash && !Clean.empty()) {
      Slash = true;
    } else if (std::isalnum(C) == 0 &&
               std::string_view("!#$&^_.+-").find(Ch) == std::string_view::npos) {
      return "application/octet-stream";
    }
    Clean += static_cast<char>(std::tolower(C));
  }
  if (!Slash || Clean.back() == '/') return "application/octet-stream";
  return Clean;
}

// Media types a link may open as a data: URL: nothing that runs scripts (HTML, XML,
// SVG) comes out of a publication into a page of its own.
bool Linkable(std::string_view Type) {
  if (Type == "image/svg+xml") return false;
  return Type.starts_with("image/") || Type.starts_with("audio/") || Type.starts_with("video/") ||
         Type == "text/plain";
}

bool NameIs(const xmlNode* Node, std::string_view Name) {
  return Node->name != nullptr && EqualsNoCase(reinterpret_cast<const char*>(Node->name), Name);
}

template <std::size_t N>
bool NameIn(std::string_view Name, const std::array<std::string_view, N>& Names) {
  return std::any_of(Names.begin(), Names.end(),
                     [&](std::string_view Each) { return EqualsNoCase(Name, Each); });
}

// Names written back into the page: what the parser accepts and nothing that could end a
// tag or an attribute.
bool SafeName(std::string_view Name) {
  if (Name.empty() || std::isalpha(static_cast<unsigned char>(Name[0])) == 0) return false;
  return std::all_of(Name.begin(), Name.end(), [](char Ch) {
    return std::isalnum(static_cast<unsigned char>(Ch)) != 0 || Ch == '-' || Ch == '_' ||
           Ch == ':' || Ch == '.';
  });
}

// The last eight are SVG's: its animations can set any attribute, a link's address
// included, to any value ("javascript:..."), and its event elements name scripts.
constexpr std::array<std::string_view, 19> DroppedElements = {
    "script",       "iframe",  "frame",   "frameset",      "object",
    "embed",        "applet",  "base",    "link",          "meta",
    "title",        "set",     "animate", "animatemotion", "animatetransform",
    "animatecolor", "discard", "handler", "listener"};
constexpr std::array<std::string_view, 18> VoidElements = {
    "area",  "base", "basefont", "bgsound", "br",   "col",  "embed", "frame",  "hr",
    "image", "img",  "input",    "keygen",  "link", "meta", "param", "source", "track"};
constexpr std::array<std::string_view, 5> PictureAttributes = {"src", "background", "lowsrc",
                                                               "poster", "dynsrc"};
// Addresses a page could load or send to that have no place in a file of its own
// (xml:base would move every address of an SVG or MathML element).
constexpr std::array<std::string_view, 13> DroppedAttributes = {
    "srcset",  "ping", "action",   "formaction", "data",    "codebase", "manifest",
    "profile", "cite", "longdesc", "archive",    "classid", "base"};
// Elements whose address (href, xlink:href) names a picture; in any other element but a
// link it may only point into the page.
constexpr std::array<std::string_view, 3> PictureElements = {"img", "image", "feimage"};

// An attribute's name without its prefix: "xlink:href" is an SVG or MathML element's
// href, "ev:onclick" an event handler.
std::string_view LocalName(std::string_view Name) {
  const std::size_t Colon = Name.rfind(':');
  return Colon == std::string_view::npos ? Name : Name.substr(Colon + 1);
}

std::string TextOf(const xmlNode* Node) {
  std::string Text;
  for (const xmlNode* Child = Node->children; Child != nullptr; Child = Child->next) {
    if ((Child->type == XML_TEXT_NODE || Child->type == XML_CDATA_SECTION_NODE) &&
        Child->content != nullptr)
      Text += reinterpret_cast<const char*>(Child->content);
  }
  return Text;
}

std::string AttributeValue(const xmlAttr* Attribute) {
  xmlChar* Value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(Attribute));
  if (Value == nullptr) return {};
  std::string Text(reinterpret_cast<const char*>(Value));
  xmlFree(Value);
  return Text;
}

// Text for a CSS string in double quotes.
std::string CssString(std::string_view Text) {
  std::string Quoted = "\"";
  for (const char Ch : Text) {
    if (Ch == '"' || Ch == '\\') {
      Quoted += '\\';
      Quoted += Ch;
    } else if (Ch == '\n' || Ch == '\r' || Ch == '\f') {
      Quoted += "\\a ";
    } else {
      Quoted += Ch;
    }
  }
  return Quoted + "\"";
}

// Where the CSS string or comment at At ends (just past it); At itself otherwise.
std::size_t SkipCssStringOrComment(std::string_view Css, std::size_t At) {
  if (Css.substr(At, 2) == "/*") {
    const std::size_t End = Css.find("*/", At + 2);
    return End == std::string_view::npos ? Css.size() : End + 2;
  }
  if (Css[At] != '"' && Css[At] != '\'') return At;
  const char Quote = Css[At];
  std::size_t I = At + 1;
  while (I < Css.size() && Css[I] != Quote) I += Css[I] == '\\' ? 2 : 1;
  return std::min(I + 1, Css.size());
}

// The at-keyword whose name starts at At (after its '@'), in lower case, with CSS
// escapes ("@\69mport") read; End moves past it.
std::string AtKeyword(std::string_view Css, std::size_t At, std::size_t& End) {
  std::string Name;
  End = At;
  while (End < Css.size()) {
    const auto Ch = static_cast<unsigned char>(Css[End]);
    if (Ch == '\\' && End + 1 < Css.size()) {
      // A backslash and up to six hexadecimal digits (then one blank) is that
      // character; before anything else, that character.
      std::uint32_t Code = 0;
      std::size_t Digits = End + 1;
      for (; Digits < Css.size() && Digits - End <= 6; ++Digits) {
        const char Digit = Css[Digits];
        if (std::isxdigit(static_cast<unsigned char>(Digit)) == 0) break;
        Code = Code * 16 + static_cast<std::uint32_t>(
                               std::isdigit(static_cast<unsigned char>(Digit)) != 0
                                   ? Digit - '0'
                                   : std::tolower(static_cast<unsigned char>(Digit)) - 'a' + 10);
      }
      if (Digits == End + 1) {
        Code = static_cast<unsigned char>(Css[End + 1]);
        Digits = End + 2;
      } else if (Digits < Css.size() &&
                 std::isspace(static_cast<unsigned char>(Css[Digits])) != 0) {
        ++Digits;
      }
      Name += Code < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(Code))) : '?';
      End = Digits;
    } else if (std::isalnum(Ch) != 0 || Ch == '-' || Ch == '_' || Ch >= 0x80) {
      Name += static_cast<char>(std::tolower(Ch));
      ++End;
    } else {
      break;
    }
  }
  return Name;
}

// Css without its @import rules: a document of its own loads no other sheet, and an
// @import names its sheet in a plain string as well as in url().
std::string DropImports(const std::string& Css) {
  std::string Out;
  std::size_t From = 0;
  std::size_t I = 0;
  while (I < Css.size()) {
    const std::size_t Skipped = SkipCssStringOrComment(Css, I);
    if (Skipped != I) {
      I = Skipped;
    } else if (Css[I] == '\\') {
      I += 2;
    } else if (Css[I] == '@') {
      std::size_t End = 0;
      if (AtKeyword(Css, I + 1, End) != "import") {
        I = End;
        continue;
      }
      Out.append(Css, From, I - From);
      while (End < Css.size() && Css[End] != ';') {
        const std::size_t Next = SkipCssStringOrComment(Css, End);
        End = Next == End ? End + 1 : Next;
      }
      I = From = std::min(End + 1, Css.size());
    } else {
      ++I;
    }
  }
  Out.append(Css, std::min(From, Css.size()));
  return Out;
}

class TPageWriter {
 public:
  TPageWriter(std::string_view BaseUrl, const TPageLinks& Links) : FBase(BaseUrl), FLinks(Links) {}

  void CollectStyles(const xmlNode* Node, TInlinedPage& Page) {
    for (; Node != nullptr; Node = Node->next) {
      if (Node->type != XML_ELEMENT_NODE) continue;
      if (NameIs(Node, "style")) {
        std::string Css = RewriteCss(DropImports(TextOf(Node)));
        // Nothing the sheet holds may close the style element around it.
        for (std::size_t At = FindNoCase(Css, "</style"); At != std::string::npos;
             At = FindNoCase(Css, "</style"))
          Css.replace(At, 2, "<\\/");
        Page.Styles.push_back(std::move(Css));
      } else if (!NameIs(Node, "script")) {
        CollectStyles(Node->children, Page);
      }
    }
  }

  void Write(const xmlNode* Node, std::string& Out) {
    for (; Node != nullptr; Node = Node->next) {
      if (Node->type == XML_TEXT_NODE || Node->type == XML_CDATA_SECTION_NODE) {
        if (Node->content != nullptr)
          Out += EscapeHtml(reinterpret_cast<const char*>(Node->content));
      } else if (Node->type == XML_ELEMENT_NODE) {
        Element(Node, Out);
      }
    }
  }

 private:
  static std::size_t FindNoCase(const std::string& Text, std::string_view What) {
    for (std::size_t I = 0; I + What.size() <= Text.size(); ++I) {
      if (EqualsNoCase(std::string_view(Text).substr(I, What.size()), What)) return I;
    }
    return std::string::npos;
  }

  void Element(const xmlNode* Node, std::string& Out) {
    const std::string_view Raw = reinterpret_cast<const char*>(Node->name);
    if (NameIn(Raw, DroppedElements) || NameIs(Node, "style") || NameIs(Node, "head")) return;
    // A browser with scripts on shows no noscript content; the program's view does.
    if (NameIs(Node, "noscript") || !SafeName(Raw)) {
      Write(Node->children, Out);
      return;
    }
    // Raw-text elements would show the escapes written into them.
    std::string Name(Raw);
    for (char& Ch : Name) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    if (Name == "xmp" || Name == "plaintext" || Name == "listing") Name = "pre";
    Out += '<';
    Out += Name;
    const bool Link = Name == "a" || Name == "area";
    for (const xmlAttr* Attribute = Node->properties; Attribute != nullptr;
         Attribute = Attribute->next) {
      const std::string_view AttributeName = reinterpret_cast<const char*>(Attribute->name);
      const std::string_view Local = LocalName(AttributeName);
      if (!SafeName(AttributeName) || StartsNoCase(Local, "on") || NameIn(Local, DroppedAttributes))
        continue;
      std::optional<std::string> Value = AttributeValue(Attribute);
      if (EqualsNoCase(Local, "href")) {
        if (Link) {
          Value = LinkTarget(*Value);
        } else if (NameIn(Name, PictureElements)) {
          Value = Picture(*Value);
        } else {
          // SVG's use, patterns, gradients, MathML's linked elements: nothing outside.
          // The cleaned address is written, so leading controls cannot hide a scheme.
          std::string Url = CleanUrl(*Value);
          if (Url.starts_with("#")) {
            Value = std::move(Url);
          } else {
            Value.reset();
          }
        }
      } else if (NameIn(AttributeName, PictureAttributes)) {
        Value = Picture(*Value);
      } else if (EqualsNoCase(AttributeName, "style")) {
        Value = RewriteCss(*Value);
      }
      if (!Value) continue;
      Out += ' ';
      Out += AttributeName;
      Out += "=\"";
      Out += EscapeHtml(*Value);
      Out += '"';
    }
    Out += '>';
    if (NameIn(Name, VoidElements)) return;
    Write(Node->children, Out);
    Out += "</";
    Out += Name;
    Out += '>';
  }

  std::optional<std::string> Absolute(const std::string& Url) const {
    if (!SchemeOf(Url).empty()) return Url;
    // "//host/x" would reach the network, or a file: host, relative to the document.
    if (FBase.empty() || !FLinks.Resolve || Url.starts_with("//")) return std::nullopt;
    return FLinks.Resolve(FBase, Url);
  }

  // What Fetch serves for an address, as a data: URL and its media type; asked once
  // per page.
  const std::optional<std::pair<std::string, std::string>>& Fetched(const std::string& Url) {
    auto Found = FFetched.find(Url);
    if (Found == FFetched.end()) {
      std::optional<std::pair<std::string, std::string>> Entry;
      if (FLinks.Fetch) {
        if (std::optional<TPageResource> Resource = FLinks.Fetch(Url)) {
          std::string Type = CleanMediaType(Resource->MediaType);
          Entry.emplace(DataUrl(Type, Resource->Bytes), Type);
        }
      }
      Found = FFetched.emplace(Url, std::move(Entry)).first;
    }
    return Found->second;
  }

  std::optional<std::string> Picture(std::string_view Value) {
    const std::string Url = CleanUrl(Value);
    if (Url.empty() || Url.front() == '#') return std::nullopt;
    std::optional<std::string> Target = Absolute(Url);
    if (!Target) return std::nullopt;
    const std::string Scheme = SchemeOf(*Target);
    if (Scheme == "http" || Scheme == "https") return Target;
    if (Scheme == "data") {
      if (StartsNoCase(*Target, "data:image/")) return Target;
      return std::nullopt;
    }
    if (const auto& Entry = Fetched(*Target)) return Entry->first;
    return std::nullopt;
  }

  std::optional<std::string> LinkTarget(std::string_view Value) {
    const std::string Url = CleanUrl(Value);
    if (Url.starts_with("#")) return Url;
    std::optional<std::string> Target = Url.empty() ? std::nullopt : Absolute(Url);
    if (!Target) return std::nullopt;
    const std::string Scheme = SchemeOf(*Target);
    if (Scheme == "http" || Scheme == "https" || Scheme == "mailto") return Target;
    if (Scheme == "data") return std::nullopt;
    const auto& Entry = Fetched(*Target);
    if (Entry && Linkable(Entry->second)) return Entry->first;
    return std::nullopt;
  }

  // CSS with every url() a picture: what Fetch serves set in, what may not stay
  // pointed nowhere.
  std::string RewriteCss(const std::string& Css) {
    std::string Out;
    std::size_t From = 0;
    while (true) {
      const std::size_t At = FindFrom(Css, From);
      if (At == std::string::npos) break;
      std::size_t I = At + 4;
      while (I < Css.size() && std::isspace(static_cast<unsigned char>(Css[I])) != 0) ++I;
      std::string Value;
      if (I < Css.size() && (Css[I] == '"' || Css[I] == '\'')) {
        const char Quote = Css[I++];
        while (I < Css.size() && Css[I] != Quote) {
          if (Css[I] == '\\' && I + 1 < Css.size()) ++I;
          Value += Css[I++];
        }
        ++I;
      } else {
        while (I < Css.size() && Css[I] != ')') Value += Css[I++];
      }
      while (I < Css.size() && Css[I] != ')') ++I;
      Out.append(Css, From, At - From);
      const std::optional<std::string> Target = Picture(Value);
      Out += "url(" + CssString(Target ? *Target : std::string("about:invalid")) + ")";
      From = std::min(I + 1, Css.size());
    }
    Out.append(Css, From);
    return Out;
  }

  static std::size_t FindFrom(const std::string& Css, std::size_t From) {
    for (std::size_t I = From; I + 4 <= Css.size(); ++I) {
      if (EqualsNoCase(std::string_view(Css).substr(I, 4), "url(")) return I;
    }
    return std::string::npos;
  }

  std::string FBase;
  const TPageLinks& FLinks;
  std::map<std::string, std::optional<std::pair<std::string, std::string>>> FFetched;
};

}  // namespace

std::string DataUrl(std::string_view MediaType, std::string_view Bytes) {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string Out = "data:";
  Out += MediaType;
  Out += ";base64,";
  Out.reserve(Out.size() + (Bytes.size() + 2) / 3 * 4);
  std::size_t I = 0;
  for (; I + 3 <= Bytes.size(); I += 3) {
    const std::uint32_t Triple = (static_cast<std::uint8_t>(Bytes[I]) << 16) |
                                 (static_cast<std::uint8_t>(Bytes[I + 1]) << 8) |
                                 static_cast<std::uint8_t>(Bytes[I + 2]);
    Out += Alphabet[(Triple >> 18) & 63];
    Out += Alphabet[(Triple >> 12) & 63];
    Out += Alphabet[(Triple >> 6) & 63];
    Out += Alphabet[Triple & 63];
  }
  if (I < Bytes.size()) {
    std::uint32_t Triple = static_cast<std::uint8_t>(Bytes[I]) << 16;
    if (I + 1 < Bytes.size()) Triple |= static_cast<std::uint8_t>(Bytes[I + 1]) << 8;
    Out += Alphabet[(Triple >> 18) & 63];
    Out += Alphabet[(Triple >> 12) & 63];
    Out += I + 1 < Bytes.size() ? Alphabet[(Triple >> 6) & 63] : '=';
    Out += '=';
  }
  return Out;
}

TInlinedPage InlinePage(std::string_view Html, std::string_view BaseUrl, const TPageLinks& Links) {
  TInlinedPage Page;
  if (Html.empty()) return Page;
  const TXmlDocPtr Doc = ParseAsBody(Html);
  const xmlNode* Body = Doc ? BodyOf(*Doc) : nullptr;
  if (Body == nullptr) return Page;
  TPageWriter Writer(BaseUrl, Links);
  Writer.CollectStyles(Body->children, Page);
  Writer.Write(Body->children, Page.Body);
  return Page;
}

}  // namespace quillon
