#include "articles/HtmlNesting.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quillon {
namespace {

template <std::size_t N>
bool NameIn(std::string_view Name, const std::array<std::string_view, N>& Names) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

bool IsSpace(char Ch) { return Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r' || Ch == '\f'; }

bool IsLetter(char Ch) { return (Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z'); }
bool IsDigit(char Ch) { return Ch >= '0' && Ch <= '9'; }

char Lower(char Ch) { return Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch - 'A' + 'a') : Ch; }

std::string LowerCopy(std::string_view Text) {
  std::string Out(Text);
  for (char& Ch : Out) Ch = Lower(Ch);
  return Out;
}

bool StartsNoCase(std::string_view Text, std::size_t At, std::string_view Prefix) {
  if (Text.size() - At < Prefix.size()) return false;
  for (std::size_t I = 0; I < Prefix.size(); ++I) {
    if (Lower(Text[At + I]) != Prefix[I]) return false;
  }
  return true;
}

bool IsNameChar(char Ch) {
  return IsLetter(Ch) || IsDigit(Ch) || Ch == ':' || Ch == '_' || Ch == '.' || Ch == '-';
}

// Element names every reader takes alike: libxml2 reads letters, digits and ":_.-".
bool SafeTagName(std::string_view Name) {
  return !Name.empty() && IsLetter(Name[0]) && std::all_of(Name.begin(), Name.end(), IsNameChar);
}

// libxml2 begins an attribute's name with a letter, '_' or ':' only.
bool SafeAttributeName(std::string_view Name) {
  return !Name.empty() && (IsLetter(Name[0]) || Name[0] == '_' || Name[0] == ':') &&
         std::all_of(Name.begin(), Name.end(), IsNameChar);
}

// Elements without content: the parsers know the first four as such; the others they
// would take as containers of what follows, so they get an end tag at once.
constexpr std::array<std::string_view, 4> EmptyEverywhere = {"br", "hr", "img", "meta"};
constexpr std::array<std::string_view, 16> OtherVoid = {
    "area",  "base",    "basefont", "bgsound", "col",   "embed",  "frame", "image",
    "input", "isindex", "keygen",   "link",    "param", "source", "track", "wbr"};

// libxml2's order among end tags: one closes what lies above its element only when
// none of that outranks it.
int EndPriority(std::string_view Name) {
  if (Name == "div") return 150;
  if (Name == "td" || Name == "th") return 160;
  if (Name == "tr") return 170;
  if (Name == "thead" || Name == "tbody" || Name == "tfoot") return 180;
  if (Name == "table") return 190;
  if (Name == "head" || Name == "body") return 200;
  if (Name == "html") return 220;
  return 100;
}

// An element whose start closes the open ones of Closes above the innermost of Bounds
// (from the outermost of them up, so that none is left for a second reading to close).
struct TImpliedEnd {
  std::string_view Start;
  std::array<std::string_view, 3> Closes;
  std::array<std::string_view, 6> Bounds;
};
constexpr std::array<TImpliedEnd, 13> ImpliedEnds = {{
    {"li", {"li"}, {"ul", "ol", "menu", "dir", "table", "td"}},
    {"dt", {"dt", "dd"}, {"dl", "table", "td", "th"}},
    {"dd", {"dt", "dd"}, {"dl", "table", "td", "th"}},
    {"tr", {"tr"}, {"table", "tbody", "thead", "tfoot"}},
    {"td", {"td", "th"}, {"tr", "table"}},
    {"th", {"td", "th"}, {"tr", "table"}},
    {"thead", {"thead", "tbody", "tfoot"}, {"table"}},
    {"tbody", {"thead", "tbody", "tfoot"}, {"table"}},
    {"tfoot", {"thead", "tbody", "tfoot"}, {"table"}},
    {"option", {"option"}, {"select", "optgroup", "datalist"}},
    {"optgroup", {"optgroup", "option"}, {"select", "datalist"}},
    {"head", {"head"}, {"html"}},
    {"body", {"head"}, {"html"}},
}};

// Elements a new paragraph does not reach through: the viewer's parser closes an open
// paragraph around inline elements only, up to the first of its block elements (or a
// table part).
constexpr std::array<std::string_view, 27> Blocks = {
    "blockquote", "body", "caption", "center", "dd",    "div",   "dl",    "dt",    "h1",
    "h2",         "h3",   "h4",      "h5",     "h6",    "hr",    "html",  "li",    "ol",
    "pre",        "td",   "th",      "ul",     "table", "tbody", "thead", "tfoot", "tr"};

// Elements whose edges break a line: left out, they leave a line break behind, so that
// the words on either side stay apart.
constexpr std::array<std::string_view, 32> LineElements = {
    "address", "blockquote", "caption", "center", "dd",      "div",     "dl",     "dt",
    "h1",      "h2",         "h3",      "h4",     "h5",      "h6",      "li",     "ol",
    "p",       "pre",        "table",   "tbody",  "td",      "tfoot",   "th",     "thead",
    "tr",      "ul",         "menu",    "dir",    "article", "section", "header", "footer"};
constexpr std::array<std::string_view, 7> TableParts = {"tr",    "td",    "th",     "thead",
                                                        "tbody", "tfoot", "caption"};

// The end priorities above the default, each tracked on a stack of its own.
constexpr std::array<int, 7> Priorities = {150, 160, 170, 180, 190, 200, 220};

struct TAttribute {
  std::string_view Name;
  std::string_view Value;
  bool HasValue = false;
};

class TNestingWriter {
 public:
  explicit TNestingWriter(std::string_view Html) : FIn(Html) {
    FOut.reserve(Html.size() + Html.size() / 8 + 16);
    FTable = Id("table");
    FP = Id("p");
    for (std::size_t Rule = 0; Rule < ImpliedEnds.size(); ++Rule) {
      for (const std::string_view Name : ImpliedEnds[Rule].Closes)
        if (!Name.empty()) FRules[Rule].Closes.push_back(Id(Name));
      for (const std::string_view Name : ImpliedEnds[Rule].Bounds)
        if (!Name.empty()) FRules[Rule].Bounds.push_back(Id(Name));
    }
  }

  std::string Run() {
    while (FAt < FIn.size()) {
      const char* Next =
          static_cast<const char*>(std::memchr(FIn.data() + FAt, '<', FIn.size() - FAt));
      const std::size_t Less =
          Next == nullptr ? FIn.size() : static_cast<std::size_t>(Next - FIn.data());
      Text(FIn.substr(FAt, Less - FAt));
      FAt = Less;
      if (FAt < FIn.size()) Markup();
    }
    if (!FOpen.empty()) PopTo(0);
    return std::move(FOut);
  }

 private:
  // An open element: written out, or left out (below MaxNesting, or a table too deep).
  struct TOpen {
    std::uint32_t Name;
    bool Written;
  };

  // An element name met in the page, what the tables say of it, and where elements of
  // that name are open.
  struct TName {
    std::string Text;
    bool Void = false;  // void, and with an end tag of ours when OtherVoid
    bool OtherVoid = false;
    bool TablePart = false;
    bool Line = false;
    bool Block = false;
    int Priority = 100;
    int Level = -1;  // index into Priorities, -1 for the default priority
    int Rule = -1;   // index into ImpliedEnds
    std::vector<std::size_t> Open;
    std::vector<std::size_t> Written;  // of those open, the ones written
  };

  struct TRuleIds {
    std::vector<std::uint32_t> Closes;
    std::vector<std::uint32_t> Bounds;
  };

  // Text as it stands, without NUL bytes (libxml2 would stop at them).
  void Text(std::string_view Run) {
    for (std::size_t Nul; (Nul = Run.find('\0')) != std::string_view::npos;) {
      FOut.append(Run.substr(0, Nul));
      Run.remove_prefix(Nul + 1);
    }
    FOut.append(Run);
  }

  // At a '<': a tag, a comment or declaration, or a '<' of the text.
  void Markup() {
    const std::size_t Left = FIn.size() - FAt;
    const char Next = Left > 1 ? FIn[FAt + 1] : '\0';
    if (IsLetter(Next)) {
      StartTag();
    } else if (Next == '/' && Left > 2 && IsLetter(FIn[FAt + 2])) {
      EndTag();
    } else if (Next == '!' && FIn.substr(FAt, 4) == "<!--") {
      // Both parsers end a comment at the first "-->" after its opening, or the page.
      const std::size_t End = FIn.find("-->", FAt + 4);
      FAt = End == std::string_view::npos ? FIn.size() : End + 3;
    } else if (Next == '!' || Next == '?' || Next == '/') {
      // A declaration, processing instruction or bogus end tag: up to its '>'.
      const std::size_t End = FIn.find('>', FAt + 1);
      FAt = End == std::string_view::npos ? FIn.size() : End + 1;
    } else {
      FOut += "&lt;";
      ++FAt;
    }
  }

  std::size_t SkipSpace(std::size_t I) const {
    while (I < FIn.size() && IsSpace(FIn[I])) ++I;
    return I;
  }

  // The name from I on, as a browser's tokenizer ends it; I moves past it.
  std::string_view NameAt(std::size_t& I, bool Attribute) const {
    const std::size_t From = I;
    // An attribute's name may begin with '=' (then part of the name).
    if (Attribute && I < FIn.size()) ++I;
    while (I < FIn.size() && !IsSpace(FIn[I]) && FIn[I] != '/' && FIn[I] != '>' &&
           (!Attribute || FIn[I] != '='))
      ++I;
    return FIn.substr(From, I - From);
  }

  void StartTag() {
    std::size_t I = FAt + 1;
    const std::string Name = LowerCopy(NameAt(I, false));
    FAttributes.clear();
    bool SelfClosed = false;
    while (true) {
      // A '/' not before the '>' counts as a blank.
      while (I < FIn.size() &&
             (IsSpace(FIn[I]) || (FIn[I] == '/' && (I + 1 >= FIn.size() || FIn[I + 1] != '>'))))
        ++I;
      if (I >= FIn.size()) {
        // Left open at the end of the page: a browser drops it with the rest.
        FAt = FIn.size();
        return;
      }
      if (FIn[I] == '>') {
        ++I;
        break;
      }
      if (FIn[I] == '/') {
        SelfClosed = true;
        I += 2;
        break;
      }
      TAttribute Attribute;
      Attribute.Name = NameAt(I, true);
      const std::size_t Equals = SkipSpace(I);
      if (Equals < FIn.size() && FIn[Equals] == '=') {
        I = SkipSpace(Equals + 1);
        Attribute.HasValue = true;
        if (I < FIn.size() && (FIn[I] == '"' || FIn[I] == '\'')) {
          const std::size_t Close = FIn.find(FIn[I], I + 1);
          if (Close == std::string_view::npos) {
            FAt = FIn.size();
            return;
          }
          Attribute.Value = FIn.substr(I + 1, Close - I - 1);
          I = Close + 1;
        } else {
          const std::size_t From = I;
          while (I < FIn.size() && !IsSpace(FIn[I]) && FIn[I] != '>') ++I;
          Attribute.Value = FIn.substr(From, I - From);
        }
      }
      FAttributes.push_back(Attribute);
    }
    FAt = I;
    if (!SafeTagName(Name)) return;
    if (Name == "script" || Name == "style") return RawText(Name, SelfClosed);
    const std::uint32_t Element = Id(Name);
    if (FNames[Element].Void) {
      WriteStartTag(Name);
      if (FNames[Element].OtherVoid) WriteEndTag(Name);
      return;
    }
    CloseImplied(Element);
    if (!Kept(Element)) {
      FFlattened = true;
      LineBreak(Element);
      if (!SelfClosed) Push(Element, false);
      return;
    }
    WriteStartTag(Name);
    // libxml2 and the viewer's parser both take "<x/>" as an empty element.
    if (SelfClosed)
      WriteEndTag(Name);
    else
      Push(Element, true);
  }

  // Whether an element starting here is written: not below MaxNesting, not a table
  // inside too many others, not a part of a table left out or of none (a browser
  // ignores it; the viewer's parser would make it a table of its own).
  bool Kept(std::uint32_t Element) {
    if (FWritten >= MaxNesting) return false;
    if (Element == FTable) return FTables < MaxTableNesting;
    if (FNames[Element].TablePart) {
      const std::optional<std::size_t> Table = Innermost(FTable);
      return Table && FOpen[*Table].Written;
    }
    return true;
  }

  // A script or style sheet: its content up to its end tag, read as text by no one.
  void RawText(const std::string& Name, bool SelfClosed) {
    WriteStartTag(Name);
    if (!SelfClosed) {
      const std::string End = "</" + Name;
      std::size_t Close = FAt;
      while ((Close = FIn.find('<', Close)) != std::string_view::npos &&
             !StartsNoCase(FIn, Close, End))
        ++Close;
      const std::string_view Content =
          FIn.substr(FAt, Close == std::string_view::npos ? std::string_view::npos : Close - FAt);
      if (Name == "style") StyleSheet(Content);
      if (Close == std::string_view::npos) {
        FAt = FIn.size();
      } else {
        const std::size_t Gt = FIn.find('>', Close);
        FAt = Gt == std::string_view::npos ? FIn.size() : Gt + 1;
      }
    }
    WriteEndTag(Name);
  }

  void StyleSheet(std::string_view Css) {
    const std::size_t Start = FOut.size();
    for (std::size_t I = 0; I < Css.size(); ++I) {
      const auto Ch = static_cast<unsigned char>(Css[I]);
      if (Css.substr(I, 4) == "<!--") {
        I += 3;
      } else if (Ch == '<') {
        FOut += "\\3C ";
      } else if (Ch >= 0x20 || Ch == '\t' || Ch == '\n' || Ch == '\r') {
        FOut += static_cast<char>(Ch);
        // Also a "-->" that a dropped control code or "<!--" brought together.
        if (Ch == '>' && FOut.size() - Start >= 3 && FOut.ends_with("-->"))
          FOut.resize(FOut.size() - 3);
      }
    }
  }

  void EndTag() {
    std::size_t I = FAt + 2;
    const std::string Name = LowerCopy(NameAt(I, false));
    // Both parsers end an end tag at its first '>', quotes or not.
    const std::size_t Gt = FIn.find('>', I);
    FAt = Gt == std::string_view::npos ? FIn.size() : Gt + 1;
    if (Gt == std::string_view::npos) return;
    const auto Known = FIds.find(Name);
    if (Known == FIds.end()) return;
    const TName& Element = FNames[Known->second];
    if (Element.Open.empty()) {
      // In a page flattened, the end of a line element closed early still ends a line.
      if (FFlattened) LineBreak(Known->second);
      return;
    }
    const std::size_t At = Element.Open.back();
    if (Outranked(At, Element.Priority)) return;
    // libxml2 reads a page inside a body of its own and ignores the page's html, head
    // and body tags: their end tags close nothing else.
    if (Element.Priority >= 200 && At + 1 != FOpen.size()) return;
    PopTo(At);
  }

  // Before Element starts: closes the open elements its start ends, if any. Only what
  // is written bounds their search, so that the page written reads back the same.
  void CloseImplied(std::uint32_t Element) {
    std::size_t Floor = 0;
    std::optional<std::size_t> Outermost;
    const auto Consider = [&](std::uint32_t Closed) {
      const std::vector<std::size_t>& Open = FNames[Closed].Open;
      const auto Above = std::lower_bound(Open.begin(), Open.end(), Floor);
      if (Above != Open.end() && (!Outermost || *Above < *Outermost)) Outermost = *Above;
    };
    if (Element == FP) {
      if (!FBlocks.empty()) Floor = FBlocks.back() + 1;
      Consider(FP);
    } else if (FNames[Element].Rule >= 0) {
      const TRuleIds& Rule = FRules[static_cast<std::size_t>(FNames[Element].Rule)];
      for (const std::uint32_t Bound : Rule.Bounds) {
        if (!FNames[Bound].Written.empty())
          Floor = std::max(Floor, FNames[Bound].Written.back() + 1);
      }
      for (const std::uint32_t Closed : Rule.Closes) Consider(Closed);
    }
    if (Outermost) PopTo(*Outermost);
  }

  // Where the innermost open element Name is.
  std::optional<std::size_t> Innermost(std::uint32_t Name) const {
    if (FNames[Name].Open.empty()) return std::nullopt;
    return FNames[Name].Open.back();
  }

  // Whether an element open above position At outranks an end tag of Priority.
  bool Outranked(std::size_t At, int Priority) const {
    for (std::size_t Level = 0; Level < Priorities.size(); ++Level) {
      if (Priorities[Level] > Priority && !FByLevel[Level].empty() && FByLevel[Level].back() > At)
        return true;
    }
    return false;
  }

  void Push(std::uint32_t Name, bool Written) {
    TName& Element = FNames[Name];
    Element.Open.push_back(FOpen.size());
    if (Element.Level >= 0)
      FByLevel[static_cast<std::size_t>(Element.Level)].push_back(FOpen.size());
    if (Written) {
      Element.Written.push_back(FOpen.size());
      if (Element.Block) FBlocks.push_back(FOpen.size());
      ++FWritten;
      if (Name == FTable) ++FTables;
    }
    FOpen.push_back({Name, Written});
  }

  // Closes the open elements from position At up: end tags for those written, a line
  // break for a line element left out.
  void PopTo(std::size_t At) {
    while (FOpen.size() > At) {
      const TOpen Open = FOpen.back();
      FOpen.pop_back();
      TName& Element = FNames[Open.Name];
      Element.Open.pop_back();
      if (Element.Level >= 0) FByLevel[static_cast<std::size_t>(Element.Level)].pop_back();
      if (Open.Written) {
        Element.Written.pop_back();
        if (Element.Block) FBlocks.pop_back();
        WriteEndTag(Element.Text);
        --FWritten;
        if (Open.Name == FTable) --FTables;
      } else {
        LineBreak(Open.Name);
      }
    }
  }

  // One line break in place of a line element's edge left out.
  void LineBreak(std::uint32_t Element) {
    if (FNames[Element].Line && !FOut.ends_with("<br>")) FOut += "<br>";
  }

  // The number of element Name, its properties read from the tables when first met.
  std::uint32_t Id(std::string_view Name) {
    const auto Found = FIds.find(std::string(Name));
    if (Found != FIds.end()) return Found->second;
    const auto New = static_cast<std::uint32_t>(FNames.size());
    TName Element;
    Element.Text = Name;
    Element.OtherVoid = NameIn(Name, OtherVoid);
    Element.Void = Element.OtherVoid || NameIn(Name, EmptyEverywhere);
    Element.TablePart = NameIn(Name, TableParts);
    Element.Line = NameIn(Name, LineElements);
    Element.Block = NameIn(Name, Blocks);
    Element.Priority = EndPriority(Name);
    const auto Level = std::find(Priorities.begin(), Priorities.end(), Element.Priority);
    if (Level != Priorities.end()) Element.Level = static_cast<int>(Level - Priorities.begin());
    const auto Rule = std::find_if(ImpliedEnds.begin(), ImpliedEnds.end(),
                                   [&](const TImpliedEnd& Each) { return Each.Start == Name; });
    if (Rule != ImpliedEnds.end()) Element.Rule = static_cast<int>(Rule - ImpliedEnds.begin());
    FNames.push_back(std::move(Element));
    FIds.emplace(std::string(Name), New);
    return New;
  }

  void WriteStartTag(const std::string& Name) {
    FOut += '<';
    FOut += Name;
    for (const TAttribute& Attribute : FAttributes) {
      const std::string Key = LowerCopy(Attribute.Name);
      if (!SafeAttributeName(Key)) continue;
      FOut += ' ';
      FOut += Key;
      if (!Attribute.HasValue) continue;
      FOut += "=\"";
      for (const char Ch : Attribute.Value) {
        switch (Ch) {
          case '"':
            FOut += "&quot;";
            break;
          case '<':
            FOut += "&lt;";
            break;
          case '>':
            FOut += "&gt;";
            break;
          case '\0':
            break;
          default:
            FOut += Ch;
        }
      }
      FOut += '"';
    }
    FOut += '>';
  }

  void WriteEndTag(std::string_view Name) {
    FOut += "</";
    FOut += Name;
    FOut += '>';
  }

  std::string_view FIn;
  std::size_t FAt = 0;
  std::string FOut;
  std::vector<TAttribute> FAttributes;
  // The open elements, outermost first; names are numbered as first met.
  std::vector<TOpen> FOpen;
  std::unordered_map<std::string, std::uint32_t> FIds;
  std::vector<TName> FNames;
  std::array<TRuleIds, ImpliedEnds.size()> FRules;
  // Per end priority above the default, and for the written blocks a paragraph does not
  // reach through: where such elements are open.
  std::array<std::vector<std::size_t>, Priorities.size()> FByLevel;
  std::vector<std::size_t> FBlocks;
  std::size_t FWritten = 0;
  std::size_t FTables = 0;  // tables written and open
  bool FFlattened = false;  // a start tag was left out
  std::uint32_t FTable = 0;
  std::uint32_t FP = 0;
};

}  // namespace

std::string FlattenNesting(std::string_view Html) { return TNestingWriter(Html).Run(); }

}  // namespace quillon
