#include "app/Program.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLineEdit>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>

#include "addons/AddonList.h"
#include "addons/ClaroTTS.h"
#include "app/CommandLine.h"
#include "app/EngineStart.h"
#include "app/PluginEventLoop.h"
#include "app/PluginWindows.h"
#include "app/PortalShortcuts.h"
#include "app/ProgramHeadwords.h"
#include "app/ProgramWindows.h"
#include "app/ViewerCommands.h"
#include "articles/SoundBank.h"
#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "base/SharedData.h"
#include "capture/CaptureText.h"
#include "capture/WaylandSelection.h"
#include "capture/X11Capture.h"
#include "dbus/AutomationServer.h"
#include "engine/Engine.h"
#include "engine/InstanceCommands.h"
#include "engine/ProgramFolder.h"
#include "index/KeyDirectoryFile.h"
#include "platform/InstanceChannel.h"
#include "platform/Text.h"
#include "plugins/PluginCollection.h"
#include "ui/CustomMenu.h"
#include "ui/GuardedCall.h"
#include "ui/QuillonApplication.h"
#include "ui/ReferenceViewerItem.h"
#include "ui/SoundPlayer.h"
#include "ui/X11FocusHotKey.h"
#include "ui/X11WindowWatcher.h"
#include "ui/frmConfig.h"
#include "ui/frmDialog.h"
#include "ui/frmViewer.h"
#include "ui/qlHTMLViewer.h"

#ifndef QUILLON_VERSION_STRING
#define QUILLON_VERSION_STRING "0.0.0"
#endif

namespace quillon {
namespace {

// How long "/quit" waits for the running engine to take its close message.
constexpr int QuitTimeoutMs = 10000;

// SIGINT, SIGTERM and SIGHUP arrive through a descriptor the interface's event loops
// watch, so they end the engine through the same orderly shut-down as a close message,
// whatever the engine is doing (starting up, asking a question, running the viewer).
class TSignalWatch {
 public:
  TSignalWatch() {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    sigaddset(&FSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &FSignals, &FOld);
    FFd = signalfd(-1, &FSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  // Restores the signal mask: a signal that came meanwhile then acts as usual.
  ~TSignalWatch() {
    if (FFd >= 0) close(FFd);
    sigprocmask(SIG_SETMASK, &FOld, nullptr);
  }
  TSignalWatch(const TSignalWatch&) = delete;
  TSignalWatch& operator=(const TSignalWatch&) = delete;
  int Fd() const { return FFd; }
  // Takes the signals that came, so they do not act when the mask is restored. True
  // when one came, now or before. Any thread.
  bool Consume() {
    signalfd_siginfo Info{};
    while (FFd >= 0 && read(FFd, &Info, sizeof(Info)) == static_cast<ssize_t>(sizeof(Info)))
      FRequested = true;
    return FRequested;
  }

 private:
  sigset_t FSignals;
  sigset_t FOld;
  int FFd;
  std::atomic<bool> FRequested{false};
};

// A termination signal on the interface thread, in whatever state it is: every later
// question is answered Cancel without a dialog (the start-up's questions come from its
// own thread, which must not wait for an answer now), the menus and dialogs that are
// open close, so their loops end, and the viewer's event loop ends when it runs. The
// start-up's wait ends with its steps, which then stop at the first question.
void CloseForTermination(TDialogPresenter& Dialogs) {
  Dialogs.Withdraw();
  // Bounded: a window that refuses to close must not hold the loop here.
  for (int Round = 0; Round < 32; ++Round) {
    if (QWidget* Popup = QApplication::activePopupWidget()) {
      Popup->close();
      continue;
    }
    QWidget* Modal = QApplication::activeModalWidget();
    if (Modal == nullptr) break;
    if (auto* Dialog = qobject_cast<QDialog*>(Modal)) {
      Dialog->reject();
    } else {
      Modal->close();
    }
  }
  QApplication::quit();
}

std::unique_ptr<QSocketNotifier> WatchTermination(TSignalWatch& Signals,
                                                  TDialogPresenter& Dialogs) {
  if (Signals.Fd() < 0) return nullptr;
  auto Ends = std::make_unique<QSocketNotifier>(Signals.Fd(), QSocketNotifier::Read);
  QObject::connect(Ends.get(), &QSocketNotifier::activated, [&Signals, &Dialogs] {
    if (Signals.Consume()) Guarded([&Dialogs] { CloseForTermination(Dialogs); });
  });
  return Ends;
}

// How long /capture waits for the compositor or X server and the selection's owner.
constexpr int CaptureTimeoutMs = 2000;

bool HasEnvironment(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value != nullptr && Value[0] != '\0';
}

// The most of a selection that is handed over: far more than the sentence a lookup reads.
constexpr std::size_t MaxCapturedBytes = std::size_t{16} * 1024;

// What /capture reads of the primary selection before it hands over.
struct TCapturedSelection {
  // Read here (possibly empty: nothing selected); else the engine asks its own display
  // connection (a Wayland desktop without data-control).
  bool Read = false;
  // Read: the selection's text, cut to MaxCapturedBytes.
  std::string Text;
  // Its owner did not hand it over in time: nothing is handed over, as the engine's own
  // connection would wait for it too.
  bool OwnerSilent = false;
};

// On Wayland through the compositor's data-control, on X11 from the selection's owner.
TCapturedSelection ReadSelectionToCapture() {
  TCapturedSelection Result;
  std::optional<std::string> Text;
  if (HasEnvironment("WAYLAND_DISPLAY")) {
    Text = capture::ReadWaylandPrimary(CaptureTimeoutMs);
  } else if (HasEnvironment("DISPLAY")) {
    Text = capture::ReadX11Primary(nullptr, CaptureTimeoutMs);
    Result.OwnerSilent = !Text.has_value();
  }
  Result.Read = Text.has_value();
  if (Text) Result.Text = std::string(capture::CutUtf8(*Text, MaxCapturedBytes));
  return Result;
}

// The capture shortcut of the desktop portal in the running engine: the selection read
// as "quillon /capture" reads it and looked up alike.
void CaptureFromShortcut(TEngineCommands& Commands) {
  std::puts("quillon: capture shortcut");
  std::fflush(stdout);
  TCapturedSelection Selection;
  // The program's own selection is read from Qt: the compositor would ask this very
  // thread for it, which waits here.
  QClipboard* Clipboard = QGuiApplication::clipboard();
  if (Clipboard->supportsSelection() && Clipboard->ownsSelection()) {
    const std::string Own = Clipboard->text(QClipboard::Selection).toStdString();
    Selection.Read = true;
    Selection.Text = std::string(capture::CutUtf8(Own, MaxCapturedBytes));
  } else {
    Selection = ReadSelectionToCapture();
  }
  if (Selection.OwnerSilent) {
    std::fputs("quillon: the program that holds the selection did not hand it over\n", stderr);
    return;
  }
  if (Selection.Read && Selection.Text.empty()) {
    std::puts("quillon: nothing is selected");
    std::fflush(stdout);
    return;
  }
  Guarded([&] { Commands.CaptureSelection(Utf8ToWide(Selection.Text)); });
}

// The running engine does what the command asks: close with the stop switch, look the
// word up with the search switch, look up the selection with the capture switch, nothing
// with the tray switch alone, else come to the front (also with the focus switch).
int HandOver(TInstanceClient& Engine, const TCommandLine& CommandLine) {
  TInstanceMessage Message = TInstanceMessage::Activate();
  if (CommandLine.Has(StartupFlag::Stop)) {
    Message = TInstanceMessage::Close();
  } else if (CommandLine.Has(StartupFlag::Config)) {
    Message = TInstanceMessage::Configure();
  } else if (CommandLine.Has(StartupFlag::Capture)) {
    const TCapturedSelection Selection = ReadSelectionToCapture();
    if (Selection.OwnerSilent) {
      std::fputs("quillon: the program that holds the selection did not hand it over\n", stderr);
      return ExitStatus::Failed;
    }
    if (Selection.Read && Selection.Text.empty()) {
      std::puts("quillon: nothing is selected");
      return ExitStatus::OK;
    }
    Message = TInstanceMessage::CaptureSelection(Utf8ToWide(Selection.Text));
  } else if (CommandLine.Has(StartupFlag::Search)) {
    // The word goes to the running viewer, which looks it up as if it had been typed.
    Message = TInstanceMessage::CopyData(
        Utf8ToWide(CommandLine.StartupCommands.Get(StartupCommandKind::Search)));
  } else if (CommandLine.Has(StartupFlag::Tray) && !CommandLine.Has(StartupFlag::Focus)) {
    // A log-in start while the user's engine runs: it stays as it is, in front or not.
    std::puts("quillon: Quillon runs already");
    return ExitStatus::OK;
  }
  // A close that is not taken in time (an engine that hangs) is said so, rather than
  // waited for without end.
  const int AckTimeoutMs = CommandLine.Has(StartupFlag::Stop) ? QuitTimeoutMs : -1;
  if (Engine.Send(Message, 5000, AckTimeoutMs)) return ExitStatus::OK;
  if (Engine.TimedOut()) {
    std::fprintf(stderr,
                 "quillon: the running Quillon did not close within %d seconds; it may be "
                 "busy or hanging (its process can be ended with SIGTERM)\n",
                 QuitTimeoutMs / 1000);
    return ExitStatus::Failed;
  }
  std::fputs("quillon: the running Quillon did not answer\n", stderr);
  return ExitStatus::Failed;
}

// For tests only: with QUILLON_TEST_HOLD_STARTUP set to a path, the start-up says
// "quillon: start-up held" and does not finish until a file exists at that path (or a
// termination signal came), so a test can send commands to an engine that is still
// starting.
void HoldStartupForTests(TSignalWatch& Signals) {
  const char* Gate = std::getenv("QUILLON_TEST_HOLD_STARTUP");
  if (Gate == nullptr || Gate[0] == '\0') return;
  std::fputs("quillon: start-up held\n", stdout);
  std::fflush(stdout);
  std::error_code Ignored;
  while (!std::filesystem::exists(Gate, Ignored) && !Signals.Consume())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Whether Qt can open a window here: a platform named outright, or an X11 or Wayland
// display.
bool HasDisplay() {
  for (const char* Name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* Value = std::getenv(Name);
    if (Value != nullptr && Value[0] != '\0') return true;
  }
  return false;
}

// Qt ends the process through a fatal message (abort, a core file and a hint to
// reinstall) when the display it is pointed at cannot be opened: a stale DISPLAY, a
// server that went away, an unknown QT_QPA_PLATFORM. While the application object is
// made, such a message ends the start with a line saying so and status 1 instead.
// Nothing of the engine has started then; the socket file left behind is taken for a
// stale one by the next start.
QtMessageHandler QtBefore = nullptr;
void RefuseUnopenableDisplay(QtMsgType Type, const QMessageLogContext& Context,
                             const QString& Text) {
  if (Type != QtFatalMsg) {
    if (QtBefore != nullptr) QtBefore(Type, Context, Text);
    return;
  }
  std::string Where;
  for (const char* Name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* Value = std::getenv(Name);
    if (Value != nullptr && Value[0] != '\0')
      Where += std::string(Where.empty() ? "" : ", ") + Name + "=" + Value;
  }
  std::fprintf(stderr, "quillon: the display cannot be opened (%s): %s\n", Where.c_str(),
               Text.toLocal8Bit().constData());
  std::fflush(stderr);
  _exit(ExitStatus::Failed);
}

// On Wayland the bar becomes a layer-shell overlay through the program's own Qt
// shell-integration plugin, when it is installed beside the program: Qt tries the shells
// named in QT_WAYLAND_SHELL_INTEGRATION in order and takes the first that loads and finds
// its protocol, so a desktop without layer-shell gets xdg-shell. A choice the user made
// stands. Qt reads the variable when it shows the first window; ForgetShellChoice takes it
// back after that, so that programs started from the viewer do not inherit it.
bool ShellChosen = false;
void ChooseShell() {
  if (std::getenv("QT_WAYLAND_SHELL_INTEGRATION") != nullptr) return;
  const std::filesystem::path Plugins = ProgramFolder() / "qt-plugins";
  std::error_code Error;
  bool Found = false;
  // A folder that cannot be read counts as no plugin: the start goes on with Qt's shells.
  for (std::filesystem::directory_iterator Entry(Plugins / "wayland-shell-integration", Error);
       !Error && Entry != std::filesystem::directory_iterator(); Entry.increment(Error))
    Found =
        Found || Entry->path().filename().string().find("quillon-layer-shell") != std::string::npos;
  if (!Found) return;
  QCoreApplication::addLibraryPath(QString::fromStdString(Plugins.string()));
  setenv("QT_WAYLAND_SHELL_INTEGRATION", "quillon-layer-shell;xdg-shell", 1);
  ShellChosen = true;
}

void ForgetShellChoice() {
  if (ShellChosen) unsetenv("QT_WAYLAND_SHELL_INTEGRATION");
  ShellChosen = false;
}

std::unique_ptr<QApplication> MakeApplication() {
  ChooseShell();
  // Qt is given the program's name only: the command line is ours ("/search:...").
  static int QtArgc = 1;
  static char QtName[] = "quillon";
  static char* QtArgv[] = {QtName, nullptr};
  QtBefore = qInstallMessageHandler(RefuseUnopenableDisplay);
  auto Application = std::make_unique<TQuillonApplication>(QtArgc, QtArgv);
  qInstallMessageHandler(QtBefore);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  QApplication::setQuitOnLastWindowClosed(false);
  return Application;
}

// Runs the viewer's event loop, serving further starts (as the program's commands)
// and the termination signals beside it, until a close message, a signal or the Exit
// item. Closing: a close served before the loop ran. Failures deferred meanwhile (by
// destructors) are shown after each round of messages.
void RunEngineLoop(TInstanceServer& Server, TSignalWatch& Signals, TErrorHandler& Errors,
                   TEngineCommands& Commands, const bool& Closing) {
  const auto Handle = [&Commands](const TInstanceMessage& Message) {
    ServeInstanceMessage(Message, Commands);
  };
  QSocketNotifier Starts(Server.Fd(), QSocketNotifier::Read);
  QObject::connect(&Starts, &QSocketNotifier::activated, [&] {
    Guarded([&] { Server.Serve(Handle); });
    Errors.ReportDeferred();
  });
  // Commands that came during the start-up are served as soon as the loop runs.
  Guarded([&] { Server.Serve(Handle); });
  Errors.ReportDeferred();
  // A termination signal that came before the loop runs ends it before it starts.
  if (!Closing && !Signals.Consume()) QApplication::exec();
}

// What the command line asks once the windows exist: a lookup of the selection with
// /capture, of the /search value with /search.
void ApplyStartupCommands(const TCommandLine& CommandLine, TEngineCommands& Commands) {
  if (CommandLine.Has(StartupFlag::Capture)) {
    const TCapturedSelection Selection = ReadSelectionToCapture();
    if (Selection.OwnerSilent || (Selection.Read && Selection.Text.empty())) return;
    Guarded([&] { Commands.CaptureSelection(Utf8ToWide(Selection.Text)); });
    return;
  }
  if (!CommandLine.Has(StartupFlag::Search)) return;
  TLookupRequest Request;
  Request.Word = Utf8ToWide(CommandLine.StartupCommands.Get(StartupCommandKind::Search));
  Request.Caller = TLookupCaller::CommandLine;
  Guarded([&] { Commands.LookUp(Request); });
}

// The automation server on the session bus, when the session has one and the name is
// free; otherwise the program runs without it and says why in one line.
std::unique_ptr<TAutomationServer> OpenAutomation(const TCommandLine& CommandLine) {
  // A desktop without a session bus is no fault, unless the bus was to start us.
  if (!TAutomationServer::SessionBusAvailable() && !CommandLine.Has(StartupFlag::Automation))
    return nullptr;
  std::string Problem;
  auto Server = TAutomationServer::Open(Problem);
  // Started by the bus, the name is taken once the engine is ready (ClaimAutomationName),
  // so the call that started us waits for its answer instead of being refused.
  if (Server != nullptr && !CommandLine.Has(StartupFlag::Automation) && !Server->ClaimName(Problem))
    Server.reset();
  if (Server == nullptr) {
    std::printf("quillon: no D-Bus automation: %s\n", Problem.c_str());
    std::fflush(stdout);
  }
  return Server;
}

// Takes the bus name for a program the bus started, once it is ready.
void ClaimAutomationName(std::unique_ptr<TAutomationServer>& Server) {
  std::string Problem;
  if (Server == nullptr || Server->ClaimName(Problem)) return;
  std::printf("quillon: no D-Bus automation: %s\n", Problem.c_str());
  std::fflush(stdout);
  Server.reset();
}

// Claims the engine role by listening at SocketPath, or hands the command to the engine
// that holds it (running or still starting). Returns the server, or nullptr with Status
// set when this start is done.
// Signals is released before a hand-over, which may wait for a long start-up and must
// stay interruptible.
std::unique_ptr<TInstanceServer> ClaimOrHandOver(const std::string& SocketPath,
                                                 const TCommandLine& CommandLine, int& Status,
                                                 TErrorHandler& Errors,
                                                 std::unique_ptr<TSignalWatch>& Signals) {
  const auto HandTo = [&](TInstanceClient& Engine) {
    Signals.reset();
    return HandOver(Engine, CommandLine);
  };
  try {
    if (CommandLine.Has(StartupFlag::Stop)) {
      // Nothing to close when no engine runs: end without claiming anything.
      auto Engine = FindPreviousInstance(SocketPath);
      Status = Engine != nullptr ? HandTo(*Engine) : ExitStatus::OK;
      return nullptr;
    }
    // The engine that held the claim may end between our two looks; try again then.
    for (int Attempt = 0; Attempt < 3; ++Attempt) {
      if (auto Server = TInstanceServer::Listen(SocketPath)) return Server;
      if (auto Engine = FindPreviousInstance(SocketPath)) {
        Status = HandTo(*Engine);
        return nullptr;
      }
    }
    Raise<EInstanceChannelError>(ErrorCode::InstanceChannel, "ClaimOrHandOver",
                                 "Another Quillon holds " + SocketPath + " but does not answer");
  } catch (const EInstanceChannelError& Error) {
    Errors.HandleError(Error, true);
  }
  Status = ExitStatus::Failed;
  return nullptr;
}

}  // namespace

int RunQuillon(const std::vector<std::string>& Args) {
  const TCommandLine CommandLine = ParseCommandLine(Args);
  if (!CommandLine.UnknownOption.empty()) {
    std::fprintf(stderr, "quillon: unknown option '%s' (try 'quillon --help')\n",
                 CommandLine.UnknownOption.c_str());
    return ExitStatus::Usage;
  }
  if (CommandLine.Help) {
    std::fputs(CommandLineHelp().c_str(), stdout);
    return ExitStatus::OK;
  }
  if (CommandLine.Version) {
    std::puts("quillon " QUILLON_VERSION_STRING);
    return ExitStatus::OK;
  }

  // Reports that come before the engine exists (it brings its own handler).
  TErrorHandler StartErrors;
  std::filesystem::path Program;
  try {
    Program = ProgramFile();
  } catch (const std::exception& Error) {
    StartErrors.HandleError(Error, true);
    return ExitStatus::Failed;
  }
  RemoveObsoletePlugin(Program.parent_path());

  // A reader that went away must not end the engine when it prints. Termination
  // signals are held from before the claim, so that they end a claiming engine in
  // order (once its start-up is done); a start that only hands over lets them act.
  std::signal(SIGPIPE, SIG_IGN);
  auto Signals = std::make_unique<TSignalWatch>();

  // The claim comes before anything of the engine starts: a start that arrives during
  // a long start-up then hands its command to the starting engine.
  int Status = ExitStatus::OK;
  std::unique_ptr<TInstanceServer> Server =
      ClaimOrHandOver(InstanceSocketPath(), CommandLine, Status, StartErrors, Signals);
  if (Server == nullptr) return Status;

  TEngineOptions Options =
      TEngineOptions::ForProgram(Program, TSharedData::PathIn(Server->Folder()));
  Options.StartupHook = [&Signals] { HoldStartupForTests(*Signals); };
  Options.KeyDirectoryFolder = DefaultKeyDirectoryFolder();
  TEngine Engine(std::move(Options));
  if (!Engine.CreateSettings()) return ExitStatus::Failed;
  // With a display the start-up shows the splash and asks and reports through the
  // program's dialog; without one it writes to standard error.
  std::unique_ptr<QApplication> Application;
  std::shared_ptr<TDialogPresenter> Dialogs;
  std::unique_ptr<QSocketNotifier> Ends;
  std::unique_ptr<TAutomationServer> Automation;
  if (HasDisplay()) {
    Application = MakeApplication();
    Dialogs = std::make_shared<TDialogPresenter>();
    Engine.Errors().SetPresenter(Dialogs);
    SetGuardErrorHandler(&Engine.Errors());
    // From here on a termination signal reaches the interface in every state.
    Ends = WatchTermination(*Signals, *Dialogs);
    Automation = OpenAutomation(CommandLine);
  }
  // The headless presenter returns before the engine stops: the shut-down waits for the
  // engine's threads, which must never wait for a dialog on this thread.
  const auto StopEngine = [&Engine] {
    SetGuardErrorHandler(nullptr);
    Engine.Errors().SetPresenter(nullptr);
    Engine.Stop();
  };
  const bool Started = StartEngine(
      Engine, !CommandLine.Has(StartupFlag::NoSplash) && !CommandLine.Has(StartupFlag::Tray));
  // A termination signal during the start-up ends the start as asked, once its steps
  // are done (a question meanwhile is answered Cancel).
  if (Signals->Consume()) {
    StopEngine();
    return ExitStatus::OK;
  }
  if (!Started) {
    StopEngine();
    return ExitStatus::Failed;
  }
  // The start-up needs no display; the windows do.
  if (Application == nullptr) {
    std::fputs(
        "quillon: no display to open the viewer on (DISPLAY and WAYLAND_DISPLAY are "
        "not set)\n",
        stderr);
    StopEngine();
    return ExitStatus::Failed;
  }
  bool Restart = false;
  {
    // While the viewer runs, errors open the program's dialog; the headless presenter
    // returns with the window (see StopEngine).
    struct TRestorePresenter {
      TErrorHandler& Errors;
      ~TRestorePresenter() { Errors.SetPresenter(nullptr); }
    } RestorePresenter{Engine.Errors()};
    // Later: the taskbar mode (setting 15) is created here.
    // The add-ons: the machine-wide ones only read, the user's own and every changed
    // choice in the user's folder. They outlive the viewer, whose buttons use them.
    TAddonList Addons(TAddonList::DefaultReadOnlyFolders(Program.parent_path()),
                      TAddonList::DefaultUserFolder());
    Guarded([&Addons] {
      Addons.Load();
      Addons.ReadAll();
    });
    // Sounds and speech; a machine without a sound output is told so once.
    TSoundPlayer Sounds([&Engine](const std::string& Message) {
      Engine.Errors().HandleError(
          EQuillonException(ErrorCode::Unexpected, {}, 1, "TSoundPlayer", Message), false);
    });
    // The sound bank in the resource folder: the rows' sound buttons.
    TSoundBank SoundBank;
    if (!Engine.ResourcePath().empty())
      Guarded([&] { SoundBank.Open(Engine.ResourcePath(), &Sounds); });
    // Speech: the speech add-on's service, else the computer's own voice.
    TClaroTTS Speech;
    for (int I = 0; I < Addons.Count(); ++I) {
      const TAddonItem* Item = Addons.Items(I);
      if (Item->Active && Item->KindByte() == static_cast<std::uint8_t>(TAddonKind::Speech))
        Speech.Configure(Item);
    }
    const auto Speak = [&Speech, &Sounds](std::int32_t LanguageId, const std::string& Text) {
      Guarded([&] {
        try {
          Speech.Speak(LanguageId, Text, Sounds);
        } catch (const ESpeechError& Error) {
          Raise<ESpeechError>(Error.Code(), "TClaroTTS.Speak",
                              std::string(TClaroTTS::ErrorMessage) + ": " + Error.Message());
        }
      });
    };
    TReferenceViewerItem::SetSounds(
        {[&SoundBank](const std::string& Word) { return SoundBank.HasSound(Word); },
         [&SoundBank](const std::string& Word) { Guarded([&] { SoundBank.Play(Word); }); }, Speak});
    // Pronunciation links in articles.
    TqlHTMLViewer::SetProgramSoundOutput(
        [&Sounds](const std::string& Sound) { Guarded([&] { Sounds.PlayWav(Sound); }); });
    struct TForgetSounds {
      ~TForgetSounds() {
        TReferenceViewerItem::SetSounds({});
        TqlHTMLViewer::SetProgramSoundOutput({});
      }
    } ForgetSounds;
    // Docking onto other windows' caption bars needs an X11 desktop with a window
    // manager; elsewhere there is no watcher and the bar floats.
    const auto Watcher = TX11WindowWatcher::Open();
    TfrmViewer Viewer(Engine.Settings(), Engine.SharedData(), &Engine.Errors(), nullptr,
                      Watcher.get());
    Viewer.AttachLookups(Engine.Lookups());
    // On X11 the focus hot key works from any program; on Wayland "quillon /focus"
    // bound in the desktop's shortcuts does the same.
    const auto FocusKey = TX11FocusHotKey::Open([&Viewer] {
      std::puts("quillon: focus hot key");
      std::fflush(stdout);
      Viewer.PressFocusHotKey();
    });
    bool Closing = false;
    const auto EndLoop = [&Closing] {
      // quit() acts only on a running loop; Closing covers a close served before it.
      Closing = true;
      QApplication::quit();
    };
    TViewerCommands Commands(Viewer, Engine, EndLoop);
    // The user's own menu beside the program; lines it cannot read are reported once.
    TCustomMenu CustomMenu;
    CustomMenu.Load(Program.parent_path());
    if (!CustomMenu.Problems().empty()) {
      std::string Lines;
      for (const std::string& Problem : CustomMenu.Problems()) Lines += Problem + "\n";
      Engine.Errors().HandleError(
          EQuillonException(ErrorCode::InvalidFormat, {}, 0, "TCustomMenu.Load", Lines), true);
    }
    Viewer.SetCustomMenu(CustomMenu);
    Viewer.SetAddons(Addons);
    Viewer.SetSpeech(
        [&Speech, Speak](const std::string& Text) { Speak(Speech.DefaultLanguage(), Text); });
    TqlHTMLViewer::TResolve Resolve;
    if (TQuillonMoniker* Moniker = Engine.Moniker()) {
      Resolve = [Moniker, &Engine](const std::string& Url) {
        try {
          return Moniker->GetStream(Url);
        } catch (const EQuillonException& Error) {
          // A picture or page the publication lacks: the view shows without it.
          Engine.Errors().HandleError(Error, false);
          return std::optional<TInternalResource>();
        }
      };
    }
    // The configuration window, the tray icon and the program-wide commands.
    TProgramWindows Windows(Viewer, Engine, Commands, CustomMenu, Resolve, EndLoop);
    // The headword index and its browser ("Alpha Search..."), beside the viewer. Its
    // rebuild question comes once the event loop runs, so further starts are served
    // while it is open.
    TProgramHeadwords Headwords(Engine, Viewer, Dialogs.get());
    // The Tools tab's setup frames; changed choices reach the speech engine at once.
    Windows.Config().SetAddons(&Addons, Program.parent_path().string());
    Windows.Config().OnAddonsChanged = [&Addons, &Speech] {
      Speech.Configure(nullptr);
      for (int I = 0; I < Addons.Count(); ++I) {
        const TAddonItem* Item = Addons.Items(I);
        if (Item->Active && Item->KindByte() == static_cast<std::uint8_t>(TAddonKind::Speech))
          Speech.Configure(Item);
      }
    };
    // The plug-ins of "Plugins" beside the program, on this thread (every plug-in call
    // comes here). They start once the main window exists, so they are told its handle,
    // and they go before it: the collection is declared after the viewer.
    TViewerPluginWindows PluginWindows(Viewer, &Windows.Config());
    TQtPluginEventLoop PluginLoop;
    std::unique_ptr<TServicePluginLookups> PluginLookups;
    if (Engine.Lookups() != nullptr)
      PluginLookups = std::make_unique<TServicePluginLookups>(*Engine.Lookups());
    // The bus's clients are served from here on; they are let go after the collection
    // (which tells them ServerQuit) and before the services it names.
    struct TDetachAutomation {
      std::unique_ptr<TAutomationServer>& Server;
      ~TDetachAutomation() {
        if (Server != nullptr) Server->Detach();
      }
    } DetachAutomation{Automation};
    TPluginCollection Plugins(Engine.Errors(), Engine.Settings());
    Plugins.SetWindows(&PluginWindows);
    Plugins.SetLookups(PluginLookups.get());
    Plugins.SetEventLoop(&PluginLoop);
    Guarded([&] { Plugins.Initialize({}, Program.parent_path()); });
    if (Automation != nullptr)
      Automation->Attach({&Plugins, Engine.Lookups(), &Commands, &Engine.Errors()});
    ClaimAutomationName(Automation);
    // Pictures that cannot be loaded show as missing with the debug switch, else as a
    // dot of the background colour (the level alone is 3 even without the switch).
    TqlHTMLViewer::SetProgramDebugLevel(CommandLine.Has(StartupFlag::Debug) ? CommandLine.DebugLevel
                                                                            : 0);
    if (Resolve) Viewer.SetResolver(Resolve);
    Engine.TrimWorkingSet();
    // Started for a client of the bus, the bar stays hidden until a lookup shows it;
    // started to the tray, until the user asks for it (a desktop without a notification
    // area shows it at once: nothing else would show the program runs); with "/config"
    // the configuration window comes up in place of the viewer.
    const bool ForAutomation = CommandLine.Has(StartupFlag::Automation);
    const bool ToTray = CommandLine.Has(StartupFlag::Tray) &&
                        !CommandLine.Has(StartupFlag::Focus) && Windows.TrayShown();
    if (CommandLine.Has(StartupFlag::Config)) {
      Windows.ShowConfig();
    } else if (!ForAutomation && !ToTray) {
      Viewer.show();
      Viewer.PressFocusHotKey();
    }
    ForgetShellChoice();
    Headwords.Start();
    // On a Wayland desktop whose portal offers global shortcuts, capture and focus are
    // bound there too; they go before the viewer.
    TPortalShortcuts::TKeys PortalKeys;
    PortalKeys.Capture = Engine.Settings()->Get(Setting::Hotkey);
    PortalKeys.Focus = TX11FocusHotKey::Shortcut;
    const auto Shortcuts = TPortalShortcuts::Open(
        PortalKeys, {[&Commands] { CaptureFromShortcut(Commands); },
                     [&Commands] { Guarded([&Commands] { Commands.Activate(); }); }});
    ApplyStartupCommands(CommandLine, Commands);
    const char* Mode = "";
    if (ForAutomation) {
      Mode = " for automation";
    } else if (ToTray) {
      Mode = " in the tray";
    }
    std::printf("quillon: the engine runs%s (data folder %s); 'quillon /quit' ends it\n", Mode,
                Engine.DataPath().c_str());
    std::fflush(stdout);
    RunEngineLoop(*Server, *Signals, Engine.Errors(), Commands, Closing);
    Viewer.AttachLookups(nullptr);
    Restart = Windows.RestartWanted();
  }
  // Stop answering first, so a start that comes now becomes the next engine instead of
  // handing its command to this one.
  Server.reset();
  StopEngine();
  Engine.Errors().ReportDeferred();
  // The new start claims the instance once this engine is gone: there is never a
  // second engine beside this one.
  if (Restart && !StartProgramAgain(Program)) {
    std::fputs("quillon: the program could not be started again\n", stderr);
    return ExitStatus::Failed;
  }
  return ExitStatus::OK;
}

}  // namespace quillon
