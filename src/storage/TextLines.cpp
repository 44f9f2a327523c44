#include "storage/TextLines.h"

#include <algorithm>

namespace quillon {

std::vector<AnsiString> SplitLines(std::string_view Text) {
  std::vector<AnsiString> Lines;
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) {
      Lines.emplace_back(Text.substr(Start));
      break;
    }
    Lines.emplace_back(Text.substr(Start, End - Start));
    if (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n') ++End;
    Start = End + 1;
  }
  return Lines;
}

AnsiString JoinLines(const std::vector<AnsiString>& Lines) {
  std::size_t Length = 0;
  for (const auto& Line : Lines) Length += Line.size() + 2;
  AnsiString Text;
  Text.reserve(Length);
  for (const auto& Line : Lines) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

TNameValue SplitNameValue(std::string_view Line) {
  const std::size_t Equals = Line.find('=');
  if (Equals == std::string_view::npos) return {{}, Line, false};
  return {Line.substr(0, Equals), Line.substr(Equals + 1), true};
}

bool SameName(std::string_view A, std::string_view B) {
  const auto IsAscii = [](std::string_view S) {
    return std::all_of(S.begin(), S.end(),
                       [](char Ch) { return static_cast<unsigned char>(Ch) < 0x80; });
  };
  // The code-page comparison goes through ICU; names are nearly always ASCII, and two
  // ASCII names compare the same either way.
  if (IsAscii(A) && IsAscii(B)) return SameTextAscii(A, B);
  return SameText(A, B);
}

}  // namespace quillon
