/*
 * Keeps each plug-in's library, and for in-process and automation plug-ins its servers, in step
 * with the controller's life. An in-process controller owns one server and hands it to the library
 * at construction. An automation controller only tracks the servers that connect to it.
 * ReleaseUnlessKept runs after creation and drops the library unless the flag or NeedsLibrary says
 * the plug-in's code is still reachable.
 */
#include "plugins/PluginController.h"

#include <algorithm>

#include "platform/Exceptions.h"
#include "plugins/PluginCollection.h"

namespace quillon {

TqlPluginController::TqlPluginController(std::string FileName, TPluginLibrary Library,
                                         std::int32_t Flags, const QlPluginId& PluginID,
                                         std::string Description)
    : FFileName(std::move(FileName)),
      FDescription(std::move(Description)),
      FFlags(Flags),
      FPluginID(PluginID),
      FLibrary(std::move(Library)) {}

TqlPluginController::~TqlPluginController() { ReleaseLibrary(); }

void TqlPluginController::ReleaseLibrary() {
  // An empty library, or one already dropped by ReleaseUnlessKept, has nothing to finalise or
  // release.
  if (!FLibrary.Loaded()) return;
  // Finalize runs only for libraries kept on request, and only if the library exports it.
  if ((static_cast<std::uint32_t>(FFlags) & QL_PLUGIN_KEEP_LOADED) != 0) {
    if (auto* Finalize =
            reinterpret_cast<QlPluginFinalizeFunc>(FLibrary.Symbol(QL_PLUGIN_FINALIZE_NAME)))
      Finalize();
  }
  FLibrary.Release();
}

void TqlPluginController::ReleaseUnlessKept() {
  // This release skips qlPluginFinalize, because the plug-in never asked to be kept.
  if ((static_cast<std::uint32_t>(FFlags) & QL_PLUGIN_KEEP_LOADED) == 0 && !NeedsLibrary())
    FLibrary.Release();
}

TqlInProcPluginController::TqlInProcPluginController(TPluginCollection& Collection,
                                                     std::string FileName, TPluginLibrary Library,
                                                     std::int32_t Flags, const QlPluginId& PluginID,
                                                     std::string Description)
    : TqlPluginController(std::move(FileName), std::move(Library), Flags, PluginID,
                          std::move(Description)),
      FServer(std::make_unique<TInprocPluginServer>(Collection)) {
  // The server exists even when there is no library, so Server() and the destructor can always
  // dereference FServer.
  if (!TqlPluginController::Library().Loaded()) return;
  auto* SetServer = reinterpret_cast<QlPluginSetPluginServerFunc>(
      TqlPluginController::Library().Symbol(QL_PLUGIN_SET_PLUGIN_SERVER_NAME));
  // FServerHanded stays false here, so ReleaseUnlessKept may unload a library that never received
  // its server.
  if (SetServer == nullptr) {
    Collection.Report(
        ErrorCode::PluginInvalid, "TqlInProcPluginController.Create", this->FileName(),
        "Can't find function '" QL_PLUGIN_SET_PLUGIN_SERVER_NAME "' in " + this->FileName());
    return;
  }
  // Set before the call, so NeedsLibrary answers true once the plug-in may have stored the server.
  FServerHanded = true;
  SetServer(FServer->Face());
}

TqlInProcPluginController::~TqlInProcPluginController() {
  // The quit event goes out while the library is still mapped, because handlers the plug-in set
  // run library code.
  FServer->RaiseServerQuit();
  ReleaseLibrary();
  // The server goes last, with the member: the plug-in may have used it up to here.
}

void TqlInProcPluginController::SettingsChanged(const QlPluginSettings& Settings) {
  FServer->RaiseSettingsChanged(Settings);
}

bool TqlInProcPluginController::DispatchMessage(std::uint32_t Msg, std::int64_t LParam,
                                                std::int64_t WParam, std::uint32_t Time,
                                                std::int32_t MouseX, std::int32_t MouseY) {
  return FServer->DispatchMessage(Msg, LParam, WParam, Time, MouseX, MouseY);
}

bool TqlInProcPluginController::ControlsWindow(QlWindow Window,
                                               const TqlCustomPluginServer* Asker) {
  // Answers false when Asker is this plug-in's own server, so a plug-in is never blocked by
  // itself.
  return FServer.get() != Asker && FServer->ControlsWindow(Window);
}

TqlAutomationPluginController::~TqlAutomationPluginController() {
  while (!FServers.empty()) {
    // Each server is removed and detached before its quit event. The loop never meets it again,
    // and a Disconnect during the event cannot reach this controller.
    TAutPluginServer* Server = FServers.back();
    FServers.pop_back();
    Server->SetController(nullptr);
    Server->RaiseServerQuit();
  }
}

void TqlAutomationPluginController::SettingsChanged(const QlPluginSettings& Settings) {
  for (TAutPluginServer* Server : FServers) Server->RaiseSettingsChanged(Settings);
}

bool TqlAutomationPluginController::DispatchMessage(std::uint32_t Msg, std::int64_t LParam,
                                                    std::int64_t WParam, std::uint32_t Time,
                                                    std::int32_t MouseX, std::int32_t MouseY) {
  // Servers are tried in connect order, and the first one that handles the message ends the
  // search.
  return std::any_of(FServers.begin(), FServers.end(), [&](TAutPluginServer* Server) {
    return Server->DispatchMessage(Msg, LParam, WParam, Time, MouseX, MouseY);
  });
}

bool TqlAutomationPluginController::ControlsWindow(QlWindow Window,
                                                   const TqlCustomPluginServer* Asker) {
  return std::any_of(FServers.begin(), FServers.end(), [&](TAutPluginServer* Server) {
    return Server != Asker && Server->ControlsWindow(Window);
  });
}

void TqlAutomationPluginController::Connect(TAutPluginServer& Server) {
  // Connecting again is a no-op, and a server attached elsewhere is moved here, so it belongs to
  // one controller at a time.
  if (Server.Controller() == this) return;
  if (Server.Controller() != nullptr) Server.Controller()->Disconnect(Server);
  FServers.push_back(&Server);
  Server.SetController(this);
}

void TqlAutomationPluginController::Disconnect(TAutPluginServer& Server) {
  std::erase(FServers, &Server);
  // The server's controller is cleared only if it points here, so a server already moved to
  // another controller keeps that link.
  if (Server.Controller() == this) Server.SetController(nullptr);
}

}  // namespace quillon
