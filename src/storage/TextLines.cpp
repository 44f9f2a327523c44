#include "storage/TextLines.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/Exceptions.h"

namespace quillon {

std::vector<AnsiString> SplitLines(std::string_view Text) {
  std::vector<AnsiString> Lines;
  // find_first_of looks every byte up in the set of breaks; a plain loop is several
  // times faster on the headers and templates every lookup reads.
  const auto IsBreak = [](char Ch) { return Ch == '\r' || Ch == '\n'; };
  const char* const Stop = Text.data() + Text.size();
  const char* Start = Text.data();
  while (Start < Stop) {
    const char* End = std::find_if(Start, Stop, IsBreak);
    Lines.emplace_back(std::string_view(Start, static_cast<std::size_t>(End - Start)));
    if (End == Stop) break;
    if (*End == '\r' && End + 1 < Stop && End[1] == '\n') ++End;
    Start = End + 1;
  }
  return Lines;
}

AnsiString ReadTextStream(TStream& Stream, const AnsiString& Name, std::string_view Place) {
  const std::int64_t Remaining = Stream.GetSize() - Stream.GetPosition();
  if (Remaining > MaxTextSize)
    Raise<EqlFileException>(ErrorCode::InvalidFormat, Place,
                            FormatOne("Stream '%s' holds ", AnsiToUtf8(Name)) +
                                std::to_string(Remaining) + " bytes, more than the " +
                                std::to_string(MaxTextSize) + " bytes a text stream may hold",
                            AnsiToUtf8(Name));
  return AnsiString(Stream.ReadToEnd());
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

namespace {

// Each byte of a single-byte code page mapped to its case-folded byte, so that names
// compare without a conversion per call (templates look up keys holding '\xA4' all
// the time). Empty for a multi-byte code page.
struct TFoldTable {
  std::string CodePage;
  bool SingleByte = false;
  std::array<unsigned char, 256> Fold{};
};

const TFoldTable& FoldTable() {
  thread_local TFoldTable Table;
  if (Table.CodePage == AnsiCodePage()) return Table;
  Table.CodePage = AnsiCodePage();
  UErrorCode Status = U_ZERO_ERROR;
  UConverter* Converter = ucnv_open(Table.CodePage.c_str(), &Status);
  Table.SingleByte = U_SUCCESS(Status) && ucnv_getMaxCharSize(Converter) == 1;
  if (Converter != nullptr) ucnv_close(Converter);
  for (int Byte = 0; Byte < 256; ++Byte) {
    auto Folded = static_cast<unsigned char>(Byte);
    if (Table.SingleByte) {
      const WideString Wide = AnsiToWide(AnsiString(1, static_cast<char>(Byte)));
      if (Wide.size() == 1) {
        const auto Lower = static_cast<char16_t>(u_foldCase(Wide[0], U_FOLD_CASE_DEFAULT));
        const AnsiString Back = WideToAnsi(std::u16string(1, Lower));
        // '?' back for anything but '?' means the folded letter is not in the code page.
        if (Back.size() == 1 && (Back[0] != '?' || Lower == u'?'))
          Folded = static_cast<unsigned char>(Back[0]);
      }
    }
    Table.Fold[static_cast<std::size_t>(Byte)] = Folded;
  }
  return Table;
}

}  // namespace

bool SameName(std::string_view A, std::string_view B) {
  const TFoldTable& Table = FoldTable();
  if (!Table.SingleByte) return SameText(AnsiString(A), AnsiString(B));
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    if (Table.Fold[static_cast<unsigned char>(A[I])] !=
        Table.Fold[static_cast<unsigned char>(B[I])])
      return false;
  }
  return true;
}

std::string FoldName(std::string_view Name) {
  const TFoldTable& Table = FoldTable();
  if (Table.SingleByte) {
    std::string Key(Name);
    for (char& Ch : Key) Ch = static_cast<char>(Table.Fold[static_cast<unsigned char>(Ch)]);
    return Key;
  }
  // SameText's rule: full case folding of the UTF-16 text.
  const WideString Wide = AnsiToWide(AnsiString(Name));
  icu::UnicodeString Folded(Wide.data(), static_cast<int32_t>(Wide.size()));
  Folded.foldCase(U_FOLD_CASE_DEFAULT);
  return WideToUtf8(
      std::u16string_view(Folded.getBuffer(), static_cast<std::size_t>(Folded.length())));
}

}  // namespace quillon
