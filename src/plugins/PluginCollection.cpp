/*
 * Loads plug-in libraries from one folder, keeps a controller for each, and routes application
 * messages, named events and settings changes to them. Initialize opens the folder, checks it,
 * lists its names in sorted order and passes each one that matches the mask and ends in ".qlp" to
 * LoadOne. LoadOne calls the library's initialize entry point and picks the controller kind from
 * the flags it returns. Every library that is not loaded gets a "name: reason" line in FSkipped.
 * Initialize also subscribes to settings changes once, and the destructor undoes that before it
 * tears down the controllers and then tells the remaining automation servers.
 */
#include "plugins/PluginCollection.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {

namespace {

constexpr const char* LoadPlace = "TPluginCollection.Initialize";

// Toolbars of other programs: a word "captured" there is a button's label.
constexpr std::array<std::string_view, 3> ToolbarClasses = {"TDockToolbar", "ToolbarWindow32",
                                                            "MsoCommandBar"};

// Needs more than four bytes, so a name that is just ".qlp" is rejected. Only the last four bytes
// are lowered, so "Dict.QLP" matches.
bool HasPluginExtension(std::string_view Name) {
  return Name.size() > 4 && AsciiLower(Name.substr(Name.size() - 4)) == ".qlp";
}

// A folder descriptor closed on every way out.
struct TFolder {
  // -1 means there is nothing to close.
  int Fd = -1;
  ~TFolder() {
    if (Fd >= 0) close(Fd);
  }
};

// The regular entries' names of the folder open as Fd, sorted, so the load order does not
// depend on the file system's.
std::vector<std::string> ListNames(int Fd) {
  std::vector<std::string> Names;
  // fdopendir takes ownership of the descriptor and closedir closes it, so a duplicate is handed
  // over and Fd stays open for LoadOne. If either call fails, the list is empty and nothing loads,
  // with no report.
  const int Copy = dup(Fd);
  if (Copy < 0) return Names;
  DIR* Folder = fdopendir(Copy);
  if (Folder == nullptr) {
    close(Copy);
    return Names;
  }
  while (const dirent* Entry = readdir(Folder)) {
    const std::string_view Name = Entry->d_name;
    if (Name != "." && Name != "..") Names.emplace_back(Name);
  }
  closedir(Folder);
  std::sort(Names.begin(), Names.end());
  return Names;
}

}  // namespace

TPluginCollection::TPluginCollection(TErrorHandler& Errors, TQuillonSettings* Settings)
    : FErrors(Errors), FSettings(Settings) {}

// The listener goes first so that a settings change cannot reach SettingsChanged while the
// controllers are being destroyed.
TPluginCollection::~TPluginCollection() {
  if (FListening && FSettings != nullptr) FSettings->RemoveListener(FListener);
  // Each leaves the list before it goes: a plug-in that calls its server from its quit
  // handler walks only the controllers still alive.
  while (!FControllers.empty()) {
    std::unique_ptr<TqlPluginController> Last = std::move(FControllers.back());
    FControllers.pop_back();
    Last.reset();
  }
  // Servers still alive are told here (those a controller already told have no handler
  // left: a client hears of the quit once).
  const std::vector<TAutPluginServer*> Remaining = FAutomationServers;
  FAutomationServers.clear();
  for (TAutPluginServer* Server : Remaining) {
    Server->CollectionGone();
    Server->RaiseServerQuit();
  }
}

void TPluginCollection::SetWindows(TPluginWindows* Windows) {
  // FWindows is never null: DispatchApplicationMessage, CanLookupInWin and SettingsValues
  // dereference it without a check.
  FWindows = Windows != nullptr ? Windows : &FNoWindows;
}

void TPluginCollection::Report(std::int32_t Code, std::string_view Place,
                               const std::string& Argument, std::string Message) {
  // The same text goes both to the skipped list and to the error handler.
  FSkipped.push_back(Argument + ": " + Message);
  EqlPluginException Failure(Code, Argument, 1, Place, std::move(Message));
  FErrors.ReportError(Failure, 1);
}

void TPluginCollection::Initialize(const std::filesystem::path& Folder,
                                   const std::filesystem::path& ProgramFolder,
                                   std::string_view Mask) {
  // For example, an empty Folder with ProgramFolder "/opt/q" gives "/opt/q/Plugins".
  const std::filesystem::path Where = Folder.empty() ? ProgramFolder / "Plugins" : Folder;
  TFolder Opened;
  Opened.Fd = open(Where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Opened.Fd < 0) {
    // A folder that does not exist is not an error: no plug-ins load and nothing is reported.
    if (errno != ENOENT)
      Report(ErrorCode::PluginLoad, LoadPlace, Where.string(),
             "Unable to load plugins from '" + Where.string() + "': " + std::strerror(errno));
  } else {
    struct stat Status {};
    std::optional<std::string> Reason;
    // fstat works on the descriptor already open, so the folder that is checked is the same one
    // that is listed. A Reason that stays empty accepts the folder.
    if (fstat(Opened.Fd, &Status) != 0)
      Reason = std::strerror(errno);
    else
      Reason = UntrustedReason(Status);
    if (Reason) {
      Report(ErrorCode::PluginLoad, LoadPlace, Where.string(),
             "Unable to load plugins from '" + Where.string() + "': " + *Reason);
    } else {
      const std::string Pattern(Mask);
      for (const std::string& Name : ListNames(Opened.Fd)) {
        // fnmatch matches the mask case-insensitively. The extension test then applies on top of
        // it, so a mask of "*" still loads only .qlp files.
        if (fnmatch(Pattern.c_str(), Name.c_str(), FNM_CASEFOLD) == 0 && HasPluginExtension(Name))
          LoadOne(Opened.Fd, Name);
      }
    }
  }
  // The listener is added even when the folder failed or nothing loaded. FListening keeps a second
  // Initialize from adding another.
  if (FSettings != nullptr && !FListening) {
    FListener =
        FSettings->AddListener([this](TQuillonSettings& /*Settings*/) { SettingsChanged(); });
    FListening = true;
  }
}

void TPluginCollection::LoadOne(int FolderFd, const std::string& Name) {
  TPluginLibrary Library;
  try {
    Library = TPluginLibrary::Open(FolderFd, Name);
  } catch (const EqlPluginException& Failure) {
    FSkipped.push_back(Name + ": " + Failure.what());
    // A library that cannot be opened goes to HandleError with true, while a plug-in that declines
    // goes with false.
    FErrors.HandleError(Failure, true);
    return;
  }
  auto* Initialize =
      reinterpret_cast<QlPluginInitializeFunc>(Library.Symbol(QL_PLUGIN_INITIALIZE_NAME));
  if (Initialize == nullptr) {
    Report(ErrorCode::PluginInvalid, LoadPlace, Name,
           "Can't find function '" QL_PLUGIN_INITIALIZE_NAME "' in " + Name);
    return;
  }
  // FillPluginSettings builds the record as bytes, which are then copied into the struct the entry
  // point takes. SettingsChanged builds it the same way.
  std::array<std::uint8_t, QL_PLUGIN_SETTINGS_SIZE> Record{};
  FillPluginSettings(Record.data(), Record.size(), SettingsValues());
  QlPluginSettings Settings{};
  std::memcpy(&Settings, Record.data(), Record.size());
  std::int32_t Flags = 0;
  QlPluginId PluginID{};
  std::array<char, QL_PLUGIN_DESCRIPTION_SIZE> Buffer{};
  // A return of zero means the plug-in declined.
  if (Initialize(&Settings, &Flags, &PluginID, Buffer.data(), QL_PLUGIN_DESCRIPTION_SIZE) == 0) {
    // The plug-in's own choice (a desktop it cannot serve): noted, never shown.
    EqlPluginException Declined(ErrorCode::PluginLoad, Name, 1, LoadPlace,
                                "Plugin '" + Name + "' declined to initialise");
    FSkipped.push_back(Name + ": " + Declined.what());
    FErrors.HandleError(Declined, false);
    return;
  }
  // Cut at the first zero; a description without one ends with the buffer.
  std::string Description(Buffer.data(), strnlen(Buffer.data(), Buffer.size()));
  const auto Bits = static_cast<std::uint32_t>(Flags);
  std::unique_ptr<TqlPluginController> Controller;
  // The automation bit is tested first, so it wins when both bits are set.
  if ((Bits & QL_PLUGIN_AUTOMATION) != 0)
    Controller = std::make_unique<TqlAutomationPluginController>(Name, std::move(Library), Flags,
                                                                 PluginID, Description);
  else if ((Bits & QL_PLUGIN_INPROCESS) != 0)
    Controller = std::make_unique<TqlInProcPluginController>(*this, Name, std::move(Library), Flags,
                                                             PluginID, Description);
  else
    Controller = std::make_unique<TqlPlainPluginController>(Name, std::move(Library), Flags,
                                                            PluginID, Description);
  Controller->ReleaseUnlessKept();
  FControllers.push_back(std::move(Controller));
  // Each loaded plug-in adds one CRLF-ended line, for example "Dict.qlp My dictionary\r\n".
  FLoadedPlugins += Name + " " + Description + "\r\n";
}

bool TPluginCollection::DispatchApplicationMessage(const TApplicationMessage& Message) {
  // A message with Window 0 goes to the plug-ins; one for any window other than the main window is
  // refused.
  if (Message.Window != 0 && Message.Window != FWindows->MainWindow()) return false;
  // A handler may unload nothing here (controllers change only at start-up and
  // shut-down), so walking by index is safe even if a plug-in re-enters.
  for (std::size_t I = 0; I < FControllers.size(); ++I) {
    // The first controller that handles the message stops the walk, so controllers loaded earlier,
    // in sorted name order, come first.
    if (FControllers[I]->DispatchMessage(Message.Msg, Message.LParam, Message.WParam, Message.Time,
                                         Message.MouseX, Message.MouseY))
      return true;
  }
  return false;
}

bool TPluginCollection::DispatchEvent(std::string_view Name, std::int64_t LParam,
                                      std::int64_t WParam, std::int32_t MouseX,
                                      std::int32_t MouseY) {
  TApplicationMessage Message;
  Message.Msg = qlPluginEventNumber(Name.data(), Name.size());
  Message.LParam = LParam;
  Message.WParam = WParam;
  // Milliseconds of the monotonic clock, as the interface promises; it wraps after 49 days.
  Message.Time = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count());
  Message.MouseX = MouseX;
  Message.MouseY = MouseY;
  return DispatchApplicationMessage(Message);
}

bool TPluginCollection::CanLookupInWin(QlWindow Window, const TqlCustomPluginServer* Asker,
                                       std::int32_t /*MouseX*/, std::int32_t /*MouseY*/) {
  // The refusals run in order: a window under one of the program's own top-level windows, then a
  // known toolbar class. After those, a window with no top level is allowed, and any other is
  // refused if some controller claims its top-level window for Asker.
  const std::uint64_t Top = FWindows->TopLevelWindow(Window);
  if (Top != 0 && FWindows->IsOwnWindow(Top)) return false;
  if (Window != 0) {
    const std::string Class = FWindows->WindowClass(Window);
    if (std::find(ToolbarClasses.begin(), ToolbarClasses.end(), Class) != ToolbarClasses.end())
      return false;
  }
  if (Top == 0) return true;
  return std::none_of(FControllers.begin(), FControllers.end(), [&](const auto& Controller) {
    return Controller->ControlsWindow(Top, Asker);
  });
}

TqlAutomationPluginController* TPluginCollection::FindAutomationController(
    const QlPluginId& PluginID) {
  for (const auto& Controller : FControllers) {
    // Only automation controllers carry an ID to compare. Whole ID bytes are compared, and the
    // first match is returned.
    auto* Automation = dynamic_cast<TqlAutomationPluginController*>(Controller.get());
    if (Automation != nullptr &&
        std::memcmp(Automation->PluginID().Bytes, PluginID.Bytes, sizeof PluginID.Bytes) == 0)
      return Automation;
  }
  return nullptr;
}

TPluginSettingsValues TPluginCollection::SettingsValues() {
  return PluginSettingsValues(FSettings, FWindows->MainWindow(), FWindows->ConfigWindow());
}

void TPluginCollection::SettingsChanged() {
  std::array<std::uint8_t, QL_PLUGIN_SETTINGS_SIZE> Record{};
  FillPluginSettings(Record.data(), Record.size(), SettingsValues());
  QlPluginSettings Settings{};
  std::memcpy(&Settings, Record.data(), Record.size());
  // Walks by index, as DispatchApplicationMessage does.
  for (std::size_t I = 0; I < FControllers.size(); ++I) FControllers[I]->SettingsChanged(Settings);
}

void TPluginCollection::AddAutomationServer(TAutPluginServer& Server) {
  FAutomationServers.push_back(&Server);
}

void TPluginCollection::RemoveAutomationServer(TAutPluginServer& Server) {
  // Removes every copy of the pointer, and does nothing if the server was never added.
  std::erase(FAutomationServers, &Server);
}

}  // namespace quillon
