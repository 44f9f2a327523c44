// The automation server in process, on a bus of its own: what the real program's tests
// cannot reach, an application event registered by a client reaching that client alone
// as PluginMessage, with its values' types.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QObject>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "dbus/AutomationServer.h"
#include "dbus/SignalLog.h"
#include "engine/EngineCommands.h"
#include "engine/LookupService.h"
#include "plugins/PluginCollection.h"
#include "references/ReferenceCollection.h"
#include "support/TestSupport.h"

namespace quillon {

namespace {

namespace fs = std::filesystem;

// The one QCoreApplication of the test program, made on the first call and kept to the end. The
// static argc and argv must outlive it, because QCoreApplication keeps references to them.
QCoreApplication& Application() {
  static int Argc = 1;
  static char Name[] = "dbus_tests";
  static char* Argv[] = {Name, nullptr};
  static QCoreApplication App(Argc, Argv);
  return App;
}

// Engine commands that do nothing and answer every lookup with 0, so the server can be attached
// without an engine behind it.
class TNoCommands final : public TEngineCommands {
 public:
  std::int32_t LookUp(const TLookupRequest& /*Request*/) override { return 0; }
  void Show() override {}
  void Activate() override {}
  void Quit() override {}
  void SettingsChanged() override {}
};

// A message bus of the test's own, ended with it.
class TBus {
 public:
  // The forked daemon prints its address and then its pid, one per line in that order. The first
  // line, trimmed of its newline, becomes Address and the second becomes Pid. If popen fails or
  // nothing is read, Address stays empty, and SetUp takes that as no daemon and skips.
  TBus() {
    FILE* Out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
    if (Out == nullptr) return;
    char Line[512] = {};
    if (std::fgets(Line, sizeof Line, Out) != nullptr) Address = QString::fromUtf8(Line).trimmed();
    if (std::fgets(Line, sizeof Line, Out) != nullptr) Pid = std::atoi(Line);
    pclose(Out);
  }
  // Pid stays 0 when the daemon never reported one, so nothing is signalled then.
  ~TBus() {
    if (Pid > 0) kill(Pid, SIGTERM);
  }
  TBus(const TBus&) = delete;
  TBus& operator=(const TBus&) = delete;
  QString Address;
  int Pid = 0;
};

class AutomationServerTest : public ::testing::Test {
 protected:
  // Application must exist before any QDBusConnection is made. The plug-in collection is loaded,
  // and the server registered at the automation path, before Attach hands it the plug-ins,
  // lookups, commands and errors it serves.
  void SetUp() override {
    Application();
    if (FBus.Address.isEmpty()) GTEST_SKIP() << "no dbus-daemon to start";
    // The automation probe (identifier: 16 bytes of 4) in a plug-in folder of its own.
    const fs::path Folder = FTemp / "Plugins";
    fs::create_directory(Folder);
    chmod(Folder.c_str(), 0755);
    fs::copy_file(fs::path(QUILLON_PROBE_PLUGINS) / "flags4.qlp", Folder / "automation.qlp");
    chmod((Folder / "automation.qlp").c_str(), 0755);
    FPlugins.Initialize(Folder, FTemp.Path());
    // Exactly one controller means the copied probe was loaded; the PluginConnect calls later name
    // its identifier.
    ASSERT_EQ(FPlugins.Controllers().size(), 1U);
    FServerBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(FBus.Address, QStringLiteral("server")));
    ASSERT_TRUE(FServerBus->isConnected());
    FServer = std::make_unique<TAutomationServer>(*FServerBus);
    ASSERT_TRUE(FServerBus->registerVirtualObject(QString::fromLatin1(Automation::ObjectPath),
                                                  FServer.get()));
    FServer->Attach({&FPlugins, &FLookups, &FCommands, &FErrors});
  }
  // The server goes before its connection. Then the named server connection and every client made
  // through Client are dropped by name, since connectToBus keeps a connection registered under its
  // name until disconnectFromBus.
  void TearDown() override {
    FServer.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    for (const QString& Name : FClientNames) QDBusConnection::disconnectFromBus(Name);
  }

  // Records the name so TearDown can disconnect it. Names must differ within a test, because
  // connectToBus with a name already in use returns that existing connection.
  QDBusConnection Client(const QString& Name) {
    FClientNames.push_back(Name);
    return QDBusConnection::connectToBus(FBus.Address, Name);
  }
  // Calls the server as Bus, letting the event loop run meanwhile (the server answers
  // on this thread).
  QDBusMessage Call(QDBusConnection& Bus, const char* Member, const QList<QVariant>& Arguments) {
    // The destination is the server connection's unique name, so the call reaches this server on
    // the private bus.
    QDBusMessage Message = QDBusMessage::createMethodCall(
        FServerBus->baseService(), QString::fromLatin1(Automation::ObjectPath),
        QString::fromLatin1(Automation::PluginServerInterface), QString::fromLatin1(Member));
    Message.setArguments(Arguments);
    // BlockWithGui keeps events flowing while the call waits, so the server can answer on this
    // same thread. After 5000 ms the result is an error message instead of a reply.
    return Bus.call(Message, QDBus::BlockWithGui, 5000);
  }
  // Processes events in slices of at most 50 ms until Done holds or Most ms have passed. It
  // reports neither outcome, so callers check their logs themselves; with Done always false it
  // just runs events for Most ms.
  static void RunEventsUntil(const std::function<bool()>& Done, int Most = 5000) {
    QElapsedTimer Clock;
    Clock.start();
    while (!Done() && Clock.elapsed() < Most)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }

  // Members are built in declaration order, so the bus starts first and FErrors exists before the
  // collection, the lookup service and the plug-ins that take it. They are destroyed in reverse,
  // so the daemon is killed last.
  TBus FBus;
  test::TTempDir FTemp;
  TErrorHandler FErrors;
  TReferenceCollection FCollection{FErrors, nullptr, nullptr};
  TLookupService FLookups{FCollection, nullptr, FErrors};
  TNoCommands FCommands;
  TPluginCollection FPlugins{FErrors, nullptr};
  std::unique_ptr<QDBusConnection> FServerBus;
  std::unique_ptr<TAutomationServer> FServer;
  std::vector<QString> FClientNames;
};

TEST_F(AutomationServerTest, ARegisteredEventReachesItsConnectedClientAloneAsPluginMessage) {
  QDBusConnection First = Client(QStringLiteral("first"));
  QDBusConnection Second = Client(QStringLiteral("second"));
  test::TSignalLog FirstLog;
  test::TSignalLog SecondLog;
  // Both clients listen for PluginMessage from any sender at the server's path and interface. Both
  // then connect as the probe's identifier, and 0 in each reply means the connection was accepted.
  for (auto [Bus, Log] : {std::pair{&First, &FirstLog}, std::pair{&Second, &SecondLog}}) {
    ASSERT_TRUE(Bus->connect(QString(), QString::fromLatin1(Automation::ObjectPath),
                             QString::fromLatin1(Automation::PluginServerInterface),
                             QStringLiteral("PluginMessage"), Log, SLOT(Received(QDBusMessage))));
    const QDBusMessage Connected = Call(*Bus, "PluginConnect", {QByteArray(16, '\x04')});
    ASSERT_EQ(Connected.type(), QDBusMessage::ReplyMessage)
        << Connected.errorMessage().toStdString();
    EXPECT_EQ(Connected.arguments().value(0).toInt(), 0);
  }
  // The event number comes from the name and its length: "quillon.test.event" has 18 characters.
  const std::uint32_t Event = qlPluginEventNumber("quillon.test.event", 18);
  // Only First registers for the event, which is what makes Second's empty log meaningful below.
  ASSERT_EQ(Call(First, "RegisterPluginMessage", {QVariant::fromValue(Event)}).type(),
            QDBusMessage::ReplyMessage);

  // 1LL << 40 only comes through intact if the value travels as 64 bits. The signature checks that
  // the two values go out as x (64-bit) and the two coordinates as i; argument 3 is not checked.
  EXPECT_TRUE(FPlugins.DispatchEvent("quillon.test.event", -7, 1LL << 40, 12, 34));
  RunEventsUntil([&] { return !FirstLog.Messages.empty(); });

  ASSERT_EQ(FirstLog.Messages.size(), 1U);
  const QDBusMessage& Signal = FirstLog.Messages.front();
  EXPECT_EQ(Signal.signature(), QStringLiteral("uxxuii"));
  EXPECT_EQ(Signal.arguments().value(0).toUInt(), Event);
  EXPECT_EQ(Signal.arguments().value(1).toLongLong(), -7);
  EXPECT_EQ(Signal.arguments().value(2).toLongLong(), 1LL << 40);
  EXPECT_EQ(Signal.arguments().value(4).toInt(), 12);
  EXPECT_EQ(Signal.arguments().value(5).toInt(), 34);
  // Sent to its client only: the other connected client never hears of it.
  RunEventsUntil([] { return false; }, 300);
  EXPECT_TRUE(SecondLog.Messages.empty());
}

}  // namespace
}  // namespace quillon
