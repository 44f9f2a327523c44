/*
 * Reads a tag list into FTags and expands stored 8-bit article text back into mark-up.
 * LoadFromStream clears the list and marks the decode table stale. Expand rebuilds the table on
 * first use, measures the exact result with ExpandedSize, checks that length against the limit,
 * and only then writes. ExpandedSize and Expand must decode every byte the same way; the assert at
 * the end of Expand depends on it. EscapeHighBytes produces stored text that Expand returns
 * unchanged.
 */
#include "articles/TagTranslator.h"

#include <algorithm>
#include <cassert>

#include "platform/Exceptions.h"
#include "storage/TextLines.h"

namespace quillon {
namespace {

constexpr char Place[] = "TTagTranslator.Initalize";
constexpr unsigned char Escape = 0x80;

bool IsNameCharacter(char Ch) {
  return Ch == '-' || (Ch >= '0' && Ch <= '9') || (Ch >= 'A' && Ch <= 'Z') ||
         (Ch >= 'a' && Ch <= 'z');
}

[[noreturn]] void RaiseBadLine(const char* Template, std::string_view Argument, std::size_t Line) {
  const std::string Shown = AnsiToUtf8(AnsiString(Argument));
  Raise(ErrorCode::InvalidFormat, Place,
        FormatOne(Template, Shown) + " Line " + std::to_string(Line) + " of taglist.txt.", Shown);
}

}  // namespace

bool TTranslator::LoadFromString(const AnsiString& Text) {
  TMemoryStream Stream(Text.Bytes());
  return LoadFromStream(Stream);
}

bool TTagTranslator::LoadFromStream(TStream& Stream) {
  FTags.clear();
  // Forces the next Expand to rebuild FDecodeTable from the new list instead of using codes of the
  // old one.
  FDecodeReady = false;
  Stream.SetPosition(0);
  const AnsiString Text = ReadTextStream(Stream, "taglist.txt", Place);
  const std::vector<AnsiString> Lines = SplitLines(Text.View());
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const std::string_view Line = Lines[I].View();
    // Lines of two bytes or fewer and ';' comments are skipped; "b=1" is the shortest line kept.
    if (Line.size() <= 2 || Line.front() == ';') continue;
    const std::size_t Equals = Line.find('=');
    if (Equals == std::string_view::npos) continue;
    const std::string_view Name = Line.substr(0, Equals);
    const std::string_view Spec = Line.substr(Equals + 1);
    if (Name.empty() || Spec.empty()) continue;
    if (!std::all_of(Name.begin(), Name.end(), IsNameCharacter))
      RaiseBadLine("Invalid tag in tag-translator file. (%s)", Name, I + 1);
    // An "R" or "r" anywhere in the spec makes the element uncoded; its Flags carry no code bits.
    if (Spec.find_first_of("Rr") != std::string_view::npos) {
      FTags.push_back({AnsiString(Name), FlagUncoded});
      continue;
    }
    const std::size_t DigitsEnd = std::min(Spec.find_first_not_of("0123456789"), Spec.size());
    const std::string_view Digits = Spec.substr(0, DigitsEnd);
    // Rejects a spec with no leading digits ("X") and an all-zero code ("0", "000").
    if (Digits.empty() || Digits.find_first_not_of('0') == std::string_view::npos)
      RaiseBadLine("Invalid code in tag-translator file. (%s)", Digits, I + 1);
    // Only the low six bits count, so a long run of digits needs no big number.
    std::uint32_t Code = 0;
    // Masking at each step keeps the value small. For example, "65" gives 6, then (60 + 5) & 63 =
    // 1.
    for (const char Digit : Digits)
      Code = (Code * 10 + static_cast<std::uint32_t>(Digit - '0')) & CodeMask;
    // The letters are compared as a whole after upper-casing: "x" sets FlagCollapsible, while "XA"
    // sets neither flag.
    const AnsiString Letters = AsciiUpper(AnsiString(Spec.substr(DigitsEnd)));
    std::uint32_t Flags = Code;
    if (Letters == "X") Flags |= FlagCollapsible;
    if (Letters == "A") Flags |= FlagAttributes;
    FTags.push_back({AnsiString(Name), Flags});
  }
  return true;
}

void TTagTranslator::BuildDecodeTable() {
  FDecodeTable.fill(NoTag);
  // Indexes above 254 cannot be told from NoTag; a list that long has no room in 63 codes.
  const std::size_t Count = std::min<std::size_t>(FTags.size(), NoTag);
  // Later entries overwrite earlier ones with the same code, so the last listed element wins.
  for (std::size_t I = 0; I < Count; ++I)
    FDecodeTable[FTags[I].Flags & CodeMask] = static_cast<std::uint8_t>(I);
  FDecodeReady = true;
}

// Per byte: ASCII 1, the escape 0, an escaped byte 1. An opening tag adds name + 2 ("<b>"), or
// name + 1 ("<b") with attributes, and a closing tag adds name + 3 ("</b>"). An unknown code adds
// 0.
std::size_t TTagTranslator::ExpandedSize(std::string_view In) const {
  std::size_t Size = 0;
  bool Escaped = false;
  for (const char Ch : In) {
    const auto Byte = static_cast<unsigned char>(Ch);
    if (Byte < 0x80) {
      ++Size;
    } else if (Escaped) {
      ++Size;
      Escaped = false;
    } else if (Byte == Escape) {
      Escaped = true;
    } else if (const std::uint8_t Index = FDecodeTable[Byte & CodeMask]; Index != NoTag) {
      const TTag& Tag = FTags[Index];
      Size +=
          Tag.Name.size() + ((Byte & 0x40) != 0 ? 3 : ((Tag.Flags & FlagAttributes) != 0 ? 1 : 2));
    }
  }
  return Size;
}

AnsiString TTagTranslator::Expand(const AnsiString& Text) {
  if (!FDecodeReady) BuildDecodeTable();
  const std::string_view In = Text.View();
  // Every code byte becomes a whole tag, so a record of tag bytes and a long name in the
  // list would grow without bound; what the text expands to is known before anything is
  // allocated.
  const std::size_t Size = ExpandedSize(In);
  // The limit is the larger of the input length and MaxTextSize, so a record already over
  // MaxTextSize may expand as long as the record itself is.
  if (Size > std::max<std::size_t>(In.size(), MaxTextSize))
    Raise<EqlFileException>(ErrorCode::InvalidBlock, "TTagTranslator.Expand",
                            "The tags of an article record of " + std::to_string(In.size()) +
                                " bytes expand to " + std::to_string(Size) +
                                " bytes, more than the " + std::to_string(MaxTextSize) +
                                " bytes an article may hold");
  std::string Out;
  Out.reserve(Size);
  bool Escaped = false;
  std::size_t At = 0;
  while (At < In.size()) {
    // Runs of plain bytes are copied whole.
    const auto High = std::find_if(In.begin() + static_cast<std::ptrdiff_t>(At), In.end(),
                                   [](char Ch) { return static_cast<unsigned char>(Ch) >= 0x80; });
    const auto Stop = static_cast<std::size_t>(High - In.begin());
    Out.append(In.substr(At, Stop - At));
    if (Stop == In.size()) break;
    const auto Byte = static_cast<unsigned char>(In[Stop]);
    At = Stop + 1;
    // An escape byte at the very end of Text leaves Escaped set and produces nothing, as in
    // ExpandedSize.
    if (Escaped) {
      Out.push_back(static_cast<char>(Byte));
      Escaped = false;
    } else if (Byte == Escape) {
      Escaped = true;
    } else {
      const std::uint8_t Index = FDecodeTable[Byte & CodeMask];
      if (Index == NoTag) continue;
      const TTag& Tag = FTags[Index];
      if ((Byte & 0x40) != 0) {
        Out += "</";
        Out += Tag.Name.View();
        Out += '>';
      } else {
        Out += '<';
        Out += Tag.Name.View();
        if ((Tag.Flags & FlagAttributes) == 0) Out += '>';
      }
    }
  }
  // Holds because ExpandedSize counts bytes by the same branches as this loop.
  assert(Out.size() == Size);
  return AnsiString(std::move(Out));
}

// Each high byte doubles. For example, 0xE9 becomes 0x80 0xE9, and Expand copies it back as 0xE9.
// The reserve of one extra byte per eight is only an estimate; the string still grows as needed.
AnsiString EscapeHighBytes(const AnsiString& Text) {
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 8);
  for (const char Ch : Text.View()) {
    if (static_cast<unsigned char>(Ch) >= 0x80) Out.push_back(static_cast<char>(Escape));
    Out.push_back(Ch);
  }
  return AnsiString(std::move(Out));
}

}  // namespace quillon
