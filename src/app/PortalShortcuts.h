#pragma once
// The program's two global actions offered through the desktop portal's global
// shortcuts (org.freedesktop.portal.GlobalShortcuts on the session bus), on a Wayland
// desktop that implements them (KDE Plasma 6, GNOME 48, Hyprland): "capture" looks up
// the primary selection as "quillon /capture" does, "focus" shows the viewer as
// "quillon /focus" does. The desktop owns the keys and may ask the user for them; the
// program's hot keys go with the shortcuts as the preferred triggers.
//
// A session is created and its shortcuts bound without waiting: each portal request is
// answered by a Response signal on a request object, listened to on its predicted path
// before the call goes out. A desktop without the interface is left quietly; a request
// the user cancels or the portal refuses, a reply of another form than documented, and
// the portal leaving the bus are each said once on standard error, and nothing is asked
// again. Activations are taken only for this program's own session.
//
// On the interface thread only: Qt's event loop delivers the portal's answers there.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace quillon {

class TPortalShortcuts final : public QObject {
  Q_OBJECT

 public:
  struct TActions {
    // Each runs on the interface thread at each activation of its shortcut.
    std::function<void()> Capture;
    std::function<void()> Focus;
  };

  // Shortcut values of the settings (the capture Hotkey, the focus key), offered as
  // the preferred triggers where they have one.
  struct TKeys {
    std::int32_t Capture = 0;
    std::int32_t Focus = 0;
  };

  // nullptr unless Qt runs on Wayland and the session bus answers; otherwise asks Bus's
  // portal (see Start).
  static std::unique_ptr<TPortalShortcuts> Open(const TKeys& Keys, TActions Actions);

  // Asks nothing until Start.
  TPortalShortcuts(QDBusConnection Bus, const TKeys& Keys, TActions Actions);
  // Closes the session, waiting a second at most for the portal.
  ~TPortalShortcuts() override;
  TPortalShortcuts(const TPortalShortcuts&) = delete;
  TPortalShortcuts& operator=(const TPortalShortcuts&) = delete;

  // Asks whether the portal has the interface, then creates the session and binds.
  void Start();

  // The session's object path once the portal created it; empty before and after.
  const QString& Session() const { return FSession; }

 private slots:
  void OnResponse(const QDBusMessage& Message);
  void OnActivated(const QDBusMessage& Message);

 private:
  enum class TStep { Idle, Asking, CreatingSession, Binding, Bound, Ended };

  void VersionAnswered(QDBusPendingCallWatcher& Call);
  void CreateSession();
  void BindShortcuts();
  void SessionCreated(const QVariantMap& Results);
  void ShortcutsBound(const QVariantMap& Results);
  // Sends a portal request whose Response is awaited on its predicted path.
  void SendRequest(const QDBusMessage& Call, const QString& Token);
  // Predicted: the request's path as listened to before the call.
  void RequestSent(QDBusPendingCallWatcher& Call, const QString& Predicted);
  void Listen(const QString& RequestPath);
  void StopListening();
  void PortalGone();
  // Says Why once on standard error and ends: the session, if any, is closed.
  void Fail(const QString& Why);
  // Wait: at shut-down, for the portal's reply (a second at most).
  void CloseSession(bool Wait);
  QString NextToken();

  QDBusConnection FBus;
  TKeys FKeys;
  TActions FActions;
  TStep FStep = TStep::Idle;
  QString FRequestPath;  // the request whose Response is awaited, listened to
  QString FSession;
  bool FActivationsHeard = false;
  unsigned FTokens = 0;
  std::unique_ptr<QDBusServiceWatcher> FWatcher;
};

// The object path of a portal request made with Token by the bus client UniqueName
// (":1.42" -> "/org/freedesktop/portal/desktop/request/1_42/TOKEN"), as the portal
// forms it.
QString PortalRequestPath(const QString& UniqueName, const QString& Token);

// Whether Path is a D-Bus object path ("/", or "/"-separated non-empty elements of
// [A-Za-z0-9_]).
bool IsObjectPath(const QString& Path);

}  // namespace quillon
