#include "engine/Engine.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "engine/ProgramFolder.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t NorwegianLanguageId = 1044;

}  // namespace

TEngineOptions TEngineOptions::ForProgram(fs::path ProgramFile, std::string BlockName) {
  TEngineOptions Options;
  Options.ProgramFile = std::move(ProgramFile);
  Options.SharedBlockName = std::move(BlockName);
  return Options;
}

TEngineOptions TEngineOptions::ForTool(fs::path ProgramFile) {
  TEngineOptions Options;
  Options.ProgramFile = std::move(ProgramFile);
  Options.UseDataFolder = false;
  return Options;
}

TEngine::TEngine(TEngineOptions Options)
    : FOptions(std::move(Options)), FProgramFolder(FOptions.ProgramFile.parent_path()) {
  if (!FOptions.MakeSettings) {
    FOptions.MakeSettings = [File = FOptions.ProgramFile](TErrorHandler& Errors) {
      return CreateQuillonSettings(File, Errors);
    };
  }
  if (!FOptions.MachineDataPath) {
    FOptions.MachineDataPath = [](TErrorHandler& Errors) { return MachineDataPath(Errors); };
  }
}

TEngine::~TEngine() { Stop(); }

bool TEngine::CreateSettings() {
  try {
    UseSettings(FOptions.MakeSettings(FErrors));
    return true;
  } catch (const std::exception& Cause) {
    // Without settings there is nothing to run on, and no switches to ask whether the
    // error may be shown: no dialog, the error is recorded and the start ends. One line on
    // standard error still says why, since the exit status alone tells nothing.
    EQuillonException Error(ErrorCode::SettingsNotLoaded, {}, 2, "CreateSettings",
                            "Error initializing settings\r\n" + std::string(Cause.what()) + "\r\n" +
                                ExceptionClassName(Cause));
    FErrors.HandleError(Error, false);
    std::fprintf(stderr, "quillon: %s (%s)\n", ErrorText(ErrorCode::SettingsNotLoaded).c_str(),
                 Cause.what());
    return false;
  }
}

void TEngine::UseSettings(std::unique_ptr<TQuillonSettings> Settings) {
  FSettings = std::move(Settings);
  FErrors.SetSwitches(FSettings.get());
  ApplyCodePage();
}

void TEngine::ApplyCodePage() {
  const std::string Name = FSettings->AnsiCodePageName();
  try {
    SetAnsiCodePage(Name);
  } catch (const EQuillonException&) {
    EQuillonException Error(ErrorCode::SettingsRead, Name, 0, "TEngine.ApplyCodePage",
                            "The code page '" + Name +
                                "' of the setting Default\\CodePage is unknown; " + AnsiCodePage() +
                                " is used");
    FErrors.HandleError(Error, true);
  }
}

bool TEngine::Start() {
  try {
    CreateSharedData();
    FResourcePath = WithTrailingSlash(FProgramFolder / "resource");
    if (FOptions.UseDataFolder) CreateRefCollection();
    if (FSettings != nullptr) {
      FInterfaceLanguage =
          FSettings->Get(Setting::GUILanguage) == NorwegianLanguageId ? "NO" : "EN";
      FSettings->NotifyListeners();
    }
    ListSpellcheckFiles();
    if (FOptions.StartupHook) FOptions.StartupHook();
    return true;
  } catch (const std::exception& Error) {
    FErrors.HandleError(Error, true);
    return false;
  }
}

void TEngine::CreateSharedData() {
  if (FSharedData == nullptr && !FOptions.SharedBlockName.empty())
    FSharedData = std::make_unique<TSharedData>(FOptions.SharedBlockName);
}

void TEngine::ReleaseSharedData() {
  if (FSharedData == nullptr) return;
  // Only the claim holder is given a block (see TEngineOptions), so the name is ours
  // to remove, also after a failed start: no later reader takes a finished engine's
  // status for a running one, and no object is left behind.
  FSharedData->Unpublish();
  FSharedData.reset();
}

std::string TEngine::DataFolder() {
  if (auto Configured = FOptions.MachineDataPath(FErrors)) {
    // A relative value would depend on the folder the program happens to start in;
    // the program folder is the only stable base.
    const fs::path Folder = fs::path(*Configured);
    return WithTrailingSlash(Folder.is_absolute() ? Folder : FProgramFolder / Folder);
  }
  return WithTrailingSlash(FProgramFolder / "Data");
}

void TEngine::CreateRefCollection() {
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
}

void TEngine::ListSpellcheckFiles() {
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
}

void TEngine::Stop() {
  FSpellcheckFiles.clear();
  ReleaseSharedData();
  if (FSettings != nullptr) {
    FErrors.SetSwitches(nullptr);
    FSettings.reset();
  }
}

void TEngine::TrimWorkingSet() { malloc_trim(0); }

}  // namespace quillon
