/*
 * Offers the capture and focus actions through the desktop portal's global shortcuts on the
 * session bus, as a chain of asynchronous steps kept in FStep: Idle, Asking, CreatingSession,
 * Binding, Bound, or Ended once anything goes wrong. Start asks the interface's version;
 * VersionAnswered then starts CreateSession. Each portal request goes through SendRequest, which
 * listens for the Response on the predicted request path before the call is sent, and OnResponse
 * hands the results to SessionCreated or ShortcutsBound according to FStep. Only one request path
 * is listened to at a time, in FRequestPath. Fail ends everything once and closes the session.
 * OnActivated runs the actions for this session's shortcuts.
 */
#include "app/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QList>
#include <QVariantMap>
#include <cstdio>

#include "capture/HotkeyMap.h"

namespace quillon {

// One shortcut as BindShortcuts takes it and its Response gives it back: (sa{sv}).
struct TPortalShortcutEntry {
  // The shortcut's id: CaptureId or FocusId when sent, and whatever the portal names when it
  // answers.
  QString Id;
  // Sent with "description" and, when there is one, "preferred_trigger"; returned with
  // "trigger_description".
  QVariantMap Options;
};

// Found by Qt D-Bus through the type's namespace.
QDBusArgument& operator<<(QDBusArgument& Argument, const TPortalShortcutEntry& Entry) {
  // The fields go in the order of the (sa{sv}) signature; the reading operator below must keep the
  // same order.
  Argument.beginStructure();
  Argument << Entry.Id << Entry.Options;
  Argument.endStructure();
  return Argument;
}

const QDBusArgument& operator>>(const QDBusArgument& Argument, TPortalShortcutEntry& Entry) {
  Argument.beginStructure();
  Argument >> Entry.Id >> Entry.Options;
  Argument.endStructure();
  return Argument;
}

}  // namespace quillon

// Lets QVariant::fromValue and qdbus_cast carry the entry and lists of it.
Q_DECLARE_METATYPE(quillon::TPortalShortcutEntry)

namespace quillon {
namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString SessionInterface = QStringLiteral("org.freedesktop.portal.Session");
// Sent in BindShortcuts and matched again in OnActivated, so both sides use these same constants.
const QString CaptureId = QStringLiteral("capture");
const QString FocusId = QStringLiteral("focus");

// How long the session's closing at shut-down may wait for the portal.
constexpr int CloseTimeoutMs = 1000;

// The static local registers the types once per process, before the constructor's object sends or
// reads any message.
void RegisterTypes() {
  static const bool Registered = [] {
    qDBusRegisterMetaType<TPortalShortcutEntry>();
    qDBusRegisterMetaType<QList<TPortalShortcutEntry>>();
    return true;
  }();
  (void)Registered;
}

// A message's vardict argument, demarshalled; nullopt for an argument of another type.
// Qt hands containers over undecoded, so their signature is checked first.
std::optional<QVariantMap> VardictOf(const QVariant& Argument) {
  // Container arguments arrive as a QDBusArgument, and anything else is refused before the
  // signature is looked at.
  if (Argument.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const auto Encoded = Argument.value<QDBusArgument>();
  if (Encoded.currentSignature() != QLatin1String("a{sv}")) return std::nullopt;
  return qdbus_cast<QVariantMap>(Encoded);
}

std::optional<QList<TPortalShortcutEntry>> ShortcutListOf(const QVariant& Argument) {
  if (Argument.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
  const auto Encoded = Argument.value<QDBusArgument>();
  // Only the documented list form is decoded; any other form gives nullopt, and ShortcutsBound
  // then lists nothing.
  if (Encoded.currentSignature() != QLatin1String("a(sa{sv})")) return std::nullopt;
  return qdbus_cast<QList<TPortalShortcutEntry>>(Encoded);
}

// A session handle is documented as a string, though it is an object path; both forms
// are taken.
QString ObjectPathOf(const QVariant& Value) {
  QString Path;
  if (Value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
    Path = Value.value<QDBusObjectPath>().path();
  } else if (Value.metaType() == QMetaType::fromType<QString>()) {
    Path = Value.toString();
  }
  // A value of neither type, or a malformed path, gives an empty string, which SessionCreated
  // treats as no session.
  return IsObjectPath(Path) ? Path : QString();
}

QVariantMap ShortcutOptions(const QString& Description, std::int32_t Key) {
  QVariantMap Options{{QStringLiteral("description"), Description}};
  // A key with no trigger form is offered with its description only, and the desktop picks the
  // trigger.
  if (const auto Trigger = capture::ShortcutToTrigger(Key))
    Options.insert(QStringLiteral("preferred_trigger"), QString::fromStdString(*Trigger));
  return Options;
}

void Say(const QString& Line, std::FILE* To) {
  // Flushed at once, so the line shows even when the stream is a pipe.
  std::fprintf(To, "quillon: %s\n", Line.toLocal8Bit().constData());
  std::fflush(To);
}

}  // namespace

QString PortalRequestPath(const QString& UniqueName, const QString& Token) {
  // For ":1.42" and token "quillon3", Sender becomes "1_42", giving ".../request/1_42/quillon3".
  QString Sender = UniqueName.startsWith(QLatin1Char(':')) ? UniqueName.mid(1) : UniqueName;
  Sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return PortalPath + QStringLiteral("/request/") + Sender + QLatin1Char('/') + Token;
}

bool IsObjectPath(const QString& Path) {
  if (Path == QLatin1String("/")) return true;
  // An empty path fails the first test; a trailing slash, as in "/a/", is refused.
  if (!Path.startsWith(QLatin1Char('/')) || Path.endsWith(QLatin1Char('/'))) return false;
  QChar Previous;
  for (const QChar Char : Path) {
    if (Char == QLatin1Char('/')) {
      // An empty element, as in "/a//b", is refused at its second slash.
      if (Previous == QLatin1Char('/')) return false;
    } else if (Char.unicode() > 0x7F || !(Char.isLetterOrNumber() || Char == QLatin1Char('_'))) {
      return false;
    }
    Previous = Char;
  }
  return true;
}

std::unique_ptr<TPortalShortcuts> TPortalShortcuts::Open(const TKeys& Keys, TActions Actions) {
  // Off Wayland, or without a session bus, no object is made and nullptr is returned; otherwise
  // the first request is already on its way when the object is returned.
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
  QDBusConnection Bus = QDBusConnection::sessionBus();
  if (!Bus.isConnected()) return nullptr;
  auto Shortcuts = std::make_unique<TPortalShortcuts>(Bus, Keys, std::move(Actions));
  Shortcuts->Start();
  return Shortcuts;
}

TPortalShortcuts::TPortalShortcuts(QDBusConnection Bus, const TKeys& Keys, TActions Actions)
    : FBus(std::move(Bus)), FKeys(Keys), FActions(std::move(Actions)) {
  RegisterTypes();
}

TPortalShortcuts::~TPortalShortcuts() {
  // Stops listening and disconnects Activated (only when that connection was made) before the
  // session is closed, so no slot runs during the close.
  StopListening();
  if (FActivationsHeard) {
    FBus.disconnect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"),
                    this, SLOT(OnActivated(QDBusMessage)));
  }
  CloseSession(true);
}

void TPortalShortcuts::Start() {
  // A second Start does nothing.
  if (FStep != TStep::Idle) return;
  FStep = TStep::Asking;
  // A portal that leaves the bus takes the session with it.
  FWatcher = std::make_unique<QDBusServiceWatcher>(PortalService, FBus,
                                                   QDBusServiceWatcher::WatchForUnregistration);
  connect(FWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, this,
          [this] { PortalGone(); });
  QDBusMessage Call = QDBusMessage::createMethodCall(
      PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("Get"));
  Call << ShortcutsInterface << QStringLiteral("version");
  // The watcher is a child of this object, so it is destroyed with it and a late reply then
  // reaches nothing.
  auto* Watcher = new QDBusPendingCallWatcher(FBus.asyncCall(Call), this);
  connect(Watcher, &QDBusPendingCallWatcher::finished, this,
          [this](QDBusPendingCallWatcher* Finished) {
            Finished->deleteLater();
            VersionAnswered(*Finished);
          });
}

void TPortalShortcuts::VersionAnswered(QDBusPendingCallWatcher& Call) {
  // A step changed meanwhile, by PortalGone or Fail, makes the late reply count for nothing.
  if (FStep != TStep::Asking) return;
  const QDBusMessage Reply = Call.reply();
  // No portal, or one without global shortcuts: the desktop's own shortcut settings
  // are the way there, and nothing needs saying.
  if (Reply.type() != QDBusMessage::ReplyMessage) {
    FStep = TStep::Ended;
    return;
  }
  QVariant Version = Reply.arguments().value(0);
  // Properties.Get returns the value wrapped in a variant; it is unwrapped before its type is
  // checked against the D-Bus 'u'.
  if (Version.metaType() == QMetaType::fromType<QDBusVariant>())
    Version = Version.value<QDBusVariant>().variant();
  if (Version.metaType() != QMetaType::fromType<uint>()) {
    Fail(QStringLiteral("the desktop portal gave its global shortcuts' version in another form"));
    return;
  }
  // Version 0 is treated like a portal without the interface: it ends quietly.
  if (Version.toUInt() == 0) {
    FStep = TStep::Ended;
    return;
  }
  CreateSession();
}

// Gives "quillon1", "quillon2" and so on, so each request of this object has its own predicted
// path.
QString TPortalShortcuts::NextToken() { return QStringLiteral("quillon%1").arg(++FTokens); }

void TPortalShortcuts::CreateSession() {
  // The step is set before the request, so that its Response reaches SessionCreated.
  FStep = TStep::CreatingSession;
  const QString Token = NextToken();
  QDBusMessage Call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                     QStringLiteral("CreateSession"));
  Call << QVariantMap{{QStringLiteral("handle_token"), Token},
                      {QStringLiteral("session_handle_token"), QStringLiteral("quillon")}};
  SendRequest(Call, Token);
}

void TPortalShortcuts::BindShortcuts() {
  FStep = TStep::Binding;
  const QString Token = NextToken();
  const QList<TPortalShortcutEntry> Shortcuts = {
      {CaptureId, ShortcutOptions(QStringLiteral("Look up the selected word"), FKeys.Capture)},
      {FocusId, ShortcutOptions(QStringLiteral("Show Quillon"), FKeys.Focus)},
  };
  QDBusMessage Call = QDBusMessage::createMethodCall(PortalService, PortalPath, ShortcutsInterface,
                                                     QStringLiteral("BindShortcuts"));
  // The session goes as an object path, with an empty parent window string, then the options
  // carrying the token.
  Call << QVariant::fromValue(QDBusObjectPath(FSession)) << QVariant::fromValue(Shortcuts)
       << QString() << QVariantMap{{QStringLiteral("handle_token"), Token}};
  SendRequest(Call, Token);
}

void TPortalShortcuts::SendRequest(const QDBusMessage& Call, const QString& Token) {
  // The Response may come before the call's reply, so it is listened for first.
  const QString Predicted = PortalRequestPath(FBus.baseService(), Token);
  Listen(Predicted);
  auto* Watcher = new QDBusPendingCallWatcher(FBus.asyncCall(Call), this);
  connect(Watcher, &QDBusPendingCallWatcher::finished, this,
          [this, Predicted](QDBusPendingCallWatcher* Finished) {
            Finished->deleteLater();
            RequestSent(*Finished, Predicted);
          });
}

void TPortalShortcuts::RequestSent(QDBusPendingCallWatcher& Call, const QString& Predicted) {
  // A request whose Response came before its reply is done; the next may be awaited.
  if (FRequestPath != Predicted) return;
  const QDBusMessage Reply = Call.reply();
  // An error reply is reported with its message or, when that is empty, with its error name.
  if (Reply.type() != QDBusMessage::ReplyMessage) {
    Fail(QStringLiteral("the desktop portal refused the global shortcuts (%1)")
             .arg(Reply.errorMessage().isEmpty() ? Reply.errorName() : Reply.errorMessage()));
    return;
  }
  const QVariant Handle = Reply.arguments().value(0);
  // The reply must be exactly one valid object path, the request handle.
  if (Reply.arguments().size() != 1 ||
      Handle.metaType() != QMetaType::fromType<QDBusObjectPath>() ||
      !IsObjectPath(Handle.value<QDBusObjectPath>().path())) {
    Fail(QStringLiteral("the desktop portal answered in another form than its interface says"));
    return;
  }
  // A portal older than the predicted paths names its own request object; its Response
  // may then already be gone, as with every such portal.
  const QString Path = Handle.value<QDBusObjectPath>().path();
  // Listen first drops the predicted path; this also covers a predicted path whose subscription
  // failed and left FRequestPath empty.
  if (Path != FRequestPath) Listen(Path);
}

void TPortalShortcuts::Listen(const QString& RequestPath) {
  StopListening();
  // FRequestPath is set only when the subscription succeeded, so StopListening never disconnects
  // what was never connected.
  if (FBus.connect(PortalService, RequestPath, RequestInterface, QStringLiteral("Response"), this,
                   SLOT(OnResponse(QDBusMessage)))) {
    FRequestPath = RequestPath;
  }
}

void TPortalShortcuts::StopListening() {
  if (FRequestPath.isEmpty()) return;
  FBus.disconnect(PortalService, FRequestPath, RequestInterface, QStringLiteral("Response"), this,
                  SLOT(OnResponse(QDBusMessage)));
  FRequestPath.clear();
}

void TPortalShortcuts::OnResponse(const QDBusMessage& Message) {
  // A Response on any other path, such as that of an earlier request, is ignored.
  if (Message.path() != FRequestPath) return;
  StopListening();
  const QList<QVariant> Arguments = Message.arguments();
  const std::optional<QVariantMap> Results =
      Arguments.size() == 2 ? VardictOf(Arguments[1]) : std::nullopt;
  if (!Results || Arguments[0].metaType() != QMetaType::fromType<uint>()) {
    Fail(QStringLiteral("the desktop portal answered in another form than its interface says"));
    return;
  }
  const uint Code = Arguments[0].toUInt();
  // Response code 1 means the user cancelled; any other non-zero code means the portal ended the
  // request.
  if (Code == 1) {
    Fail(
        QStringLiteral("the global shortcuts were declined on the desktop; \"quillon /capture\" "
                       "and \"quillon /focus\" can be bound in its shortcut settings"));
    return;
  }
  if (Code != 0) {
    Fail(QStringLiteral("the desktop portal ended the global shortcuts' request (response %1)")
             .arg(Code));
    return;
  }
  // A Response in any other step is dropped.
  if (FStep == TStep::CreatingSession) {
    SessionCreated(*Results);
  } else if (FStep == TStep::Binding) {
    ShortcutsBound(*Results);
  }
}

void TPortalShortcuts::SessionCreated(const QVariantMap& Results) {
  FSession = ObjectPathOf(Results.value(QStringLiteral("session_handle")));
  if (FSession.isEmpty()) {
    Fail(QStringLiteral("the desktop portal created no session for the global shortcuts"));
    return;
  }
  // Activated is emitted on the portal's own path for every session, so OnActivated filters by
  // session; the flag lets the destructor disconnect only what was connected.
  FActivationsHeard =
      FBus.connect(PortalService, PortalPath, ShortcutsInterface, QStringLiteral("Activated"), this,
                   SLOT(OnActivated(QDBusMessage)));
  BindShortcuts();
}

void TPortalShortcuts::ShortcutsBound(const QVariantMap& Results) {
  // Bound is final: no further request is made.
  FStep = TStep::Bound;
  // What the desktop made of each shortcut, for the user; a list it does not give in
  // the documented form is left unsaid.
  QStringList Bound;
  if (const auto Shortcuts = ShortcutListOf(Results.value(QStringLiteral("shortcuts")))) {
    for (const TPortalShortcutEntry& Entry : *Shortcuts) {
      const QString Trigger = Entry.Options.value(QStringLiteral("trigger_description")).toString();
      // For example, "capture (Ctrl+Alt+C)", or only "capture" when the portal gave no trigger
      // description.
      Bound << (Trigger.isEmpty() ? Entry.Id : QStringLiteral("%1 (%2)").arg(Entry.Id, Trigger));
    }
  }
  Say(QStringLiteral("global shortcuts bound: %1")
          .arg(Bound.isEmpty() ? QStringLiteral("none listed") : Bound.join(QStringLiteral(", "))),
      stdout);
}

void TPortalShortcuts::OnActivated(const QDBusMessage& Message) {
  // The signature check (session, id, timestamp, options) makes the indexing below safe; without a
  // session nothing is run.
  if (FSession.isEmpty() || Message.signature() != QLatin1String("osta{sv}")) return;
  const QList<QVariant> Arguments = Message.arguments();
  // Activations of other programs' sessions are ignored.
  if (Arguments[0].value<QDBusObjectPath>().path() != FSession) return;
  const QString Id = Arguments[1].toString();
  // An action left empty is skipped.
  if (Id == CaptureId && FActions.Capture) {
    FActions.Capture();
  } else if (Id == FocusId && FActions.Focus) {
    FActions.Focus();
  }
}

void TPortalShortcuts::PortalGone() {
  // Before the version is known the portal offered nothing; the question's failed
  // reply ends quietly.
  if (FStep == TStep::Ended || FStep == TStep::Idle || FStep == TStep::Asking) return;
  // The session went with the portal; there is nothing left to close.
  FSession.clear();
  Fail(QStringLiteral("the desktop portal left; its global shortcuts no longer reach Quillon"));
}

void TPortalShortcuts::Fail(const QString& Why) {
  // Only the first failure is reported; later ones find the step Ended.
  if (FStep == TStep::Ended) return;
  FStep = TStep::Ended;
  StopListening();
  Say(Why, stderr);
  // Closing does not wait here; the steps have already ended.
  CloseSession(false);
}

void TPortalShortcuts::CloseSession(bool Wait) {
  // FSession is cleared before the call, so a second close does nothing and OnActivated stops
  // matching.
  if (FSession.isEmpty()) return;
  const QString Session = FSession;
  FSession.clear();
  QDBusMessage Call = QDBusMessage::createMethodCall(PortalService, Session, SessionInterface,
                                                     QStringLiteral("Close"));
  // At shut-down the call must be out before the connection goes; otherwise the
  // program does not wait for the portal.
  if (Wait) {
    // Blocks for at most CloseTimeoutMs, 1000 ms.
    FBus.call(Call, QDBus::Block, CloseTimeoutMs);
  } else {
    // Sent without waiting and without starting a portal that is not running just to close a
    // session.
    Call.setAutoStartService(false);
    FBus.send(Call);
  }
}

}  // namespace quillon
