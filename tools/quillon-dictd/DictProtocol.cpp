/*
 * Turns the bytes a client sends into commands and builds the text of answers, with no I/O.
 * TLineReader::Feed is called with each chunk read and carries an unfinished line across calls.
 * ParseCommand runs each finished line through SplitWords, which rejects bad UTF-8 and control
 * bytes before it cuts words, and then through Recognise, which maps the words to a TCommand.
 * StatusLine, Quoted, AtomOrQuoted and DotStuffed build the pieces of a reply independently of one
 * another.
 */
#include "DictProtocol.h"

#include <algorithm>
#include <cctype>

#include "platform/Text.h"

namespace quillon::dictd {

namespace {

bool IsBlank(char Ch) { return Ch == ' ' || Ch == '\t'; }

bool IsControl(char Ch) {
  const auto Byte = static_cast<unsigned char>(Ch);
  // Tab is left out because SplitWords treats it as a blank; bytes from 0x80 up are not control
  // bytes, so UTF-8 text passes.
  return (Byte < 0x20 && Ch != '\t') || Byte == 0x7F;
}

bool IsAtomByte(char Ch) {
  // Quotes and backslash are excluded because SplitWords would read them as quoting or escaping,
  // so text holding one must go out quoted.
  return !IsBlank(Ch) && !IsControl(Ch) && Ch != '"' && Ch != '\'' && Ch != '\\';
}

std::string Upper(std::string_view Text) {
  std::string Result(Text);
  // The lambda takes unsigned char so that bytes above 0x7F never reach toupper as negative
  // values.
  std::transform(Result.begin(), Result.end(), Result.begin(),
                 [](unsigned char Ch) { return static_cast<char>(std::toupper(Ch)); });
  return Result;
}

}  // namespace

void TLineReader::Feed(std::string_view Bytes, std::vector<TLine>& Lines) {
  while (!Bytes.empty()) {
    // When no LF is left, End is npos and Piece takes every remaining byte.
    const std::size_t End = Bytes.find('\n');
    const std::string_view Piece = Bytes.substr(0, End);
    // The limit counts the line's CR LF (a client that ends its lines with LF alone
    // gets the one byte more).
    if (!FTooLong && FLine.size() + Piece.size() > FMax - 1) {
      // Piece excludes the LF, hence FMax - 1: with FMax at 1,024, FLine may reach 1,023 bytes,
      // such as 1,022 of text and a CR. Crossing that drops what was gathered and frees its
      // memory.
      FTooLong = true;
      FLine.clear();
      FLine.shrink_to_fit();
    }
    if (!FTooLong) FLine.append(Piece);
    // With no LF yet, the partial line or the TooLong mark waits in the reader for the next Feed.
    if (End == std::string_view::npos) return;
    Bytes.remove_prefix(End + 1);
    TLine Line;
    Line.TooLong = FTooLong;
    if (!FTooLong) {
      // Only one trailing CR is removed; a CR elsewhere stays and makes SplitWords report
      // ControlByte.
      if (!FLine.empty() && FLine.back() == '\r') FLine.pop_back();
      Line.Text = std::move(FLine);
    }
    FLine.clear();
    FTooLong = false;
    Lines.push_back(std::move(Line));
  }
}

TWords SplitWords(std::string_view Line) {
  TWords Result;
  // UTF-8 is checked before control bytes, so a line with both faults reports BadUtf8.
  if (!IsValidUtf8(Line)) {
    Result.Error = TParseError::BadUtf8;
    return Result;
  }
  if (std::any_of(Line.begin(), Line.end(), IsControl)) {
    Result.Error = TParseError::ControlByte;
    return Result;
  }
  std::size_t At = 0;
  while (true) {
    while (At < Line.size() && IsBlank(Line[At])) ++At;
    if (At == Line.size()) break;
    std::string Word;
    while (At < Line.size() && !IsBlank(Line[At])) {
      const char Ch = Line[At];
      if (Ch == '"' || Ch == '\'') {
        ++At;
        bool Closed = false;
        while (At < Line.size()) {
          if (Line[At] == Ch) {
            Closed = true;
            ++At;
            break;
          }
          // A backslash as the last byte has nothing to escape and is kept; inside quotes this
          // leaves the string unclosed.
          if (Line[At] == '\\' && At + 1 < Line.size()) ++At;
          Word += Line[At++];
        }
        // An unclosed quote voids the whole line, including the words already found.
        if (!Closed) {
          Result.Words.clear();
          Result.Error = TParseError::UnterminatedQuote;
          return Result;
        }
      } else {
        // An escaped blank stays in the word: the bytes a, backslash, space, b give the single
        // word "a b".
        if (Ch == '\\' && At + 1 < Line.size()) ++At;
        Word += Line[At++];
      }
    }
    Result.Words.push_back(std::move(Word));
  }
  // This is reached with no words only when the line is empty or holds nothing but blanks and
  // tabs.
  if (Result.Words.empty()) Result.Error = TParseError::Empty;
  return Result;
}

TCommand Recognise(const std::vector<std::string>& Words) {
  TCommand Command;
  if (Words.empty()) return Command;
  const std::string Name = Upper(Words[0]);
  const std::size_t Count = Words.size();
  auto Bad = [&] {
    Command.Kind = TCommandKind::BadParameters;
    return Command;
  };
  // Names and SHOW's subject are compared upper-cased, so "define" and "d" both match; the
  // parameters are kept as sent.
  if (Name == "DEFINE" || Name == "D") {
    if (Count != 3) return Bad();
    Command.Kind = TCommandKind::Define;
    Command.Database = Words[1];
    Command.Word = Words[2];
  } else if (Name == "MATCH" || Name == "M") {
    if (Count != 4) return Bad();
    Command.Kind = TCommandKind::Match;
    Command.Database = Words[1];
    Command.Strategy = Words[2];
    Command.Word = Words[3];
  } else if (Name == "SHOW") {
    if (Count < 2) return Bad();
    const std::string What = Upper(Words[1]);
    if ((What == "DB" || What == "DATABASES") && Count == 2) {
      Command.Kind = TCommandKind::ShowDatabases;
    } else if ((What == "STRAT" || What == "STRATEGIES") && Count == 2) {
      Command.Kind = TCommandKind::ShowStrategies;
    } else if ((What == "INFO" || What == "INFORMATION") && Count == 3) {
      Command.Kind = TCommandKind::ShowInfo;
      Command.Database = Words[2];
    } else if (What == "SERVER" && Count == 2) {
      Command.Kind = TCommandKind::ShowServer;
    } else {
      return Bad();
    }
  } else if (Name == "CLIENT") {
    if (Count < 2) return Bad();
    Command.Kind = TCommandKind::Client;
    Command.Word = Words[1];
    // The remaining words are rejoined with single spaces, so runs of blanks between them are
    // lost: CLIENT a   b gives "a b".
    for (std::size_t I = 2; I < Count; ++I) Command.Word += ' ' + Words[I];
  } else if (Name == "STATUS" || Name == "S") {
    Command.Kind = Count == 1 ? TCommandKind::Status : TCommandKind::BadParameters;
  } else if (Name == "HELP" || Name == "H") {
    Command.Kind = Count == 1 ? TCommandKind::Help : TCommandKind::BadParameters;
  } else if (Name == "QUIT" || Name == "Q") {
    Command.Kind = Count == 1 ? TCommandKind::Quit : TCommandKind::BadParameters;
  } else if (Name == "OPTION") {
    if (Count == 2 && Upper(Words[1]) == "MIME") {
      Command.Kind = TCommandKind::OptionMime;
    } else {
      return Bad();
    }
  } else if (Name == "AUTH" || Name == "SASLAUTH" || Name == "SASLRESP") {
    Command.Kind = TCommandKind::NotImplemented;
  }
  // Any other name leaves Kind at Unknown.
  return Command;
}

TCommand ParseCommand(std::string_view Line) {
  const TWords Words = SplitWords(Line);
  if (Words.Error == TParseError::None) return Recognise(Words.Words);
  TCommand Command;
  // A blank line stays Unknown; a quote, control-byte or UTF-8 fault becomes BadParameters.
  if (Words.Error != TParseError::Empty) Command.Kind = TCommandKind::BadParameters;
  return Command;
}

std::string StatusLine(int Code, std::string_view Text) {
  std::string Line = std::to_string(Code);
  Line += ' ';
  Line += Text;
  Line += "\r\n";
  return Line;
}

std::string Quoted(std::string_view Text) {
  std::string Result = "\"";
  for (const char Ch : Text) {
    if (Ch == '"' || Ch == '\\') Result += '\\';
    // A line break inside a quoted string would end the line it stands in.
    Result += (Ch == '\r' || Ch == '\n') ? ' ' : Ch;
  }
  Result += '"';
  return Result;
}

std::string AtomOrQuoted(std::string_view Text) {
  // Empty text is never an atom, so it goes out as two double quotes.
  if (!Text.empty() && std::all_of(Text.begin(), Text.end(), IsAtomByte)) return std::string(Text);
  return Quoted(Text);
}

std::string DotStuffed(std::string_view Text) {
  std::string Result;
  Result.reserve(Text.size() + Text.size() / 32 + 8);
  bool LineStart = true;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char Ch = Text[I];
    if (Ch == '\r' || Ch == '\n') {
      Result += "\r\n";
      // A CR directly followed by an LF is one line end; CR CR or LF LF leave an empty line
      // between them.
      if (Ch == '\r' && I + 1 < Text.size() && Text[I + 1] == '\n') ++I;
      LineStart = true;
      continue;
    }
    // For example, ".x" at the start of a line goes out as "..x"; a dot later in the line is left
    // alone.
    if (LineStart && Ch == '.') Result += '.';
    Result += Ch;
    LineStart = false;
  }
  // Empty text yields only the closing dot line.
  if (!LineStart) Result += "\r\n";
  Result += ".\r\n";
  return Result;
}

}  // namespace quillon::dictd
