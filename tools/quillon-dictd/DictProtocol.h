#pragma once
// The text of the dictionary server protocol (RFC 2229) without any sockets: a byte
// stream cut into command lines, a command line cut into words, a command recognised,
// and the answer's pieces written (status lines, quoted strings, dot-stuffed text).
// Everything here is a pure function of its input, or holds only the bytes it is fed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::dictd {

// A command line is at most 1,024 bytes with its CR LF.
constexpr std::size_t MaxLineBytes = 1024;

// Cuts the bytes a client sends into lines (ended by LF, a CR before it dropped). A line
// longer than Max (counting its CR LF) is never held: its bytes are dropped as they
// come and it is handed on, empty and marked TooLong, once its LF arrives, so that its
// answer keeps its place among the others. Memory: at most Max bytes.
class TLineReader {
 public:
  struct TLine {
    std::string Text;
    bool TooLong = false;
  };
  explicit TLineReader(std::size_t Max = MaxLineBytes) : FMax(Max) {}
  // Appends the lines Bytes completes to Lines.
  void Feed(std::string_view Bytes, std::vector<TLine>& Lines);
  // Whether a line has begun and not ended.
  bool Partial() const { return !FLine.empty() || FTooLong; }

 private:
  std::size_t FMax;
  std::string FLine;
  bool FTooLong = false;
};

enum class TParseError : std::uint8_t {
  None,
  Empty,              // nothing but blanks
  UnterminatedQuote,  // a quoted string without its closing quote
  ControlByte,        // NUL or another control byte besides the tab
  BadUtf8,            // bytes that are not UTF-8
};

// The words of a command line: atoms and quoted strings ("..." or '...', a backslash
// taking the next byte as it is), separated by blanks and tabs; an atom and a quoted
// string that touch make one word, as in a shell.
struct TWords {
  std::vector<std::string> Words;
  TParseError Error = TParseError::None;
};
TWords SplitWords(std::string_view Line);

enum class TCommandKind : std::uint8_t {
  Define,
  Match,
  ShowDatabases,
  ShowStrategies,
  ShowInfo,
  ShowServer,
  Client,
  Status,
  Help,
  Quit,
  OptionMime,
  NotImplemented,  // a command of the protocol this server does not offer (AUTH, ...)
  Unknown,         // 500
  BadParameters,   // 501
};

// A recognised command; the names are case-insensitive, the parameters as sent.
struct TCommand {
  TCommandKind Kind = TCommandKind::Unknown;
  std::string Database;  // DEFINE, MATCH, SHOW INFO
  std::string Strategy;  // MATCH
  std::string Word;      // DEFINE, MATCH; CLIENT's text
};
TCommand Recognise(const std::vector<std::string>& Words);
// SplitWords and Recognise: a line that cannot be split is Unknown (empty) or
// BadParameters.
TCommand ParseCommand(std::string_view Line);

// "NNN Text\r\n".
std::string StatusLine(int Code, std::string_view Text);
// Text as a quoted string: in double quotes, a backslash before each " and \ in it.
std::string Quoted(std::string_view Text);
// Text as an atom when it is one, else quoted.
std::string AtomOrQuoted(std::string_view Text);
// Text as the body of a text answer: each line ended by CR LF (a lone CR or LF, or a
// missing end of the last line, made one), a line that begins with "." given another,
// and the closing ".\r\n".
std::string DotStuffed(std::string_view Text);

}  // namespace quillon::dictd
