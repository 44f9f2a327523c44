#pragma once
// The program's plug-ins: every "*.qlp" library of the plug-in folder ("Plugins" beside
// the program), initialised in name order, each kept behind a controller
// (PluginController.h says which and what happens to its library).
//
// Safety: the folder and each file must be owned by the user or root and writable by
// nobody else; a symbolic link or anything but a regular file is refused. Every refusal
// and load failure is reported through the error handler (EqlPluginException 22601, or
// 22602 for a missing entry point, severity 1, naming the file) and the other plug-ins
// still load. A plug-in whose initialisation answers false is reported without a dialog
// (HandleError with display off) and skipped.
//
// Lifetime: from engine start-up to shut-down. The destructor frees the controllers from
// the last loaded to the first (each raising its servers' OnServerQuit), then raises
// OnServerQuit on the automation servers still alive. Threads: the user-interface thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/PluginController.h"
#include "plugins/PluginHost.h"
#include "plugins/PluginSettings.h"
#include "quillon/plugin.h"

namespace quillon {

class TErrorHandler;
class TQuillonSettings;

// An event addressed to the application (the desktop's counterpart of a window message
// posted to the program): Window 0 (or the main window) and a number, usually a named
// event's (qlPluginEventNumber).
struct TApplicationMessage {
  std::uint64_t Window = 0;
  std::uint32_t Msg = 0;
  std::int64_t LParam = 0;
  std::int64_t WParam = 0;
  std::uint32_t Time = 0;
  std::int32_t MouseX = -1;
  std::int32_t MouseY = -1;
};

class TPluginCollection {
 public:
  // Errors is not owned and outlives the collection; Settings, Windows and Lookups may be
  // nullptr (no settings: the defaults; no windows: TNoPluginWindows; no lookups: every
  // lookup answers -1, refused) and, when given, outlive it or are replaced first.
  TPluginCollection(TErrorHandler& Errors, TQuillonSettings* Settings);
  ~TPluginCollection();
  TPluginCollection(const TPluginCollection&) = delete;
  TPluginCollection& operator=(const TPluginCollection&) = delete;

  void SetWindows(TPluginWindows* Windows);
  void SetLookups(TPluginLookups* Lookups) { FLookups = Lookups; }
  // nullptr (the default): plug-ins can neither post nor watch.
  void SetEventLoop(TPluginEventLoop* Loop) { FEventLoop = Loop; }

  // Loads the plug-ins of Folder (empty: ProgramFolder/"Plugins") whose names match Mask
  // and end in ".qlp" in any letter case, then listens to settings changes. A folder that
  // does not exist loads nothing and says nothing; an untrusted one is reported (22601,
  // naming the folder) and loads nothing. Call once.
  void Initialize(const std::filesystem::path& Folder, const std::filesystem::path& ProgramFolder,
                  std::string_view Mask = "*.qlp");

  // Hands an application event to the first plug-in that registered its number and set
  // OnPluginMessage; true when one did. Events for other windows than the main window
  // are not considered.
  bool DispatchApplicationMessage(const TApplicationMessage& Message);
  // The named event Name (its number by qlPluginEventNumber) for the application.
  bool DispatchEvent(std::string_view Name, std::int64_t LParam = 0, std::int64_t WParam = 0,
                     std::int32_t MouseX = -1, std::int32_t MouseY = -1);
  // Whether Asker may look up in Window: not in the program's own windows nor in toolbar
  // classes; otherwise not in a top-level window another plug-in's server controls.
  bool CanLookupInWin(QlWindow Window, const TqlCustomPluginServer* Asker, std::int32_t MouseX,
                      std::int32_t MouseY);
  // The automation controller of the plug-in PluginID, or nullptr.
  TqlAutomationPluginController* FindAutomationController(const QlPluginId& PluginID);
  // Builds the settings record and hands it to every controller.
  void SettingsChanged();

  // An automation server's coming and going (TAutPluginServer does both).
  void AddAutomationServer(TAutPluginServer& Server);
  void RemoveAutomationServer(TAutPluginServer& Server);

  // The settings values as plug-ins see them now.
  TPluginSettingsValues SettingsValues();
  const std::vector<std::unique_ptr<TqlPluginController>>& Controllers() const {
    return FControllers;
  }
  // "<file> <description>\r\n" for every loaded plug-in, in load order.
  const std::string& LoadedPlugins() const { return FLoadedPlugins; }
  // "<file or folder>: <reason>" for every one refused, failed or declining, in order.
  const std::vector<std::string>& Skipped() const { return FSkipped; }

  TErrorHandler& Errors() { return FErrors; }
  // Reports a plug-in's failure (EqlPluginException Code, severity 1, shown) and adds it to
  // Skipped; Argument names the file or folder.
  void Report(std::int32_t Code, std::string_view Place, const std::string& Argument,
              std::string Message);
  TPluginWindows& Windows() { return *FWindows; }
  TPluginLookups* Lookups() { return FLookups; }
  TPluginEventLoop* EventLoop() { return FEventLoop; }
  TQuillonSettings* Settings() { return FSettings; }

 private:
  void LoadOne(int FolderFd, const std::string& Name);

  TErrorHandler& FErrors;
  TQuillonSettings* FSettings;
  TNoPluginWindows FNoWindows;
  TPluginWindows* FWindows = &FNoWindows;
  TPluginLookups* FLookups = nullptr;
  TPluginEventLoop* FEventLoop = nullptr;
  std::vector<std::unique_ptr<TqlPluginController>> FControllers;
  std::vector<TAutPluginServer*> FAutomationServers;
  std::string FLoadedPlugins;
  std::vector<std::string> FSkipped;
  std::size_t FListener = 0;
  bool FListening = false;
};

}  // namespace quillon
