#pragma once
// Ini text read in one pass: each line of a buffer sorted into a section header
// ("[name]"), a "name=value" line or another line. Every ini reader of the program
// parses through here and keeps only its own rules for what the lines mean.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace quillon {

enum class TIniLayout {
  // Lines as they stand: a section is a line that starts with '[' and ends with ']',
  // its name everything between; nothing is trimmed ("k = v" is the name "k ").
  Verbatim,
  // Hand-written layout forgiven: the line, a section's name, and a line's name and
  // value are trimmed of blanks and control characters; a section is a line that
  // starts with '[' and ends with ']' once trimmed.
  Trimmed,
};

struct TIniLine {
  enum class TKind { Section, Value, Other };
  TKind Kind = TKind::Other;
  std::string_view Text;   // the line (trimmed under Trimmed)
  std::string_view Name;   // a section's name, or a value line's text before its first '='
  std::string_view Value;  // a value line's text after its first '='
  std::size_t Number = 0;  // 1-based line number; 0 from ClassifyIniLine
};

// What the one line Line is. The views point into Line.
TIniLine ClassifyIniLine(std::string_view Line, TIniLayout Layout);

// Calls Visit for every line of Text in order, leaving out empty lines and comments
// (lines whose first character, once trimmed under Trimmed, is one of CommentStarts).
// CR LF, a lone CR and a lone LF end a line. Linear in the size of Text; the views
// point into Text.
void ReadIniText(std::string_view Text, TIniLayout Layout,
                 const std::function<void(const TIniLine&)>& Visit,
                 std::string_view CommentStarts = ";");

// Reads the ini file at Path whole (at most MaxTextSize bytes) through ReadIniText.
// Returns false, calling nothing, when the file does not exist. A file that exists but
// cannot be read is never taken for an empty one: it raises what ReadWholeFile raises
// (ENotRegularFile; EFileError, with error number EFBIG when it is too large).
bool ReadIniFile(const std::filesystem::path& Path, TIniLayout Layout,
                 const std::function<void(const TIniLine&)>& Visit,
                 std::string_view CommentStarts = ";");

}  // namespace quillon
