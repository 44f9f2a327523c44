#pragma once
// The program's automation over the session bus: the object /org/quillon/Quillon of the
// well-known name org.quillon.Quillon with two interfaces (resources/dbus/*.xml):
//
//   org.quillon.PluginServer  another process acting as a plug-in: the operations of the
//                             plug-in server (plugins/PluginServer.h) and its events as
//                             signals sent to that process alone
//   org.quillon.Lookup        lookups for scripts: Lookup answers the JSON line of
//                             quillon-lookup --json (answers/LookupOutput.h), Show looks
//                             the word up in the viewer (org.quillon.Error.Busy
//                             while another lookup runs)
//
// Each client, by its unique bus name, has one TAutPluginServer, made by its first call
// to org.quillon.PluginServer. When that name leaves the bus (the client ended or
// crashed) its server goes, and with it its language references, registered messages,
// controlled windows and its place among an automation plug-in's connected servers.
//
// Until Attach (the program's EngineReady) every request is refused with the error
// org.quillon.Error.NotReady; PluginConnect answers status 2. Every argument is checked
// before use: the message's signature, text sizes, positions inside the context,
// window handles, language references the calling client holds, and how much one client
// may hold; a refusal is org.freedesktop.DBus.Error.InvalidArgs or
// org.quillon.Error.LimitReached naming what was wrong.
//
// Only the session bus is ever used. Threads: the interface thread (Qt's event loop
// delivers every call there), so calls never run side by side; a lookup holds up other
// clients only while it runs.

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quillon/plugin.h"

namespace quillon {

class TAutPluginServer;
class TEngineCommands;
class TErrorHandler;
class TLookupService;
class TPluginCollection;

namespace Automation {
inline constexpr const char* ServiceName = "org.quillon.Quillon";
inline constexpr const char* ObjectPath = "/org/quillon/Quillon";
inline constexpr const char* PluginServerInterface = "org.quillon.PluginServer";
inline constexpr const char* LookupInterface = "org.quillon.Lookup";
// What one client may hold and send.
inline constexpr std::size_t MaxClients = 256;
inline constexpr std::size_t MaxLanguageRefs = 256;
inline constexpr std::size_t MaxMessages = 256;
inline constexpr std::size_t MaxControlledWindows = 256;
inline constexpr int MaxTextBytes = 64 * 1024;
// The most one Lookup answers; the bus's own limit is higher, a client's patience lower.
inline constexpr std::size_t MaxAnswerBytes = std::size_t{32} * 1024 * 1024;
}  // namespace Automation

class TAutomationServer final : public QDBusVirtualObject {
 public:
  // What the requests are served with once the engine is ready; none is owned, each
  // outlives Detach.
  struct TServices {
    TPluginCollection* Plugins = nullptr;
    TLookupService* Lookups = nullptr;
    TEngineCommands* Commands = nullptr;
    TErrorHandler* Errors = nullptr;
  };

  // Bus: a connection to the session bus.
  explicit TAutomationServer(QDBusConnection Bus);
  ~TAutomationServer() override;
  TAutomationServer(const TAutomationServer&) = delete;
  TAutomationServer& operator=(const TAutomationServer&) = delete;

  // Whether this session has a bus to connect to: DBUS_SESSION_BUS_ADDRESS, or the bus
  // socket in XDG_RUNTIME_DIR. Nothing is started to make one.
  static bool SessionBusAvailable();
  // Connects to the session bus and registers the object; nullptr with Problem saying
  // why when the bus or the object cannot be had. Needs the Qt application object.
  static std::unique_ptr<TAutomationServer> Open(std::string& Problem);
  // Takes the name; false with Problem saying why (another program holds it). A program
  // started for a caller takes it once it is ready, so the bus holds that caller's call
  // until then; one started otherwise takes it at once and refuses until ready.
  bool ClaimName(std::string& Problem);

  // EngineReady: requests are served from here on.
  void Attach(const TServices& Services);
  // Before the services go (after the plug-in collection has gone, which tells the
  // clients' servers ServerQuit): requests are refused again and every client's server
  // is dropped; the signals sent so far leave before this returns.
  void Detach();

  std::size_t ClientCount() const { return FClients.size(); }

  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override;
  QString introspect(const QString& Path) const override;

 private:
  struct TClient;
  // The server of the message's sender, made on its first call; nullptr when the limit
  // of clients is reached (the refusal is then sent).
  TClient* ClientOf(const QDBusMessage& Message);
  void DropClient(const QString& Name);
  void PluginServerCall(const QDBusMessage& Message);
  void LookupCall(const QDBusMessage& Message);
  // The events of a client's server, as signals to that client.
  static void OnServerQuit(void* Data, QlPluginServer* Sender);
  static void OnSettingsChanged(void* Data, QlPluginServer* Sender,
                                const QlPluginSettings* Settings);
  static void OnPluginMessage(void* Data, QlPluginServer* Sender, std::uint32_t Msg,
                              std::int64_t LParam, std::int64_t WParam, std::uint32_t Time,
                              std::int32_t MouseX, std::int32_t MouseY);
  void SendSignal(const QString& Client, const char* Name, const QList<QVariant>& Arguments);

  QDBusConnection FBus;
  bool FRegistered = false;
  bool FNamed = false;
  TServices FServices;
  bool FReady = false;
  QDBusServiceWatcher FWatcher;
  std::map<QString, std::unique_ptr<TClient>> FClients;
  // Calls under way (a call may run an event loop of its own, in which further calls
  // and departures arrive); a client that leaves meanwhile is dropped once they are done.
  int FCallDepth = 0;
  std::vector<QString> FLeft;
};

}  // namespace quillon
