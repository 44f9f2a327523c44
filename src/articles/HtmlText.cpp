#include "articles/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "articles/HtmlNesting.h"
#include "articles/HtmlParse.h"
#include "platform/Text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon {
namespace {

template <std::size_t N>
constexpr bool NameIn(std::string_view Name, const std::array<std::string_view, N>& Names) {
  return std::find(Names.begin(), Names.end(), Name) != Names.end();
}

// The parser gives element names in lower case.
constexpr std::array<std::string_view, 13> Skipped = {
    "head",  "script", "style", "template", "noscript", "iframe",  "object",
    "embed", "applet", "title", "select",   "textarea", "frameset"};
constexpr std::array<std::string_view, 29> Blocks = {
    "address", "article", "aside",   "body",    "caption", "center",   "dd",         "details",
    "dialog",  "dir",     "div",     "dl",      "dt",      "fieldset", "figcaption", "figure",
    "footer",  "form",    "header",  "html",    "legend",  "li",       "main",       "menu",
    "nav",     "ol",      "section", "summary", "ul"};
// Blocks that stand apart by an empty line, as a browser's margins set them apart.
constexpr std::array<std::string_view, 10> Spaced = {"p",  "h1", "h2",         "h3",  "h4",
                                                     "h5", "h6", "blockquote", "pre", "hr"};
constexpr std::array<std::string_view, 5> TableRows = {"table", "tbody", "thead", "tfoot", "tr"};

// What an element does to the text around and inside it.
enum class TKind { Inline, Skipped, Break, Image, Cell, List, Item, Dd, Pre, Row, Spaced, Block };

constexpr TKind KindOf(std::string_view Name) {
  if (NameIn(Name, Skipped)) return TKind::Skipped;
  if (Name == "br") return TKind::Break;
  if (Name == "img") return TKind::Image;
  if (Name == "td" || Name == "th") return TKind::Cell;
  if (Name == "ul" || Name == "ol" || Name == "menu" || Name == "dir") return TKind::List;
  if (Name == "li") return TKind::Item;
  if (Name == "dd") return TKind::Dd;
  if (Name == "pre") return TKind::Pre;
  if (NameIn(Name, TableRows)) return TKind::Row;
  if (NameIn(Name, Spaced)) return TKind::Spaced;
  if (NameIn(Name, Blocks)) return TKind::Block;
  return TKind::Inline;
}

// Writes the text of a page told element by element: Open, its content, Close.
class TTextWriter {
 public:
  // Opens element Name; Attribute(Name) gives an attribute's value (nullopt when
  // missing). False when the element's content is to be left out (Close is then not
  // called for it).
  template <typename TAttribute>
  bool Open(std::string_view Name, const TAttribute& Attribute) {
    return Open(KindOf(Name), Name, Attribute);
  }

  // The same for an element whose kind the caller knows.
  template <typename TAttribute>
  bool Open(TKind Kind, std::string_view Name, const TAttribute& Attribute) {
    switch (Kind) {
      case TKind::Skipped:
        return false;
      case TKind::Break:
        LineBreak();
        return false;
      case TKind::Image:
        if (const std::optional<std::string> Alt = Attribute("alt")) Text(*Alt);
        return false;
      case TKind::Cell:
        if (FCellsInRow++ > 0) {
          FSpace = false;
          Word(" | ");
        }
        break;
      case TKind::List: {
        EndLine();
        TList List;
        List.Ordered = Name == "ol";
        if (const std::optional<std::string> Start = Attribute("start")) {
          char* End = nullptr;
          const long Value = std::strtol(Start->c_str(), &End, 10);
          if (End != Start->c_str() && Value > -1000000 && Value < 1000000) List.Next = Value;
        }
        FLists.push_back(List);
        break;
      }
      case TKind::Item: {
        EndLine();
        std::string Marker = "* ";
        if (!FLists.empty() && FLists.back().Ordered)
          Marker = std::to_string(FLists.back().Next++) + ". ";
        FMarker = Marker;
        FOpen.push_back({Kind, FIndent});
        FIndent += Marker.size();
        return true;
      }
      case TKind::Dd:
        EndLine();
        FOpen.push_back({Kind, FIndent});
        FIndent += 2;
        return true;
      case TKind::Pre:
        EmptyLine();
        ++FPre;
        break;
      case TKind::Row:
        EndLine();
        FCellsInRow = 0;
        break;
      case TKind::Spaced:
        EmptyLine();
        break;
      case TKind::Block:
        EndLine();
        break;
      case TKind::Inline:
        break;
    }
    // An item's own indent already lines a nested list up with the item's text.
    FOpen.push_back({Kind, FIndent});
    return true;
  }

  // Closes the element opened last.
  void Close() {
    if (FOpen.empty()) return;
    const TOpen Open = FOpen.back();
    FOpen.pop_back();
    switch (Open.Kind) {
      case TKind::List:
        EndLine();
        FLists.pop_back();
        FIndent = Open.Indent;
        break;
      case TKind::Item:
        EndLine();
        FMarker.clear();
        FIndent = Open.Indent;
        break;
      case TKind::Dd:
        EndLine();
        FIndent = Open.Indent;
        break;
      case TKind::Pre:
        --FPre;
        EmptyLine();
        break;
      case TKind::Row:
        EndLine();
        FCellsInRow = 0;
        break;
      case TKind::Spaced:
        EmptyLine();
        break;
      case TKind::Block:
        EndLine();
        break;
      default:
        break;
    }
  }

  std::string Finish() {
    while (!FOpen.empty()) Close();
    EndLine();
    while (!FOut.empty() && FOut.back() == '\n') FOut.pop_back();
    return std::move(FOut);
  }

  // Text as it comes from the page: blanks collapse outside pre.
  void Text(std::string_view View) {
    if (FPre > 0) return PreText(View);
    std::size_t I = 0;
    while (I < View.size()) {
      if (Collapses(View[I])) {
        FSpace = FStarted;
        ++I;
        continue;
      }
      // Words apart by one space each go out as they stand, as they would word by word
      // (each after the first behind one space).
      const std::size_t End = SpanEnd(View, I);
      Word(View.substr(I, End - I));
      I = End;
    }
  }

 private:
  static bool Collapses(char Ch) {
    return Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r' || Ch == '\f';
  }

#if defined(__SSE2__)
  static __m128i Blanks(__m128i Bytes) {
    const auto Is = [Bytes](char Ch) { return _mm_cmpeq_epi8(Bytes, _mm_set1_epi8(Ch)); };
    return _mm_or_si128(
        _mm_or_si128(_mm_or_si128(Is(' '), Is('\t')), _mm_or_si128(Is('\n'), Is('\r'))), Is('\f'));
  }
#endif

  // Where the words from End on that lie apart by single spaces end: at a blank that
  // is not one space before a word, or at the end. Sixteen bytes a round with SSE2.
  static std::size_t SpanEnd(std::string_view View, std::size_t End) {
#if defined(__SSE2__)
    for (; End + 17 <= View.size(); End += 16) {
      const auto* At = reinterpret_cast<const __m128i*>(View.data() + End);
      const __m128i Bytes = _mm_loadu_si128(At);
      const int Blank = _mm_movemask_epi8(Blanks(Bytes));
      const int NextBlank = _mm_movemask_epi8(
          Blanks(_mm_loadu_si128(reinterpret_cast<const __m128i*>(View.data() + End + 1))));
      const int Space = _mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, _mm_set1_epi8(' ')));
      const int Stop = Blank & ~(Space & ~NextBlank);
      if (Stop != 0)
        return End + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(Stop)));
    }
#endif
    while (End < View.size()) {
      const char C = View[End];
      if (!Collapses(C)) {
        ++End;
      } else if (C == ' ' && End + 1 < View.size() && !Collapses(View[End + 1])) {
        End += 2;
      } else {
        break;
      }
    }
    return End;
  }

  // Text inside pre: line ends break lines, other blanks stay.
  void PreText(std::string_view View) {
    std::size_t I = 0;
    while (I < View.size()) {
      const char Ch = View[I];
      if (Ch == '\n' || Ch == '\r') {
        if (Ch == '\r' && I + 1 < View.size() && View[I + 1] == '\n') ++I;
        LineBreak();
        ++I;
        continue;
      }
      std::size_t End = I;
      while (End < View.size() && View[End] != '\n' && View[End] != '\r') ++End;
      Word(View.substr(I, End - I));
      I = End;
    }
  }

  // Text that collapses no further; a no-break space becomes a plain one.
  void Word(std::string_view Text) {
    if (Text.empty()) return;
    Begin();
    if (FSpace) FLine += ' ';
    FSpace = false;
    if (std::memchr(Text.data(), '\xC2', Text.size()) == nullptr) {
      FLine.append(Text);
      return;
    }
    std::size_t From = 0;
    for (std::size_t At = Text.find("\xC2\xA0"); At != std::string_view::npos;
         At = Text.find("\xC2\xA0", From)) {
      FLine.append(Text.substr(From, At - From));
      FLine += ' ';
      From = At + 2;
    }
    FLine.append(Text.substr(From));
  }

  void Begin() {
    if (FStarted) return;
    FStarted = true;
    if (FEmptyWanted && !FOut.empty() && !EndsWithEmptyLine()) FOut += '\n';
    FEmptyWanted = false;
    FLine.assign(FIndent - std::min(FIndent, FMarker.size()), ' ');
    FLine += FMarker;
    FMarker.clear();
  }

  // Ends the line in progress, if any.
  void EndLine() {
    if (!FStarted) return;
    while (!FLine.empty() && FLine.back() == ' ') FLine.pop_back();
    if (!FLine.empty()) {
      FOut += FLine;
      FOut += '\n';
    } else if (!FOut.empty() && !EndsWithEmptyLine()) {
      // Blanks alone (in pre): an empty line, but never a second in a row.
      FOut += '\n';
    }
    FLine.clear();
    FStarted = false;
    FSpace = false;
    FBreaks = 0;
  }

  // br: ends the line; a second one in a row leaves an empty line.
  void LineBreak() {
    if (FStarted) {
      EndLine();
      FBreaks = 1;
      return;
    }
    if (FOut.empty() || EndsWithEmptyLine()) return;
    if (FBreaks > 0) FOut += '\n';
    FBreaks = 1;
  }

  void EmptyLine() {
    EndLine();
    FEmptyWanted = true;
  }

  bool EndsWithEmptyLine() const { return FOut.size() >= 2 && FOut.ends_with("\n\n"); }

  struct TList {
    bool Ordered = false;
    long Next = 1;
  };
  struct TOpen {
    TKind Kind;
    std::size_t Indent;  // to restore on closing
  };

  std::string FOut;
  std::string FLine;
  bool FStarted = false;
  bool FSpace = false;
  bool FEmptyWanted = false;
  int FBreaks = 0;
  int FPre = 0;
  int FCellsInRow = 0;
  std::size_t FIndent = 0;
  std::string FMarker;
  std::vector<TList> FLists;
  std::vector<TOpen> FOpen;
};

// Tells the writer a parsed tree's nodes, element by element.
void WalkTree(TTextWriter& Writer, const xmlNode* Node) {
  for (; Node != nullptr; Node = Node->next) {
    switch (Node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (Node->content != nullptr) Writer.Text(reinterpret_cast<const char*>(Node->content));
        break;
      case XML_ELEMENT_NODE: {
        const std::string_view Name =
            Node->name != nullptr ? reinterpret_cast<const char*>(Node->name) : "";
        const auto Attribute = [Node](const char* Key) -> std::optional<std::string> {
          xmlChar* Value = xmlGetProp(Node, reinterpret_cast<const xmlChar*>(Key));
          if (Value == nullptr) return std::nullopt;
          std::string Text(reinterpret_cast<const char*>(Value));
          xmlFree(Value);
          return Text;
        };
        if (Writer.Open(Name, Attribute)) {
          WalkTree(Writer, Node->children);
          Writer.Close();
        }
        break;
      }
      default:
        break;
    }
  }
}

// Where the printable ASCII and blanks from At on end (control codes other than tab,
// line feed and carriage return, DEL, bytes of 0x80 and above and, with Markup, '<'
// and '&' end them): most of a page is such text, taken sixteen bytes a round with SSE2.
std::size_t PlainRun(std::string_view In, std::size_t At, bool Markup) {
#if defined(__SSE2__)
  const __m128i Space = _mm_set1_epi8(0x20);
  const __m128i Del = _mm_set1_epi8(0x7F);
  const __m128i Less = _mm_set1_epi8('<');
  const __m128i Amp = _mm_set1_epi8('&');
  const __m128i Tab = _mm_set1_epi8('\t');
  const __m128i Feed = _mm_set1_epi8('\n');
  const __m128i Return = _mm_set1_epi8('\r');
  for (; At + 16 <= In.size(); At += 16) {
    const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(In.data() + At));
    // Signed: bytes of 0x80 and above count as below the space; tab, line feed and
    // carriage return go on.
    const __m128i Blank =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(Bytes, Tab), _mm_cmpeq_epi8(Bytes, Feed)),
                     _mm_cmpeq_epi8(Bytes, Return));
    __m128i Stop = _mm_or_si128(_mm_andnot_si128(Blank, _mm_cmplt_epi8(Bytes, Space)),
                                _mm_cmpeq_epi8(Bytes, Del));
    if (Markup)
      Stop =
          _mm_or_si128(Stop, _mm_or_si128(_mm_cmpeq_epi8(Bytes, Less), _mm_cmpeq_epi8(Bytes, Amp)));
    const int Mask = _mm_movemask_epi8(Stop);
    if (Mask != 0) return At + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(Mask)));
  }
#endif
  for (; At < In.size(); ++At) {
    const auto Ch = static_cast<unsigned char>(In[At]);
    if ((Ch < 0x20 && Ch != '\t' && Ch != '\n' && Ch != '\r') || Ch >= 0x7F ||
        (Markup && (Ch == '<' || Ch == '&')))
      break;
  }
  return At;
}

// The elements the plain scanner reads, with their kinds; the parser lower-cases names,
// so upper case is left to it.
struct TElement {
  std::string_view Name;
  bool Void;
  TKind Kind;
};
constexpr TElement Element(std::string_view Name, bool Void) { return {Name, Void, KindOf(Name)}; }
constexpr std::array<TElement, 15> Elements = {
    Element("a", false),      Element("b", false),     Element("br", true),
    Element("div", false),    Element("em", false),    Element("i", false),
    Element("img", true),     Element("small", false), Element("span", false),
    Element("strong", false), Element("sub", false),   Element("sup", false),
    Element("u", false),      Element("meta", true),   Element("style", false),
};

// Reads the plain mark-up the importer's templates write without building a tree, to
// the same text the parser's tree gives. It knows a few elements whose nesting the
// parser never changes (blank text between them the parser keeps too); Run returns
// false at the first thing outside that (another element, a comment, an end tag that does not close
// the innermost element, an unusual reference, text that is not UTF-8, ...), and the
// caller then parses the page in full.
class TPlainScanner {
 public:
  TPlainScanner(std::string_view Html, TTextWriter& Writer) : FIn(Html), FWriter(Writer) {}

  bool Run() {
    while (FAt < FIn.size()) {
      const char Ch = FIn[FAt];
      bool Ok = true;
      if (Ch == '<') {
        Ok = Tag();
      } else if (Ch == '&') {
        Ok = Reference();
      } else {
        Ok = TextRun();
      }
      if (!Ok) return false;
    }
    return true;
  }

 private:
  static const TElement* Find(std::string_view Name) {
    for (const TElement& E : Elements)
      if (E.Name == Name) return &E;
    return nullptr;
  }

  static bool IsBlank(char Ch) { return Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r'; }
  static bool IsLower(char Ch) { return Ch >= 'a' && Ch <= 'z'; }

  // Text up to the next tag or reference, checked as IsClean does on the way.
  bool TextRun() {
    const std::size_t From = FAt;
    while (FAt < FIn.size()) {
      FAt = PlainRun(FIn, FAt, true);
      if (FAt >= FIn.size()) break;
      const auto Ch = static_cast<unsigned char>(FIn[FAt]);
      if (Ch == '<' || Ch == '&') break;
      if (Ch < 0x80) {
        if ((Ch < 0x20 && !IsBlank(static_cast<char>(Ch))) || Ch == 0x7F) return false;
        ++FAt;
        continue;
      }
      const std::size_t Length = Utf8Length(FAt, FIn.size());
      if (Length == 0) return false;
      FAt += Length;
    }
    // Straight from the page: a run ends at a tag or a reference, which the writer is
    // told of in turn. The parser keeps blank text too.
    if (FAt > From) FWriter.Text(FIn.substr(From, FAt - From));
    return true;
  }

  // Whether the bytes From .. To are UTF-8 without control codes other than blanks,
  // which the parser reads as they stand.
  bool IsClean(std::size_t From, std::size_t To) const {
    const std::string_view In = FIn.substr(0, To);
    for (std::size_t At = From; At < To;) {
      At = PlainRun(In, At, false);
      if (At >= To) break;
      const auto Ch = static_cast<unsigned char>(FIn[At]);
      if (Ch < 0x80) {
        if ((Ch < 0x20 && !IsBlank(static_cast<char>(Ch))) || Ch == 0x7F) return false;
        ++At;
        continue;
      }
      const std::size_t Length = Utf8Length(At, To);
      if (Length == 0) return false;
      At += Length;
    }
    return true;
  }

  // The length of the well-formed UTF-8 sequence at At ending by To, 0 when there is
  // none or when it is a C1 control or a noncharacter, which the parser does not read
  // as they stand.
  std::size_t Utf8Length(std::size_t At, std::size_t To) const {
    const TUtf8Sequence Sequence = Utf8SequenceAt(FIn.substr(0, To), At);
    const char32_t Code = Sequence.Code;
    if ((Code >= 0x80 && Code < 0xA0) || Code == 0xFFFE || Code == 0xFFFF) return 0;
    return Sequence.Length;
  }

  // A character or entity reference; only the common ones.
  bool Reference() {
    const std::size_t Semicolon = FIn.find(';', FAt);
    if (Semicolon == std::string_view::npos || Semicolon - FAt > 10) return false;
    const std::string_view Name = FIn.substr(FAt + 1, Semicolon - FAt - 1);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> Named = {
        {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"nbsp", "\xC2\xA0"}}};
    std::string_view Value;
    char Decimal[8];
    for (const auto& [Key, Text] : Named)
      if (Key == Name) Value = Text;
    if (Value.empty()) {
      // &#NN; for printable ASCII only.
      if (Name.size() < 2 || Name.size() > 4 || Name[0] != '#') return false;
      int Code = 0;
      for (const char Digit : Name.substr(1)) {
        if (Digit < '0' || Digit > '9') return false;
        Code = Code * 10 + (Digit - '0');
      }
      if (Code < 0x20 || Code > 0x7E) return false;
      Decimal[0] = static_cast<char>(Code);
      Value = std::string_view(Decimal, 1);
    }
    FWriter.Text(Value);
    FAt = Semicolon + 1;
    return true;
  }

  bool Tag() {
    if (FAt + 1 >= FIn.size()) return false;
    if (FIn[FAt + 1] == '/') return EndTag();
    std::size_t At = FAt + 1;
    const std::size_t NameFrom = At;
    while (At < FIn.size() &&
           (IsLower(FIn[At]) || (At > NameFrom && FIn[At] >= '0' && FIn[At] <= '9')))
      ++At;
    const std::string_view Name = FIn.substr(NameFrom, At - NameFrom);
    if (Name.empty()) return false;
    // Attributes: name="value" or name='value', values without references.
    std::optional<std::string_view> Alt;
    std::optional<std::string_view> Start;
    bool SelfClosed = false;
    while (true) {
      const std::size_t Before = At;
      while (At < FIn.size() && IsBlank(FIn[At])) ++At;
      if (At >= FIn.size()) return false;
      if (FIn[At] == '>') {
        ++At;
        break;
      }
      if (FIn[At] == '/') {
        if (At + 1 >= FIn.size() || FIn[At + 1] != '>') return false;
        SelfClosed = true;
        At += 2;
        break;
      }
      if (At == Before) return false;  // no blank before the attribute
      const std::size_t KeyFrom = At;
      while (At < FIn.size() && (IsLower(FIn[At]) || FIn[At] == '-')) ++At;
      const std::string_view Key = FIn.substr(KeyFrom, At - KeyFrom);
      if (Key.empty() || At + 1 >= FIn.size() || FIn[At] != '=') return false;
      const char Quote = FIn[At + 1];
      if (Quote != '"' && Quote != '\'') return false;
      const std::size_t ValueFrom = At + 2;
      const std::size_t ValueEnd = FIn.find(Quote, ValueFrom);
      if (ValueEnd == std::string_view::npos) return false;
      const std::string_view Value = FIn.substr(ValueFrom, ValueEnd - ValueFrom);
      if (Value.find('&') != std::string_view::npos || Value.find('<') != std::string_view::npos ||
          !IsClean(ValueFrom, ValueEnd))
        return false;
      // The parser keeps the first of repeated attributes.
      if (Key == "alt" && !Alt) Alt = Value;
      if (Key == "start" && !Start) Start = Value;
      At = ValueEnd + 1;
    }
    FAt = At;
    // The page's own html, head and body tags inside the body are dropped, as long as no
    // element is open that they could close.
    if (Name == "html" || Name == "head" || Name == "body") {
      if (!FOpen.empty() || SelfClosed) return false;
      ++FDropped;
      ++FPageTags;
      return true;
    }
    const TElement* Element = Find(Name);
    if (Element == nullptr) return false;
    // Style sheets and the page's head elements only where the page's head leaves them.
    if ((Name == "meta" || Name == "style") && !FOpen.empty()) return false;
    // A link opened inside a link closes the outer one.
    if (Name == "a" &&
        std::any_of(FOpen.begin(), FOpen.end(), [](const TElement* E) { return E->Name == "a"; }))
      return false;
    const auto Attribute = [&](const char* Key) -> std::optional<std::string> {
      const std::optional<std::string_view>& Value = std::string_view(Key) == "alt" ? Alt : Start;
      if (!Value) return std::nullopt;
      return std::string(*Value);
    };
    if (Name == "style") {
      if (SelfClosed) return false;
      // Its text runs to its end tag, unread.
      const std::size_t End = FIn.find("</", FAt);
      if (End == std::string_view::npos || FIn.substr(End, 8) != "</style>" || !IsClean(FAt, End))
        return false;
      FWriter.Open(Element->Kind, Name, Attribute);
      FAt = End + 8;
      return true;
    }
    const bool Content = FWriter.Open(Element->Kind, Name, Attribute);
    if (Element->Void || SelfClosed) {
      if (Content) FWriter.Close();
      return true;
    }
    // Deeper pages are flattened before the parser reads them, which counts the page's
    // html, head and body tags among the open elements.
    if (!Content || FOpen.size() + FPageTags >= MaxNesting) return false;
    FOpen.push_back(Element);
    return true;
  }

  bool EndTag() {
    std::size_t At = FAt + 2;
    const std::size_t NameFrom = At;
    while (At < FIn.size() &&
           (IsLower(FIn[At]) || (At > NameFrom && FIn[At] >= '0' && FIn[At] <= '9')))
      ++At;
    const std::string_view Name = FIn.substr(NameFrom, At - NameFrom);
    while (At < FIn.size() && IsBlank(FIn[At])) ++At;
    if (Name.empty() || At >= FIn.size() || FIn[At] != '>') return false;
    FAt = At + 1;
    if (Name == "html" || Name == "head" || Name == "body") {
      if (FDropped == 0) return false;
      --FDropped;
      return true;
    }
    if (FOpen.empty() || FOpen.back()->Name != Name) return false;
    FOpen.pop_back();
    FWriter.Close();
    return true;
  }

  std::string_view FIn;
  std::size_t FAt = 0;
  TTextWriter& FWriter;
  std::vector<const TElement*> FOpen;  // inside the body
  int FDropped = 0;                    // html, head and body tags dropped, not yet closed
  std::size_t FPageTags = 0;           // html, head and body tags met, closed or not
};

}  // namespace

std::string HtmlToTextByParser(std::string_view Html) {
  if (Html.empty()) return {};
  const TXmlDocPtr Doc = ParseAsBody(Html);
  const xmlNode* Body = Doc ? BodyOf(*Doc) : nullptr;
  if (Body == nullptr) return {};
  TTextWriter Writer;
  WalkTree(Writer, Body->children);
  return Writer.Finish();
}

std::optional<std::string> PlainHtmlToText(std::string_view Html) {
  TTextWriter Writer;
  TPlainScanner Scanner(Html, Writer);
  if (!Scanner.Run()) return std::nullopt;
  return Writer.Finish();
}

std::string HtmlToText(std::string_view Html) {
  if (Html.empty()) return {};
  if (std::optional<std::string> Text = PlainHtmlToText(Html)) return std::move(*Text);
  return HtmlToTextByParser(Html);
}

}  // namespace quillon
