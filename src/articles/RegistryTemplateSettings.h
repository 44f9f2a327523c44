#pragma once
// Template settings values (REGISTRY lines) read from the program's registry files:
// current-user values from the per-user store, local-machine values from the
// machine-wide one. The template manager asks only for the program's own keys.

#include <optional>

#include "articles/TemplateManager.h"
#include "platform/RegistryStore.h"

namespace quillon {

class TRegistryTemplateSettings final : public TTemplateSettings {
 public:
  // Neither store is owned; either may be nullptr (its values read as missing).
  TRegistryTemplateSettings(TRegistryStore* User, TRegistryStore* Machine)
      : FUser(User), FMachine(Machine) {}

  // A string value as it stands, a number in decimal; nothing for other roots, a
  // missing value or key. Errors of the store (ERegistryError) propagate.
  std::optional<AnsiString> ReadValue(TRegistryRoot Root, const AnsiString& KeyPath,
                                      const AnsiString& ValueName) override;

 private:
  TRegistryStore* FUser;
  TRegistryStore* FMachine;
};

}  // namespace quillon
