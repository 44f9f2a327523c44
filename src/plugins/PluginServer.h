#pragma once
// The server objects plug-ins talk to. A plug-in sees only the C face (QlPluginServer in
// include/quillon/plugin.h): a pointer to the operation table, the size and version, and
// the four events; the table's entries are trampolines into the C++ object behind the
// face, which no exception ever leaves (a failure is reported through the error handler
// and the operation answers 0, or nothing).
//
//   TqlCustomPluginServer   the face, the trampolines and the events; operations abstract
//   TqlPluginServer         the operations, over the collection's services
//   TInprocPluginServer     the server an in-process plug-in receives
//   TAutPluginServer        a server an automation client acts through (made by the
//                           automation object, attached through PluginConnect)
//
// Threads: the user-interface thread only, like every plug-in call.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/PluginHost.h"
#include "quillon/plugin.h"

namespace quillon {

class TPluginCollection;
class TqlAutomationPluginController;

class TqlCustomPluginServer {
 public:
  TqlCustomPluginServer();
  virtual ~TqlCustomPluginServer() = default;
  TqlCustomPluginServer(const TqlCustomPluginServer&) = delete;
  TqlCustomPluginServer& operator=(const TqlCustomPluginServer&) = delete;

  // What the plug-in receives; lives as long as this object.
  QlPluginServer* Face() { return &FFace.Face; }
  // The object behind a face made here; nullptr for nullptr.
  static TqlCustomPluginServer* FromFace(QlPluginServer* Face);

  // The operations, slot by slot (text is UTF-8).
  virtual QlLanguageRef GetLanguageRef(std::string_view Text, std::string_view MetaLang,
                                       std::string_view Url) = 0;
  virtual std::int32_t Lookup(QlLanguageRef LanguageRef, std::string_view Word,
                              std::int32_t StartPos, std::string_view Context, std::int32_t MouseX,
                              std::int32_t MouseY, QlWindow FocusWin) = 0;
  virtual void ReleaseLanguageRef(QlLanguageRef LanguageRef) = 0;
  // Record holds the caller's Size in its first two bytes and at least that many bytes.
  virtual std::int32_t GetSettings(std::uint8_t* Record) = 0;
  virtual void RegisterPluginMessage(std::uint32_t Msg) = 0;
  virtual void UnregisterPluginMessage(std::uint32_t Msg) = 0;
  virtual void DebugMsg(std::string_view Msg, std::int32_t Code) = 0;
  virtual bool CanLookupInWin(QlWindow Window, std::int32_t MouseX, std::int32_t MouseY) = 0;
  virtual std::string GetGUIText(std::string_view Ident) = 0;
  virtual void RegisterControlledWin(QlWindow Window) = 0;
  virtual void UnRegisterControlledWin(QlWindow Window) = 0;
  virtual void CancelLookup(std::int32_t LookupId, bool CloseImmediately) = 0;
  virtual std::int32_t QuickSearch(QlLanguageRef LanguageRef, std::string_view Word,
                                   std::int32_t StartPos, std::string_view Context,
                                   bool BreakOnHit) = 0;
  // Any thread (the rest: the interface thread only).
  virtual bool PostToMainThread(void (*Func)(void*, QlPluginServer*), void* Data) = 0;
  virtual std::int32_t WatchDescriptor(std::int32_t Fd,
                                       void (*Func)(void*, QlPluginServer*, std::int32_t),
                                       void* Data) = 0;
  virtual void UnwatchDescriptor(std::int32_t WatchId) = 0;

  // The events, each raised only when the plug-in set it. OnServerQuit is raised at most
  // once; afterwards every event is cleared, so nothing of the plug-in is called again.
  void RaiseServerQuit();
  void RaiseSettingsChanged(const QlPluginSettings& Settings);
  bool HasPluginMessage() const { return FFace.Face.OnPluginMessage != nullptr; }
  void RaisePluginMessage(std::uint32_t Msg, std::int64_t LParam, std::int64_t WParam,
                          std::uint32_t Time, std::int32_t MouseX, std::int32_t MouseY);
  void RaiseInvoke(std::int32_t A, std::int32_t B);
  // Forgets every handler the plug-in set.
  void ClearEvents();

  // Reports a failure met inside an operation (the trampolines catch the family).
  virtual void ReportFailure(const std::exception& Failure) noexcept = 0;

 protected:
  // After the plug-in's OnServerQuit handler has returned: nothing of the plug-in may be
  // called any more (posted work and watches end here).
  virtual void Quitted() {}

 private:
  // The face first, so a pointer to it is a pointer to the pair.
  struct TFace {
    QlPluginServer Face;
    TqlCustomPluginServer* Owner;
  };
  TFace FFace{};
};

class TqlPluginServer : public TqlCustomPluginServer {
 public:
  // Collection is not owned and outlives the server.
  explicit TqlPluginServer(TPluginCollection& Collection);

  QlLanguageRef GetLanguageRef(std::string_view Text, std::string_view MetaLang,
                               std::string_view Url) override;
  std::int32_t Lookup(QlLanguageRef LanguageRef, std::string_view Word, std::int32_t StartPos,
                      std::string_view Context, std::int32_t MouseX, std::int32_t MouseY,
                      QlWindow FocusWin) override;
  void ReleaseLanguageRef(QlLanguageRef LanguageRef) override;
  std::int32_t GetSettings(std::uint8_t* Record) override;
  void RegisterPluginMessage(std::uint32_t Msg) override;
  void UnregisterPluginMessage(std::uint32_t Msg) override;
  void DebugMsg(std::string_view Msg, std::int32_t Code) override;
  bool CanLookupInWin(QlWindow Window, std::int32_t MouseX, std::int32_t MouseY) override;
  std::string GetGUIText(std::string_view Ident) override;
  void RegisterControlledWin(QlWindow Window) override;
  void UnRegisterControlledWin(QlWindow Window) override;
  void CancelLookup(std::int32_t LookupId, bool CloseImmediately) override;
  std::int32_t QuickSearch(QlLanguageRef LanguageRef, std::string_view Word, std::int32_t StartPos,
                           std::string_view Context, bool BreakOnHit) override;
  bool PostToMainThread(void (*Func)(void*, QlPluginServer*), void* Data) override;
  std::int32_t WatchDescriptor(std::int32_t Fd, void (*Func)(void*, QlPluginServer*, std::int32_t),
                               void* Data) override;
  void UnwatchDescriptor(std::int32_t WatchId) override;
  void ReportFailure(const std::exception& Failure) noexcept override;

  // Raises OnPluginMessage and answers true when the plug-in set it and registered Msg.
  bool DispatchMessage(std::uint32_t Msg, std::int64_t LParam, std::int64_t WParam,
                       std::uint32_t Time, std::int32_t MouseX, std::int32_t MouseY);
  bool ControlsWindow(QlWindow Window) const;
  bool HasMessage(std::uint32_t Msg) const;
  // What the plug-in holds: a language reference handed out and not released, the
  // messages it registered, the windows it controls.
  bool HoldsLanguageRef(QlLanguageRef LanguageRef) const {
    return FLanguageRefs.contains(LanguageRef);
  }
  std::size_t LanguageRefCount() const { return FLanguageRefs.size(); }
  std::size_t MessageCount() const { return FMessages.size(); }
  std::size_t ControlledWindowCount() const { return FControlledWindows.size(); }

 protected:
  void Quitted() override;

  // nullptr once the collection is gone (an automation server may outlive it): every
  // operation then answers as without services.
  TPluginCollection* FCollection;

 private:
  // The languages of each reference handed out, by its number.
  std::map<QlLanguageRef, std::vector<std::uint8_t>> FLanguageRefs;
  QlLanguageRef FNextLanguageRef = 1;
  std::vector<std::uint32_t> FMessages;
  std::vector<QlWindow> FControlledWindows;
  // Posted work runs only while this lives (reset when the plug-in has quit).
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
  std::map<std::int32_t, std::unique_ptr<TPluginEventLoop::TWatch>> FWatches;
  std::int32_t FNextWatch = 1;
};

class TInprocPluginServer final : public TqlPluginServer {
 public:
  using TqlPluginServer::TqlPluginServer;
};

// Made by the automation object; it enters the collection's list of automation servers
// for its lifetime and attaches to a controller only through PluginConnect. It may
// outlive the collection (the automation object's client holds it): it is then told
// OnServerQuit and works on without services.
class TAutPluginServer final : public TqlPluginServer {
 public:
  explicit TAutPluginServer(TPluginCollection& Collection);
  ~TAutPluginServer() override;
  TqlAutomationPluginController* Controller() const { return FController; }
  void SetController(TqlAutomationPluginController* Controller) { FController = Controller; }
  // The collection is going: the server stays usable but answers without services.
  void CollectionGone() { FCollection = nullptr; }

 private:
  TqlAutomationPluginController* FController = nullptr;
};

}  // namespace quillon
