#include "app/Startup.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "app/ProgramFolder.h"
#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t NorwegianLanguageId = 1044;

}  // namespace

TStartup::TStartup(TCommandLine CommandLine, fs::path ProgramFile)
    : FCommandLine(std::move(CommandLine)),
      FProgramFile(std::move(ProgramFile)),
      FProgramFolder(FProgramFile.parent_path()),
      FDataPathSource([] { return MachineDataPath(); }),
      FSharedDataName(TSharedMemory::UserObjectName(TSharedData::BlockName)) {}

TStartup::~TStartup() {
  StopEngine();
  ReleaseSharedData(false);
}

bool TStartup::CreateSettings() {
  try {
    UseSettings(CreateQuillonSettings(FProgramFile));
    return true;
  } catch (const std::exception& Cause) {
    // Without settings there is nothing to run on, and no switches to ask whether the
    // error may be shown: no dialog, the error is recorded and the start ends. One line on
    // standard error still says why, since the exit status alone tells nothing.
    EQuillonException Error(ErrorCode::SettingsNotLoaded, {}, 2, "CreateSettings",
                            "Error initializing settings\r\n" + std::string(Cause.what()) + "\r\n" +
                                ExceptionClassName(Cause));
    TErrorHandler::HandleError(Error, false);
    std::fprintf(stderr, "quillon: %s (%s)\n", ErrorText(ErrorCode::SettingsNotLoaded).c_str(),
                 Cause.what());
    return false;
  }
}

void TStartup::UseSettings(std::unique_ptr<TQuillonSettings> Settings) {
  FSettings = std::move(Settings);
  TErrorHandler::SetSwitches(FSettings.get());
  ApplyCodePage();
}

void TStartup::ApplyCodePage() {
  const std::string Name = FSettings->AnsiCodePageName();
  try {
    SetAnsiCodePage(Name);
  } catch (const EQuillonException&) {
    EQuillonException Error(ErrorCode::SettingsRead, Name, 0, "TStartup.ApplyCodePage",
                            "The code page '" + Name +
                                "' of the setting Default\\CodePage is unknown; " + AnsiCodePage() +
                                " is used");
    TErrorHandler::HandleError(Error, true);
  }
}

bool TStartup::StartEngine() {
  try {
    CreateSharedData();
    // Later: the resource data module (image lists of the windows) is created here.
    FResourcePath = WithTrailingSlash(FProgramFolder / "resource");
    if (!CreateRefCollection()) return false;
    // Later: the plug-in collection loads "*.qlp" from the plug-in folder here and
    // installs its message hook.
    if (!CreateLanguageCollection()) return false;
    if (!CheckLanguageSupport()) return false;
    if (FSettings != nullptr)
      FInterfaceLanguage = FSettings->GetInt(snGUILanguage) == NorwegianLanguageId ? "NO" : "EN";
    // Later: the splash window shows "Starting up"; the per-reference settings (Active,
    // Order, sorting) are applied to the reference collection; the headword language
    // index is loaded, and rebuilt when it needs it and the user agrees.
    if (FSettings != nullptr) FSettings->NotifyListeners();
    // Later: the custom menu is loaded from the program folder.
    FSpellcheckPath = WithTrailingSlash(FProgramFolder / "Spellcheck");
    FSpellcheckFiles.clear();
    std::error_code Error;
    for (fs::directory_iterator It(FSpellcheckPath, Error), End; !Error && It != End;
         It.increment(Error)) {
      const fs::path& File = It->path();
      if (SameTextAscii(File.extension().string(), ".adm"))
        FSpellcheckFiles.push_back(File.filename());
    }
    std::sort(FSpellcheckFiles.begin(), FSpellcheckFiles.end());
    return true;
  } catch (const std::exception& Error) {
    TErrorHandler::HandleError(Error, true);
    return false;
  }
}

void TStartup::CreateSharedData() {
  if (FSharedData == nullptr) FSharedData = std::make_unique<TSharedData>(FSharedDataName);
}

void TStartup::ReleaseSharedData(bool Unpublish) {
  if (FSharedData == nullptr) return;
  if (Unpublish) FSharedData->Unpublish();
  FSharedData.reset();
}

std::string TStartup::DataFolder() const {
  if (auto Configured = FDataPathSource ? FDataPathSource() : std::nullopt) {
    // A relative value would depend on the folder the program happens to start in;
    // the program folder is the only stable base.
    const fs::path Folder = fs::path(*Configured);
    return WithTrailingSlash(Folder.is_absolute() ? Folder : FProgramFolder / Folder);
  }
  return WithTrailingSlash(FProgramFolder / "Data");
}

bool TStartup::CreateRefCollection() {
  // Later: the reference collection is created here, given to the internal URL
  // moniker, and told the LinguistX folder (setting 60) and to search recursively.
  if (FSharedData != nullptr) FSharedData->SetBusy(false);
  const std::string Folder = DataFolder();
  std::error_code Error;
  if (!fs::is_directory(Folder, Error)) {
    fs::create_directory(Folder, Error);
    if (Error || !fs::is_directory(Folder, Error)) {
      Raise<EqlFileException>(ErrorCode::DataFolder, "CreateRefCollection",
                              FormatOne("Create '%s' failed", DisplayPath(Folder)));
    }
  }
  FDataPath = Folder;
  // Later: the collection's DataPath is set to the folder and the references are
  // loaded; the load's result is returned.
  return true;
}

bool TStartup::CreateLanguageCollection() {
  // Later: the language collection loads the file of the LanguageInit setting (24) and
  // a missing file stops the start with EqlFileException 22105.
  return true;
}

bool TStartup::CheckLanguageSupport() {
  if (FSettings != nullptr && FSettings->GetBool(snMissingLXDontAsk)) return true;
  // Later: for each reference's language, the LinguistX support file "<L>/<L>.ia" in
  // the LinguistX folder is checked; with no reference collection yet there is nothing
  // whose support could be missing.
  return true;
}

bool TStartup::ApplyStartupCommands() {
  // Later: with the search switch the kind-5 value is looked up through the reference
  // collection; with the config switch the configuration window is shown instead of
  // the viewer.
  return true;
}

bool TStartup::StopEngine() {
  // Later: the plug-in collection is freed first (after its message hook is removed),
  // then the reference collection.
  if (FSettings != nullptr) {
    TErrorHandler::SetSwitches(nullptr);
    FSettings.reset();
  }
  // Later: the language collection, the sound bank, the speech add-on and the spell-
  // check list are freed here.
  FSpellcheckFiles.clear();
  return true;
}

void TStartup::TrimWorkingSet() { malloc_trim(0); }

}  // namespace quillon
