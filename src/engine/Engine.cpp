/*
 * Builds and tears down the engine's objects. The constructor fills in the default settings and
 * data-path factories. CreateSettings (or UseSettings) installs the settings store, makes it the
 * error handler's switches and applies its code page. Start then builds the shared block, the
 * render services, the analysis, the reference collection with its moniker and lookup service, and
 * the language collection, and returns false on failure. Stop resets the owned objects in the
 * reverse order and unpublishes the shared block; the destructor calls it, so a partly started
 * engine is freed too.
 */
#include "engine/Engine.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "articles/RegistryTemplateSettings.h"
#include "engine/LinguisticAnalysis.h"
#include "engine/ProgramFolder.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// The GUILanguage value that selects "NO" as the interface language in Start; any other value
// gives "EN".
constexpr std::int32_t NorwegianLanguageId = 1044;

}  // namespace

// Unlike the defaults, this turns on the analysis and the language-support check and names the
// shared block; UseDataFolder keeps its default of true.
TEngineOptions TEngineOptions::ForProgram(fs::path ProgramFile, std::string BlockPath) {
  TEngineOptions Options;
  Options.ProgramFile = std::move(ProgramFile);
  Options.SharedBlockPath = std::move(BlockPath);
  Options.UseAnalysis = true;
  Options.CheckLanguageSupport = true;
  return Options;
}

// Analysis and the language check stay off by default, and the data folder is skipped;
// SharedBlockPath stays empty, so no shared block is made.
TEngineOptions TEngineOptions::ForTool(fs::path ProgramFile) {
  TEngineOptions Options;
  Options.ProgramFile = std::move(ProgramFile);
  Options.UseDataFolder = false;
  return Options;
}

TEngine::TEngine(TEngineOptions Options)
    : FOptions(std::move(Options)), FProgramFolder(FOptions.ProgramFile.parent_path()) {
  if (!FOptions.MakeSettings) {
    // The lambda captures its own copy of the program file rather than this engine.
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
  // The store becomes the handler's switches before the code page is applied, so a code-page error
  // is reported with those switches in place.
  FErrors.SetSwitches(FSettings.get());
  ApplyCodePage();
}

void TEngine::ApplyCodePage() {
  const std::string Name = FSettings->AnsiCodePageName();
  try {
    SetAnsiCodePage(Name);
  } catch (const EQuillonException&) {
    // Only EQuillonException from SetAnsiCodePage is caught; AnsiCodePage() is read after the
    // failure, so the message names the code page still in effect.
    EQuillonException Error(ErrorCode::SettingsRead, Name, 0, "TEngine.ApplyCodePage",
                            "The code page '" + Name +
                                "' of the setting Default\\CodePage is unknown; " + AnsiCodePage() +
                                " is used");
    FErrors.HandleError(Error, true);
  }
}

// Each step may raise; any std::exception is reported with display on and gives false, and
// whatever was built is left for Stop to free.
bool TEngine::Start() {
  try {
    CreateSharedData();
    FResourcePath = WithTrailingSlash(FProgramFolder / "resource");
    CreateRenderServices();
    // This must come before CreateRefCollection, which hands Analysis() to the references; the
    // engine makes its own only when none was supplied or already made.
    if (FOptions.UseAnalysis && FOptions.Analysis == nullptr && FAnalysis == nullptr)
      FAnalysis = std::make_unique<TLinguisticAnalysis>((FProgramFolder / "lx").string());
    if (FOptions.UseDataFolder) {
      CreateRefCollection();
      // A missing language file has already been reported inside, so the start simply ends with
      // false.
      if (!CreateLanguageCollection()) return false;
      if (FOptions.CheckLanguageSupport && !CheckLanguageSupport()) return false;
    }
    // Without settings the interface language keeps its default "EN" and no listener is notified.
    if (FSettings != nullptr) {
      FInterfaceLanguage =
          FSettings->Get(Setting::GUILanguage) == NorwegianLanguageId ? "NO" : "EN";
      if (FReferences != nullptr) FReferences->ApplySettings();
      FSettings->NotifyListeners();
    }
    ListSpellcheckFiles();
    // The hook runs inside the try, so a hook that raises makes Start return false.
    if (FOptions.StartupHook) FOptions.StartupHook();
    return true;
  } catch (const std::exception& Error) {
    FErrors.HandleError(Error, true);
    return false;
  }
}

void TEngine::CreateRenderServices() {
  // Each object is made only when missing, so a second Start keeps the existing downloader and
  // template settings.
  if (FDownloader == nullptr) FDownloader = std::make_unique<TCurlDownloader>();
  if (FTemplateSettings == nullptr) {
    // Read-only: a template only ever reads settings values.
    FMachineStore = std::make_unique<TRegistryStore>(TRegistryStore::DefaultMachineFile(),
                                                     TRegistryStore::TMode::ReadOnly);
    // Without settings the template settings are given a null user store and only the machine
    // store.
    FTemplateSettings = std::make_unique<TRegistryTemplateSettings>(
        FSettings != nullptr ? &FSettings->Store() : nullptr, FMachineStore.get());
  }
}

void TEngine::CreateSharedData() {
  // An empty SharedBlockPath, as for a tool, means no block is made.
  if (FSharedData == nullptr && !FOptions.SharedBlockPath.empty())
    FSharedData = std::make_unique<TSharedData>(FOptions.SharedBlockPath);
}

void TEngine::ReleaseSharedData() {
  if (FSharedData == nullptr) return;
  // Only the claim holder is given a block (see TEngineOptions), so the file is ours
  // to remove, also after a failed start: no later reader takes a finished engine's
  // status for a running one, and nothing is left behind.
  FSharedData->Unpublish();
  FSharedData.reset();
}

std::filesystem::path TEngine::KeyDirectoryFolder() {
  const fs::path& Folder = FOptions.KeyDirectoryFolder;
  // An empty result means no key directories; an unsafe folder is reported with display on and
  // also gives empty, so the start goes on without them.
  if (Folder.empty()) return {};
  // A key directory decides which headwords a lookup finds: one that someone else
  // wrote could hide any of them.
  if (const auto Reason = UnsafeFolderReason(Folder)) {
    FErrors.HandleError(
        EQuillonException(ErrorCode::UnsafeFolder, *Reason, 0, "TEngine.KeyDirectoryFolder",
                          FormatErrorText(ErrorCode::UnsafeFolder, *Reason)),
        true);
    return {};
  }
  return Folder;
}

std::string TEngine::DataFolder() {
  // Example: a configured "MyData" becomes "<program folder>/MyData/", and "/data" stays as it is
  // with a '/' added; with no configured value the result is "<program folder>/Data/".
  if (auto Configured = FOptions.MachineDataPath(FErrors)) {
    // A relative value would depend on the folder the program happens to start in;
    // the program folder is the only stable base.
    const fs::path Folder = fs::path(*Configured);
    return WithTrailingSlash(Folder.is_absolute() ? Folder : FProgramFolder / Folder);
  }
  return WithTrailingSlash(FProgramFolder / "Data");
}

void TEngine::CreateRefCollection() {
  FReferences = std::make_unique<TReferenceCollection>(FErrors, FSettings.get(), FSharedData.get());
  if (FSharedData != nullptr) FSharedData->SetBusy(false);
  if (FSettings != nullptr) FReferences->SetLinguistXPath(FSettings->Get(Setting::LinguistXPath));
  // Analysis and render services must already exist here; Start builds both before this.
  FReferences->SetAnalysis(Analysis());
  FReferences->SetRenderServices(RenderServices());
  FReferences->SetKeyDirectoryFolder(KeyDirectoryFolder());
  // The error_code overloads keep filesystem failures from raising; a failed check counts as not a
  // directory.
  std::error_code Error;
  if (!FOptions.DataFolders.empty()) {
    // Folders given to a tool are the user's to make: a wrong one is an error, not a
    // folder to create.
    for (const auto& Folder : FOptions.DataFolders) {
      // Every folder is checked before any is handed to the references, so a single unreadable one
      // stops the start before any path is set.
      if (!fs::is_directory(Folder, Error) || access(Folder.c_str(), R_OK | X_OK) != 0) {
        Raise<EqlFileException>(
            ErrorCode::DataFolder, "CreateRefCollection",
            FormatOne("The data folder '%s' cannot be read", DisplayPath(Folder)),
            DisplayPath(Folder), 2);
      }
    }
    // The first folder becomes the main data path; the rest are added as extra folders in the
    // order given.
    FDataPath = WithTrailingSlash(FOptions.DataFolders.front());
    FReferences->SetDataPath(FOptions.DataFolders.front());
    for (std::size_t I = 1; I < FOptions.DataFolders.size(); ++I)
      FReferences->AddDataFolder(FOptions.DataFolders[I]);
  } else {
    const std::string Folder = DataFolder();
    if (!fs::is_directory(Folder, Error)) {
      // create_directory makes one level only: with a missing parent, Error is set and the raise
      // below follows.
      fs::create_directory(Folder, Error);
      if (Error || !fs::is_directory(Folder, Error)) {
        Raise<EqlFileException>(ErrorCode::DataFolder, "CreateRefCollection",
                                FormatOne("Create '%s' failed", DisplayPath(Folder)));
      }
    }
    FDataPath = Folder;
    FReferences->SetDataPath(Folder);
  }
  // Load runs only after every path and service is set; the moniker and the lookup service are
  // then built over the loaded collection.
  FReferences->Load();
  FMoniker = std::make_unique<TQuillonMoniker>(*FReferences);
  FLookups = std::make_unique<TLookupService>(*FReferences, FSettings.get(), FErrors);
}

bool TEngine::CreateLanguageCollection() {
  // Without settings, LangConf.ini in the program folder is used.
  const std::string File = FSettings != nullptr ? FSettings->Get(Setting::LanguageInit)
                                                : (FProgramFolder / "LangConf.ini").string();
  try {
    FLanguages = LoadLanguageFile(File);
  } catch (const EqlFileException& Error) {
    // Only a missing file ends the start quietly with false; any other file error is rethrown to
    // Start's handler.
    if (Error.Code() != ErrorCode::FileNotFound) throw;
    FErrors.HandleError(Error, true);
    return false;
  }
  // This runs only after CreateRefCollection in Start, so FReferences is set here.
  FReferences->SetLanguages(FLanguages.get());
  return true;
}

std::string TEngine::LinguistXFolder() const {
  return FSettings != nullptr ? FSettings->Get(Setting::LinguistXPath)
                              : (FProgramFolder / "lx").string();
}

bool TEngine::CheckLanguageSupport() {
  // The do-not-ask setting, or a missing collection or language set, skips the check and lets the
  // start go on.
  if (FSettings != nullptr && FSettings->Get(Setting::MissingLXDontAsk)) return true;
  if (FReferences == nullptr || FLanguages == nullptr) return true;
  const fs::path Folder = LinguistXFolder();
  std::vector<const TLanguage*> Checked;
  std::string Missing;
  for (std::int32_t I = 0; I < FReferences->Count(); ++I) {
    const std::int32_t Id = (*FReferences)[I].GetLanguage();
    // Ids outside 0..255 cannot be looked up as a byte id and are skipped.
    if (Id < 0 || Id > 255) continue;
    const TLanguage* Language = FLanguages->FindById(static_cast<std::uint8_t>(Id));
    // Checked holds each language once, so publications that share a language add it to Missing
    // only once.
    if (Language == nullptr || std::find(Checked.begin(), Checked.end(), Language) != Checked.end())
      continue;
    Checked.push_back(Language);
    const std::string Name = AnsiToUtf8(Language->LinguistXName());
    std::error_code Error;
    // For a LinguistX name "L" the file looked for is "<folder>/L/L.ia"; an error while checking
    // counts as missing.
    if (!fs::exists(Folder / Name / (Name + ".ia"), Error))
      Missing += "\r\n" + AnsiToUtf8(Language->Name());
  }
  if (Missing.empty()) return true;
  const std::string Text = FormatOne(
      "The language support files for the following languages are missing: %s\r\n"
      "In Quillon you need additional language support files to be installed for your "
      "Quillon products. You will need to reinstall Quillon in order to have all your "
      "products working properly.",
      Missing);
  bool DontAsk = false;
  const int Answer = FErrors.ShowMessageDialog(Text, DialogButton::OK | DialogButton::Cancel, true,
                                               {}, false, DontAsk);
  // Any answer but OK stops the start.
  if (Answer != ModalResult::Ok) return false;
  if (DontAsk && FSettings != nullptr) FSettings->Set(Setting::MissingLXDontAsk, true);
  return true;
}

void TEngine::ListSpellcheckFiles() {
  FSpellcheckPath = WithTrailingSlash(FProgramFolder / "Spellcheck");
  FSpellcheckFiles.clear();
  std::error_code Error;
  // A missing or unreadable Spellcheck folder leaves the list empty; an error while iterating ends
  // the listing with what was found so far.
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
  // The languages are detached from the references before they are freed, so the collection never
  // points at a freed language set.
  if (FReferences != nullptr) FReferences->SetLanguages(nullptr);
  FLanguages.reset();
  // The lookup service and the moniker go before the reference collection they were built over.
  FLookups.reset();
  FMoniker.reset();
  FReferences.reset();
  FAnalysis.reset();
  FTemplateSettings.reset();
  FMachineStore.reset();
  FDownloader.reset();
  // The shared block goes after the references, which were given a pointer to it.
  ReleaseSharedData();
  if (FSettings != nullptr) {
    // The handler's switches are cleared before the store is freed, so the handler never holds a
    // pointer to a freed store.
    FErrors.SetSwitches(nullptr);
    FSettings.reset();
  }
}

void TEngine::StopAtExit() {
  // The references are told to release for exit before Stop frees everything else as usual.
  if (FReferences != nullptr) FReferences->ReleaseAtExit();
  Stop();
}

// malloc_trim(0) asks glibc to return free heap memory to the system, with no padding kept at the
// top of the heap.
void TEngine::TrimWorkingSet() { malloc_trim(0); }

void TEngine::SettingsChanged() {
  // The references take the new settings before listeners are notified, so the listeners see the
  // per-dictionary values already applied.
  if (FReferences != nullptr) FReferences->ApplySettings();
  if (FSettings != nullptr) FSettings->NotifyListeners();
}

}  // namespace quillon
