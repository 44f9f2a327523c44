/*
 * Turns plain-text dictd articles into HTML. Format splits the text into lines, drops leading and
 * trailing blank ones and hands them to one of four formatters, chosen by the style
 * DetectDictdStyle picks from the dictionary's names. The formatters spot headers, sense numbers,
 * quotations, examples and relations by their textual shape, and wrap them in div and span classes
 * that DictdArticleStyleSheet styles. Source text goes through AppendInline, which escapes it and
 * turns "{word}" references into links built by WordLink. TBlocks groups lines into blocks and
 * holds pending text, so a reference wrapped over two lines still becomes one link.
 */
#include "publishing/DictdArticleFormatter.h"

#include <algorithm>
#include <vector>

#include "articles/TextCase.h"
#include "platform/Text.h"

namespace quillon {

namespace {

using TLines = std::vector<std::string_view>;

void AppendEscaped(std::string& Out, std::string_view Text) {
  // The class method is wrapped in a free function so the helpers below call it unqualified.
  TDictdArticleFormatter::AppendEscaped(Out, Text);
}

bool IsSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
bool IsAsciiLetter(char C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

std::string_view Trim(std::string_view Text) {
  while (!Text.empty() && IsSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsSpace(Text.back())) Text.remove_suffix(1);
  return Text;
}

std::size_t Indent(std::string_view Line) {
  std::size_t N = 0;
  while (N < Line.size() && (Line[N] == ' ' || Line[N] == '\t')) ++N;
  return N;
}

TLines SplitLines(std::string_view Text) {
  TLines Lines;
  while (!Text.empty()) {
    const auto End = Text.find('\n');
    std::string_view Line = Text.substr(0, End);
    // Dropping a trailing '\r' makes CRLF text split like LF text.
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    Lines.push_back(Line);
    // A last line without '\n' is still kept.
    if (End == std::string_view::npos) break;
    Text.remove_prefix(End + 1);
  }
  // Leading and trailing blank lines carry nothing.
  std::size_t First = 0;
  while (First < Lines.size() && Trim(Lines[First]).empty()) ++First;
  std::size_t Last = Lines.size();
  while (Last > First && Trim(Lines[Last - 1]).empty()) --Last;
  return TLines(Lines.begin() + static_cast<std::ptrdiff_t>(First),
                Lines.begin() + static_cast<std::ptrdiff_t>(Last));
}

// Escaped text; with BreakLines each line break becomes <br>.
void AppendPlain(std::string& Out, std::string_view Text, bool BreakLines) {
  if (!BreakLines) {
    AppendEscaped(Out, Text);
    return;
  }
  // With BreakLines, "a\nb" becomes "a<br>b", each piece escaped on its own.
  for (;;) {
    const auto Break = Text.find('\n');
    AppendEscaped(Out, Text.substr(0, Break));
    if (Break == std::string_view::npos) return;
    Out += "<br>";
    Text.remove_prefix(Break + 1);
  }
}

// Source text with "{word}" cross-references turned into links. A brace without its
// partner stays as it is. A reference may span lines; its line breaks are spaces.
void AppendInline(std::string& Out, std::string_view Text, bool BreakLines = false) {
  while (!Text.empty()) {
    const auto Open = Text.find('{');
    // '}' is looked for only after the '{', so a '}' before it stays plain text.
    const auto Close = Open == std::string_view::npos ? Open : Text.find('}', Open + 1);
    // Once no '{' or no later '}' is left, the rest is written as plain text.
    if (Close == std::string_view::npos) {
      AppendPlain(Out, Text, BreakLines);
      return;
    }
    AppendPlain(Out, Text.substr(0, Open), BreakLines);
    const std::string_view Word = Text.substr(Open + 1, Close - Open - 1);
    // A blank reference such as "{ }" is written back literally, braces included.
    if (Trim(Word).empty()) {
      AppendPlain(Out, Text.substr(Open, Close - Open + 1), BreakLines);
    } else {
      Out += "<a href=\"";
      Out += TDictdArticleFormatter::WordLink(Word);
      Out += "\">";
      std::string Shown(Word);
      // Only the shown text turns line breaks into spaces; WordLink collapses whitespace on its
      // own.
      std::replace(Shown.begin(), Shown.end(), '\n', ' ');
      AppendEscaped(Out, Shown);
      Out += "</a>";
    }
    // Parsing resumes after the '}': "see {dog} now" gives escaped "see ", a link showing "dog",
    // then " now".
    Text.remove_prefix(Close + 1);
  }
}

// Joins the trimmed lines of a wrapped block with single spaces.
std::string JoinWrapped(const TLines& Lines, std::size_t From, std::size_t To) {
  std::string Joined;
  for (std::size_t I = From; I < To; ++I) {
    const std::string_view Line = Trim(Lines[I]);
    // Blank lines inside the block are skipped, so they add no double spaces.
    if (Line.empty()) continue;
    if (!Joined.empty()) Joined += ' ';
    Joined += Line;
  }
  return Joined;
}

void AppendSpan(std::string& Out, const char* Class, std::string_view Text) {
  Out += "<span class=\"";
  Out += Class;
  Out += "\">";
  AppendInline(Out, Text);
  Out += "</span>";
}

// Length of a leading "12." or "12:" sense number (Mark is '.' or ':') followed by a
// space or the end; 0 when Text does not start with one.
std::size_t SenseNumberLength(std::string_view Text, char Mark) {
  std::size_t N = 0;
  while (N < Text.size() && IsDigit(Text[N])) ++N;
  // At most three digits, with the mark right after them: "12." gives 3, while "1234." and "12"
  // give 0.
  if (N == 0 || N > 3 || N >= Text.size() || Text[N] != Mark) return 0;
  // After the mark only a blank or the end is accepted, so "3.5" gives 0 and "3. a" gives 2.
  if (N + 1 < Text.size() && !IsSpace(Text[N + 1])) return 0;
  return N + 1;
}

// Length of a leading "(a)" sub-sense mark.
std::size_t SubSenseLength(std::string_view Text) {
  // "(a) text" and "(a)" qualify; "(ab)" and "(a)x" do not.
  if (Text.size() >= 3 && Text[0] == '(' && IsAsciiLetter(Text[1]) && Text[2] == ')' &&
      (Text.size() == 3 || Text[3] == ' ')) {
    return 3;
  }
  return 0;
}

// Length of a leading run of abbreviations such as "n.", "v. t." or "p. pr. & vb. n.".
std::size_t PosLength(std::string_view Text) {
  std::size_t End = 0;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t N = At;
    // '&' is stepped over but does not move End, so a trailing '&' is left out of the run.
    if (Text[N] == '&') {
      N += 1;
    } else {
      while (N < Text.size() && IsAsciiLetter(Text[N])) ++N;
      // Each abbreviation is 1 to 5 letters and a dot, and anything else stops the scan. For "v.
      // t. [F.]" End reaches 5, covering "v. t.".
      if (N == At || N - At > 5 || N >= Text.size() || Text[N] != '.') break;
      ++N;
      End = N;
    }
    if (N < Text.size() && Text[N] == ' ') ++N;
    At = N;
  }
  return End;
}

bool IsSourceNote(std::string_view Trimmed) {
  // A note is 3 to 40 characters in brackets with no second '[': "[Obs.]" qualifies, "[F. [x]]"
  // does not.
  return Trimmed.size() >= 3 && Trimmed.size() <= 40 && Trimmed.front() == '[' &&
         Trimmed.back() == ']' && Trimmed.find('[', 1) == std::string_view::npos;
}

// Blocks of one article: each Open closes the block before it. Text is held until the
// block ends or mark-up follows, so that a cross-reference wrapped over two lines is
// still one link.
class TBlocks {
 public:
  explicit TBlocks(std::string& Out) : FOut(Out) {}
  // The destructor closes the last block, so a formatter's final block gets its "</div>" without
  // an explicit call.
  ~TBlocks() { Close(); }
  TBlocks(const TBlocks&) = delete;
  TBlocks& operator=(const TBlocks&) = delete;
  void Open(const char* Class) {
    Close();
    FOut += "<div class=\"";
    FOut += Class;
    FOut += "\">";
    FOpen = true;
  }
  void Close() {
    // Pending text is flushed before the closing tag. FStarted is reset so that the next block's
    // first text gets no separator.
    Flush();
    if (FOpen) FOut += "</div>\n";
    FOpen = false;
    FStarted = false;
  }
  bool IsOpen() const { return FOpen; }
  // Text that continues the open block after a space, or opens a plain one.
  void Continue(std::string_view Text) { Add(Text, ' '); }
  // Text on a line of its own in the open block.
  void Line(std::string_view Text) { Add(Text, '\n'); }
  // Mark-up after the text so far; the caller may append to Out until the next Add.
  void Raw(std::string_view Html) {
    // Flushing first puts the mark-up after the text added so far. FStarted then makes the next
    // Add put its separator before its text.
    Flush();
    FOut += Html;
    FStarted = true;
  }

 private:
  void Add(std::string_view Text, char Separator) {
    // Text with no open block starts a "p" block.
    if (!FOpen) Open("p");
    // A separator goes only between pieces: Continue("a") then Line("b") holds "a\nb", which Flush
    // turns into "a<br>b".
    if (FStarted || !FPending.empty()) FPending += Separator;
    FPending += Text;
  }
  void Flush() {
    if (FPending.empty()) return;
    // Text waits in FPending until here, so a '{' on one line and its '}' on the next are parsed
    // together.
    AppendInline(FOut, FPending, true);
    FPending.clear();
  }

  std::string& FOut;
  std::string FPending;
  bool FOpen = false;
  bool FStarted = false;
};

void FormatGeneric(std::string& Out, const TLines& Lines) {
  TBlocks Blocks(Out);
  bool InParagraph = false;
  for (const auto Line : Lines) {
    const std::string_view Text = Trim(Line);
    // A blank line closes the paragraph; the next line opens a new "p", and lines within one
    // paragraph are joined with <br>.
    if (Text.empty()) {
      Blocks.Close();
      InParagraph = false;
      continue;
    }
    if (!InParagraph) Blocks.Open("p");
    Blocks.Line(Text);
    InParagraph = true;
  }
}

// "Trace \Trace\, n. [F. trace. See {Trace}, v. t.]": headword, the syllabified form
// between backslashes, an optional "(pronunciation)", parts of speech, etymology.
void FormatGcideHeader(std::string& Out, std::string_view Header) {
  Out += "<div class=\"hw\">";
  const auto Slash = Header.find('\\');
  const auto SlashEnd = Slash == std::string_view::npos ? Slash : Header.find('\\', Slash + 1);
  // Without a pair of backslashes the whole header is bold.
  if (SlashEnd == std::string_view::npos) {
    Out += "<b>";
    AppendInline(Out, Header);
    Out += "</b></div>\n";
    return;
  }
  Out += "<b>";
  AppendInline(Out, Trim(Header.substr(0, Slash)));
  Out += "</b> ";
  // The pron span includes both backslashes.
  AppendSpan(Out, "pron", Header.substr(Slash, SlashEnd - Slash + 1));
  std::string_view Rest = Header.substr(SlashEnd + 1);
  if (Rest.starts_with(" (")) {
    const auto Close = Rest.find(')');
    if (Close != std::string_view::npos) {
      Out += ' ';
      // Rest.substr(1, Close) runs from the '(' to the ')', so a bracketed pronunciation right
      // after the syllabified form becomes a second pron span.
      AppendSpan(Out, "pron", Rest.substr(1, Close));
      Rest.remove_prefix(Close + 1);
    }
  }
  // Each ", " followed by abbreviations becomes a pos span: for ", n. [F. trace]" the span is
  // "n.", and " [F. trace]" remains.
  while (Rest.starts_with(", ")) {
    const std::size_t Pos = PosLength(Rest.substr(2));
    if (Pos == 0) break;
    Out += ", ";
    AppendSpan(Out, "pos", Rest.substr(2, Pos));
    Rest.remove_prefix(2 + Pos);
  }
  // Everything from the first '[' on is etymology; the text before it stays plain.
  const auto Bracket = Rest.find('[');
  if (Bracket != std::string_view::npos) {
    AppendInline(Out, Rest.substr(0, Bracket));
    AppendSpan(Out, "ety", Rest.substr(Bracket));
  } else {
    AppendInline(Out, Rest);
  }
  Out += "</div>\n";
}

void FormatGcide(std::string& Out, const TLines& Lines) {
  // The header runs to the first blank line, sense number or source note.
  std::size_t HeaderEnd = 0;
  while (HeaderEnd < Lines.size()) {
    const std::string_view Text = Trim(Lines[HeaderEnd]);
    if (Text.empty() || (HeaderEnd > 0 && (SenseNumberLength(Text, '.') != 0 ||
                                           SubSenseLength(Text) != 0 || IsSourceNote(Text)))) {
      break;
    }
    ++HeaderEnd;
  }
  FormatGcideHeader(Out, JoinWrapped(Lines, 0, HeaderEnd));

  TBlocks Blocks(Out);
  bool Quote = false;
  // Quote remembers whether the current paragraph is an indented quotation. ParagraphStart is set
  // by blank lines and means the next plain line opens a new block.
  bool ParagraphStart = true;
  for (std::size_t I = HeaderEnd; I < Lines.size(); ++I) {
    const std::string_view Line = Lines[I];
    const std::string_view Text = Trim(Line);
    if (Text.empty()) {
      ParagraphStart = true;
      continue;
    }
    if (IsSourceNote(Text)) {
      if (!Blocks.IsOpen()) Blocks.Open("p");
      // Inside a quotation a source note goes on a new line; elsewhere it follows after a space,
      // in the open block or in a new "p".
      Blocks.Raw(Quote ? "<br>" : " ");
      AppendSpan(Out, "src", Text);
      continue;
    }
    if (const std::size_t N = SenseNumberLength(Text, '.'); N != 0) {
      // Each sense number opens its own block and ends any quotation; the rest of the line
      // continues after the bold number.
      Blocks.Open("sense");
      Quote = false;
      Blocks.Raw("<b class=\"num\">");
      AppendEscaped(Out, Text.substr(0, N));
      Out += "</b>";
      Blocks.Continue(Trim(Text.substr(N)));
      ParagraphStart = false;
      continue;
    }
    if (const std::size_t N = SubSenseLength(Text); N != 0) {
      Blocks.Open("sub");
      Quote = false;
      Blocks.Raw("<b class=\"num\">");
      AppendEscaped(Out, Text.substr(0, N));
      Out += "</b>";
      Blocks.Continue(Trim(Text.substr(N)));
      ParagraphStart = false;
      continue;
    }
    if (ParagraphStart) {
      ParagraphStart = false;
      // Quotations are set deeper than the text around them.
      Quote = Indent(Line) >= 8 && Text.front() != '{';
      // A synonym paragraph is never treated as a quotation.
      if (Text.starts_with("Syn") || Text.starts_with("{Syn}")) {
        Blocks.Open("syn");
        Quote = false;
      } else {
        Blocks.Open(Quote ? "quote" : "p");
      }
      Blocks.Continue(Text);
      continue;
    }
    // Lines of a quotation keep their breaks; other lines join with spaces.
    if (Quote) {
      Blocks.Line(Text);
    } else {
      Blocks.Continue(Text);
    }
  }
}

// A WordNet sense body: the gloss, examples in double quotes after ";", and trailing
// relations "[syn: {a}, {b}]".
void FormatWordNetSense(std::string& Out, std::string_view Body) {
  std::string_view Relations;
  for (std::size_t At = Body.find('['); At != std::string_view::npos; At = Body.find('[', At + 1)) {
    std::size_t N = At + 1;
    while (N < Body.size() && IsAsciiLetter(Body[N])) ++N;
    // Relations start at the first '[' followed by letters and a colon, such as "[syn:". A '[' of
    // another shape, like "[n]", stays in the gloss.
    if (N > At + 1 && N < Body.size() && Body[N] == ':') {
      Relations = Body.substr(At);
      Body = Trim(Body.substr(0, At));
      break;
    }
  }
  // The gloss ends where the first quoted example begins.
  std::size_t Quote = Body.find("; \"");
  // For "a dog; \"it barked\"" the gloss is "a dog" and the example span starts at the "; ". A
  // body that starts with a quote is all example.
  if (Quote == std::string_view::npos && Body.starts_with('"')) Quote = 0;
  if (Quote == std::string_view::npos) {
    AppendInline(Out, Body);
  } else {
    AppendInline(Out, Body.substr(0, Quote));
    AppendSpan(Out, "ex", Body.substr(Quote));
  }
  if (!Relations.empty()) {
    Out += "<br>";
    AppendSpan(Out, "syn", Relations);
  }
}

// Length of a leading WordNet part of speech ("n", "v", "adj", "adv") that precedes a
// sense number or a colon.
std::size_t WordNetPosLength(std::string_view Text) {
  for (const std::string_view Pos : {"adj", "adv", "n", "v", "a", "r", "s"}) {
    if (Text.starts_with(Pos) && Text.size() > Pos.size() && Text[Pos.size()] == ' ') {
      const std::string_view After = Trim(Text.substr(Pos.size()));
      // A name counts only when a space follows it, and then a ':' or a number like "1:": "n 1: a
      // dog" gives 1, "nice day" gives 0.
      if (After.starts_with(':') || SenseNumberLength(After, ':') != 0) return Pos.size();
    }
  }
  return 0;
}

void FormatWordNet(std::string& Out, const TLines& Lines) {
  if (Lines.empty()) return;
  Out += "<div class=\"hw\"><b>";
  // The first line is always taken as the headword.
  AppendInline(Out, Trim(Lines[0]));
  Out += "</b></div>\n";
  std::size_t I = 1;
  while (I < Lines.size()) {
    std::string_view Text = Trim(Lines[I]);
    const std::size_t Pos = WordNetPosLength(Text);
    std::string_view Number;
    if (Pos != 0) {
      Out += "<div class=\"pos\"><i>";
      AppendEscaped(Out, Text.substr(0, Pos));
      Out += "</i></div>\n";
      Text = Trim(Text.substr(Pos));
    }
    if (const std::size_t N = SenseNumberLength(Text, ':'); N != 0) {
      Number = Text.substr(0, N);
    } else if (Pos != 0 && Text.starts_with(':')) {
      // A lone ':' after a part of speech serves as the number, so the line still gets the sense
      // class.
      Number = Text.substr(0, 1);
    }
    Text = Trim(Text.substr(Number.size()));
    // The sense runs to the next line that starts another one.
    std::size_t End = I + 1;
    while (End < Lines.size()) {
      const std::string_view Next = Trim(Lines[End]);
      // Later lines belong to this sense until one starts with a part of speech or an "N:" number;
      // they are joined with spaces.
      if (WordNetPosLength(Next) != 0 || SenseNumberLength(Next, ':') != 0) break;
      ++End;
    }
    std::string Body(Text);
    const std::string More = JoinWrapped(Lines, I + 1, End);
    if (!More.empty()) {
      if (!Body.empty()) Body += ' ';
      Body += More;
    }
    // Lines without a number go in a "p" div.
    Out += Number.empty() ? "<div class=\"p\">" : "<div class=\"sense\"><b class=\"num\">";
    if (!Number.empty()) {
      AppendEscaped(Out, Number);
      Out += "</b> ";
    }
    FormatWordNetSense(Out, Body);
    Out += "</div>\n";
    I = End;
  }
}

// FreeDict text with "<gram>" groups and "[usage]" labels set apart.
void AppendFreeDictInline(std::string& Out, std::string_view Text) {
  while (!Text.empty()) {
    const auto Open = Text.find_first_of("<[");
    if (Open == std::string_view::npos) break;
    // '<' pairs with '>' and '[' with ']'. An unclosed mark ends the scan, and the rest, mark
    // included, goes through AppendInline as text.
    const char CloseMark = Text[Open] == '<' ? '>' : ']';
    const auto Close = Text.find(CloseMark, Open + 1);
    if (Close == std::string_view::npos) break;
    AppendInline(Out, Text.substr(0, Open));
    AppendSpan(Out, Text[Open] == '<' ? "gram" : "usage", Text.substr(Open, Close - Open + 1));
    Text.remove_prefix(Close + 1);
  }
  AppendInline(Out, Text);
}

void FormatFreeDict(std::string& Out, const TLines& Lines) {
  if (Lines.empty()) return;
  // "house /haʊs/ <n, sg>"
  std::string_view Header = Trim(Lines[0]);
  Out += "<div class=\"hw\"><b>";
  const auto Slash = Header.find(" /");
  const auto SlashEnd = Slash == std::string_view::npos ? Slash : Header.find('/', Slash + 2);
  const auto Gram = Header.find(" <");
  // The headword ends at " /" (only when a closing '/' exists) or at " <", whichever comes first:
  // "house /haʊs/ <n>" gives "house".
  const auto WordEnd = std::min({SlashEnd == std::string_view::npos ? Header.size() : Slash,
                                 Gram == std::string_view::npos ? Header.size() : Gram});
  AppendInline(Out, Header.substr(0, WordEnd));
  Out += "</b>";
  Header.remove_prefix(WordEnd);
  if (SlashEnd != std::string_view::npos && Header.starts_with(" /")) {
    Out += ' ';
    // Header now starts at " /", so the span runs from the first '/' through the closing one.
    AppendSpan(Out, "pron", Header.substr(1, SlashEnd - Slash));
    Header.remove_prefix(SlashEnd - Slash + 1);
  }
  // Whatever is left, such as "<n, sg>", is set apart in gram and usage spans.
  if (!Header.empty()) {
    Out += ' ';
    AppendFreeDictInline(Out, Trim(Header));
  }
  Out += "</div>\n";
  for (std::size_t I = 1; I < Lines.size(); ++I) {
    const std::string_view Text = Trim(Lines[I]);
    if (Text.empty()) continue;
    const char* Class = "sense";
    // The class comes from how the line starts. Sense numbers are checked only after the class is
    // chosen, so "1. Note: x" is still a sense.
    if (Text.starts_with("Note:")) {
      Class = "note";
    } else if (Text.starts_with('"')) {
      Class = "ex";
    } else if (Text.starts_with("see:")) {
      Class = "xref";
    } else if (Text.starts_with("Synonym") || Text.starts_with("Antonym")) {
      Class = "syn";
    }
    Out += "<div class=\"";
    Out += Class;
    Out += "\">";
    std::string_view Rest = Text;
    if (const std::size_t N = SenseNumberLength(Text, '.'); N != 0) {
      Out += "<b class=\"num\">";
      AppendEscaped(Out, Text.substr(0, N));
      Out += "</b> ";
      Rest = Trim(Text.substr(N));
    }
    if (std::string_view(Class) == "note") {
      // Notes are set smaller.
      Out += "<small>";
      AppendFreeDictInline(Out, Rest);
      Out += "</small>";
    } else {
      AppendFreeDictInline(Out, Rest);
    }
    Out += "</div>\n";
  }
}

bool Contains(std::string_view Text, std::string_view Part) {
  if (Part.size() > Text.size()) return false;
  for (std::size_t I = 0; I + Part.size() <= Text.size(); ++I) {
    bool Same = true;
    for (std::size_t J = 0; J < Part.size() && Same; ++J) {
      char A = Text[I + J];
      // Only Text is lowered, and only ASCII letters, so Part must already be lowercase: ("GCIDE",
      // "gcide") matches, ("gcide", "GCIDE") does not.
      if (A >= 'A' && A <= 'Z') A = static_cast<char>(A - 'A' + 'a');
      Same = A == Part[J];
    }
    if (Same) return true;
  }
  return false;
}

}  // namespace

std::string_view DictdArticleStyleSheet() {
  return ".hw { margin-bottom: 4px; }\n"
         ".pron { color: #555555; }\n"
         ".pos, .gram { color: #005500; font-style: italic; }\n"
         ".ety, .src, .usage { color: #666666; }\n"
         ".sense, .sub, .ex, .note, .syn, .xref, .quote, .p { margin-top: 2px; }\n"
         ".sub { margin-left: 16px; }\n"
         ".quote { margin-left: 24px; font-style: italic; }\n"
         ".ex { color: #333366; }\n"
         ".num { margin-right: 4px; }\n";
}

TDictdStyle DetectDictdStyle(std::string_view ShortName, std::string_view FileName) {
  // The styles are tested in order, Gcide, then WordNet, then FreeDict, so names matching several
  // get the first.
  if (Contains(ShortName, "collaborative international") || Contains(FileName, "gcide") ||
      Contains(ShortName, "webster")) {
    return TDictdStyle::Gcide;
  }
  // The file name must be exactly "wn", case included.
  if (Contains(ShortName, "wordnet") || FileName == "wn") return TDictdStyle::WordNet;
  if (Contains(ShortName, "freedict") || Contains(FileName, "freedict")) {
    return TDictdStyle::FreeDict;
  }
  return TDictdStyle::Generic;
}

void TDictdArticleFormatter::AppendEscaped(std::string& Out, std::string_view Text) {
  // Plain marks where the current run of ordinary characters began; each run is appended in one
  // piece. "a<b" appends "a", "&lt;", then "b".
  std::size_t Plain = 0;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char* Entity = nullptr;
    switch (Text[I]) {
      case '&':
        Entity = "&amp;";
        break;
      case '<':
        Entity = "&lt;";
        break;
      case '>':
        Entity = "&gt;";
        break;
      case '"':
        Entity = "&quot;";
        break;
      case '\'':
        Entity = "&#39;";
        break;
      default:
        // Ordinary characters only extend the run; the loop moves on without appending.
        continue;
    }
    Out.append(Text.substr(Plain, I - Plain));
    Out += Entity;
    Plain = I + 1;
  }
  Out.append(Text.substr(Plain));
}

std::string TDictdArticleFormatter::WordLink(std::string_view Word) {
  // Runs of blanks become one; the word is then one segment below the WORD command.
  std::string Collapsed;
  bool PendingSpace = false;
  // "big  \n dog" becomes "big dog" before it is percent-encoded.
  for (const char C : Trim(Word)) {
    if (IsSpace(C)) {
      PendingSpace = true;
      continue;
    }
    if (PendingSpace) Collapsed += ' ';
    PendingSpace = false;
    Collapsed += C;
  }
  return "../WORD/" + PercentEncodeSegment(Collapsed);
}

std::string TDictdArticleFormatter::Format(std::string_view Text) const {
  std::string Out;
  // Room for about half again as much mark-up as source text; this only saves early reallocations.
  Out.reserve(Text.size() + Text.size() / 2 + 64);
  const TLines Lines = SplitLines(Text);
  switch (FStyle) {
    case TDictdStyle::Gcide:
      FormatGcide(Out, Lines);
      break;
    case TDictdStyle::WordNet:
      FormatWordNet(Out, Lines);
      break;
    case TDictdStyle::FreeDict:
      FormatFreeDict(Out, Lines);
      break;
    case TDictdStyle::Generic:
      FormatGeneric(Out, Lines);
      break;
  }
  return Out;
}

}  // namespace quillon
