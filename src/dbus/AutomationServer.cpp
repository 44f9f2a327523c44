/*
 * Serves the automation object's D-Bus method calls. handleMessage takes each call for the two
 * interfaces and passes it to PluginServerCall or LookupCall; a TRefusal thrown by any check
 * becomes an error reply, and any other std::exception becomes a Failed reply. Each sender's
 * unique name gets a TClient holding its own TAutPluginServer, whose callbacks carry that TClient
 * as their data, so the server's events become signals addressed to that sender. A
 * QDBusServiceWatcher reports names leaving the bus; DropClient removes their client, but while a
 * call is under way it queues the name in FLeft until the outermost call returns.
 */
#include "dbus/AutomationServer.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QTimer>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "answers/LookupArguments.h"
#include "answers/LookupOutput.h"
#include "base/ErrorHandler.h"
#include "dbus/AutomationInterfaces.h"
#include "engine/EngineCommands.h"
#include "engine/LookupService.h"
#include "platform/Text.h"
#include "plugins/PluginCollection.h"
#include "plugins/PluginController.h"
#include "plugins/PluginServer.h"
#include "quillon/plugin.h"

namespace quillon {

namespace {

// Error names put in the reply of a refused call: the first two are the bus's standard names, the
// rest the program's own.
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* UnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* NotReady = "org.quillon.Error.NotReady";
constexpr const char* LimitReached = "org.quillon.Error.LimitReached";
constexpr const char* TooLarge = "org.quillon.Error.TooLarge";
constexpr const char* Busy = "org.quillon.Error.Busy";
constexpr const char* Failed = "org.quillon.Error.Failed";

// PluginConnect's answers.
constexpr std::int32_t Connected = 0;
// Status values PluginConnect replies with: 0 when a controller took the client, 1 when no
// automation controller has the identifier, 2 while the services are not attached.
constexpr std::int32_t UnknownPlugin = 1;
constexpr std::int32_t NoEngine = 2;

// A request refused: the error goes back to the caller as Name with Text.
struct TRefusal {
  const char* Name;
  std::string Text;
};

// Thrown from inside the argument checks so the handler stops at once; handleMessage catches it
// and sends Name and Text as the error reply, so nothing after a Refuse runs.
[[noreturn]] void Refuse(const char* Name, std::string Text) {
  throw TRefusal{Name, std::move(Text)};
}

// Used for every bus string placed in a refusal's text.
std::string Utf8Of(const QString& Text) { return Text.toUtf8().toStdString(); }

// The arguments of a call whose signature was checked.
class TArguments {
 public:
  // Every accessor reads by position, so it relies on ExpectSignature having confirmed the count
  // and types of the arguments first.
  explicit TArguments(const QDBusMessage& Message) : FValues(Message.arguments()) {}
  std::int32_t Int(int I) const { return FValues.at(I).toInt(); }
  std::uint32_t UInt(int I) const { return FValues.at(I).toUInt(); }
  bool Bool(int I) const { return FValues.at(I).toBool(); }
  QByteArray Bytes(int I) const { return FValues.at(I).toByteArray(); }
  // UTF-8 text of at most MaxTextBytes; Name says which argument in a refusal.
  std::string Text(int I, const char* Name) const {
    const QByteArray Bytes = FValues.at(I).toString().toUtf8();
    // The limit is on UTF-8 bytes, not characters: 30000 characters of three bytes each (90000
    // bytes) are refused although there are fewer than 65536 of them.
    if (Bytes.size() > Automation::MaxTextBytes)
      Refuse(InvalidArgs, std::string(Name) + " is " + std::to_string(Bytes.size()) +
                              " bytes long; at most " + std::to_string(Automation::MaxTextBytes) +
                              " are taken");
    return Bytes.toStdString();
  }

 private:
  QList<QVariant> FValues;
};

// Compares the type signature literally; Form only appears in the refusal, e.g. Lookup given
// "isis" is told it takes the seven listed arguments and was given (isis).
void ExpectSignature(const QDBusMessage& Message, const char* Signature, const char* Form) {
  if (Message.signature() != QLatin1String(Signature))
    Refuse(InvalidArgs, Utf8Of(Message.member()) + " takes " + Form + "; it was given (" +
                            Utf8Of(Message.signature()) + ")");
}

// Window handles travel as int32; only 0 and positive values reach the cast to QlWindow.
QlWindow WindowArgument(std::int32_t Value, const char* Name) {
  if (Value < 0)
    Refuse(InvalidArgs, std::string(Name) + " " + std::to_string(Value) +
                            " is no window (a window id is 0 or positive)");
  return static_cast<QlWindow>(Value);
}

// The byte offset in Context of the code point Position, which must lie inside it (its
// end included).
std::int32_t ByteOffsetArgument(const std::string& Context, std::int32_t Position,
                                const char* Name) {
  // Length counts code points, so Position equal to Length is accepted and means the end of the
  // context.
  const std::int64_t Length = lookup::CodePointCount(Context);
  if (Position < 0 || Position > Length)
    Refuse(InvalidArgs, std::string(Name) + " " + std::to_string(Position) +
                            " lies outside the context (0 to " + std::to_string(Length) +
                            " code points)");
  std::int32_t Seen = 0;
  for (std::size_t I = 0; I < Context.size(); ++I) {
    // A byte of the form 10xxxxxx continues a code point and is skipped; every other byte starts
    // one. For "añb" (bytes 61 C3 B1 62) and Position 2: 'a' and C3 raise Seen to 2, B1 is
    // skipped, and 'b' returns offset 3.
    if ((static_cast<unsigned char>(Context[I]) & 0xC0) == 0x80) continue;
    if (Seen == Position) return static_cast<std::int32_t>(I);
    ++Seen;
  }
  // Reached only when Position equals the code point count: for "añb" and Position 3 the answer is
  // the byte length 4.
  return static_cast<std::int32_t>(Context.size());
}

// The settings as GetSettings and SettingsChanged carry them: five names, five values of
// the types i, y, b, i, i, and the count.
QList<QVariant> SettingsArguments(const QlPluginSettings& Settings) {
  const QStringList Names = {QStringLiteral("LookupDelay"), QStringLiteral("DoubleClick"),
                             QStringLiteral("WantLookups"), QStringLiteral("MainHwnd"),
                             QStringLiteral("CopyDataWin")};
  // The values are built by hand as an array of variants (av) so each keeps its own D-Bus type:
  // DoubleClick goes as a byte and WantLookups as a boolean, in the same order as Names.
  QDBusArgument Values;
  Values.beginArray(qMetaTypeId<QDBusVariant>());
  Values << QDBusVariant(static_cast<int>(Settings.LookupDelay));
  Values << QDBusVariant(QVariant::fromValue(static_cast<uchar>(Settings.DoubleClick)));
  Values << QDBusVariant(Settings.WantLookups != 0);
  Values << QDBusVariant(static_cast<int>(Settings.MainHwnd));
  Values << QDBusVariant(static_cast<int>(Settings.CopyDataWin));
  Values.endArray();
  // The three entries become three arguments of types as, av and i, the count being the five
  // pairs.
  return {Names, QVariant::fromValue(Values), 5};
}

// The record of Values as a plug-in reads it.
QlPluginSettings SettingsRecord(const TPluginSettingsValues& Values) {
  // The record is filled by the plug-in interface's own filler and copied into QlPluginSettings,
  // so the fields read here are laid out as a plug-in sees them.
  std::array<std::uint8_t, QL_PLUGIN_SETTINGS_SIZE> Record{};
  FillPluginSettings(Record.data(), Record.size(), Values);
  QlPluginSettings Settings{};
  std::memcpy(&Settings, Record.data(), Record.size());
  return Settings;
}

}  // namespace

// One per sender; Owner and Name let the static callbacks, which receive only this record as data,
// reach the bus and address the signal.
struct TAutomationServer::TClient {
  TAutomationServer* Owner = nullptr;
  QString Name;
  std::unique_ptr<TAutPluginServer> Server;
};

// The watcher starts with no names; ClientOf adds each client's name, so the lambda fires only for
// senders that have a client.
TAutomationServer::TAutomationServer(QDBusConnection Bus)
    : FBus(std::move(Bus)), FWatcher(QString(), FBus, QDBusServiceWatcher::WatchForUnregistration) {
  QObject::connect(&FWatcher, &QDBusServiceWatcher::serviceUnregistered,
                   [this](const QString& Name) { DropClient(Name); });
}

TAutomationServer::~TAutomationServer() {
  // Detach runs first so every client is dropped and the signals already sent have left before the
  // name and the object are given up.
  Detach();
  if (FNamed) FBus.interface()->unregisterService(QString::fromLatin1(Automation::ServiceName));
  if (FRegistered) FBus.unregisterObject(QString::fromLatin1(Automation::ObjectPath));
}

// Only looks for an address or the socket in the runtime directory; is_socket with an error_code
// yields false rather than throwing when the path is missing.
bool TAutomationServer::SessionBusAvailable() {
  const char* Address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (Address != nullptr && Address[0] != '\0') return true;
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  if (Runtime == nullptr || Runtime[0] == '\0') return false;
  std::error_code Error;
  return std::filesystem::is_socket(std::filesystem::path(Runtime) / "bus", Error);
}

// When registration fails, Server is destroyed with FRegistered still false, so its destructor
// neither unregisters the object nor waits on the bus.
std::unique_ptr<TAutomationServer> TAutomationServer::Open(std::string& Problem) {
  if (!SessionBusAvailable()) {
    Problem = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
    return nullptr;
  }
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) {
    Problem = "the session bus cannot be reached: " + Utf8Of(Bus.lastError().message());
    return nullptr;
  }
  auto Server = std::make_unique<TAutomationServer>(Bus);
  if (!Bus.registerVirtualObject(QString::fromLatin1(Automation::ObjectPath), Server.get())) {
    Problem = std::string("the object ") + Automation::ObjectPath + " cannot be registered";
    return nullptr;
  }
  Server->FRegistered = true;
  return Server;
}

// A second call after success returns true without asking the bus. With DontQueueService the
// request fails at once when another connection holds the name; an invalid reply means the bus
// call itself failed.
bool TAutomationServer::ClaimName(std::string& Problem) {
  if (FNamed) return true;
  const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> Reply =
      FBus.interface()->registerService(QString::fromLatin1(Automation::ServiceName),
                                        QDBusConnectionInterface::DontQueueService,
                                        QDBusConnectionInterface::DontAllowReplacement);
  if (!Reply.isValid() || Reply.value() != QDBusConnectionInterface::ServiceRegistered) {
    Problem = std::string("the name ") + Automation::ServiceName +
              (Reply.isValid() ? " is held by another program"
                               : " cannot be taken: " + Utf8Of(Reply.error().message()));
    return false;
  }
  FNamed = true;
  return true;
}

void TAutomationServer::Attach(const TServices& Services) {
  FServices = Services;
  // All four services are needed; a partial set leaves every request refused as not ready.
  FReady = Services.Plugins != nullptr && Services.Lookups != nullptr &&
           Services.Commands != nullptr && Services.Errors != nullptr;
}

void TAutomationServer::Detach() {
  FReady = false;
  FServices = {};
  // Each name is unwatched before the clients, and with them their TAutPluginServer objects, are
  // destroyed.
  for (auto& [Name, Client] : FClients) FWatcher.removeWatchedService(Name);
  FClients.clear();
  // A call waits for its answer behind everything sent before it on this connection:
  // the ServerQuit signals are with the bus when it returns.
  if (FRegistered && FBus.isConnected()) FBus.interface()->isServiceRegistered(FBus.baseService());
}

// Every path gets the same interface XML.
QString TAutomationServer::introspect(const QString& /*Path*/) const {
  return QString::fromUtf8(AutomationInterfacesXml);
}

bool TAutomationServer::handleMessage(const QDBusMessage& Message,
                                      const QDBusConnection& /*Connection*/) {
  // Signals, replies and calls to other interfaces are left unhandled by returning false.
  if (Message.type() != QDBusMessage::MethodCallMessage) return false;
  const QString Interface = Message.interface();
  const bool Plugin = Interface == QLatin1String(Automation::PluginServerInterface);
  const bool Lookup = Interface == QLatin1String(Automation::LookupInterface);
  if (!Plugin && !Lookup) return false;
  // Counts nested calls: a handler may run an event loop of its own, inside which handleMessage is
  // entered again; while the count is above 0 DropClient only queues departures.
  ++FCallDepth;
  try {
    if (Plugin)
      PluginServerCall(Message);
    else
      LookupCall(Message);
  } catch (const TRefusal& Refusal) {
    // The refusal's name and text go back to the caller as the error of its call.
    FBus.send(Message.createErrorReply(QString::fromLatin1(Refusal.Name),
                                       QString::fromStdString(Refusal.Text)));
  } catch (const std::exception& Failure) {
    // The program's own failures (a damaged publication, memory) are the caller's error,
    // and the user's through the error handler, without a dialog for another program.
    if (FServices.Errors != nullptr) FServices.Errors->HandleError(Failure, false);
    FBus.send(
        Message.createErrorReply(QString::fromLatin1(Failed), QString::fromUtf8(Failure.what())));
  }
  // Only the outermost call drops the queued clients; std::exchange empties FLeft before the loop
  // runs over the taken names.
  if (--FCallDepth == 0) {
    for (const QString& Name : std::exchange(FLeft, {})) DropClient(Name);
  }
  return true;
}

// Clients are keyed by the sender's unique bus name. With 256 clients held, a new sender is
// refused with LimitReached and nothing is made.
TAutomationServer::TClient* TAutomationServer::ClientOf(const QDBusMessage& Message) {
  const QString Name = Message.service();
  if (const auto Found = FClients.find(Name); Found != FClients.end()) return Found->second.get();
  if (FClients.size() >= Automation::MaxClients)
    Refuse(LimitReached,
           "Quillon serves " + std::to_string(Automation::MaxClients) + " clients at most");
  auto Client = std::make_unique<TClient>();
  Client->Owner = this;
  Client->Name = Name;
  // FServices.Plugins is set here, as both callers reach ClientOf only after checking FReady.
  Client->Server = std::make_unique<TAutPluginServer>(*FServices.Plugins);
  QlPluginServer* Face = Client->Server->Face();
  // Each callback's data is the TClient, whose address stays fixed inside its unique_ptr while the
  // map changes.
  Face->OnServerQuit = &TAutomationServer::OnServerQuit;
  Face->OnServerQuitData = Client.get();
  Face->OnSettingsChanged = &TAutomationServer::OnSettingsChanged;
  Face->OnSettingsChangedData = Client.get();
  Face->OnPluginMessage = &TAutomationServer::OnPluginMessage;
  Face->OnPluginMessageData = Client.get();
  TClient* Made = Client.get();
  FClients.emplace(Name, std::move(Client));
  FWatcher.addWatchedService(Name);
  // A client that left before the watch was in place is never reported by it: asked
  // after the watch, the bus answers after everything it did before.
  if (!FBus.interface()->isServiceRegistered(Name).value()) {
    // With FWatcher as the timer's context, the lambda is not run once the watcher, and so this
    // server, is gone.
    QTimer::singleShot(0, &FWatcher, [this, Name] { DropClient(Name); });
  }
  return Made;
}

// Unknown names are ignored, so the watcher's signal and the deferred timer may both drop the same
// name.
void TAutomationServer::DropClient(const QString& Name) {
  const auto Found = FClients.find(Name);
  if (Found == FClients.end()) return;
  // Its server may be inside a call now.
  if (FCallDepth > 0) {
    FLeft.push_back(Name);
    return;
  }
  // The counts printed are what the server held when dropped; erasing the entry afterwards
  // destroys the TClient and its server.
  const TAutPluginServer& Server = *Found->second->Server;
  std::printf(
      "quillon: D-Bus client %s left: %zu language references, %zu messages, %zu windows "
      "released; %zu clients remain\n",
      Utf8Of(Name).c_str(), Server.LanguageRefCount(), Server.MessageCount(),
      Server.ControlledWindowCount(), FClients.size() - 1);
  std::fflush(stdout);
  FWatcher.removeWatchedService(Name);
  FClients.erase(Found);
}

void TAutomationServer::PluginServerCall(const QDBusMessage& Message) {
  const std::string Member = Utf8Of(Message.member());
  const TArguments Args(Message);
  QList<QVariant> Answer;
  if (Member == "PluginConnect") {
    ExpectSignature(Message, "ay", "(ay PluginID)");
    const QByteArray Id = Args.Bytes(0);
    // The identifier's length is checked before FReady, so a malformed one is refused even while
    // the program starts.
    if (Id.size() != static_cast<int>(sizeof(QlPluginId::Bytes)))
      Refuse(InvalidArgs, "PluginID is " + std::to_string(Id.size()) +
                              " bytes long; a plug-in identifier has 16");
    // PluginConnect is the one method answered during startup: it replies status 2 instead of
    // refusing.
    std::int32_t Status = NoEngine;
    if (FReady) {
      // The client is made before the controller is looked up, so an unknown identifier still
      // creates a client for the sender.
      TClient* Client = ClientOf(Message);
      QlPluginId PluginID{};
      std::memcpy(PluginID.Bytes, Id.constData(), sizeof PluginID.Bytes);
      TqlAutomationPluginController* Controller =
          FServices.Plugins->FindAutomationController(PluginID);
      Status = Controller != nullptr ? Connected : UnknownPlugin;
      if (Controller != nullptr) Controller->Connect(*Client->Server);
    }
    FBus.send(Message.createReply(QVariant(Status)));
    return;
  }
  if (!FReady) Refuse(NotReady, "Quillon is still starting; ask again once it runs");
  // Any method of this interface, even one without arguments, makes the sender's client on its
  // first call.
  TAutPluginServer& Server = *ClientOf(Message)->Server;
  // A language reference is 0 (every language) or one this client holds.
  const auto HeldRef = [&Server](std::int32_t Ref) {
    if (Ref != 0 && !Server.HoldsLanguageRef(Ref))
      Refuse(InvalidArgs,
             "nLanguageRef " + std::to_string(Ref) + " is not a language reference of this client");
    return static_cast<QlLanguageRef>(Ref);
  };
  if (Member == "GetLanguageRef") {
    ExpectSignature(Message, "sss", "(s Text, s MetaLang, s URL)");
    // The limit is checked before any text argument is read; at 256 references the call is refused
    // whatever it carries.
    if (Server.LanguageRefCount() >= Automation::MaxLanguageRefs)
      Refuse(LimitReached, "a client holds " + std::to_string(Automation::MaxLanguageRefs) +
                               " language references at most; release one first");
    const std::string Text = Args.Text(0, "Text");
    const std::string MetaLang = Args.Text(1, "MetaLang");
    const std::string Url = Args.Text(2, "URL");
    Answer = {static_cast<std::int32_t>(Server.GetLanguageRef(Text, MetaLang, Url))};
  } else if (Member == "Lookup") {
    ExpectSignature(Message, "isisiii",
                    "(i nLanguageRef, s sWord, i nStartPos, s sContext, i nMouseX, i nMouseY, "
                    "i hFocusWin)");
    const QlLanguageRef Ref = HeldRef(Args.Int(0));
    const std::string Word = Args.Text(1, "sWord");
    const std::string Context = Args.Text(3, "sContext");
    // The context is read first because the conversion needs it; the server receives a byte
    // offset, not the code point position. Mouse coordinates pass unchecked.
    const std::int32_t Start = ByteOffsetArgument(Context, Args.Int(2), "nStartPos");
    const QlWindow Focus = WindowArgument(Args.Int(6), "hFocusWin");
    Answer = {Server.Lookup(Ref, Word, Start, Context, Args.Int(4), Args.Int(5), Focus)};
  } else if (Member == "ReleaseLanguageRef") {
    ExpectSignature(Message, "i", "(i nLanguageRef)");
    // Unknown references are ignored, as the plug-in server does.
    Server.ReleaseLanguageRef(static_cast<QlLanguageRef>(Args.Int(0)));
  } else if (Member == "GetSettings") {
    ExpectSignature(Message, "", "no arguments");
    Answer = SettingsArguments(SettingsRecord(FServices.Plugins->SettingsValues()));
  } else if (Member == "RegisterPluginMessage" || Member == "UnregisterPluginMessage") {
    ExpectSignature(Message, "u", "(u Msg)");
    if (Member == "UnregisterPluginMessage") {
      Server.UnregisterPluginMessage(Args.UInt(0));
    } else {
      // Registering a message already held is accepted at the limit; only a new one counts against
      // it.
      if (!Server.HasMessage(Args.UInt(0)) && Server.MessageCount() >= Automation::MaxMessages)
        Refuse(LimitReached, "a client registers " + std::to_string(Automation::MaxMessages) +
                                 " messages at most");
      Server.RegisterPluginMessage(Args.UInt(0));
    }
  } else if (Member == "DebugMsg") {
    ExpectSignature(Message, "si", "(s Msg, i Code)");
    Server.DebugMsg(Args.Text(0, "Msg"), Args.Int(1));
  } else if (Member == "GetGUIText") {
    ExpectSignature(Message, "s", "(s Ident)");
    Answer = {QString::fromStdString(Server.GetGUIText(Args.Text(0, "Ident")))};
  } else if (Member == "RegisterControlledWin" || Member == "UnRegisterControlledWin") {
    ExpectSignature(Message, "i", "(i hWin)");
    const QlWindow Window = WindowArgument(Args.Int(0), "hWin");
    if (Member == "UnRegisterControlledWin") {
      Server.UnRegisterControlledWin(Window);
    } else {
      // As with messages, a window already controlled is accepted at the limit.
      if (!Server.ControlsWindow(Window) &&
          Server.ControlledWindowCount() >= Automation::MaxControlledWindows)
        Refuse(LimitReached, "a client controls " +
                                 std::to_string(Automation::MaxControlledWindows) +
                                 " windows at most");
      Server.RegisterControlledWin(Window);
    }
  } else if (Member == "CanLookupInWin") {
    ExpectSignature(Message, "iii", "(i hWin, i MouseX, i MouseY)");
    const QlWindow Window = WindowArgument(Args.Int(0), "hWin");
    Answer = {Server.CanLookupInWin(Window, Args.Int(1), Args.Int(2))};
  } else if (Member == "CancelLookup") {
    ExpectSignature(Message, "ib", "(i LookupID, b CloseImmediately)");
    // The lookup identifier and flag are passed on as given.
    Server.CancelLookup(Args.Int(0), Args.Bool(1));
  } else if (Member == "QuickSearch") {
    ExpectSignature(Message, "isisb",
                    "(i nLanguageRef, s sWord, i nStartPos, s sContext, b bBreakOnHit)");
    const QlLanguageRef Ref = HeldRef(Args.Int(0));
    const std::string Word = Args.Text(1, "sWord");
    const std::string Context = Args.Text(3, "sContext");
    const std::int32_t Start = ByteOffsetArgument(Context, Args.Int(2), "nStartPos");
    Answer = {Server.QuickSearch(Ref, Word, Start, Context, Args.Bool(4))};
  } else if (Member == "SetSettings") {
    // The signature is still checked, so a malformed call gets InvalidArgs rather than an empty
    // reply.
    ExpectSignature(Message, "asavi", "(as ParamNames, av ParamValues, i ParamCount)");
    // Settings are not changed from outside; the call succeeds and does nothing.
  } else {
    Refuse(UnknownMethod, "org.quillon.PluginServer has no method " + Member);
  }
  // Methods that set no Answer reply with no arguments, so the caller's call still completes.
  FBus.send(Message.createReply(Answer));
}

void TAutomationServer::LookupCall(const QDBusMessage& Message) {
  const std::string Member = Utf8Of(Message.member());
  const TArguments Args(Message);
  // The method name is checked before the signature, so an unknown name gets UnknownMethod; the
  // ready check comes after, so a malformed call is refused as InvalidArgs even during startup.
  if (Member != "Lookup" && Member != "Show")
    Refuse(UnknownMethod, "org.quillon.Lookup has no method " + Member);
  if (Member == "Lookup")
    ExpectSignature(Message, "ssis", "(s word, s context, i position, s language)");
  else
    ExpectSignature(Message, "s", "(s word)");
  if (!FReady) Refuse(NotReady, "Quillon is still starting; ask again once it runs");
  const std::string Word = Args.Text(0, "word");
  if (Member == "Show") {
    // Show hands the word to the engine commands and replies at once, without waiting for the
    // viewer.
    if (Word.empty()) Refuse(InvalidArgs, "Show needs a word");
    TLookupRequest Request;
    Request.Word = Utf8ToWide(Word);
    Request.Caller = TLookupCaller::AnotherStart;
    FServices.Commands->LookUp(Request);
    FBus.send(Message.createReply());
    return;
  }
  const std::string Context = Args.Text(1, "context");
  const std::int32_t Position = Args.Int(2);
  const std::string Language = Args.Text(3, "language");
  // A non-zero position with an empty context gets its own message before the range check.
  if (Context.empty() && Position != 0)
    Refuse(InvalidArgs, "position " + std::to_string(Position) + " needs a context");
  const std::int64_t Length = lookup::CodePointCount(Context);
  if (Position < 0 || Position > Length)
    Refuse(InvalidArgs, "position " + std::to_string(Position) +
                            " lies outside the context (0 to " + std::to_string(Length) +
                            " code points)");
  // Here the position stays in code points, unlike the plug-in methods, and is passed to
  // ToolRequest as given.
  TLookupRequest Request = lookup::ToolRequest(Word, Context, Position);
  if (!Language.empty()) {
    std::string Problem;
    Request.Languages = lookup::NamedLanguages(Language, *FServices.Lookups, Problem);
    // Any problem reported refuses the call, even when languages were found.
    if (!Problem.empty()) Refuse(InvalidArgs, "language '" + Language + "': " + Problem);
  }
  // A script's lookups are its own: the viewer's history does not record them.
  Request.AddToHistory = false;
  const auto Results = FServices.Lookups->Lookup(Request);
  // A negative lookup identifier is read as another lookup under way.
  if (Results->LookupId() < 0)
    Refuse(Busy, "another lookup is under way; ask again once it is done");
  const std::optional<std::string> Line =
      lookup::JsonAnswerLine(*Results, Word, *FServices.Errors, Automation::MaxAnswerBytes);
  if (!Line)
    Refuse(TooLarge, "the answer for '" + Word + "' is longer than " +
                         std::to_string(Automation::MaxAnswerBytes) + " bytes");
  FBus.send(Message.createReply(QVariant(QString::fromStdString(*Line))));
}

void TAutomationServer::SendSignal(const QString& Client, const char* Name,
                                   const QList<QVariant>& Arguments) {
  // A targeted signal carries the client's unique name as its destination, so it goes to that
  // client alone.
  QDBusMessage Signal = QDBusMessage::createTargetedSignal(
      Client, QString::fromLatin1(Automation::ObjectPath),
      QString::fromLatin1(Automation::PluginServerInterface), QString::fromLatin1(Name));
  Signal.setArguments(Arguments);
  FBus.send(Signal);
}

void TAutomationServer::OnServerQuit(void* Data, QlPluginServer* /*Sender*/) {
  // These callbacks run inside the client's plug-in server; they only send a signal and never
  // touch FClients.
  auto* Client = static_cast<TClient*>(Data);
  Client->Owner->SendSignal(Client->Name, "ServerQuit", {});
}

void TAutomationServer::OnSettingsChanged(void* Data, QlPluginServer* /*Sender*/,
                                          const QlPluginSettings* Settings) {
  auto* Client = static_cast<TClient*>(Data);
  Client->Owner->SendSignal(Client->Name, "SettingsChanged", SettingsArguments(*Settings));
}

void TAutomationServer::OnPluginMessage(void* Data, QlPluginServer* /*Sender*/, std::uint32_t Msg,
                                        std::int64_t LParam, std::int64_t WParam,
                                        std::uint32_t Time, std::int32_t MouseX,
                                        std::int32_t MouseY) {
  auto* Client = static_cast<TClient*>(Data);
  // LParam and WParam go as qlonglong (D-Bus x), Msg and Time as unsigned (u), the mouse
  // coordinates as int (i).
  Client->Owner->SendSignal(
      Client->Name, "PluginMessage",
      {Msg, static_cast<qlonglong>(LParam), static_cast<qlonglong>(WParam), Time, MouseX, MouseY});
}

}  // namespace quillon
