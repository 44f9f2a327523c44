// The viewer bar docking onto other windows' caption bars, over a scripted window watcher:
// what the user sees is where the bar is, whether it follows, and what Docking holds.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <memory>
#include <utility>
#include <vector>

#include "ui/FakeWindowWatcher.h"
#include "ui/UiFixture.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

using test::TFakeWindowWatcher;

constexpr TWindowId One = 0x100;
constexpr TWindowId Two = 0x200;
constexpr TWindowId Ours = 0x300;  // the viewer as the watcher names it
constexpr TScreenRect OneFrame{100, 200, 700, 500};
constexpr TScreenRect TwoFrame{150, 550, 750, 700};

// Counts the repaints that show the bar's docked and active look.
class TCountingViewer final : public TfrmViewer {
 public:
  using TfrmViewer::TfrmViewer;
  int LookUpdates = 0;
  bool HotKeyShowing() const override { return FHotKeyShow; }

 protected:
  void ActiveLookUpdate() override {
    ++LookUpdates;
    TfrmViewer::ActiveLookUpdate();
  }
};

class HookFormTest : public ::testing::Test {
 protected:
  HookFormTest() {
    FWatcher.Add(One, TFakeWindowWatcher::Titled(OneFrame));
    FWatcher.Add(Two, TFakeWindowWatcher::Titled(TwoFrame));
    FWatcher.Front = One;
  }

  std::unique_ptr<TCountingViewer> Make(TWindowWatcher* With) {
    return std::make_unique<TCountingViewer>(FFixture.Settings.get(), nullptr, &FFixture.Errors,
                                             nullptr, With);
  }
  // A viewer shown while One is in front; another program keeps the focus.
  std::unique_ptr<TCountingViewer> Shown() {
    auto Viewer = Make(&FWatcher);
    Viewer->show();
    InFront();
    return Viewer;
  }
  // A window of another program has the focus (the offscreen platform activates what it
  // shows, the viewer too).
  void InFront() {
    FOther.show();
    FOther.activateWindow();
    QApplication::processEvents();
  }
  static QPoint Spot(const TfrmViewer& Viewer, const TScreenRect& Frame) {
    const TPoint At = DockPoint(Frame, Viewer.DockOffsets());
    return {At.X, At.Y};
  }
  static QPoint Parked(const TfrmViewer& Viewer, const TScreenRect& Area) {
    const TPoint At = ParkPoint(Area, Viewer.DockOffsets());
    return {At.X, At.Y};
  }
  bool StoredDocking() { return FFixture.Settings->Get(Setting::Docking); }
  // Drags the grip from its middle to bring the bar's corner to To, and drops it.
  static void Drag(TfrmViewer& Viewer, QPoint To) {
    const QPoint Grip(6, 8);
    Viewer.GripMouseDown(Viewer.pos() + Grip);
    const QPoint From = Viewer.pos();
    for (int Step = 1; Step <= 10; ++Step)
      Viewer.GripMouseMove(From + (To - From) * Step / 10 + Grip);
  }

  test::TViewerFixture FFixture;
  TFakeWindowWatcher FWatcher;
  QWidget FOther;
};

TEST_F(HookFormTest, TheHookIsOnExactlyWhileDockedAndOffOnceTheWindowGoes) {
  auto Viewer = Make(&FWatcher);
  EXPECT_TRUE(Viewer->Docked()) << "Docking defaults on";
  EXPECT_EQ(FWatcher.HookOnCount, 1);
  FFixture.Settings->Set(Setting::Docking, false);
  FFixture.Settings->Set(Setting::Docking, false);
  EXPECT_FALSE(Viewer->Docked());
  EXPECT_EQ(FWatcher.HookOffCount, 1);
  FFixture.Settings->Set(Setting::Docking, true);
  FFixture.Settings->Set(Setting::Docking, true);
  EXPECT_EQ(FWatcher.HookOnCount, 2);
  EXPECT_EQ(FWatcher.HookOffCount, 1);
  Viewer.reset();
  EXPECT_EQ(FWatcher.HookOffCount, 2);
  EXPECT_FALSE(FWatcher.Hooked);
  EXPECT_FALSE(FWatcher.OnActivated || FWatcher.OnMoved || FWatcher.OnStateChanged ||
               FWatcher.OnWorkAreaChanged)
      << "the watcher would call into a destroyed window";
}

TEST_F(HookFormTest, ShownItSitsOnTheCaptionOfTheWindowInFrontLeftOfItsButtons) {
  auto Viewer = Shown();
  const int Edge = Viewer->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  // The fake's decorations: a 1 pixel border under a 20 pixel title.
  EXPECT_EQ(Viewer->DockOffsets(), (TDockOffsets{-Viewer->width() - 3 * 19 - 1 - Edge, 1}));
  EXPECT_EQ(Viewer->DockedWindow(), One);
  EXPECT_EQ(Viewer->pos(), Spot(*Viewer, OneFrame));
  EXPECT_EQ(FWatcher.Tracked, One);
  EXPECT_TRUE(Viewer->isVisible());
}

TEST_F(HookFormTest, ActivationOfAnotherWindow) {
  enum TWhere { StaysOnOne, OnTwo, Parks };
  struct TCase {
    const char* Name;
    TWindowFacts Facts;
    bool Dragging;
    bool ViewerInFront;
    TWhere Where;
  };
  TWindowFacts Own = TFakeWindowWatcher::Titled(TwoFrame);
  Own.Own = true;
  TWindowFacts Captionless = TFakeWindowWatcher::Titled(TwoFrame);
  Captionless.HasCaption = false;
  TWindowFacts Dialog = TFakeWindowWatcher::Titled(TwoFrame);
  Dialog.ModalFrame = true;
  const TWindowFacts Suitable = TFakeWindowWatcher::Titled(TwoFrame);
  const TCase Cases[] = {
      {"a suitable window docks the bar", Suitable, false, false, OnTwo},
      {"one of the program's own windows is passed over", Own, false, false, StaysOnOne},
      {"a window without caption parks the bar", Captionless, false, false, Parks},
      {"a modal dialog parks the bar", Dialog, false, false, Parks},
      {"nothing moves while the bar is dragged", Suitable, true, false, StaysOnOne},
      {"nothing moves while the viewer is in front", Suitable, false, true, StaysOnOne},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FWatcher.Windows[Two] = Case.Facts;
    FWatcher.Front = One;
    auto Viewer = Shown();
    ASSERT_EQ(Viewer->DockedWindow(), One);
    if (Case.Dragging) Viewer->GripMouseDown(Viewer->pos() + QPoint(6, 8));
    if (Case.ViewerInFront) {
      // Two was reported, but the viewer has taken the front since.
      FWatcher.Front = Ours;
      FWatcher.Windows[Ours] = TFakeWindowWatcher::Titled({}, {});
      FWatcher.Windows[Ours].Own = true;
      ASSERT_TRUE(Viewer->IsForeground());
      FWatcher.FireActivated(Two);
    } else {
      FWatcher.Bring(Two);
    }
    switch (Case.Where) {
      case StaysOnOne:
        EXPECT_EQ(Viewer->DockedWindow(), One);
        EXPECT_EQ(Viewer->pos(), Spot(*Viewer, OneFrame));
        break;
      case OnTwo:
        EXPECT_EQ(Viewer->DockedWindow(), Two);
        EXPECT_EQ(Viewer->pos(), Spot(*Viewer, TwoFrame));
        EXPECT_EQ(FWatcher.Tracked, Two);
        break;
      case Parks:
        EXPECT_EQ(Viewer->DockedWindow(), 0U);
        EXPECT_EQ(Viewer->pos(), Parked(*Viewer, FWatcher.WorkArea));
        break;
    }
  }
}

TEST_F(HookFormTest, TheBarFollowsItsWindowAndParksWhenTheWindowTurnsUnsuitable) {
  auto Viewer = Shown();
  FWatcher.MoveBy(One, 100, 80);
  EXPECT_EQ(Viewer->pos(), Spot(*Viewer, FWatcher.Windows[One].Frame));
  EXPECT_EQ(Viewer->pos(), Spot(*Viewer, OneFrame) + QPoint(100, 80));
  // Another window moving, not in front: nothing.
  FWatcher.MoveBy(Two, 5, 5);
  EXPECT_EQ(Viewer->DockedWindow(), One);

  FWatcher.Windows[One].Viewable = false;  // minimised
  FWatcher.FireStateChanged(One);
  EXPECT_EQ(Viewer->DockedWindow(), 0U);
  EXPECT_EQ(Viewer->pos(), Parked(*Viewer, FWatcher.WorkArea));
  EXPECT_EQ(FWatcher.Tracked, 0U);
  EXPECT_TRUE(Viewer->isVisible());

  // Parked, it moves with the work area.
  FWatcher.WorkArea = {0, 24, 1000, 768};
  FWatcher.FireWorkAreaChanged();
  EXPECT_EQ(Viewer->pos(), Parked(*Viewer, FWatcher.WorkArea));
  EXPECT_EQ(Viewer->pos().y(), 24);

  // Restored and activated: on it again.
  FWatcher.Windows[One].Viewable = true;
  FWatcher.Bring(One);
  EXPECT_EQ(Viewer->DockedWindow(), One);
  EXPECT_EQ(Viewer->pos(), Spot(*Viewer, FWatcher.Windows[One].Frame));
}

TEST_F(HookFormTest, DraggingTheGrip) {
  struct TCase {
    const char* Name;
    bool TwoSuitable;
    QPoint Offset;  // from Two's dock spot
    bool Snaps;
  };
  const TCase Cases[] = {
      {"near a suitable window's dock spot", true, {12, 10}, true},
      {"50 pixels off each way still snaps", true, {-50, 50}, true},
      {"51 pixels off does not", true, {0, 51}, false},
      {"an unsuitable window never takes the bar", false, {0, 0}, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FWatcher.Windows[Two] = TFakeWindowWatcher::Titled(TwoFrame);
    FWatcher.Windows[Two].CanMaximize = Case.TwoSuitable;
    FWatcher.Front = One;
    FWatcher.ActivateCalls.clear();
    FFixture.Settings->Set(Setting::Docking, true);
    auto Viewer = Shown();
    const QPoint To = Spot(*Viewer, TwoFrame) + Case.Offset;
    Drag(*Viewer, To);
    EXPECT_EQ(Viewer->pos(), Case.Snaps ? Spot(*Viewer, TwoFrame) : To) << "while dragged";
    Viewer->GripMouseUp();
    EXPECT_EQ(Viewer->Docked(), Case.Snaps);
    EXPECT_EQ(StoredDocking(), Case.Snaps);
    if (Case.Snaps) {
      EXPECT_EQ(Viewer->DockedWindow(), Two);
      EXPECT_EQ(Viewer->pos(), Spot(*Viewer, TwoFrame));
      EXPECT_EQ(FWatcher.ActivateCalls, std::vector<TWindowId>{Two}) << "Two comes to the front";
    } else {
      EXPECT_EQ(Viewer->DockedWindow(), 0U);
      EXPECT_EQ(Viewer->pos(), To) << "it stays where it was dropped";
      EXPECT_TRUE(FWatcher.ActivateCalls.empty());
      EXPECT_FALSE(FWatcher.Hooked);
    }
  }
}

TEST_F(HookFormTest, ABarDroppedAwayFromAnyCaptionKeepsItsPlace) {
  auto Viewer = Shown();
  const QPoint To(300, 650);
  Drag(*Viewer, To);
  Viewer->GripMouseUp();
  ASSERT_FALSE(Viewer->Docked());
  EXPECT_FALSE(StoredDocking());
  EXPECT_TRUE(Viewer->UserPlaced());
  Viewer->hide();
  Viewer->show();
  EXPECT_EQ(Viewer->pos(), To) << "shown again where it was left";
  FWatcher.Hooked = true;  // a late report of the watcher
  FWatcher.Bring(One);
  EXPECT_EQ(Viewer->pos(), To) << "an undocked bar follows no window";
}

// Dragged off its window and docked again (the menu, the settings) with that same window
// in front, the bar stayed where it had been dropped: it still counted that window as
// the one it sat on, so docking onto it again did nothing.
TEST_F(HookFormTest, DockingAgainAfterADragOffReturnsTheBarToTheSameWindow) {
  auto Viewer = Shown();
  Drag(*Viewer, QPoint(300, 650));
  Viewer->GripMouseUp();
  ASSERT_FALSE(Viewer->Docked());
  EXPECT_EQ(Viewer->DockedWindow(), 0U);
  FFixture.Settings->Set(Setting::Docking, true);
  EXPECT_TRUE(Viewer->Docked());
  EXPECT_EQ(Viewer->DockedWindow(), One);
  EXPECT_EQ(Viewer->pos(), Spot(*Viewer, OneFrame));
}

// A drag whose release never reached the grip (another program took the mouse) left the
// bar dragging for good, and a dragging bar ignores every window's activation and move.
TEST_F(HookFormTest, ADragWhoseReleaseWentElsewhereEndsWithTheNextMove) {
  auto Viewer = Shown();
  QLabel& Grip = *Viewer->Grip();
  const QPoint At(6, 8);
  const auto Send = [&](QEvent::Type Type, QPoint Local, Qt::MouseButton Button,
                        Qt::MouseButtons Held) {
    QMouseEvent Event(Type, Local, Grip.mapToGlobal(Local), Button, Held, Qt::NoModifier);
    QApplication::sendEvent(&Grip, &Event);
  };
  Send(QEvent::MouseButtonPress, At, Qt::LeftButton, Qt::LeftButton);
  const QPoint Away(-200, 400);
  Send(QEvent::MouseMove, At + Away, Qt::NoButton, Qt::LeftButton);
  ASSERT_TRUE(Viewer->Dragging());
  const QPoint Dropped = Viewer->pos();
  Send(QEvent::MouseMove, At + Away + QPoint(5, 5), Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(Viewer->Dragging());
  EXPECT_EQ(Viewer->pos(), Dropped) << "ended where the button was let go";
  EXPECT_FALSE(Viewer->Docked());

  FFixture.Settings->Set(Setting::Docking, true);
  FWatcher.Bring(Two);
  EXPECT_EQ(Viewer->DockedWindow(), Two);
}

TEST_F(HookFormTest, TheDockingSettingAndTheMenuItemDockAndUndock) {
  auto Viewer = Shown();
  QAction* Item = Viewer->DockItem();
  ASSERT_TRUE(Item->isEnabled());
  const QList<QAction*> Items = Viewer->Popup()->actions();
  ASSERT_TRUE(Items.contains(Item));
  EXPECT_EQ(Items.at(Items.indexOf(Item) + 1)->text(), QStringLiteral("Configure"));
  emit Viewer->Popup()->aboutToShow();
  EXPECT_TRUE(Item->isChecked());
  const auto OnTop = [&] {
    return Viewer->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint);
  };
  EXPECT_TRUE(OnTop()) << "docked: on top of the window it sits on";

  Item->trigger();  // off
  EXPECT_FALSE(Viewer->Docked());
  EXPECT_FALSE(StoredDocking());
  EXPECT_FALSE(OnTop());
  EXPECT_TRUE(Viewer->isVisible()) << "changing the stacking must not hide the window";
  EXPECT_EQ(Viewer->pos(), Parked(*Viewer, FWatcher.WorkArea));

  FFixture.Settings->Set(Setting::Docking, true);  // as the configuration window does it
  EXPECT_TRUE(Viewer->Docked());
  EXPECT_TRUE(Item->isChecked());
  EXPECT_TRUE(OnTop());
  EXPECT_EQ(Viewer->pos(), Spot(*Viewer, OneFrame));

  // Turned on while hidden, the bar shows.
  Item->trigger();
  Viewer->hide();
  Item->trigger();
  EXPECT_TRUE(Viewer->isVisible());
  EXPECT_EQ(Viewer->DockedWindow(), One);
}

TEST_F(HookFormTest, WithoutAWatcherTheBarFloatsAndDockingIsLeftAsStored) {
  FFixture.Settings->Set(Setting::Docking, true);
  auto Viewer = Make(nullptr);
  Viewer->show();
  QApplication::processEvents();
  EXPECT_FALSE(Viewer->Docked());
  EXPECT_FALSE(Viewer->DockItem()->isEnabled());
  EXPECT_TRUE(Viewer->Popup()->toolTipsVisible());
  EXPECT_TRUE(Viewer->DockItem()->toolTip().contains(QStringLiteral("X11")));
  // Flush with the top right of the screen's work area, as before docking existed.
  const QRect Area = Viewer->screen()->availableGeometry();
  EXPECT_EQ(Viewer->geometry().topRight(), Area.topRight());
  // A drag moves the bar and leaves the user's choice alone.
  Drag(*Viewer, QPoint(100, 100));
  Viewer->GripMouseUp();
  EXPECT_EQ(Viewer->pos(), QPoint(100, 100));
  EXPECT_TRUE(Viewer->Popup()->actions().contains(Viewer->DockItem()));
  Viewer->hide();
  Viewer->show();
  EXPECT_EQ(Viewer->pos(), QPoint(100, 100));
  EXPECT_TRUE(StoredDocking()) << "Docking was overwritten where nothing can dock";
  Viewer.reset();
  EXPECT_TRUE(StoredDocking());
}

// The results of a word captured in another program come to the pointer while the bar
// sits on no window, stay wholly on the screen as they grow, and the bar goes back to its
// own place once they are closed; a bar on a window stays there.
TEST_F(HookFormTest, TheViewerKeepsOffTheTaskbarAtEveryShowExactlyWhenTaskBarWasOffAtStart) {
  for (const bool OnTaskbar : {true, false}) {
    SCOPED_TRACE(OnTaskbar ? "on the taskbar" : "off the taskbar");
    FFixture.Settings->Set(Setting::TaskBar, OnTaskbar);
    FWatcher.SkipTaskbarCalls.clear();
    auto Viewer = Make(&FWatcher);
    // Changed while the program runs, it takes a restart.
    FFixture.Settings->Set(Setting::TaskBar, !OnTaskbar);
    Viewer->show();
    Viewer->hide();
    Viewer->show();
    const auto Id = static_cast<TWindowId>(Viewer->winId());
    using TCalls = std::vector<std::pair<TWindowId, bool>>;
    const TCalls Expected = OnTaskbar ? TCalls{} : TCalls{{Id, true}, {Id, true}};
    EXPECT_EQ(FWatcher.SkipTaskbarCalls, Expected);
  }
}

TEST_F(HookFormTest, CapturedResultsComeToThePointerAndTheBarGoesBackAfter) {
  enum TState : std::uint8_t { OnOne, Parked, DroppedByUser };
  struct TCase {
    const char* Name;
    TState State;
    TPoint Pointer;
  };
  const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
  const TCase Cases[] = {
      {"docked on a window: it stays", OnOne, {200, 100}},
      {"parked: at the pointer", Parked, {200, 100}},
      {"parked, no pointer known: centred at the top", Parked, {-1, -1}},
      {"where the user dropped it: at the pointer", DroppedByUser, {200, 100}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FFixture.Settings->Set(Setting::Docking, true);
    FWatcher.Windows[One] = TFakeWindowWatcher::Titled(OneFrame);
    FWatcher.Front = One;
    auto Viewer = Shown();
    if (Case.State == Parked) {
      FWatcher.Windows[One].Viewable = false;
      FWatcher.FireStateChanged(One);
    } else if (Case.State == DroppedByUser) {
      Drag(*Viewer, QPoint(300, 400));
      Viewer->GripMouseUp();
    }
    const QPoint Before = Viewer->pos();
    Viewer->PlaceAtPointer(Case.Pointer);
    if (Case.State == OnOne) {
      EXPECT_EQ(Viewer->pos(), Before);
      EXPECT_FALSE(Viewer->AtPointer());
      continue;
    }
    const QPoint Expected =
        Case.Pointer.X == -1
            ? QPoint(Screen.left() + (Screen.width() - Viewer->width()) / 2, Screen.top())
            : QPoint(Case.Pointer.X + 2, Case.Pointer.Y + 2);
    EXPECT_EQ(Viewer->pos(), Expected);
    // Near the bottom the results show above the pointer, and growing they stay on screen.
    Viewer->PlaceAtPointer({200, Screen.bottom() - 10});
    Viewer->resize(Viewer->width(), 300);
    EXPECT_EQ(Viewer->geometry().bottom(), Screen.bottom() - 10 - 2 - 1);
    Viewer->CloseResults();
    EXPECT_EQ(Viewer->pos(), Before) << "the pointer's spot was kept as the bar's place";
    EXPECT_FALSE(Viewer->AtPointer());
  }
}

TEST_F(HookFormTest, TheGripShowsTheDockingState) {
  auto Viewer = Shown();
  const auto GripColour = [&] { return Viewer->Grip()->pixmap().toImage().pixelColor(0, 0); };
  const QColor Docked = GripColour();
  FFixture.Settings->Set(Setting::Docking, false);
  EXPECT_NE(GripColour(), Docked);
  FFixture.Settings->Set(Setting::Docking, true);
  EXPECT_EQ(GripColour(), Docked);
}

TEST_F(HookFormTest, AHotKeyShowDoesNotRepaintOnItsOwnActivation) {
  auto Viewer = Shown();
  ASSERT_FALSE(Viewer->isActiveWindow());
  Viewer->LookUpdates = 0;
  Viewer->PressFocusHotKey();
  QApplication::processEvents();
  ASSERT_TRUE(Viewer->isActiveWindow());
  EXPECT_EQ(Viewer->LookUpdates, 0);
  EXPECT_FALSE(Viewer->HotKeyShowing()) << "ended by the activation";
  InFront();
  EXPECT_GT(Viewer->LookUpdates, 0) << "a later activation change repaints";
}

}  // namespace
}  // namespace quillon
