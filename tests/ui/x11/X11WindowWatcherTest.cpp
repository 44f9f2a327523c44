// The X11 window watcher as the viewer bar meets it: on a real X server (Xvfb) under a
// real window manager (openbox), watching real clients (xterm) that xdotool and xprop
// activate, move, minimise and change. UnderOpenbox.sh starts the server and openbox.
// Run with --churn, the program is the other client of the churn test instead: it makes
// and destroys windows until it is killed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/X11WindowWatcher.h"

namespace quillon::test {
namespace {

QApplication& Application() {
  static int Argc = 1;
  static char Name[] = "ui_x11_tests";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return new QApplication(Argc, Argv);
  }();
  return *App;
}

// Runs a shell command; its standard output.
std::string Shell(const std::string& Command) {
  std::string Output;
  FILE* Pipe = popen(Command.c_str(), "r");
  if (Pipe == nullptr) return Output;
  char Buffer[4096];
  std::size_t Read = 0;
  while ((Read = fread(Buffer, 1, sizeof Buffer, Pipe)) > 0) Output.append(Buffer, Read);
  pclose(Pipe);
  return Output;
}

void Xdotool(const std::string& Arguments) { Shell("xdotool " + Arguments + " 2>/dev/null"); }

// Lets the event loop run until Ready holds, at most Ms milliseconds: on a loaded machine
// openbox can take seconds to answer a move.
template <class F>
bool WaitFor(F Ready, int Ms = 10000) {
  return QTest::qWaitFor(Ready, Ms);
}

// The four cardinals of a window's _NET_FRAME_EXTENTS as xprop prints them.
TFrameExtents XpropExtents(TWindowId Window) {
  const std::string Text =
      Shell("xprop -id " + std::to_string(Window) + " _NET_FRAME_EXTENTS 2>/dev/null");
  const auto Match =
      QRegularExpression(R"(= (\d+), (\d+), (\d+), (\d+))").match(QString::fromStdString(Text));
  if (!Match.hasMatch()) return {};
  return {Match.captured(1).toInt(), Match.captured(2).toInt(), Match.captured(3).toInt(),
          Match.captured(4).toInt()};
}

// The client's place and size as xwininfo tells them.
TScreenRect XwininfoClient(TWindowId Window) {
  const QString Text =
      QString::fromStdString(Shell("xwininfo -id " + std::to_string(Window) + " 2>/dev/null"));
  const auto Field = [&Text](const char* Name) {
    const auto Match = QRegularExpression(QString(Name) + R"(:\s+(-?\d+))").match(Text);
    return Match.hasMatch() ? Match.captured(1).toInt() : -1;
  };
  const int Left = Field("Absolute upper-left X");
  const int Top = Field("Absolute upper-left Y");
  return {Left, Top, Left + Field("Width"), Top + Field("Height")};
}

// An xterm titled Title; killed when it goes out of scope.
class TXterm {
 public:
  TXterm(const QString& Title, const QString& Geometry, const QStringList& Extra = {}) {
    FProcess.start("xterm", QStringList{"-T", Title, "-geometry", Geometry} + Extra);
    const std::string Found = Shell("timeout 10 xdotool search --sync --onlyvisible --name '^" +
                                    Title.toStdString() + "$' 2>/dev/null | head -1");
    Id = static_cast<TWindowId>(std::strtoul(Found.c_str(), nullptr, 10));
  }
  ~TXterm() { Close(); }
  TXterm(const TXterm&) = delete;
  TXterm& operator=(const TXterm&) = delete;

  void Close() {
    if (FProcess.state() == QProcess::NotRunning) return;
    FProcess.kill();
    FProcess.waitForFinished(3000);
  }
  std::string Arg() const { return std::to_string(Id); }

  TWindowId Id = 0;

 private:
  QProcess FProcess;
};

// What the watcher reported, in order.
struct TRecorder {
  std::vector<TWindowId> Activated, Moved, Changed;
  int WorkAreaChanges = 0;

  void Attach(TWindowWatcher& Watcher) {
    Watcher.OnActivated = [this](TWindowId Window) { Activated.push_back(Window); };
    Watcher.OnMoved = [this](TWindowId Window) { Moved.push_back(Window); };
    Watcher.OnStateChanged = [this](TWindowId Window) { Changed.push_back(Window); };
    Watcher.OnWorkAreaChanged = [this] { ++WorkAreaChanges; };
  }
  void Clear() { *this = TRecorder{}; }
  static bool Has(const std::vector<TWindowId>& List, TWindowId Window) {
    return std::find(List.begin(), List.end(), Window) != List.end();
  }
};

class X11WindowWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application();
    FWatcher = TX11WindowWatcher::Open();
    ASSERT_NE(FWatcher, nullptr) << "no window manager answers on this display";
    FEvents.Attach(*FWatcher);
  }

  // The frame as the user sees it: the client grown by what the window manager drew.
  static TScreenRect SeenFrame(TWindowId Window) {
    const TScreenRect Client = XwininfoClient(Window);
    const TFrameExtents Extents = XpropExtents(Window);
    return {Client.Left - Extents.Left, Client.Top - Extents.Top, Client.Right + Extents.Right,
            Client.Bottom + Extents.Bottom};
  }

  // The window manager framed the window: its parent is not the root.
  static bool IsFramed(TWindowId Window) {
    const std::string Parent =
        Shell("xwininfo -tree -id " + std::to_string(Window) + " | grep 'Parent window id'");
    return !Parent.empty() && Parent.find("(the root window)") == std::string::npos;
  }

  std::unique_ptr<TX11WindowWatcher> FWatcher;
  TRecorder FEvents;
};

TEST_F(X11WindowWatcherTest, AnXtermIsATitledWindowWhoseFrameHoldsItsDecorations) {
  TXterm One("One", "60x8+80+120");
  ASSERT_NE(One.Id, 0U);
  ASSERT_TRUE(WaitFor([&] { return XpropExtents(One.Id).Known(); }));
  const TWindowFacts Facts = FWatcher->Facts(One.Id);
  EXPECT_TRUE(Facts.Exists);
  EXPECT_TRUE(Facts.Viewable);
  EXPECT_TRUE(Facts.HasCaption);
  EXPECT_TRUE(Facts.CanMinimize);
  EXPECT_TRUE(Facts.CanMaximize);
  EXPECT_FALSE(Facts.ModalFrame);
  EXPECT_FALSE(Facts.Special);
  EXPECT_FALSE(Facts.Own);
  // openbox puts the frame, not the client, where the geometry asks.
  EXPECT_EQ(Facts.Frame.Left, 80);
  EXPECT_EQ(Facts.Frame.Top, 120);
  EXPECT_EQ(Facts.Frame, SeenFrame(One.Id));
  EXPECT_EQ(Facts.Extents, XpropExtents(One.Id));
  EXPECT_GT(Facts.Extents.Top, Facts.Extents.Left) << "a title bar above the client";
  // A normal window gets the decorations the window manager promised for one.
  EXPECT_EQ(FWatcher->SystemFrame(), Facts.Extents);
}

TEST_F(X11WindowWatcherTest, OwnWindowsAreKnownAsOursAndFramelessOnesHaveNoCaption) {
  for (const bool Frameless : {false, true}) {
    SCOPED_TRACE(Frameless ? "frameless" : "framed");
    QWidget Own(nullptr, Frameless ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
    Own.setWindowTitle("Own");
    Own.setGeometry(600, 400, 120, 80);
    Own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Own));
    const auto Id = static_cast<TWindowId>(Own.winId());
    ASSERT_TRUE(WaitFor([&] { return XpropExtents(Id).Known() != Frameless; }));
    const TWindowFacts Facts = FWatcher->Facts(Id);
    EXPECT_TRUE(Facts.Exists);
    EXPECT_TRUE(Facts.Own);
    EXPECT_EQ(Facts.HasCaption, !Frameless);
  }
}

struct TKindCase {
  const char* Name;
  QStringList XtermArguments;
  const char* Xprop;  // run on the window once it shows; "" for none
  bool ModalFrame;
  bool Special;
  bool HasCaption;
};

TEST_F(X11WindowWatcherTest, DialogsPanelsAndFullScreenWindowsAreToldApart) {
  const TKindCase Cases[] = {
      {"dialog type",
       {},
       "-f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE "
       "_NET_WM_WINDOW_TYPE_DIALOG",
       true,
       false,
       true},
      {"dock type",
       {},
       "-f _NET_WM_WINDOW_TYPE 32a -set _NET_WM_WINDOW_TYPE "
       "_NET_WM_WINDOW_TYPE_DOCK",
       false,
       true,
       true},
      {"full screen", {"-fullscreen"}, "", false, true, false},
      // Any client may write its own decorations: a title higher than any screen is none.
      {"impossible decorations",
       {},
       "-f _NET_FRAME_EXTENTS 32c -set _NET_FRAME_EXTENTS '1, 1, 100000, 5'",
       false,
       false,
       false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TXterm Window("Kind", "40x4+300+300", Case.XtermArguments);
    ASSERT_NE(Window.Id, 0U);
    if (*Case.Xprop != '\0') Shell("xprop -id " + Window.Arg() + " " + Case.Xprop);
    // The window manager redraws the frame after a hint changed; the watcher reads anew.
    EXPECT_TRUE(WaitFor([&] {
      const TWindowFacts Facts = FWatcher->Facts(Window.Id);
      return Facts.ModalFrame == Case.ModalFrame && Facts.Special == Case.Special &&
             Facts.HasCaption == Case.HasCaption;
    }));
    const TWindowFacts Facts = FWatcher->Facts(Window.Id);
    EXPECT_EQ(Facts.ModalFrame, Case.ModalFrame);
    EXPECT_EQ(Facts.Special, Case.Special);
    EXPECT_EQ(Facts.HasCaption, Case.HasCaption);
    EXPECT_LE(Facts.Frame.Height(), 768) << "no taller than the screen";
  }
}

TEST_F(X11WindowWatcherTest, ReportsActivationMovesAndMinimisingWhileHooked) {
  TXterm One("One", "60x8+80+120");
  TXterm Two("Two", "60x8+520+420");
  ASSERT_NE(One.Id, 0U);
  ASSERT_NE(Two.Id, 0U);
  FWatcher->SetHook(true);

  Xdotool("windowactivate --sync " + One.Arg());
  EXPECT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Activated, One.Id); }));
  EXPECT_EQ(FWatcher->Foreground(), One.Id);

  const TScreenRect Before = FWatcher->Facts(One.Id).Frame;
  FEvents.Clear();
  Xdotool("windowmove " + One.Arg() + " " + std::to_string(Before.Left + 100) + " " +
          std::to_string(Before.Top + 80));
  EXPECT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Moved, One.Id); }));
  EXPECT_TRUE(WaitFor([&] { return FWatcher->Facts(One.Id).Frame.Left == Before.Left + 100; }));
  const TScreenRect After = FWatcher->Facts(One.Id).Frame;
  EXPECT_EQ(After.Left - Before.Left, 100);
  EXPECT_EQ(After.Top - Before.Top, 80);
  EXPECT_EQ(After.Width(), Before.Width());
  // One move is told once however many events the server and openbox sent for it.
  EXPECT_EQ(std::count(FEvents.Moved.begin(), FEvents.Moved.end(), One.Id), 1);

  FEvents.Clear();
  Xdotool("windowminimize --sync " + One.Arg());
  EXPECT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Changed, One.Id); }));
  EXPECT_TRUE(WaitFor([&] { return !FWatcher->Facts(One.Id).Viewable; }));
  EXPECT_TRUE(FWatcher->Facts(One.Id).Exists);
}

TEST_F(X11WindowWatcherTest, FollowsTheTrackedWindowWhileAnotherIsInFront) {
  TXterm One("One", "60x8+80+120");
  TXterm Two("Two", "60x8+520+420");
  FWatcher->SetHook(true);
  Xdotool("windowactivate --sync " + Two.Arg());
  FWatcher->Track(One.Id);
  ASSERT_TRUE(WaitFor([&] { return FWatcher->Foreground() == Two.Id; }));
  FEvents.Clear();
  Xdotool("windowmove " + One.Arg() + " 100 150");
  EXPECT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Moved, One.Id); }));

  // Neither in front nor tracked: its moves are nobody's business.
  FWatcher->Track(0);
  FEvents.Clear();
  Xdotool("windowmove " + One.Arg() + " 120 170");
  QTest::qWait(500);
  EXPECT_FALSE(TRecorder::Has(FEvents.Moved, One.Id));
}

TEST_F(X11WindowWatcherTest, TellsOnlyWorkAreaChangesWhileUnhooked) {
  TXterm One("One", "60x8+80+120");
  TXterm Two("Two", "60x8+520+420");
  FWatcher->SetHook(true);
  Xdotool("windowactivate --sync " + One.Arg());
  ASSERT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Activated, One.Id); }));
  FWatcher->SetHook(false);
  FEvents.Clear();
  Xdotool("windowactivate --sync " + Two.Arg());
  Xdotool("windowmove " + Two.Arg() + " 500 400");
  Xdotool("windowminimize " + Two.Arg());

  // A panel that reserves 40 rows at the top shrinks the work area.
  const TScreenRect Whole = FWatcher->DesktopWorkArea();
  TXterm Panel("Panel", "40x2+0+0");
  Shell("xprop -id " + Panel.Arg() + " -f _NET_WM_STRUT 32c -set _NET_WM_STRUT '0, 0, 40, 0'");
  EXPECT_TRUE(WaitFor([&] { return FEvents.WorkAreaChanges > 0; }));
  EXPECT_EQ(FWatcher->DesktopWorkArea().Top, Whole.Top + 40);
  EXPECT_EQ(FWatcher->WorkAreaNear({100, 100, 200, 200}).Top, Whole.Top + 40);
  EXPECT_TRUE(FEvents.Activated.empty());
  EXPECT_TRUE(FEvents.Moved.empty());
  EXPECT_TRUE(FEvents.Changed.empty());

  Panel.Close();
  EXPECT_TRUE(WaitFor([&] { return FWatcher->DesktopWorkArea() == Whole; }));
}

TEST_F(X11WindowWatcherTest, TopLevelAtFindsTheTopmostFrameAtAPoint) {
  TXterm One("One", "60x8+80+120");
  TXterm Two("Two", "60x8+200+160");
  ASSERT_TRUE(WaitFor([&] { return FWatcher->Facts(Two.Id).Viewable; }));
  const TScreenRect OneFrame = FWatcher->Facts(One.Id).Frame;
  const TScreenRect TwoFrame = FWatcher->Facts(Two.Id).Frame;
  const int OverlapX = TwoFrame.Left + 10;
  const int OverlapY = TwoFrame.Top + 10;
  ASSERT_LT(OverlapX, OneFrame.Right);
  ASSERT_LT(OverlapY, OneFrame.Bottom);

  Xdotool("windowactivate --sync " + One.Arg());
  EXPECT_TRUE(WaitFor([&] { return FWatcher->TopLevelAt(OverlapX, OverlapY) == One.Id; }));
  Xdotool("windowactivate --sync " + Two.Arg());
  EXPECT_TRUE(WaitFor([&] { return FWatcher->TopLevelAt(OverlapX, OverlapY) == Two.Id; }));
  // The caption belongs to the window; the edges are half-open.
  EXPECT_EQ(FWatcher->TopLevelAt(OneFrame.Left, OneFrame.Top), One.Id);
  EXPECT_EQ(FWatcher->TopLevelAt(OneFrame.Left - 1, OneFrame.Top), 0U);
  EXPECT_EQ(FWatcher->TopLevelAt(TwoFrame.Right - 1, TwoFrame.Bottom - 1), Two.Id);
  EXPECT_EQ(FWatcher->TopLevelAt(TwoFrame.Right, TwoFrame.Bottom), 0U);
  EXPECT_EQ(FWatcher->TopLevelAt(1000, 5), 0U);
  // A minimised window keeps its frame but is not there to be dropped on.
  Xdotool("windowminimize --sync " + Two.Arg());
  EXPECT_TRUE(WaitFor([&] { return FWatcher->TopLevelAt(OverlapX, OverlapY) == One.Id; }));
}

TEST_F(X11WindowWatcherTest, AWindowDestroyedBetweenCallsIsGone) {
  auto One = std::make_unique<TXterm>("One", "60x8+80+120");
  const TWindowId Id = One->Id;
  ASSERT_NE(Id, 0U);
  FWatcher->SetHook(true);
  Xdotool("windowactivate --sync " + One->Arg());
  FWatcher->Track(Id);
  ASSERT_TRUE(FWatcher->Facts(Id).Exists);
  const TScreenRect Frame = FWatcher->Facts(Id).Frame;
  FEvents.Clear();
  One.reset();

  EXPECT_TRUE(WaitFor([&] { return !FWatcher->Facts(Id).Exists; }));
  EXPECT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Changed, Id); }));
  EXPECT_NE(FWatcher->TopLevelAt(Frame.Left + 5, Frame.Top + 5), Id);
  // Asking about, following or activating a window that is gone changes nothing.
  FWatcher->Track(Id);
  FWatcher->Activate(Id);
  FWatcher->SetHook(false);
  FWatcher->SetHook(true);
  QTest::qWait(200);
  EXPECT_FALSE(FWatcher->Facts(Id).Exists);
  EXPECT_TRUE(FWatcher->Connected());
}

TEST_F(X11WindowWatcherTest, ActivateBringsAWindowToTheFront) {
  TXterm One("One", "60x8+80+120");
  TXterm Two("Two", "60x8+520+420");
  Xdotool("windowactivate --sync " + Two.Arg());
  FWatcher->Activate(One.Id);
  EXPECT_TRUE(WaitFor([&] { return FWatcher->Foreground() == One.Id; }));
  EXPECT_EQ(Shell("xdotool getactivewindow"), One.Arg() + "\n");
}

// Whether both hints that keep a window off taskbars and pagers are in its _NET_WM_STATE
// as xprop prints it (an absent property prints no atoms).
bool SkipsTaskbar(TWindowId Window) {
  const std::string Text =
      Shell("xprop -id " + std::to_string(Window) + " _NET_WM_STATE 2>/dev/null");
  const bool Taskbar = Text.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
  const bool Pager = Text.find("_NET_WM_STATE_SKIP_PAGER") != std::string::npos;
  EXPECT_EQ(Taskbar, Pager) << Text;
  return Taskbar && Pager;
}

TEST_F(X11WindowWatcherTest, AWindowKeptOffTheTaskbarBeforeOrAfterItShowsAndLetBack) {
  {
    SCOPED_TRACE("one of ours, not yet shown");
    QWidget Own(nullptr, Qt::Window);
    Own.setWindowTitle("Own");
    Own.setGeometry(600, 400, 120, 80);
    const auto Id = static_cast<TWindowId>(Own.winId());
    FWatcher->SetSkipTaskbar(Id, true);
    Own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Own));
    ASSERT_TRUE(WaitFor([&] { return XpropExtents(Id).Known(); }));
    EXPECT_TRUE(SkipsTaskbar(Id));
    FWatcher->SetSkipTaskbar(Id, false);
    EXPECT_TRUE(WaitFor([&] { return !SkipsTaskbar(Id); }));
  }
  {
    SCOPED_TRACE("another program's, shown");
    TXterm One("One", "60x8+80+120");
    ASSERT_NE(One.Id, 0U);
    ASSERT_TRUE(WaitFor([&] { return XpropExtents(One.Id).Known(); }));
    EXPECT_FALSE(SkipsTaskbar(One.Id));
    FWatcher->SetSkipTaskbar(One.Id, true);
    EXPECT_TRUE(WaitFor([&] { return SkipsTaskbar(One.Id); }));
    FWatcher->SetSkipTaskbar(One.Id, false);
    EXPECT_TRUE(WaitFor([&] { return !SkipsTaskbar(One.Id); }));
  }
}

// Windows of our own, frameless (so each frame is the window), in a grid of 12 x 10 cells.
std::vector<std::unique_ptr<QWindow>> MakeGrid(int Count) {
  std::vector<std::unique_ptr<QWindow>> Windows;
  for (int I = 0; I < Count; ++I) {
    auto Window = std::make_unique<QWindow>();
    Window->setFlags(Qt::Window | Qt::FramelessWindowHint);
    Window->setGeometry(10 + (I % 12) * 80, 40 + (I / 12) * 70, 70, 60);
    Window->show();
    Windows.push_back(std::move(Window));
  }
  return Windows;
}

TEST_F(X11WindowWatcherTest, TopLevelAtPicksEachOfManyWindows) {
  const auto Windows = MakeGrid(120);
  for (const auto& Window : Windows) ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
  ASSERT_TRUE(WaitFor([&] {
    return FWatcher->TopLevelAt(10 + 11 * 80 + 5, 40 + 9 * 70 + 5) ==
           static_cast<TWindowId>(Windows.back()->winId());
  }));
  for (const auto& Window : Windows) {
    const TWindowFacts Facts = FWatcher->Facts(static_cast<TWindowId>(Window->winId()));
    ASSERT_TRUE(Facts.Exists);
    EXPECT_EQ(FWatcher->TopLevelAt(Facts.Frame.Left + 35, Facts.Frame.Top + 30),
              static_cast<TWindowId>(Window->winId()));
  }
}

// Another client makes and destroys windows as fast as it can while the watcher asks
// about them: a window may vanish inside any query.
TEST_F(X11WindowWatcherTest, KeepsAnsweringWhileAnotherClientDestroysWindows) {
  QProcess Churn;
  Churn.start(QCoreApplication::applicationFilePath(), {"--churn"});
  ASSERT_TRUE(Churn.waitForStarted());
  std::vector<TWindowId> Seen;
  QElapsedTimer Clock;
  Clock.start();
  int Round = 0;
  // Three seconds of churn from its first window seen; a loaded machine can take seconds
  // to start the churning client.
  qint64 FirstSeen = -1;
  while (FirstSeen < 0 ? Clock.elapsed() < 15000 : Clock.elapsed() - FirstSeen < 3000) {
    QCoreApplication::processEvents();
    const TWindowId Found = FWatcher->TopLevelAt(20 + (Round * 37) % 900, 50 + (Round * 53) % 600);
    if (Found != 0) {
      if (FirstSeen < 0) FirstSeen = Clock.elapsed();
      Seen.push_back(Found);
      FWatcher->Facts(Found);
      FWatcher->Track(Found);
    }
    FWatcher->SetHook(Round % 2 == 0);
    ++Round;
  }
  Churn.kill();
  Churn.waitForFinished(3000);
  EXPECT_FALSE(Seen.empty()) << "the churning client's windows were never found";
  EXPECT_TRUE(FWatcher->Connected());
  FWatcher->Track(0);
  // Its windows went with it.
  for (const TWindowId Window : Seen) EXPECT_FALSE(FWatcher->Facts(Window).Exists);
}

// The window manager running itself anew, another one taking over with other
// decorations (its check window may well have the old one's id) and a new theme taken up
// while running: the frames are new, the decorations are asked for again. The last of
// the tests on the shared display: openbox runs on with the last theme.
TEST_F(X11WindowWatcherTest, KeepsWatchingWhenTheWindowManagerChanges) {
  TXterm One("One", "60x8+80+120");
  FWatcher->SetHook(true);
  Xdotool("windowactivate --sync " + One.Arg());
  ASSERT_TRUE(WaitFor([&] { return FWatcher->Foreground() == One.Id; }));
  const TFrameExtents Decorations = FWatcher->SystemFrame();
  ASSERT_EQ(Decorations, XpropExtents(One.Id));
  std::string Config = Shell("mktemp");
  Config.pop_back();  // the line's end
  const auto WithTheme = [&Config](const char* Theme) {
    Shell(std::string("sed 's|<name>Clearlooks</name>|<name>") + Theme +
          "</name>|' /etc/xdg/openbox/rc.xml >" + Config);
  };
  struct TChange {
    const char* Name;
    const char* Theme;
    const char* Command;
  };
  const TChange Changes[] = {
      {"restart", "Clearlooks", "openbox --restart"},
      {"another window manager", "Onyx",
       "setsid openbox --replace --sm-disable --config-file CONFIG >/dev/null 2>&1 &"},
      {"another theme", "Syscrash", "openbox --reconfigure"},
  };
  TFrameExtents Before = Decorations;
  for (const auto& Change : Changes) {
    SCOPED_TRACE(Change.Name);
    WithTheme(Change.Theme);
    std::string Command = Change.Command;
    if (const auto At = Command.find("CONFIG"); At != std::string::npos)
      Command.replace(At, 6, Config);
    FEvents.Clear();
    Shell(Command);
    ASSERT_TRUE(WaitFor(
        [&] {
          return IsFramed(One.Id) && XpropExtents(One.Id).Known() &&
                 (Change.Theme == std::string("Clearlooks") || XpropExtents(One.Id) != Before);
        },
        5000));
    EXPECT_TRUE(WaitFor([&] { return FWatcher->SystemFrame() == XpropExtents(One.Id); }));
    if (XpropExtents(One.Id) != Before) {
      EXPECT_TRUE(WaitFor([&] { return FEvents.WorkAreaChanges > 0; }));
    }
    Before = XpropExtents(One.Id);

    Xdotool("windowactivate --sync " + One.Arg());
    const TScreenRect Frame = FWatcher->Facts(One.Id).Frame;
    FEvents.Clear();
    Xdotool("windowmove " + One.Arg() + " " + std::to_string(Frame.Left + 30) + " " +
            std::to_string(Frame.Top + 20));
    EXPECT_TRUE(WaitFor([&] { return TRecorder::Has(FEvents.Moved, One.Id); }));
    EXPECT_TRUE(WaitFor([&] { return FWatcher->Facts(One.Id).Frame.Left == Frame.Left + 30; }));
  }
  EXPECT_NE(FWatcher->SystemFrame(), Decorations);
  std::remove(Config.c_str());
}

// A display of the test's own, so it can be closed under the watcher.
class TOwnDisplay {
 public:
  TOwnDisplay() {
    FServer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -noreset: the server would start anew when its first client leaves, refusing
    // whoever connects meanwhile.
    FServer.start(
        "Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"});
    if (!FServer.waitForStarted()) return;
    WaitFor([&] { return FServer.canReadLine(); }, 10000);
    Name = ":" + FServer.readLine().trimmed().toStdString();
  }
  ~TOwnDisplay() {
    for (QProcess* Process : {&FManager, &FServer}) {
      Process->kill();
      Process->waitForFinished(3000);
    }
  }
  TOwnDisplay(const TOwnDisplay&) = delete;
  TOwnDisplay& operator=(const TOwnDisplay&) = delete;

  void StartWindowManager() {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("DISPLAY", QString::fromStdString(Name));
    FManager.setProcessEnvironment(Environment);
    FManager.setProcessChannelMode(QProcess::ForwardedChannels);
    FManager.start("openbox", {"--sm-disable"});
  }
  void Close() {
    FServer.terminate();
    FServer.waitForFinished(3000);
  }

  std::string Name;

 private:
  QProcess FServer;
  QProcess FManager;
};

TEST(X11WindowWatcherDisplayTest, OpensOnlyUnderAWindowManagerAndOutlivesTheDisplay) {
  Application();
  EXPECT_EQ(TX11WindowWatcher::OpenDisplay(":4242.7"), nullptr) << "no such display";
  TOwnDisplay Display;
  ASSERT_FALSE(Display.Name.empty());
  EXPECT_EQ(TX11WindowWatcher::OpenDisplay(Display.Name), nullptr) << "no window manager yet";

  Display.StartWindowManager();
  std::unique_ptr<TX11WindowWatcher> Watcher;
  ASSERT_TRUE(WaitFor(
      [&] {
        Watcher = TX11WindowWatcher::OpenDisplay(Display.Name);
        return Watcher != nullptr;
      },
      10000));
  TRecorder Events;
  Events.Attach(*Watcher);
  Watcher->SetHook(true);
  EXPECT_EQ(Watcher->DesktopWorkArea(), (TScreenRect{0, 0, 640, 480}));

  Display.Close();
  EXPECT_TRUE(WaitFor([&] { return !Watcher->Connected(); }));
  // Every question has the answer "none" now, and nothing more is told.
  EXPECT_EQ(Watcher->Foreground(), 0U);
  EXPECT_FALSE(Watcher->Facts(0x200001).Exists);
  EXPECT_EQ(Watcher->TopLevelAt(10, 10), 0U);
  EXPECT_EQ(Watcher->SystemFrame(), TFrameExtents{});
  EXPECT_EQ(Watcher->DesktopWorkArea(), (TScreenRect{0, 0, 640, 480}));
  Watcher->Track(0x200001);
  Watcher->Activate(0x200001);
  Watcher->SetHook(false);
  Events.Clear();
  QTest::qWait(200);
  EXPECT_EQ(Events.WorkAreaChanges, 0);
}

struct TWorkAreaCase {
  const char* Name;
  const char* CurrentDesktop;
  const char* WorkArea;
  TScreenRect Expected;
};

// Any client may write the root's properties: whatever they say, the work area lies on
// the screen (640 x 480 here), or is the whole screen.
TEST(X11WindowWatcherDisplayTest, WorkAreasOfAnyValueLieOnTheScreen) {
  Application();
  TOwnDisplay Display;
  ASSERT_FALSE(Display.Name.empty());
  Display.StartWindowManager();
  std::unique_ptr<TX11WindowWatcher> Watcher;
  ASSERT_TRUE(WaitFor(
      [&] {
        Watcher = TX11WindowWatcher::OpenDisplay(Display.Name);
        return Watcher != nullptr;
      },
      10000));
  const TWorkAreaCase Cases[] = {
      {"sizes that wrap round", "0", "100, 0, 4294967295, 4294967295", {100, 0, 640, 480}},
      {"beyond the screen", "0", "5000, 5000, 100, 100", {0, 0, 640, 480}},
      {"reaching past its edges", "0", "0, 20, 5000, 5000", {0, 20, 640, 480}},
      {"no desktop of that number", "4294967295", "0, 20, 640, 460", {0, 20, 640, 480}},
      {"second desktop", "1", "0, 0, 640, 480, 10, 30, 600, 400", {10, 30, 610, 430}},
      {"a list too short", "0", "0, 20", {0, 0, 640, 480}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Root = "xprop -display " + Display.Name + " -root ";
    // A window manager just started may still write its own work area over ours, so
    // the properties are set again until what the watcher reads has settled.
    EXPECT_TRUE(WaitFor([&] {
      Shell(Root + "-f _NET_CURRENT_DESKTOP 32c -set _NET_CURRENT_DESKTOP " + Case.CurrentDesktop);
      Shell(Root + "-f _NET_WORKAREA 32c -set _NET_WORKAREA '" + Case.WorkArea + "'");
      return Watcher->DesktopWorkArea() == Case.Expected;
    }));
    EXPECT_EQ(Watcher->DesktopWorkArea(), Case.Expected);
  }
}

// The other client of the churn test: windows made and destroyed until it is killed,
// each living for some 30 others.
int Churn(int Argc, char** Argv) {
  QApplication App(Argc, Argv);
  std::deque<std::unique_ptr<QWindow>> Windows;
  int Made = 0;
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, [&] {
    auto Window = std::make_unique<QWindow>();
    Window->setGeometry(20 + (Made * 37) % 900, 50 + (Made * 53) % 600, 60, 40);
    Window->show();
    Windows.push_back(std::move(Window));
    ++Made;
    if (Windows.size() > 30) Windows.pop_front();
  });
  // As fast as openbox frames them: faster, and none would ever be shown.
  Tick.start(20);
  return App.exec();
}

}  // namespace
}  // namespace quillon::test

int main(int Argc, char** Argv) {
  if (Argc > 1 && std::string(Argv[1]) == "--churn") return quillon::test::Churn(Argc, Argv);
  testing::InitGoogleTest(&Argc, Argv);
  return RUN_ALL_TESTS();
}
