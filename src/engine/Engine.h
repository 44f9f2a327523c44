#pragma once
// The headless engine: owns the engine's objects and builds them in start-up order,
// freeing them in the reverse order. The program (quillon), the tools and the tests
// all start through it; nothing here needs a window.
//
// Start-up order, for what exists:
//   1. the error handler (with the engine: everything after it reports through it);
//   2. CreateSettings: the settings store, whose code page is applied at once;
//   3. Start: the shared status block (only when the options name one), the resource
//      folder, the render services (the one HTTP client of templates and the reader of
//      their settings values), the linguistic analysis (when the options want it), the data folder
//      (with Busy cleared) and the reference collection, which
//      opens every publication found there, with the lookup service over it, the language
//      collection ("LangConf.ini", the LanguageInit setting), the language-support check (when the
//      options ask for it), the interface language, the per-dictionary settings applied to the
//      references, the first settings notification, the spell-check list.
// Stop frees them in the reverse order: spell-check list, languages, lookup service,
// reference collection, linguistic analysis, render services, shared block (its name removed: only
// an engine that holds the instance claim is given a block), settings. The error handler goes with
// the engine object itself.
//
// Not thread-safe: one thread at a time uses the engine. Start may run on a thread of
// its own while the thread that made the engine waits for it to end (the splash keeps
// painting meanwhile); the others then use what it built. The error handler it owns
// may be used from any thread (ErrorHandler.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "articles/TemplateDownloader.h"
#include "articles/TemplateManager.h"
#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "base/SharedData.h"
#include "engine/LookupService.h"
#include "references/Language.h"
#include "references/QuillonMoniker.h"
#include "references/ReferenceCollection.h"
#include "references/WordAnalysis.h"

namespace quillon {

struct TEngineOptions {
  // The executable; its folder is the program folder.
  std::filesystem::path ProgramFile;
  // Makes the settings store; by default the user's store (CreateQuillonSettings).
  std::function<std::unique_ptr<TQuillonSettings>(TErrorHandler&)> MakeSettings;
  // The machine-wide "DataPath" value; by default MachineDataPath.
  std::function<std::optional<std::string>(TErrorHandler&)> MachineDataPath;
  // The shared block's file (TSharedData::PathIn the instance folder). Empty: no
  // block, as for a tool. Only the process that holds the instance claim names one: it
  // creates the block afresh and removes it when it stops, failed start-ups included.
  std::string SharedBlockPath;
  // Whether Start prepares the data folder and opens the references and the
  // languages: the program does; a tool that is given a publication does not.
  bool UseDataFolder = true;
  // Folders that replace the data folder (a tool's "--data"): they are not created,
  // and one that cannot be listed stops the start (EqlFileException 22108).
  std::vector<std::string> DataFolders;
  // The analysis the collection asks for the forms of a word; not owned. nullptr: the
  // engine makes the linguistic analysis when UseAnalysis is set, else the collection
  // looks up the literal word only.
  TWordAnalysis* Analysis = nullptr;
  // Whether the engine makes the linguistic analysis (over the real kit, its data in
  // the LinguistXPath setting's folder, or "lx/" in the program folder) for the
  // collection. The program does; a tool chooses.
  bool UseAnalysis = false;
  // Whether Start checks that the linguistic data of every installed publication's
  // language is present and asks whether to go on when some is missing. The program
  // does; a tool does not ask questions.
  bool CheckLanguageSupport = false;
  // Where 2.2 publications keep their key directories; empty (the default, so tests never
  // write to the user's cache): none are read or written. The program and quillon-lookup
  // set DefaultKeyDirectoryFolder (index/KeyDirectoryFile.h). A folder that is not the
  // user's own or that others may write (UnsafeFolderReason) is not used either: the
  // start reports it once (code 22115, shown) and goes on without key directories.
  std::filesystem::path KeyDirectoryFolder;
  // For tests only: runs as the last step of Start, while the start-up is still under
  // way, so a test can hold a start-up open.
  std::function<void()> StartupHook;

  // The program's engine: shared block at BlockPath, data folder.
  static TEngineOptions ForProgram(std::filesystem::path ProgramFile, std::string BlockPath);
  // A tool's engine: settings and code page, no shared block, no data folder.
  static TEngineOptions ForTool(std::filesystem::path ProgramFile);
};

class TEngine {
 public:
  // Creates the error handler only; nothing else until the steps below run.
  explicit TEngine(TEngineOptions Options);
  // Stop, when it has not run.
  ~TEngine();
  TEngine(const TEngine&) = delete;
  TEngine& operator=(const TEngine&) = delete;

  // Creates the settings store (MakeSettings) and applies its code page (an unknown
  // one is reported and the current one kept); the store becomes the handler's
  // do-not-show-again switches. On any failure builds EQuillonException 22004 (place
  // "CreateSettings", severity 2, the message and class of the cause), records it
  // without showing it, writes one line naming the cause to standard error, and
  // returns false.
  bool CreateSettings();
  // Uses Settings instead of making them (tests); as CreateSettings otherwise.
  void UseSettings(std::unique_ptr<TQuillonSettings> Settings);

  // The start-up steps after the settings. True when the engine is complete; any
  // failure inside is handed to the error handler with display on, and the result is
  // false (the caller then stops the engine).
  bool Start();
  // Frees the engine's objects in the reverse order. Safe to call more than once.
  void Stop();
  // Stop for a process that ends right after: the references that write nothing on
  // closing are left to the end of the process rather than freed one by one
  // (TReferenceCollection::ReleaseAtExit); everything that saves is saved as by Stop.
  void StopAtExit();
  // Hands the memory the start-up no longer needs back to the system.
  void TrimWorkingSet();
  // The settings were changed outside the program: applies the per-dictionary settings
  // to the references again and tells every settings listener. Between lookups only.
  void SettingsChanged();

  TErrorHandler& Errors() { return FErrors; }
  const std::filesystem::path& ProgramFolder() const { return FProgramFolder; }
  TQuillonSettings* Settings() const { return FSettings.get(); }
  TSharedData* SharedData() const { return FSharedData.get(); }
  // Made by Start when the options use the data folder; nullptr before and after.
  TReferenceCollection* References() const { return FReferences.get(); }
  // The one way in for lookups (LookupService.h), over the reference collection; made
  // with it, nullptr without it.
  TLookupService* Lookups() const { return FLookups.get(); }
  const TLanguageCollection* Languages() const { return FLanguages.get(); }
  // What templates render with: the error handler, the engine's one template
  // downloader (libcurl, bounded: TemplateDownloader.h) and its settings reader (the
  // user's store and the machine-wide one). Downloader and settings are made by Start
  // and are nullptr before and after; the collection's references get these. A tool
  // that renders a publication of its own passes them to its article index.
  TRenderServices RenderServices() {
    return {&FErrors, FDownloader.get(), FTemplateSettings.get()};
  }
  TTemplateDownloader* Downloader() const { return FDownloader.get(); }
  // The one resolver of internal addresses ("mk:@Quillon::"), over the reference
  // collection; made with it, nullptr without it.
  TQuillonMoniker* Moniker() const { return FMoniker.get(); }
  // Folder values, each with a trailing '/'; empty before Start set them.
  const std::string& ResourcePath() const { return FResourcePath; }
  const std::string& DataPath() const { return FDataPath; }
  const std::string& SpellcheckPath() const { return FSpellcheckPath; }
  // The names of the "*.adm" files in SpellcheckPath, sorted.
  // The analysis the collection runs: the options' one, the engine's own, or nullptr.
  TWordAnalysis* Analysis() const {
    return FOptions.Analysis != nullptr ? FOptions.Analysis : FAnalysis.get();
  }
  const std::vector<std::string>& SpellcheckFiles() const { return FSpellcheckFiles; }
  // "NO" when the interface language setting is Norwegian (1044), else "EN".
  const std::string& InterfaceLanguage() const { return FInterfaceLanguage; }

 private:
  // Raises ESharedMemoryError (TSharedMemory).
  void CreateSharedData();
  void CreateRenderServices();
  void ReleaseSharedData();
  // Clears Busy and prepares the data folder: the machine-wide "DataPath" (with a
  // trailing '/' added; relative to the program folder when relative) or "Data" in the
  // program folder, created (one level) when missing. Raises EqlFileException 22108
  // "Create '<folder>' failed" (place "CreateRefCollection") when it is missing and
  // cannot be created. Then creates the reference collection and loads it.
  void CreateRefCollection();
  // Loads the language file (the LanguageInit setting). A missing file is reported
  // (EqlFileException 22105, display on) and the start stops: false.
  bool CreateLanguageCollection();
  // Unless the MissingLXDontAsk setting is on: lists, once each and in collection
  // order, the languages of the references whose analyzer file ("<L>/<L>.ia" in the
  // LinguistXPath folder, L the language's LinguistX name) is missing, and when there
  // are any asks through the error handler's dialog (OK and Cancel, the
  // do-not-show-again box offered). Any answer but OK gives false (the start stops);
  // OK with the box ticked stores MissingLXDontAsk. References whose language the
  // configuration does not know are skipped.
  bool CheckLanguageSupport();
  // The LinguistXPath setting, or "lx" in the program folder without settings.
  std::string LinguistXFolder() const;
  void ListSpellcheckFiles();
  void ApplyCodePage();
  std::string DataFolder();
  // KeyDirectoryFolder of the options when it is safe to use, else empty (reported).
  std::filesystem::path KeyDirectoryFolder();

  TEngineOptions FOptions;
  std::filesystem::path FProgramFolder;
  // Members in start-up order, so that destruction runs in the reverse order.
  TErrorHandler FErrors;
  std::unique_ptr<TQuillonSettings> FSettings;
  std::unique_ptr<TSharedData> FSharedData;
  std::string FResourcePath;
  std::string FDataPath;
  std::unique_ptr<TTemplateDownloader> FDownloader;
  std::unique_ptr<TRegistryStore> FMachineStore;
  std::unique_ptr<TTemplateSettings> FTemplateSettings;
  std::unique_ptr<TWordAnalysis> FAnalysis;
  std::unique_ptr<TReferenceCollection> FReferences;
  std::unique_ptr<TQuillonMoniker> FMoniker;
  std::unique_ptr<TLookupService> FLookups;
  std::unique_ptr<TLanguageCollection> FLanguages;
  std::string FInterfaceLanguage = "EN";
  std::string FSpellcheckPath;
  std::vector<std::string> FSpellcheckFiles;
};

}  // namespace quillon
