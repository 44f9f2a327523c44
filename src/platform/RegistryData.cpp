/*
 * Reads, holds and writes the settings text format. TParser walks the text line by line, turning
 * [key] lines into CreateKey calls and value lines into SetValue calls on a TRegistryData, and
 * FormatRegistryText writes that data back in a form the parser reads equal. TRegistryData files
 * each key under its ASCII-folded path in a sorted map, and each key indexes its values by folded
 * name, so lookups ignore ASCII case while the stored spelling is kept.
 */
#include "platform/RegistryData.h"

#include <cstdio>
#include <utility>

#include "platform/Text.h"

namespace quillon {
namespace {

bool IsControl(unsigned char Ch) { return Ch < 0x20 || Ch == 0x7F; }

// Why Path cannot name a key in the file, or empty when it can.
std::string KeyPathProblem(std::string_view Path) {
  if (Path.empty()) return "empty key name";
  // The parser passes the bracketed text unnormalised, so "[\Software]" is refused in a file,
  // while CreateKey normalises first and accepts it.
  if (Path.front() == '\\' || Path.back() == '\\' || Path.find("\\\\") != std::string_view::npos)
    return "empty part in the key name";
  for (const char Ch : Path) {
    if (IsControl(static_cast<unsigned char>(Ch))) return "control character in the key name";
  }
  return {};
}

int HexDigit(char Ch) {
  if (Ch >= '0' && Ch <= '9') return Ch - '0';
  if (Ch >= 'a' && Ch <= 'f') return Ch - 'a' + 10;
  if (Ch >= 'A' && Ch <= 'F') return Ch - 'A' + 10;
  return -1;
}

void AppendQuoted(std::string& Out, std::string_view Utf8) {
  static const char Hex[] = "0123456789abcdef";
  Out += '"';
  for (const char Ch : Utf8) {
    const auto Byte = static_cast<unsigned char>(Ch);
    switch (Ch) {
      case '"':
        Out += "\\\"";
        break;
      case '\\':
        Out += "\\\\";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      case '\t':
        Out += "\\t";
        break;
      default:
        // Other control bytes become two lowercase hex digits, e.g. byte 0x01 as \x01, which
        // ParseQuoted accepts back; bytes from 0x80 up pass through as UTF-8.
        if (IsControl(Byte)) {
          Out += "\\x";
          Out += Hex[Byte >> 4];
          Out += Hex[Byte & 0xF];
        } else {
          Out += Ch;
        }
    }
  }
  Out += '"';
}

class TParser {
 public:
  TParser(std::string_view Bytes, const std::string& FileName)
      : FBytes(Bytes), FFileName(FileName) {}

  TRegistryData Run() {
    // A byte-order mark is what some editors put at the start of UTF-8 text.
    if (FBytes.substr(0, 3) == "\xEF\xBB\xBF") FBytes.remove_prefix(3);
    std::size_t Pos = 0;
    // A final '\n' ends the loop without an extra empty line; FLine counts from 1 for the error
    // messages.
    while (Pos < FBytes.size()) {
      ++FLine;
      std::size_t End = FBytes.find('\n', Pos);
      if (End == std::string_view::npos) End = FBytes.size();
      std::string_view Line = FBytes.substr(Pos, End - Pos);
      Pos = End + 1;
      if (!Line.empty() && Line.back() == '\r') Line.remove_suffix(1);
      ParseLine(Line);
    }
    return std::move(FData);
  }

 private:
  [[noreturn]] void Fail(const std::string& Reason) const {
    throw ERegistryFormatError(FFileName, FLine, Reason, "ParseRegistryText");
  }

  static std::string_view Trim(std::string_view Text) {
    while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t')) Text.remove_prefix(1);
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t')) Text.remove_suffix(1);
    return Text;
  }

  void ParseLine(std::string_view Raw) {
    // The whole raw line is checked, so invalid bytes inside a comment are refused too.
    if (!IsValidUtf8(Raw)) Fail("the line is not valid UTF-8 text");
    const std::string_view Line = Trim(Raw);
    if (Line.empty() || Line.front() == ';') return;
    if (Line.front() == '[') return ParseKeyLine(Line);
    if (Line.front() == '@' || Line.front() == '"') return ParseValueLine(Line);
    Fail("not a [key] line, a value line or a comment");
  }

  void ParseKeyLine(std::string_view Line) {
    // "[]" passes this check and is then refused by KeyPathProblem as an empty key name.
    if (Line.size() < 2 || Line.back() != ']') Fail("key line without its closing ']'");
    const std::string_view Path = Line.substr(1, Line.size() - 2);
    if (const std::string Problem = KeyPathProblem(Path); !Problem.empty()) Fail(Problem);
    FKey = std::string(Path);
    FHaveKey = true;
    // The key is created even when no value follows, so keys without values survive a round trip;
    // a repeated [key] line just makes that key current again.
    FData.CreateKey(FKey);
  }

  void ParseValueLine(std::string_view Line) {
    if (!FHaveKey) Fail("value before the first [key] line");
    std::size_t At = 0;
    std::string Name;
    // '@' names the default value; a quoted empty name "" gives the same empty Name.
    if (Line[0] == '@') {
      At = 1;
    } else {
      Name = ParseQuoted(Line, At, "value name");
    }
    SkipBlanks(Line, At);
    if (At >= Line.size() || Line[At] != '=') Fail("'=' missing after the value name");
    ++At;
    SkipBlanks(Line, At);
    TRegistryValue Value;
    if (At < Line.size() && Line[At] == '"') {
      Value = TRegistryValue::MakeString(Name, ParseQuoted(Line, At, "string value"));
    } else if (SameTextAscii(Line.substr(At, 6), "dword:")) {
      At += 6;
      std::uint32_t Number = 0;
      std::size_t Digits = 0;
      while (At < Line.size() && HexDigit(Line[At]) >= 0) {
        // More than eight digits shift high bits out, but the digit count then fails; e.g.
        // dword:0000002a gives 42.
        Number = (Number << 4) | static_cast<std::uint32_t>(HexDigit(Line[At]));
        ++At;
        ++Digits;
      }
      // Exactly eight digits, so that a line cut short is never taken for a smaller number.
      if (Digits != 8) Fail("a dword needs exactly 8 hexadecimal digits");
      Value = TRegistryValue::MakeDWord(Name, Number);
    } else {
      Fail("unknown value type (a value is \"text\" or dword:XXXXXXXX)");
    }
    SkipBlanks(Line, At);
    if (At != Line.size()) Fail("unexpected text after the value");
    // FindValue folds case, so "Size" and "size" in one key count as the same value, even across
    // repeated [key] lines.
    if (FData.FindValue(FKey, Name) != nullptr)
      Fail("value " + (Name.empty() ? std::string("@") : "\"" + Name + "\"") +
           " given twice in this key");
    FData.SetValue(FKey, std::move(Value));
  }

  static void SkipBlanks(std::string_view Line, std::size_t& At) {
    while (At < Line.size() && (Line[At] == ' ' || Line[At] == '\t')) ++At;
  }

  // Line[At] is the opening quote; leaves At after the closing one.
  std::string ParseQuoted(std::string_view Line, std::size_t& At, const char* What) {
    std::string Utf8;
    // Skips the opening quote; each pass copies one byte or one escape, and reaching the line's
    // end first fails.
    ++At;
    for (;;) {
      if (At >= Line.size()) Fail(std::string("unterminated quoted ") + What);
      const char Ch = Line[At++];
      if (Ch == '"') break;
      if (Ch == '\\') {
        if (At >= Line.size()) Fail(std::string("unterminated quoted ") + What);
        const char Escaped = Line[At++];
        switch (Escaped) {
          case '"':
          case '\\':
            Utf8 += Escaped;
            break;
          case 'n':
            Utf8 += '\n';
            break;
          case 'r':
            Utf8 += '\r';
            break;
          case 't':
            Utf8 += '\t';
            break;
          case 'x': {
            const int High = At < Line.size() ? HexDigit(Line[At]) : -1;
            const int Low = At + 1 < Line.size() ? HexDigit(Line[At + 1]) : -1;
            // Both digits must be there and be hexadecimal; e.g. "\x1" at the end of the line
            // fails.
            if (High < 0 || Low < 0) Fail("\\x needs two hexadecimal digits");
            const int Code = High * 16 + Low;
            // Only control characters are escaped this way; other bytes are UTF-8 text.
            if (!IsControl(static_cast<unsigned char>(Code)))
              Fail("\\x escapes only control characters");
            Utf8 += static_cast<char>(Code);
            At += 2;
            break;
          }
          default:
            // A control character after the backslash is shown as '?', so the message never
            // carries a control byte.
            Fail(std::string("unknown escape \\") + (IsControl(static_cast<unsigned char>(Escaped))
                                                         ? std::string("?")
                                                         : std::string(1, Escaped)));
        }
        continue;
      }
      // A raw tab is allowed inside quotes; AppendQuoted writes it as \t, which reads back the
      // same.
      if (Ch != '\t' && IsControl(static_cast<unsigned char>(Ch)))
        Fail(std::string("control character in the quoted ") + What + " (write it as an escape)");
      Utf8 += Ch;
    }
    return Utf8;
  }

  std::string_view FBytes;
  // Held by reference: the parser lives only within ParseRegistryText, so FileName outlives it.
  const std::string& FFileName;
  std::size_t FLine = 0;
  TRegistryData FData;
  std::string FKey;
  // FKey is the current key as spelled in the file; FHaveKey refuses value lines before the first
  // key line.
  bool FHaveKey = false;
};

}  // namespace

TRegistryValue TRegistryValue::MakeString(std::string Name, std::string Text) {
  TRegistryValue Value;
  Value.Name = std::move(Name);
  Value.Kind = TRegistryValueKind::String;
  Value.Text = std::move(Text);
  return Value;
}

TRegistryValue TRegistryValue::MakeDWord(std::string Name, std::uint32_t Number) {
  TRegistryValue Value;
  Value.Name = std::move(Name);
  Value.Kind = TRegistryValueKind::DWord;
  Value.DWord = Number;
  return Value;
}

bool TRegistryValue::SameContents(const TRegistryValue& Other) const {
  if (Kind != Other.Kind) return false;
  // Only the field that belongs to the kind is compared, so a DWORD's leftover Text never matters.
  return Kind == TRegistryValueKind::String ? Text == Other.Text : DWord == Other.DWord;
}

std::string NormalizeKeyPath(std::string_view Path) {
  std::string Result;
  std::size_t At = 0;
  // At <= size lets the last part be taken; empty parts are skipped. Example: "\A\\B\" gives
  // "A\B", and an empty path gives "".
  while (At <= Path.size()) {
    std::size_t End = Path.find('\\', At);
    if (End == std::string_view::npos) End = Path.size();
    if (End > At) {
      if (!Result.empty()) Result += '\\';
      Result.append(Path.substr(At, End - At));
    }
    At = End + 1;
  }
  return Result;
}

bool TRegistryData::KeyExists(std::string_view Path) const {
  const std::string Folded = AsciiLower(NormalizeKeyPath(Path));
  // The root exists always, including for a path of backslashes only.
  if (Folded.empty()) return true;
  if (FKeys.contains(Folded)) return true;
  // The map is sorted, so the first path not below "x\" is the only candidate that can start with
  // it: with "a\b\c" stored, "A\B" finds it, while the trailing backslash keeps "a\bc" from
  // counting for "a\b".
  const std::string Prefix = Folded + '\\';
  const auto Below = FKeys.lower_bound(Prefix);
  return Below != FKeys.end() && Below->first.compare(0, Prefix.size(), Prefix) == 0;
}

const TRegistryValue* TRegistryData::FindValue(std::string_view Path, std::string_view Name) const {
  const auto Key = FKeys.find(AsciiLower(NormalizeKeyPath(Path)));
  if (Key == FKeys.end()) return nullptr;
  const auto Found = Key->second.Index.find(AsciiLower(Name));
  return Found == Key->second.Index.end() ? nullptr : &Key->second.Values[Found->second];
}

void TRegistryData::CreateKey(std::string_view Path) {
  std::string Normal = NormalizeKeyPath(Path);
  // The check runs after normalising, so only an empty path or a control character raises here.
  if (const std::string Problem = KeyPathProblem(Normal); !Problem.empty())
    Raise<ERegistryError>(ErrorCode::SettingsWrite, "TRegistryData.CreateKey",
                          "cannot create key \"" + std::string(Path) + "\": " + Problem);
  std::string Folded = AsciiLower(Normal);
  // An existing key keeps its first spelling; parents get no entries of their own, since KeyExists
  // finds them through their children.
  if (!FKeys.contains(Folded))
    FKeys.emplace(std::move(Folded), TRegistryKey{std::move(Normal), {}, {}});
}

bool TRegistryData::SetValue(std::string_view Path, TRegistryValue Value) {
  CreateKey(Path);
  // The find cannot miss: CreateKey has just made sure the key exists under the same folded,
  // normalised path.
  TRegistryKey& Key = FKeys.find(AsciiLower(NormalizeKeyPath(Path)))->second;
  // A new name is indexed at the place it will take in Values; an existing one keeps its place.
  const auto [Found, Added] = Key.Index.try_emplace(AsciiLower(Value.Name), Key.Values.size());
  if (Added) {
    Key.Values.push_back(std::move(Value));
    return true;
  }
  TRegistryValue& Existing = Key.Values[Found->second];
  // Unchanged contents report false; otherwise the new contents take the old name's spelling and
  // place, e.g. setting "SIZE" over "Size" keeps "Size".
  if (Existing.SameContents(Value)) return false;
  Value.Name = Existing.Name;
  Existing = std::move(Value);
  return true;
}

std::vector<const TRegistryKey*> TRegistryData::Keys() const {
  std::vector<const TRegistryKey*> Result;
  Result.reserve(FKeys.size());
  // Map order is sorted by folded path, and FormatRegistryText writes keys in this order.
  for (const auto& Entry : FKeys) Result.push_back(&Entry.second);
  return Result;
}

bool TRegistryData::operator==(const TRegistryData& Other) const {
  if (FKeys.size() != Other.FKeys.size()) return false;
  // Equal sizes let both maps be walked in step; paths and value names are compared with their
  // spelling, and values in order, so data that differs only in case or value order is unequal.
  for (auto A = FKeys.begin(), B = Other.FKeys.begin(); A != FKeys.end(); ++A, ++B) {
    if (A->second.Path != B->second.Path) return false;
    const auto& VA = A->second.Values;
    const auto& VB = B->second.Values;
    if (VA.size() != VB.size()) return false;
    for (std::size_t I = 0; I < VA.size(); ++I) {
      if (VA[I].Name != VB[I].Name || !VA[I].SameContents(VB[I])) return false;
    }
  }
  return true;
}

TRegistryData ParseRegistryText(std::string_view Bytes, const std::string& FileName) {
  return TParser(Bytes, FileName).Run();
}

std::string FormatRegistryText(const TRegistryData& Data) {
  std::string Out = "; Quillon settings\n";
  for (const TRegistryKey* Key : Data.Keys()) {
    // Paths are written unquoted; CreateKey keeps control characters and empty parts out of them,
    // so each line reads back.
    Out += "\n[" + Key->Path + "]\n";
    for (const TRegistryValue& Value : Key->Values) {
      if (Value.Name.empty()) {
        Out += '@';
      } else {
        AppendQuoted(Out, Value.Name);
      }
      Out += '=';
      if (Value.Kind == TRegistryValueKind::String) {
        AppendQuoted(Out, Value.Text);
      } else {
        // "dword:", eight digits and the terminator take 15 of the 16 bytes; %08x always gives the
        // exactly eight digits the parser demands.
        char Number[16];
        std::snprintf(Number, sizeof Number, "dword:%08x", Value.DWord);
        Out += Number;
      }
      Out += '\n';
    }
  }
  return Out;
}

}  // namespace quillon
