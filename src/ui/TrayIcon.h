#pragma once
// TTrayIcon: the program's icon in the desktop's notification area (QSystemTrayIcon:
// a StatusNotifierItem on D-Bus where a host watches for them, else the XEmbed tray),
// its menu and its click commands, and the status it publishes in the shared block.
//
// States: active (the Active setting on and Sleep off), sleeping (Sleep on) and
// inactive (Active off), each with its icon and tip ("Quillon", "Quillon - Sleep",
// "Quillon - inactive"). The menu, in order: Search (bold), Sleep (checked while
// sleeping), Configure, Help, About, the custom menu when one is defined, Restart,
// Exit. A left click runs Search; with Ctrl Configure, with Shift the web site, with
// Ctrl+Shift it toggles Sleep, with Ctrl+Alt Exit; a double click runs Search. Clicks
// that come while a lookup runs (the shared Busy byte) are ignored; Busy is held while
// a click's command runs.
//
// On every settings notice the shared block gets AppWindow (the viewer's window id),
// TrayIconShown 1 and Awake (Sleep off and no article pinned); the icon goes away and
// those fields are cleared when the object is destroyed.
//
// With no notification area the program runs on without one: Show says so once on
// standard error.
//
// Interface thread only. Settings, Shared (may be nullptr) and the menu's actions are
// not owned and must outlive the icon.

#include <QObject>
#include <QSystemTrayIcon>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/QuillonSettings.h"
#include "base/SharedData.h"

class QAction;
class QMenu;

namespace quillon {

class TCustomMenu;

enum class TTrayState { None = 0, Active = 1, Sleeping = 2, Inactive = 3 };

enum class TTrayCommand { None, Search, Configure, WebSite, ToggleSleep, Exit, Menu };

// The state the settings give.
TTrayState TrayStateOf(bool Active, bool Sleep);
// The tip of State under Title.
std::string TrayTip(TTrayState State, const std::string& Title);
// What a click on the icon asks, by Qt's reason and the modifiers held.
TTrayCommand TrayCommandOf(QSystemTrayIcon::ActivationReason Reason,
                           Qt::KeyboardModifiers Modifiers);

// The program-wide commands the tray's menu and clicks run; unset ones do nothing.
struct TProgramActions {
  std::function<void()> Search;
  std::function<void()> Configure;
  std::function<void()> Help;
  std::function<void()> About;
  std::function<void()> WebSite;
  std::function<void()> Restart;
  std::function<void()> Exit;
  // The window whose id AppWindow publishes.
  std::function<std::uint32_t()> AppWindow;
};

class TTrayIcon final : public QObject {
 public:
  TTrayIcon(TQuillonSettings& Settings, TSharedData* Shared, TProgramActions Actions);
  ~TTrayIcon() override;
  TTrayIcon(const TTrayIcon&) = delete;
  TTrayIcon& operator=(const TTrayIcon&) = delete;

  // The custom menu's submenu (shown when Menu is defined); once, before Show.
  void SetCustomMenu(const TCustomMenu& Menu);
  // Puts the icon into the notification area; false (and one line on standard error)
  // when the desktop has none.
  bool Show();

  TTrayState State() const { return FState; }
  QString Tip() const;
  QMenu* Menu() const { return FMenu; }
  QAction* SleepItem() const { return FSleepItem; }
  QSystemTrayIcon& Icon() { return FIcon; }
  // A click with Reason and Modifiers, as Qt reports it.
  void Clicked(QSystemTrayIcon::ActivationReason Reason, Qt::KeyboardModifiers Modifiers);
  // The Sleep item: toggles the setting.
  void ToggleSleep();

 private:
  void SettingsChanged();
  void UpdateState();
  void Run(const std::function<void()>& Action);

  TQuillonSettings& FSettings;
  TSharedData* FShared;
  TProgramActions FActions;
  QSystemTrayIcon FIcon;
  QMenu* FMenu;
  QAction* FSleepItem;
  QAction* FRestartItem;
  QAction* FCustomMenuItem = nullptr;
  TTrayState FState = TTrayState::None;
  std::optional<TQuillonSettings::TListenerId> FListener;
};

}  // namespace quillon
