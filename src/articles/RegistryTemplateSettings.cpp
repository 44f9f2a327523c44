/*
 * Sends a template's registry request to the user store or the machine store, then turns the
 * stored value back into template text.
 */
#include "articles/RegistryTemplateSettings.h"

#include <string>

namespace quillon {

std::optional<AnsiString> TRegistryTemplateSettings::ReadValue(TRegistryRoot Root,
                                                               const AnsiString& KeyPath,
                                                               const AnsiString& ValueName) {
  TRegistryStore* Store = Root == TRegistryRoot::CurrentUser    ? FUser
                          : Root == TRegistryRoot::LocalMachine ? FMachine
                                                                : nullptr;
  if (Store == nullptr) return std::nullopt;
  const auto Value = Store->ReadValue(AnsiToUtf8(KeyPath), AnsiToUtf8(ValueName));
  if (!Value) return std::nullopt;
  // A DWORD value comes back in decimal, so 10 becomes "10". Names go to the store as UTF-8, and
  // text comes back as ANSI.
  if (Value->Kind == TRegistryValueKind::DWord) return AnsiString(std::to_string(Value->DWord));
  return Utf8ToAnsi(Value->Text);
}

}  // namespace quillon
