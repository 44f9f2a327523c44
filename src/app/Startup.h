#pragma once
// The engine's start-up and shut-down order and the global engine objects it owns.
//
// Start-up: CreateSettings, then StartEngine (shared block, paths, reference collection,
// plug-ins, language collection, language-support check, per-reference settings,
// headword index, first settings notification, custom menu, spell-check list), then the
// main windows and ApplyStartupCommands. Shut-down: StopEngine frees the plug-in
// collection, the reference collection, the settings and the languages in that order;
// the shared block outlives it and goes with ReleaseSharedData at the very end.
//
// Steps whose objects other parts of the program provide are marked "Later:" where they
// belong in the order; until then they do nothing and the step reports success.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "base/QuillonSettings.h"
#include "base/SharedData.h"

namespace quillon {

class TStartup {
 public:
  // Where the machine-wide "DataPath" comes from: by default the machine-wide store.
  using TDataPathSource = std::function<std::optional<std::string>()>;

  // ProgramFile: the executable; its folder is the program folder. Nothing is created
  // until the steps below run.
  TStartup(TCommandLine CommandLine, std::filesystem::path ProgramFile);
  // Runs StopEngine and unmaps the shared block (keeping its name) when they have not
  // run.
  ~TStartup();
  TStartup(const TStartup&) = delete;
  TStartup& operator=(const TStartup&) = delete;

  // Replaces the machine-wide store as the source of "DataPath" (tests, other hosts).
  void SetDataPathSource(TDataPathSource Source) { FDataPathSource = std::move(Source); }
  // The shared block's object name; by default the user's block (TSharedData).
  void SetSharedDataName(std::string ObjectName) { FSharedDataName = std::move(ObjectName); }

  // Creates the settings store on "Software\Quillon\Settings\" of the user's store. On
  // any failure builds EQuillonException 22004 (place "CreateSettings", severity 2, the
  // message and class of the cause), records it without showing it, and returns false.
  bool CreateSettings();
  // Uses Settings instead of the user's store (tests), and applies their code page (an
  // unknown one is reported and the current one kept).
  void UseSettings(std::unique_ptr<TQuillonSettings> Settings);

  // True when the engine is complete. Any exception inside is handed to the error
  // handler with display on, and the result is false.
  bool StartEngine();
  // Raises ESharedMemoryError ("Unable to create FILEMAPPING..." / "Unable to map view
  // of file...").
  void CreateSharedData();
  // Unmaps the shared block. With Unpublish its name goes too: only the engine that
  // published the block (the one that listened) does that, never a start that merely
  // opened the block another engine uses. Safe to call more than once.
  void ReleaseSharedData(bool Unpublish);
  // Clears Busy and prepares the data folder: the machine-wide "DataPath" (with a
  // trailing '/' added; relative to the program folder when relative) or "Data" in the
  // program folder, created (one level) when missing. Raises EqlFileException 22108
  // "Create '<folder>' failed" when the folder is missing and cannot be created.
  bool CreateRefCollection();
  bool CreateLanguageCollection();
  // False when the user chose to stop because language support files are missing.
  bool CheckLanguageSupport();
  // Always true.
  bool ApplyStartupCommands();
  // Always true; frees the engine objects in the shut-down order. Safe to call more
  // than once.
  bool StopEngine();
  // Hands the memory the start-up no longer needs back to the system.
  void TrimWorkingSet();

  const TCommandLine& CommandLine() const { return FCommandLine; }
  const std::filesystem::path& ProgramFolder() const { return FProgramFolder; }
  TQuillonSettings* Settings() const { return FSettings.get(); }
  TSharedData* SharedData() const { return FSharedData.get(); }
  // Folder values, each with a trailing '/'; empty before StartEngine set them.
  const std::string& ResourcePath() const { return FResourcePath; }
  const std::string& DataPath() const { return FDataPath; }
  const std::string& SpellcheckPath() const { return FSpellcheckPath; }
  // The names of the "*.adm" files in SpellcheckPath, sorted.
  const std::vector<std::string>& SpellcheckFiles() const { return FSpellcheckFiles; }
  // "NO" when the interface language setting is Norwegian (1044), else "EN".
  const std::string& InterfaceLanguage() const { return FInterfaceLanguage; }

  // True until the start-up commands run; the viewer ignores activation meanwhile.
  bool StartingUp() const { return FStartingUp; }
  void SetStartingUp(bool Value) { FStartingUp = Value; }
  // True once the main windows exist; automation requests are refused before.
  bool EngineReady() const { return FEngineReady; }
  void SetEngineReady(bool Value) { FEngineReady = Value; }

 private:
  void ApplyCodePage();
  std::string DataFolder() const;

  TCommandLine FCommandLine;
  std::filesystem::path FProgramFile;
  std::filesystem::path FProgramFolder;
  TDataPathSource FDataPathSource;
  std::string FSharedDataName;

  std::unique_ptr<TQuillonSettings> FSettings;
  std::unique_ptr<TSharedData> FSharedData;
  std::string FResourcePath;
  std::string FDataPath;
  std::string FSpellcheckPath;
  std::vector<std::string> FSpellcheckFiles;
  std::string FInterfaceLanguage = "EN";
  bool FStartingUp = true;
  bool FEngineReady = false;
};

}  // namespace quillon
