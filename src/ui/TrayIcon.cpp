/*
 * Runs the notification-area icon, its menu and its click commands, and keeps the shared block in
 * step with the settings. Menu items and clicks go through Run, except the Sleep item, which
 * toggles the setting directly. Run skips an action while the shared Busy flag is set and holds
 * the flag while the action runs. A settings listener calls SettingsChanged. SettingsChanged
 * publishes AppWindow, TrayIconShown and Awake, ticks the Sleep item and redraws the icon through
 * UpdateState when the state changed. The destructor removes the listener and clears the published
 * fields.
 */
#include "ui/TrayIcon.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <cstdio>
#include <utility>

#include "ui/CustomMenuView.h"
#include "ui/GuardedCall.h"

namespace quillon {

namespace {

// The icons are drawn, not loaded: a round badge with a Q, blue while active, grey
// while asleep or inactive.
QIcon StateIcon(TTrayState State) {
  QIcon Icon;
  // Several sizes are drawn so the desktop can pick the one closest to its tray size.
  for (const int Size : {16, 22, 32, 48}) {
    QPixmap Picture(Size, Size);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    // Only Active is blue. Sleeping and Inactive share the grey badge and differ only in the tip.
    Painter.setBrush(State == TTrayState::Active ? QColor(0x1F, 0x5F, 0xBF)
                                                 : QColor(0x80, 0x80, 0x80));
    Painter.drawEllipse(0, 0, Size, Size);
    QFont Font = Painter.font();
    Font.setBold(true);
    // The letter takes two thirds of the badge: 10 pixels at size 16, and 32 at size 48.
    Font.setPixelSize(Size * 2 / 3);
    Painter.setFont(Font);
    Painter.setPen(Qt::white);
    Painter.drawText(QRect(0, 0, Size, Size), Qt::AlignCenter, QStringLiteral("Q"));
    // Painting must end before the pixmap is copied into the icon.
    Painter.end();
    Icon.addPixmap(Picture);
  }
  return Icon;
}

}  // namespace

TTrayState TrayStateOf(bool Active, bool Sleep) {
  // Active off outranks Sleep, so (false, true) gives Inactive, not Sleeping.
  if (!Active) return TTrayState::Inactive;
  return Sleep ? TTrayState::Sleeping : TTrayState::Active;
}

std::string TrayTip(TTrayState State, const std::string& Title) {
  switch (State) {
    case TTrayState::Sleeping:
      return Title + " - Sleep";
    case TTrayState::Inactive:
      return Title + " - inactive";
    default:
      // Active and None both give the bare title.
      return Title;
  }
}

TTrayCommand TrayCommandOf(QSystemTrayIcon::ActivationReason Reason,
                           Qt::KeyboardModifiers Modifiers) {
  switch (Reason) {
    case QSystemTrayIcon::DoubleClick:
      return TTrayCommand::Search;
    case QSystemTrayIcon::Context:
      return TTrayCommand::Menu;
    case QSystemTrayIcon::Trigger:
      break;
    // Middle clicks and unknown reasons do nothing.
    default:
      return TTrayCommand::None;
  }
  const bool Ctrl = Modifiers.testFlag(Qt::ControlModifier);
  const bool Shift = Modifiers.testFlag(Qt::ShiftModifier);
  const bool Alt = Modifiers.testFlag(Qt::AltModifier);
  // Ctrl+Alt is tested before Ctrl+Shift, so Ctrl+Shift+Alt exits.
  if (Ctrl && Alt) return TTrayCommand::Exit;
  if (Ctrl && Shift) return TTrayCommand::ToggleSleep;
  if (Ctrl) return TTrayCommand::Configure;
  if (Shift) return TTrayCommand::WebSite;
  return TTrayCommand::Search;
}

TTrayIcon::TTrayIcon(TQuillonSettings& Settings, TSharedData* Shared, TProgramActions Actions)
    : FSettings(Settings), FShared(Shared), FActions(std::move(Actions)), FMenu(new QMenu) {
  QAction* Search = FMenu->addAction(QStringLiteral("Searc&h..."));
  QFont Bold = Search->font();
  Bold.setBold(true);
  Search->setFont(Bold);
  connect(Search, &QAction::triggered, this, [this] { Run(FActions.Search); });
  FMenu->addSeparator();
  FSleepItem = FMenu->addAction(QStringLiteral("&Sleep"));
  FSleepItem->setCheckable(true);
  // The Sleep item bypasses Run, so it works even while Busy is set.
  connect(FSleepItem, &QAction::triggered, this, [this] { Guarded([this] { ToggleSleep(); }); });
  connect(FMenu->addAction(QStringLiteral("&Configure...")), &QAction::triggered, this,
          [this] { Run(FActions.Configure); });
  FMenu->addSeparator();
  connect(FMenu->addAction(QStringLiteral("&Help")), &QAction::triggered, this,
          [this] { Run(FActions.Help); });
  connect(FMenu->addAction(QStringLiteral("&About")), &QAction::triggered, this,
          [this] { Run(FActions.About); });
  FMenu->addSeparator();
  FRestartItem = FMenu->addAction(QStringLiteral("Restart"));
  connect(FRestartItem, &QAction::triggered, this, [this] { Run(FActions.Restart); });
  connect(FMenu->addAction(QStringLiteral("E&xit")), &QAction::triggered, this,
          [this] { Run(FActions.Exit); });
  FIcon.setContextMenu(FMenu);
  connect(&FIcon, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason Reason) {
            // The modifiers are read when the signal arrives, because the activation signal does
            // not carry them.
            Clicked(Reason, QGuiApplication::queryKeyboardModifiers());
          });
  FListener = FSettings.AddListener([this](TQuillonSettings&) { SettingsChanged(); });
  // One initial call publishes the shared fields and sets the first icon before any settings
  // change arrives.
  Guarded([this] { SettingsChanged(); });
}

TTrayIcon::~TTrayIcon() {
  // The listener goes first, so a settings change during teardown no longer reaches this object.
  if (FListener) FSettings.RemoveListener(*FListener);
  FIcon.hide();
  if (FShared != nullptr) {
    FShared->SetAppWindow(0);
    FShared->SetTrayIconShown(false);
    FShared->SetAwake(false);
  }
  delete FMenu;
}

void TTrayIcon::SetCustomMenu(const TCustomMenu& Menu) {
  // Only the first call inserts the custom submenu, which is placed just above Restart.
  if (FCustomMenuItem != nullptr) return;
  FCustomMenuItem = AddCustomMenu(*FMenu, FRestartItem, Menu);
}

bool TTrayIcon::Show() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) {
    std::fputs("quillon: no notification area (system tray) is available; running without one\n",
               stderr);
    return false;
  }
  FIcon.show();
  return true;
}

QString TTrayIcon::Tip() const { return FIcon.toolTip(); }

void TTrayIcon::SettingsChanged() {
  const bool Sleep = FSettings.Get(Setting::Sleep);
  if (FShared != nullptr) {
    // Without an AppWindow action, 0 is published.
    FShared->SetAppWindow(FActions.AppWindow ? FActions.AppWindow() : 0);
    FShared->SetTrayIconShown(true);
    // A pinned article keeps Awake false even when Sleep is off.
    FShared->SetAwake(!Sleep && !FSettings.ArticlePinned());
  }
  FSleepItem->setChecked(Sleep);
  UpdateState();
}

void TTrayIcon::UpdateState() {
  const TTrayState State =
      TrayStateOf(FSettings.Get(Setting::Active), FSettings.Get(Setting::Sleep));
  // FState starts as None, which TrayStateOf never returns, so the first call always sets the icon
  // and tip.
  if (State == FState) return;
  FState = State;
  FIcon.setIcon(StateIcon(State));
  FIcon.setToolTip(QString::fromStdString(TrayTip(State, "Quillon")));
}

// Nothing here ticks the item or changes the icon. SettingsChanged does that.
void TTrayIcon::ToggleSleep() { FSettings.Set(Setting::Sleep, !FSettings.Get(Setting::Sleep)); }

void TTrayIcon::Clicked(QSystemTrayIcon::ActivationReason Reason, Qt::KeyboardModifiers Modifiers) {
  switch (TrayCommandOf(Reason, Modifiers)) {
    case TTrayCommand::Search:
      Run(FActions.Search);
      break;
    case TTrayCommand::Configure:
      Run(FActions.Configure);
      break;
    case TTrayCommand::WebSite:
      Run(FActions.WebSite);
      break;
    case TTrayCommand::ToggleSleep:
      // Unlike the menu item, a Ctrl+Shift click goes through Run and is ignored while Busy is
      // set.
      Run([this] { ToggleSleep(); });
      break;
    case TTrayCommand::Exit:
      Run(FActions.Exit);
      break;
    case TTrayCommand::Menu:
    case TTrayCommand::None:
      // Qt opens the context menu itself.
      break;
  }
}

void TTrayIcon::Run(const std::function<void()>& Action) {
  // An unset action returns before Busy is touched.
  if (!Action) return;
  // A lookup under way (here or in a plug-in's process) is not interrupted.
  if (FShared != nullptr && FShared->Busy()) return;
  // Busy is held for the whole action, so a second click during it is turned away by the check
  // above.
  if (FShared != nullptr) FShared->SetBusy(true);
  Guarded(Action);
  if (FShared != nullptr) FShared->SetBusy(false);
}

}  // namespace quillon
