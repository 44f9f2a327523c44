#pragma once
// One controller per initialised plug-in, chosen by the flags it answered:
// QL_PLUGIN_AUTOMATION (4) an automation controller, else QL_PLUGIN_INPROCESS (1) an
// in-process one, else the plain controller, which only records the plug-in.
//
// The library: kept (and qlPluginFinalize called before it is released) when the plug-in
// set QL_PLUGIN_KEEP_LOADED (8). An in-process plug-in that received its server is kept
// loaded too, without the flag, until its controller goes: its code stays reachable
// through the events it set and through any timer or thread of its own, so releasing
// it would leave the program calling into unmapped code.
//
// Destruction: an in-process controller raises OnServerQuit (the events are cleared with
// it), then finalises and releases a kept library, then frees its server. An automation
// controller detaches its connected servers from last to first and raises OnServerQuit on
// each.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plugins/PluginLibrary.h"
#include "plugins/PluginServer.h"
#include "quillon/plugin.h"

namespace quillon {

class TPluginCollection;

class TqlPluginController {
 public:
  // Library may be empty; the controller keeps it only with QL_PLUGIN_KEEP_LOADED.
  TqlPluginController(std::string FileName, TPluginLibrary Library, std::int32_t Flags,
                      const QlPluginId& PluginID, std::string Description);
  virtual ~TqlPluginController();
  TqlPluginController(const TqlPluginController&) = delete;
  TqlPluginController& operator=(const TqlPluginController&) = delete;

  virtual std::string GetDescription() const = 0;
  virtual void SettingsChanged(const QlPluginSettings& /*Settings*/) {}
  virtual bool DispatchMessage(std::uint32_t /*Msg*/, std::int64_t /*LParam*/,
                               std::int64_t /*WParam*/, std::uint32_t /*Time*/,
                               std::int32_t /*MouseX*/, std::int32_t /*MouseY*/) {
    return false;
  }
  // Whether a server of this plug-in other than Asker controls Window.
  virtual bool ControlsWindow(QlWindow /*Window*/, const TqlCustomPluginServer* /*Asker*/) {
    return false;
  }
  virtual bool Invoke(std::int32_t /*A*/, std::int32_t /*B*/) { return false; }

  const std::string& FileName() const { return FFileName; }
  const std::string& Description() const { return FDescription; }
  std::int32_t Flags() const { return FFlags; }
  const QlPluginId& PluginID() const { return FPluginID; }
  bool HoldsLibrary() const { return FLibrary.Loaded(); }
  // Right after creation: releases the library (without qlPluginFinalize) unless the
  // plug-in asked to be kept or still needs its code (NeedsLibrary).
  void ReleaseUnlessKept();

 protected:
  // Calls qlPluginFinalize (only with QL_PLUGIN_KEEP_LOADED) and releases the library.
  void ReleaseLibrary();
  // The library while the controller decides whether to keep it.
  TPluginLibrary& Library() { return FLibrary; }
  // Whether the plug-in's code must stay mapped without QL_PLUGIN_KEEP_LOADED.
  virtual bool NeedsLibrary() const { return false; }

 private:
  std::string FFileName;
  std::string FDescription;
  std::int32_t FFlags;
  QlPluginId FPluginID;
  TPluginLibrary FLibrary;
};

class TqlPlainPluginController final : public TqlPluginController {
 public:
  using TqlPluginController::TqlPluginController;
  std::string GetDescription() const override { return Description(); }
};

class TqlInProcPluginController final : public TqlPluginController {
 public:
  // Makes the server and hands it to the library's qlPluginSetPluginServer; a missing
  // entry is reported (22602, severity 1) through the collection's error handler.
  TqlInProcPluginController(TPluginCollection& Collection, std::string FileName,
                            TPluginLibrary Library, std::int32_t Flags, const QlPluginId& PluginID,
                            std::string Description);
  ~TqlInProcPluginController() override;

  std::string GetDescription() const override { return Description(); }
  void SettingsChanged(const QlPluginSettings& Settings) override;
  bool DispatchMessage(std::uint32_t Msg, std::int64_t LParam, std::int64_t WParam,
                       std::uint32_t Time, std::int32_t MouseX, std::int32_t MouseY) override;
  bool ControlsWindow(QlWindow Window, const TqlCustomPluginServer* Asker) override;
  TInprocPluginServer& Server() { return *FServer; }

 protected:
  // The plug-in holds its server: its events and timers point into the library.
  bool NeedsLibrary() const override { return FServerHanded; }

 private:
  std::unique_ptr<TInprocPluginServer> FServer;
  bool FServerHanded = false;
};

class TqlAutomationPluginController final : public TqlPluginController {
 public:
  using TqlPluginController::TqlPluginController;
  ~TqlAutomationPluginController() override;

  std::string GetDescription() const override { return Description(); }
  void SettingsChanged(const QlPluginSettings& Settings) override;
  bool DispatchMessage(std::uint32_t Msg, std::int64_t LParam, std::int64_t WParam,
                       std::uint32_t Time, std::int32_t MouseX, std::int32_t MouseY) override;
  bool ControlsWindow(QlWindow Window, const TqlCustomPluginServer* Asker) override;

  // A server that connected with this plug-in's identifier (not owned), and its leaving.
  void Connect(TAutPluginServer& Server);
  void Disconnect(TAutPluginServer& Server);
  const std::vector<TAutPluginServer*>& Servers() const { return FServers; }

 private:
  std::vector<TAutPluginServer*> FServers;
};

}  // namespace quillon
