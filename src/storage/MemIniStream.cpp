#include "storage/MemIniStream.h"

#include "storage/TextLines.h"
#include "storage/qLStream.h"

namespace quillon {
namespace {

std::string_view Trim(std::string_view Text) {
  const auto IsBlank = [](char Ch) { return static_cast<unsigned char>(Ch) <= ' '; };
  while (!Text.empty() && IsBlank(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsBlank(Text.back())) Text.remove_suffix(1);
  return Text;
}

// Brings hand-written lines into the verbatim form TVexMemIniFile reads exactly.
std::vector<AnsiString> Normalise(std::string_view Text) {
  std::vector<AnsiString> Lines = SplitLines(Text);
  for (auto& Line : Lines) {
    const std::string_view Trimmed = Trim(Line.View());
    if (Trimmed.size() >= 2 && Trimmed.front() == '[' && Trimmed.back() == ']') {
      Line = "[" + AnsiString(Trim(Trimmed.substr(1, Trimmed.size() - 2))) + "]";
    } else if (const TNameValue Pair = SplitNameValue(Trimmed); Pair.HasName) {
      Line = AnsiString(Trim(Pair.Name)) + "=" + AnsiString(Trim(Pair.Value));
    } else {
      Line = AnsiString(Trimmed);
    }
  }
  return Lines;
}

}  // namespace

TMemIniStream::TMemIniStream(TStream* Stream) {
  if (Stream == nullptr) return;
  const auto* Named = dynamic_cast<const TqLStream*>(Stream);
  const AnsiString Name = Named != nullptr ? Named->StreamName() : AnsiString("ini");
  SetStrings(Normalise(ReadTextStream(*Stream, Name, "TMemIniStream.Create").View()));
}

TMemIniStream::TMemIniStream(std::string_view Text) { SetStrings(Normalise(Text)); }

}  // namespace quillon
