// The engine's start-up behind the splash: a start held past the moment shows the
// splash (painted while the start-up works) and releases it when it ends; a quick one
// or one without the splash never shows it; what the start-up asks or reports reaches
// the dialog on the interface thread, and the answer comes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "app/EngineStart.h"
#include "base/ErrorHandler.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"
#include "ui/frmDialog.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

QApplication& Application() {
  static int Argc = 1;
  static char Name[] = "app_tests";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto* Made = new QApplication(Argc, Argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return Made;
  }();
  return *App;
}

QWidget* FindSplash() {
  for (QWidget* Window : QApplication::topLevelWidgets()) {
    if (Window->objectName() == QStringLiteral("frmSplash")) return Window;
  }
  return nullptr;
}

// Records, on the interface thread, when the splash was shown and painted.
class TSplashWatch final : public QObject {
 public:
  TSplashWatch() {
    FClock.start();
    Application().installEventFilter(this);
  }
  ~TSplashWatch() override { Application().removeEventFilter(this); }
  TSplashWatch(const TSplashWatch&) = delete;
  TSplashWatch& operator=(const TSplashWatch&) = delete;

  std::optional<qint64> ShownAfterMs;
  // Whether a dialog was open when it showed (and so lay under it).
  bool ShownOverADialog = false;
  bool Painted = false;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched->objectName() == QStringLiteral("frmSplash")) {
      if (Event->type() == QEvent::Show && !ShownAfterMs) {
        ShownAfterMs = FClock.elapsed();
        ShownOverADialog = QApplication::activeModalWidget() != nullptr;
      }
      if (Event->type() == QEvent::Paint) Painted = true;
    }
    return false;
  }

 private:
  QElapsedTimer FClock;
};

class EngineStartTest : public ::testing::Test {
 protected:
  EngineStartTest() {
    Application();
    test::WriteFileBytes(FTemp / "LangConf.ini", "[Languages]\r\n09=English\r\n");
  }

  // A program's engine over an empty data folder (or DataPath), settings of the test.
  std::unique_ptr<TEngine> MakeEngine(std::function<void()> Hook,
                                      std::string DataPath = std::string()) {
    TEngineOptions Options = TEngineOptions::ForProgram(FTemp / "quillon", std::string());
    if (DataPath.empty()) DataPath = (FTemp / "Data").string();
    Options.MachineDataPath = [DataPath](TErrorHandler&) { return DataPath; };
    Options.MakeSettings = [this](TErrorHandler& Errors) {
      return std::make_unique<TQuillonSettings>(
          "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(FTemp / "settings.reg"),
          FTemp / "quillon", Errors);
    };
    Options.StartupHook = std::move(Hook);
    auto Engine = std::make_unique<TEngine>(std::move(Options));
    EXPECT_TRUE(Engine->CreateSettings());
    return Engine;
  }

  test::TTempDir FTemp;
};

TEST_F(EngineStartTest, ASlowStartShowsTheSplashAfterTheMomentAndReleasesIt) {
  // The start-up is held until the splash has been shown and painted (or 10 s passed),
  // so the test waits for the window, never for a fixed time.
  TSplashWatch Watch;
  std::atomic<bool> Release = false;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, [&] {
    if (Watch.ShownAfterMs && Watch.Painted) Release = true;
  });
  Poll.start(10);
  const auto Engine = MakeEngine([&] {
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    while (!Release && std::chrono::steady_clock::now() < Deadline)
      std::this_thread::sleep_for(5ms);
  });
  ASSERT_TRUE(StartEngine(*Engine, true, 150));
  ASSERT_TRUE(Watch.ShownAfterMs.has_value()) << "the splash never showed";
  EXPECT_GE(*Watch.ShownAfterMs, 150);
  EXPECT_TRUE(Watch.Painted) << "the splash showed but never painted";
  EXPECT_EQ(FindSplash(), nullptr) << "the splash outlived the start-up";
  EXPECT_NE(Engine->References(), nullptr);
}

TEST_F(EngineStartTest, QuickStartsAndStartsWithoutTheSplashNeverShowIt) {
  struct TCase {
    const char* Name;
    bool WithSplash;
    int DelayMs;
    std::chrono::milliseconds Held;
  };
  const TCase Cases[] = {
      {"quick start", true, 5000, 0ms},
      {"no splash, held past the moment", false, 0, 300ms},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSplashWatch Watch;
    const auto Engine = MakeEngine([&C] { std::this_thread::sleep_for(C.Held); });
    ASSERT_TRUE(StartEngine(*Engine, C.WithSplash, C.DelayMs));
    // A timer left behind would show it once the next loop runs.
    QApplication::processEvents();
    EXPECT_FALSE(Watch.ShownAfterMs.has_value());
    EXPECT_EQ(FindSplash(), nullptr);
  }
}

TEST_F(EngineStartTest, QuestionsAndFailuresOfTheStartUpReachTheDialogOnTheInterfaceThread) {
  auto Dialogs = std::make_shared<TDialogPresenter>();
  std::vector<QString> Shown;
  bool OffTheInterfaceThread = false;
  Dialogs->OnShown = [&](TfrmDialog& Dialog) {
    OffTheInterfaceThread |= QThread::currentThread() != Application().thread();
    Shown.push_back(Dialog.MessageLabel()->text());
    (Dialog.Button(DialogButton::Cancel) != nullptr ? Dialog.Button(DialogButton::Cancel)
                                                    : Dialog.Button(DialogButton::OK))
        ->click();
  };

  // A question asked by a step: the answer reaches the step.
  std::optional<int> Answer;
  TEngine* Asking = nullptr;
  const auto Engine = MakeEngine([&] {
    bool DontAsk = false;
    Answer = Asking->Errors().ShowMessageDialog("Go on?", DialogButton::OK | DialogButton::Cancel,
                                                false, {}, false, DontAsk);
  });
  Asking = Engine.get();
  Engine->Errors().SetPresenter(Dialogs);
  ASSERT_TRUE(StartEngine(*Engine, true, 0));
  EXPECT_EQ(Answer, ModalResult::Cancel);

  // A failing step: shown, and the start reports failure.
  test::WriteFileBytes(FTemp / "blocker", "x");
  const auto Failing = MakeEngine({}, (FTemp / "blocker" / "data").string());
  Failing->Errors().SetPresenter(Dialogs);
  EXPECT_FALSE(StartEngine(*Failing, true, 0));
  Failing->Errors().SetPresenter(nullptr);
  Engine->Errors().SetPresenter(nullptr);

  ASSERT_EQ(Shown.size(), 2U);
  EXPECT_EQ(Shown[0], "Go on?");
  EXPECT_TRUE(Shown[1].contains("data folder")) << Shown[1].toStdString();
  EXPECT_FALSE(OffTheInterfaceThread);
  EXPECT_EQ(FindSplash(), nullptr);
}

// A question asked before the moment passed was covered by the splash that appeared
// over it, where no window manager keeps the dialog on top.
TEST_F(EngineStartTest, TheSplashNeverCoversAQuestionOfTheStartUp) {
  TSplashWatch Watch;
  auto Dialogs = std::make_shared<TDialogPresenter>();
  Dialogs->OnShown = [&](TfrmDialog& Dialog) {
    // The answer comes well after the moment, as a person's would.
    QTimer::singleShot(400, &Dialog, [&] { Dialog.Button(DialogButton::OK)->click(); });
  };
  TEngine* Asking = nullptr;
  const auto Engine = MakeEngine([&] {
    bool DontAsk = false;
    Asking->Errors().ShowMessageDialog("Go on?", DialogButton::OK | DialogButton::Cancel, false, {},
                                       false, DontAsk);
    // Long enough after the answer for the splash to show then.
    std::this_thread::sleep_for(300ms);
  });
  Asking = Engine.get();
  Engine->Errors().SetPresenter(Dialogs);
  ASSERT_TRUE(StartEngine(*Engine, true, 50));
  Engine->Errors().SetPresenter(nullptr);
  ASSERT_TRUE(Watch.ShownAfterMs.has_value()) << "the splash shows once the question is answered";
  EXPECT_FALSE(Watch.ShownOverADialog);
}

TEST_F(EngineStartTest, AFailureThatEscapesTheStartUpIsRaisedOnTheCallersThread) {
  const auto Engine = MakeEngine([] { throw 42; });
  EXPECT_THROW(StartEngine(*Engine, true, 0), int);
  EXPECT_EQ(FindSplash(), nullptr);
}

}  // namespace
}  // namespace quillon
