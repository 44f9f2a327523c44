/*
 * Tests the tray in two layers: the free functions that map the Active and Sleep settings to a
 * state and tip, and a click reason with its modifiers to a command; then a TTrayIcon built over
 * the fixture's settings, a shared block and program actions whose callbacks append their names to
 * FRan. While it lives, the tray fills the shared block with the window value, the shown flag and
 * the awake flag, and it clears them when destroyed. Clicks run their actions unless the shared
 * block is busy.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "ui/TrayIcon.h"
#include "ui/UiFixture.h"

namespace quillon {
namespace {

// Inactive outranks Sleep: both rows with Active false give the same state and tip whatever Sleep
// says.
TEST(TrayIconTest, StateAndTipFollowActiveAndSleep) {
  struct TCase {
    bool Active;
    bool Sleep;
    TTrayState State;
    const char* Tip;
  } Cases[] = {
      {true, false, TTrayState::Active, "Quillon"},
      {true, true, TTrayState::Sleeping, "Quillon - Sleep"},
      {false, false, TTrayState::Inactive, "Quillon - inactive"},
      {false, true, TTrayState::Inactive, "Quillon - inactive"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Tip);
    EXPECT_EQ(TrayStateOf(Case.Active, Case.Sleep), Case.State);
    EXPECT_EQ(TrayTip(Case.State, "Quillon"), Case.Tip);
  }
}

// Modifiers count only on Trigger: a double click searches even with Ctrl held, and Ctrl+Alt exits
// with or without Shift.
TEST(TrayIconTest, ClicksAskForTheirCommands) {
  using R = QSystemTrayIcon;
  struct TCase {
    const char* Name;
    R::ActivationReason Reason;
    Qt::KeyboardModifiers Modifiers;
    TTrayCommand Command;
  } Cases[] = {
      {"plain", R::Trigger, Qt::NoModifier, TTrayCommand::Search},
      {"Ctrl", R::Trigger, Qt::ControlModifier, TTrayCommand::Configure},
      {"Shift", R::Trigger, Qt::ShiftModifier, TTrayCommand::WebSite},
      {"Ctrl+Shift", R::Trigger, Qt::ControlModifier | Qt::ShiftModifier,
       TTrayCommand::ToggleSleep},
      {"Ctrl+Alt", R::Trigger, Qt::ControlModifier | Qt::AltModifier, TTrayCommand::Exit},
      {"Ctrl+Alt+Shift exits too", R::Trigger,
       Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, TTrayCommand::Exit},
      {"double click", R::DoubleClick, Qt::ControlModifier, TTrayCommand::Search},
      {"right button", R::Context, Qt::NoModifier, TTrayCommand::Menu},
      {"middle button", R::MiddleClick, Qt::NoModifier, TTrayCommand::None},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(TrayCommandOf(Case.Reason, Case.Modifiers), Case.Command);
  }
}

class TrayTest : public ::testing::Test {
 protected:
  TrayTest() {
    FActions.Search = [this] { FRan += "search;"; };
    FActions.Configure = [this] { FRan += "configure;"; };
    FActions.WebSite = [this] { FRan += "web;"; };
    FActions.Exit = [this] { FRan += "exit;"; };
    FActions.AppWindow = [] { return 0x1234U; };
  }

  test::TViewerFixture FFixture;
  // The shared block lives at a path in the fixture's temporary folder, so each test starts from
  // its own.
  TSharedData FShared{(FFixture.Temp / "block").string()};
  TProgramActions FActions;
  std::string FRan;
};

TEST_F(TrayTest, MenuHoldsTheItemsInOrder) {
  TTrayIcon Tray(*FFixture.Settings, &FShared, FActions);
  QStringList Items;
  // Separators become "-" so the whole menu, mnemonic ampersands included, compares as one string.
  for (const QAction* Item : Tray.Menu()->actions())
    Items << (Item->isSeparator() ? QStringLiteral("-") : Item->text());
  EXPECT_EQ(Items.join(QLatin1Char('|')).toStdString(),
            "Searc&h...|-|&Sleep|&Configure...|-|&Help|&About|-|Restart|E&xit");
  // The first item, Search, is the bold one.
  EXPECT_TRUE(Tray.Menu()->actions().front()->font().bold());
}

TEST_F(TrayTest, SleepSwitchesStateTipCheckMarkAndTheSharedBlock) {
  TTrayIcon Tray(*FFixture.Settings, &FShared, FActions);
  EXPECT_EQ(Tray.State(), TTrayState::Active);
  EXPECT_EQ(Tray.Tip(), "Quillon");
  EXPECT_EQ(FShared.AppWindow(), 0x1234U);
  EXPECT_TRUE(FShared.TrayIconShown());
  EXPECT_TRUE(FShared.Awake());

  // Triggering the menu item goes through Setting::Sleep, and state, tip, check mark and shared
  // Awake all follow it.
  Tray.SleepItem()->trigger();
  EXPECT_TRUE(FFixture.Settings->Get(Setting::Sleep));
  EXPECT_EQ(Tray.State(), TTrayState::Sleeping);
  EXPECT_EQ(Tray.Tip(), "Quillon - Sleep");
  EXPECT_TRUE(Tray.SleepItem()->isChecked());
  EXPECT_FALSE(FShared.Awake());

  // Ctrl+Shift+click wakes it again; a pinned article keeps it from being awake.
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_FALSE(FFixture.Settings->Get(Setting::Sleep));
  EXPECT_FALSE(Tray.SleepItem()->isChecked());
  // Awake is recomputed from settings changed after the tray was built; a pinned article alone
  // keeps it false.
  FFixture.Settings->SetArticlePinned(true);
  EXPECT_FALSE(FShared.Awake());
  FFixture.Settings->SetArticlePinned(false);
  EXPECT_TRUE(FShared.Awake());

  // The tip follows the Active setting without any call on the tray.
  FFixture.Settings->Set(Setting::Active, false);
  EXPECT_EQ(Tray.Tip(), "Quillon - inactive");
}

TEST_F(TrayTest, ClicksRunTheirCommandsButNotWhileALookupRuns) {
  TTrayIcon Tray(*FFixture.Settings, &FShared, FActions);
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::NoModifier);
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::ControlModifier);
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::ShiftModifier);
  Tray.Clicked(QSystemTrayIcon::DoubleClick, Qt::NoModifier);
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::ControlModifier | Qt::AltModifier);
  // Each click runs its action at once, in click order.
  EXPECT_EQ(FRan, "search;configure;web;search;exit;");
  EXPECT_FALSE(FShared.Busy());

  FRan.clear();
  // While busy, no click runs an action or toggles Sleep, and the busy flag is left as it was.
  FShared.SetBusy(true);
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::NoModifier);
  Tray.Clicked(QSystemTrayIcon::Trigger, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(FRan, "");
  EXPECT_FALSE(FFixture.Settings->Get(Setting::Sleep));
  EXPECT_TRUE(FShared.Busy());
}

// The tray lives only inside the braces, so the checks below see what its destructor left.
TEST_F(TrayTest, GoingAwayClearsTheSharedBlock) {
  { TTrayIcon Tray(*FFixture.Settings, &FShared, FActions); }
  EXPECT_EQ(FShared.AppWindow(), 0U);
  EXPECT_FALSE(FShared.TrayIconShown());
  EXPECT_FALSE(FShared.Awake());
}

}  // namespace
}  // namespace quillon
