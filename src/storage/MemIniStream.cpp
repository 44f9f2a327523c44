/*
 * Loads hand-written ini text into TVexMemIniFile after rewriting each line into the exact form
 * that strict reader expects: trimmed sections and Name=Value pairs.
 */
#include "storage/MemIniStream.h"

#include "platform/IniText.h"
#include "storage/TextLines.h"
#include "storage/qLStream.h"

namespace quillon {
namespace {

// Brings hand-written lines into the verbatim form TVexMemIniFile reads exactly.
std::vector<AnsiString> Normalise(std::string_view Text) {
  std::vector<AnsiString> Lines;
  // Each parsed line is rebuilt: " Key = Value " becomes "Key=Value", a section comes back in
  // brackets, and other lines are kept as read.
  ReadIniText(Text, TIniLayout::Trimmed, [&](const TIniLine& Line) {
    switch (Line.Kind) {
      case TIniLine::TKind::Section:
        Lines.push_back("[" + AnsiString(Line.Name) + "]");
        break;
      case TIniLine::TKind::Value:
        Lines.push_back(AnsiString(Line.Name) + "=" + AnsiString(Line.Value));
        break;
      case TIniLine::TKind::Other:
        Lines.emplace_back(Line.Text);
        break;
    }
  });
  return Lines;
}

}  // namespace

TMemIniStream::TMemIniStream(TStream* Stream) {
  if (Stream == nullptr) return;
  const auto* Named = dynamic_cast<const TqLStream*>(Stream);
  // The name only labels errors raised by ReadTextStream; a stream that is not a TqLStream is
  // called "ini".
  const AnsiString Name = Named != nullptr ? Named->StreamName() : AnsiString("ini");
  SetStrings(Normalise(ReadTextStream(*Stream, Name, "TMemIniStream.Create").View()));
}

TMemIniStream::TMemIniStream(std::string_view Text) { SetStrings(Normalise(Text)); }

}  // namespace quillon
