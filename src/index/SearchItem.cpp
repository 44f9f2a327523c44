/*
 * Builds the 4-character group keys of 2.0 lookups: a search item derives its key from its text
 * and caches it, and the Stored functions give the key a headword is filed under.
 */
#include "index/SearchItem.h"

#include "index/AccentTranslator.h"

namespace quillon {
namespace {

AnsiString AnsiKeyOfText(std::u16string_view Text) {
  const AnsiString Converted = WideToAnsi(Text);
  AnsiString Repaired = RepairUtf8Latin(Converted);
  if (Repaired.empty()) Repaired = Converted;
  AnsiString Key = FoldAllAccents(LowerLatin1(Repaired));
  if (Key.size() > TSearchItem20::KeyLength) Key.resize(TSearchItem20::KeyLength);
  return Key;
}

}  // namespace

void TSearchItem20::SetText(WideString Value) {
  TSearchItem::SetText(std::move(Value));
  FKey.clear();
}

const WideString& TSearchItem20::WideKey() {
  // With an empty text nothing is cached, so the key stays empty.
  if (FKey.empty()) FKey = Text().substr(0, KeyLength);
  return FKey;
}

// Order matters: once WideKey has cached the typed characters, this returns them repaired but
// neither lower-cased nor folded.
AnsiString TSearchItem20::AnsiKey() {
  if (!FKey.empty()) {
    const AnsiString Converted = WideToAnsi(FKey);
    AnsiString Repaired = RepairUtf8Latin(Converted);
    return Repaired.empty() ? Converted : Repaired;
  }
  AnsiString Key = AnsiKeyOfText(Text());
  FKey = AnsiToWide(Key);
  return Key;
}

WideString StoredWideKey(std::u16string_view Text) {
  return LowerCaseW(FoldAccentsW(Text.substr(0, TSearchItem20::KeyLength)));
}

AnsiString StoredAnsiKey(std::u16string_view Text) { return AsciiLower(AnsiKeyOfText(Text)); }

}  // namespace quillon
