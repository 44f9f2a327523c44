/*
 * Helpers for the placeholder syntax shared by the template steps: building command tokens, a
 * quicker search for them in UTF-16 text, parsing field and URL placeholder specs, and looking a
 * field name up in template data. Each works on its arguments alone, with no shared state.
 */
#include "articles/TemplatePlaceholders.h"

#include <bit>
#include <charconv>
#include <cstring>

#include "articles/RuleExpression.h"

namespace quillon {

// Every page is searched for template commands ("<#...") several times, and a plain
// search of UTF-16 text steps unit by unit; this one looks for What's second unit ('#'
// in a command, far rarer in pages than '<') with memchr over the bytes.
std::size_t FindWide(const WideString& Text, std::u16string_view What, std::size_t From) {
  // Searches for fewer than two units, or from past the end, use the plain find.
  if (What.size() < 2 || From >= Text.size()) return Text.find(What, From);
  const char16_t Key = What[1];
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t End = Text.size() * 2;
  // The byte of Key that comes first in memory.
  const unsigned char Lead = std::endian::native == std::endian::little
                                 ? static_cast<unsigned char>(Key & 0xFF)
                                 : static_cast<unsigned char>(Key >> 8);
  // The second unit of a match at From lies at From + 1, so the byte search starts there (byte 2
  // for From 0), and no match can start before From.
  std::size_t At = (From + 1) * 2;
  while (At < End) {
    const void* Hit = std::memchr(Bytes + At, Lead, End - At);
    if (Hit == nullptr) break;
    const auto Byte = static_cast<std::size_t>(static_cast<const unsigned char*>(Hit) - Bytes);
    // A hit on an odd byte is half of some unit and is skipped; an aligned hit must equal Key and
    // be preceded by What's first unit.
    if (Byte % 2 == 0 && Text[Byte / 2] == Key &&
        std::u16string_view(Text).substr(Byte / 2 - 1).starts_with(What))
      return Byte / 2 - 1;
    At = Byte + 1;
  }
  return WideString::npos;
}

AnsiString Cmd(std::string_view Rest) {
  std::string Text = "<";
  Text += CommandChar;
  Text += Rest;
  return AnsiString(std::move(Text));
}

// One leading "+" is allowed, and the rest must parse completely as a value that fits, so "", "+"
// and "12a" fail.
bool ParseDecimal(std::string_view Text, std::int64_t& Value) {
  if (Text.empty()) return false;
  const char* First = Text.data();
  const char* Last = Text.data() + Text.size();
  if (*First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  return Error == std::errc() && End == Last && First != Last;
}

TFieldSpec ParseField(const AnsiString& Inner, const AnsiString& Prefix) {
  TFieldSpec Field;
  const std::size_t Colon = Inner.find(':');
  Field.Spec = Inner.substr(0, Colon);
  if (Colon != AnsiString::npos) Field.Modifier = Inner.substr(Colon + 1);
  const std::size_t Dot = Field.Spec.find('.');
  if (!Prefix.empty()) {
    // With a prefix only "Prefix.Name" applies, the prefix compared by SameText; without one, any
    // dot means the field does not apply.
    if (Dot == AnsiString::npos || !SameText(Field.Spec.substr(0, Dot), Prefix)) return Field;
    Field.Name = Field.Spec.substr(Dot + 1);
  } else {
    if (Dot != AnsiString::npos) return Field;
    Field.Name = Field.Spec;
  }
  // A blank separates the name from the translation name: "Title Heads" looks up Title, translated
  // under Heads.
  const std::size_t Blank = Field.Name.find(' ');
  if (Blank != AnsiString::npos) {
    Field.TranslationName = Field.Name.substr(Blank + 1);
    Field.Name = Field.Name.substr(0, Blank);
  }
  Field.Applies = true;
  return Field;
}

bool LookupField(const TTemplateData& Value, const AnsiString& Name, WideString& Out) {
  if (const auto* Array = std::get_if<std::vector<WideString>>(&Value)) {
    std::int64_t Index = 0;
    // Array data reads the name as an index; a non-number reads index 0, and an index out of range
    // gives an empty value, both still counted as found.
    if (!ParseDecimal(Name.View(), Index)) Index = 0;
    Out = Index >= 0 && static_cast<std::size_t>(Index) < Array->size()
              ? (*Array)[static_cast<std::size_t>(Index)]
              : WideString();
    return true;
  }
  if (const auto* Rows = std::get_if<std::shared_ptr<TTemplateRecordset>>(&Value)) {
    // A null recordset finds nothing; a set one may raise for an unknown name.
    if (!*Rows) return false;
    Out = (*Rows)->FieldValue(Name);
    return true;
  }
  // Single-string and empty data answer only "*" and "0", empty data with an empty value.
  if (Name != "*" && Name != "0") return false;
  if (const auto* Text = std::get_if<WideString>(&Value))
    Out = *Text;
  else
    Out.clear();
  return true;
}

void TrimControls(WideString& Text) {
  std::size_t From = 0;
  std::size_t To = Text.size();
  while (From < To && Text[From] < 33) ++From;
  while (To > From && Text[To - 1] < 33) --To;
  // The tail is cut first so From still counts from the start; units below 33 are the space and
  // the control characters.
  Text.erase(To);
  Text.erase(0, From);
}

TUrlSpec ParseUrlPlaceholder(const AnsiString& Inner) {
  const std::size_t Colon = Inner.find(':');
  const AnsiString Spec = Inner.substr(0, Colon);
  TUrlSpec Url;
  // Without a blank the whole spec is the translation name, so "News" translates under "News".
  if (Spec.empty()) return Url;
  Url.Applies = true;
  if (Colon != AnsiString::npos) Url.Modifier = Inner.substr(Colon + 1);
  const std::size_t Blank = Spec.find(' ');
  Url.Name = Spec.substr(0, Blank);
  Url.Translation = Blank == AnsiString::npos ? Spec : Spec.substr(Blank + 1);
  return Url;
}

}  // namespace quillon
