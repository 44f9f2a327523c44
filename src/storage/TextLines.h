#pragma once
// Splitting 8-bit text into lines and joining lines back, as the program's text files
// (publication headers, ini files, templates) use them.

#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {

// The lines of Text. CR LF, a lone CR and a lone LF each end a line; the break itself
// is not part of the line. A final line without a break is kept; text that ends with a
// break yields no extra empty line. Every other byte, NUL included, is line content.
std::vector<AnsiString> SplitLines(std::string_view Text);

// The bytes of Stream from its position to its end, for text read whole (a header, an
// ini file, a template, a tag list). Raises EqlFileException 22003 at Place, naming
// Name and the limit, when more than MaxTextSize (platform/Stream.h) bytes remain;
// nothing is read then. Errors of the stream propagate.
AnsiString ReadTextStream(TStream& Stream, const AnsiString& Name, std::string_view Place);

// Every line followed by CR LF: the form the program writes its text files in.
AnsiString JoinLines(const std::vector<AnsiString>& Lines);

// The part of Line before its first '=' and the part after it; a line without '='
// has no name (HasName false) and its whole text as the value.
struct TNameValue {
  std::string_view Name;
  std::string_view Value;
  bool HasName = false;
};
TNameValue SplitNameValue(std::string_view Line);
// The views point into Line, which must outlive them.
inline TNameValue SplitNameValue(const AnsiString& Line) { return SplitNameValue(Line.View()); }
TNameValue SplitNameValue(AnsiString&& Line) = delete;

// Names of keys and sections compared without regard to case in the program's code
// page, letter by letter (simple case folding: "\xC9T\xC9" matches "\xE9t\xE9", but
// "\xDF" does not match "ss"). Multi-byte code pages compare through SameText.
bool SameName(std::string_view A, std::string_view B);
inline bool SameName(const AnsiString& A, const AnsiString& B) {
  return SameName(A.View(), B.View());
}
inline bool SameName(std::string_view A, const AnsiString& B) { return SameName(A, B.View()); }

// The key under which SameName files Name: SameName(A, B) holds when FoldName(A) ==
// FoldName(B), so names can be indexed by it. Depends on the code page in force.
std::string FoldName(std::string_view Name);

}  // namespace quillon
