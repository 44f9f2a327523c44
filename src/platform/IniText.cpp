/*
 * Splits a buffer into lines, classifies each one, and passes the non-comment lines to a callback.
 * Every view points into the caller's buffer. A visitor must therefore copy what it keeps: under
 * ReadIniFile the bytes are freed on return.
 */
#include "platform/IniText.h"

#include <string>

#include "platform/AtomicFile.h"
#include "platform/Stream.h"

namespace quillon {
namespace {

std::string_view Trim(std::string_view Text) {
  // Every byte up to the space, control characters included, counts as blank. Bytes from 0x80 up
  // are kept thanks to the unsigned cast.
  const auto IsBlank = [](char Ch) { return static_cast<unsigned char>(Ch) <= ' '; };
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

}  // namespace

TIniLine ClassifyIniLine(std::string_view Line, TIniLayout Layout) {
  const bool Trimmed = Layout == TIniLayout::Trimmed;
  TIniLine Result;
  Result.Text = Trimmed ? Trim(Line) : Line;
  const std::string_view Text = Result.Text;
  // The section test comes first, so "[a=b]" is a section named "a=b". "[" alone is Other, and
  // "[]" is a section with an empty name.
  if (Text.size() >= 2 && Text.front() == '[' && Text.back() == ']') {
    Result.Kind = TIniLine::TKind::Section;
    Result.Name = Text.substr(1, Text.size() - 2);
    if (Trimmed) Result.Name = Trim(Result.Name);
  } else if (const std::size_t Equals = Text.find('='); Equals != std::string_view::npos) {
    Result.Kind = TIniLine::TKind::Value;
    Result.Name = Text.substr(0, Equals);
    Result.Value = Text.substr(Equals + 1);
    if (Trimmed) {
      Result.Name = Trim(Result.Name);
      Result.Value = Trim(Result.Value);
    }
  }
  return Result;
}

void ReadIniText(std::string_view Text, TIniLayout Layout,
                 const std::function<void(const TIniLine&)>& Visit,
                 std::string_view CommentStarts) {
  std::size_t Start = 0;
  std::size_t Number = 0;
  while (Start < Text.size()) {
    // For "a\r\nb", End stops at '\r'; the '\n' is stepped over below, so Start lands on 'b' and
    // no empty line is counted.
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Text.size();
    // Skipped lines are still counted, so numbers match the file's own lines.
    ++Number;
    TIniLine Line = ClassifyIniLine(Text.substr(Start, End - Start), Layout);
    if (End < Text.size() && Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n')
      ++End;
    Start = End + 1;
    // Under Verbatim, "  ;x" starts with a blank, so it is visited as Other; under Trimmed it is a
    // comment.
    if (Line.Text.empty() || CommentStarts.find(Line.Text.front()) != std::string_view::npos)
      continue;
    Line.Number = Number;
    Visit(Line);
  }
}

bool ReadIniFile(const std::filesystem::path& Path, TIniLayout Layout,
                 const std::function<void(const TIniLine&)>& Visit,
                 std::string_view CommentStarts) {
  std::string Bytes;
  if (!ReadWholeFile(Path, Bytes, MaxTextSize)) return false;
  ReadIniText(Bytes, Layout, Visit, CommentStarts);
  return true;
}

}  // namespace quillon
