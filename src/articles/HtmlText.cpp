#include "articles/HtmlText.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "articles/HtmlParse.h"

namespace quillon {
namespace {

bool NameIs(const xmlNode* Node, std::string_view Name) {
  return Node->name != nullptr && reinterpret_cast<const char*>(Node->name) == Name;
}

template <std::size_t N>
bool NameIn(const xmlNode* Node, const std::array<std::string_view, N>& Names) {
  return std::any_of(Names.begin(), Names.end(),
                     [&](std::string_view Name) { return NameIs(Node, Name); });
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

class TTextWriter {
 public:
  void Walk(const xmlNode* Node) {
    for (; Node != nullptr; Node = Node->next) {
      switch (Node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          Text(reinterpret_cast<const char*>(Node->content));
          break;
        case XML_ELEMENT_NODE:
          Element(Node);
          break;
        default:
          break;
      }
    }
  }

  std::string Finish() {
    EndLine();
    while (!FOut.empty() && FOut.back() == '\n') FOut.pop_back();
    return std::move(FOut);
  }

 private:
  struct TList {
    bool Ordered = false;
    long Next = 1;
  };

  void Element(const xmlNode* Node) {
    if (NameIn(Node, Skipped)) return;
    if (NameIs(Node, "br")) {
      LineBreak();
      return;
    }
    if (NameIs(Node, "img")) {
      if (xmlChar* Alt = xmlGetProp(Node, BAD_CAST "alt")) {
        Text(reinterpret_cast<const char*>(Alt));
        xmlFree(Alt);
      }
      return;
    }
    if (NameIs(Node, "td") || NameIs(Node, "th")) {
      if (FCellsInRow++ > 0) {
        FSpace = false;
        Word(" | ");
      }
      Walk(Node->children);
      return;
    }
    if (NameIs(Node, "ul") || NameIs(Node, "ol") || NameIs(Node, "menu") || NameIs(Node, "dir")) {
      List(Node);
      return;
    }
    if (NameIs(Node, "li")) {
      Item(Node);
      return;
    }
    if (NameIs(Node, "dd")) {
      EndLine();
      const std::size_t Saved = FIndent;
      FIndent += 2;
      Walk(Node->children);
      EndLine();
      FIndent = Saved;
      return;
    }
    if (NameIs(Node, "pre")) {
      EmptyLine();
      ++FPre;
      Walk(Node->children);
      --FPre;
      EmptyLine();
      return;
    }
    if (NameIn(Node, TableRows)) {
      EndLine();
      FCellsInRow = 0;
      Walk(Node->children);
      EndLine();
      FCellsInRow = 0;
      return;
    }
    if (NameIn(Node, Spaced)) {
      EmptyLine();
      Walk(Node->children);
      EmptyLine();
      return;
    }
    if (NameIn(Node, Blocks)) {
      EndLine();
      Walk(Node->children);
      EndLine();
      return;
    }
    Walk(Node->children);
  }

  void List(const xmlNode* Node) {
    EndLine();
    TList List;
    List.Ordered = NameIs(Node, "ol");
    if (xmlChar* Start = xmlGetProp(Node, BAD_CAST "start")) {
      char* End = nullptr;
      const long Value = std::strtol(reinterpret_cast<const char*>(Start), &End, 10);
      if (End != reinterpret_cast<char*>(Start) && Value > -1000000 && Value < 1000000)
        List.Next = Value;
      xmlFree(Start);
    }
    // An item's own indent already lines a nested list up with the item's text.
    const std::size_t Saved = FIndent;
    FLists.push_back(List);
    Walk(Node->children);
    EndLine();
    FLists.pop_back();
    FIndent = Saved;
  }

  void Item(const xmlNode* Node) {
    EndLine();
    std::string Marker = "* ";
    if (!FLists.empty() && FLists.back().Ordered)
      Marker = std::to_string(FLists.back().Next++) + ". ";
    const std::size_t Saved = FIndent;
    FMarker = Marker;
    FIndent += Marker.size();
    Walk(Node->children);
    EndLine();
    FMarker.clear();
    FIndent = Saved;
  }

  // Text as it comes from the page: blanks collapse outside pre.
  void Text(const char* Raw) {
    if (Raw == nullptr) return;
    const std::string_view View(Raw);
    std::size_t I = 0;
    while (I < View.size()) {
      const char Ch = View[I];
      if (FPre > 0 && (Ch == '\n' || Ch == '\r')) {
        if (Ch == '\r' && I + 1 < View.size() && View[I + 1] == '\n') ++I;
        LineBreak();
        ++I;
        continue;
      }
      if (FPre == 0 && (Ch == ' ' || Ch == '\t' || Ch == '\n' || Ch == '\r' || Ch == '\f')) {
        FSpace = FStarted;
        ++I;
        continue;
      }
      std::size_t End = I;
      while (End < View.size()) {
        const char C = View[End];
        if (C == '\n' || C == '\r' || (FPre == 0 && (C == ' ' || C == '\t' || C == '\f'))) break;
        ++End;
      }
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
};

}  // namespace

std::string HtmlToText(std::string_view Html) {
  if (Html.empty()) return {};
  const TXmlDocPtr Doc = ParseAsBody(Html);
  const xmlNode* Body = Doc ? BodyOf(*Doc) : nullptr;
  if (Body == nullptr) return {};
  TTextWriter Writer;
  Writer.Walk(Body->children);
  return Writer.Finish();
}

}  // namespace quillon
