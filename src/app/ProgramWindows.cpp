/*
 * Builds the configuration window and the tray icon, and wires their commands and the viewer's to
 * one set of actions: ShowConfig, Help, WebSite, Restart and the ending of the event loop. Help
 * and WebSite pass their address to the replaceable OpenUrl and beep when it returns false.
 * Restart only sets a flag and ends the loop; the owner reads RestartWanted afterwards and can
 * call StartProgramAgain. HelpAddress works out the help page from the settings each time Help
 * runs.
 */
#include "app/ProgramWindows.h"

#include <spawn.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <cstdio>
#include <utility>

#include "app/ViewerCommands.h"
#include "engine/Engine.h"
#include "platform/AutostartEntry.h"
#include "ui/GuardedCall.h"
#include "ui/SearchSpelling.h"
#include "ui/SpellChecker.h"
#include "ui/TrayIcon.h"
#include "ui/frmAbout.h"
#include "ui/frmConfig.h"
#include "ui/frmKolofon.h"
#include "ui/frmViewer.h"

// posix_spawn is handed this so the new program inherits the current environment.
extern char** environ;  // NOLINT(readability-identifier-naming): the C library's name

namespace quillon {

// Example: HelpPath "/opt/q/Help" and GUILanguage 1044 give "/opt/q/Help/1044/index.html" when
// that is a regular file, else "/opt/q/Help/index.html"; any path containing "://" is returned
// unchanged as a URL.
QUrl HelpAddress(TQuillonSettings& Settings) {
  const std::string Path = Settings.Get(Setting::HelpPath);
  if (Path.find("://") != std::string::npos) return QUrl(QString::fromStdString(Path));
  const std::filesystem::path Folder(Path);
  const std::filesystem::path InLanguage =
      Folder / std::to_string(Settings.Get(Setting::GUILanguage)) / "index.html";
  std::error_code Error;
  const std::filesystem::path Page =
      std::filesystem::is_regular_file(InLanguage, Error) ? InLanguage : Folder / "index.html";
  return QUrl::fromLocalFile(QString::fromStdString(Page.string()));
}

bool StartProgramAgain(const std::filesystem::path& Program) {
  const std::string File = Program.string();
  std::string Name = Program.filename().string();
  // The new program gets only its file name as argv[0] and no further arguments.
  char* Argv[] = {Name.data(), nullptr};
  // In a session of its own: the new program outlives this one, which ends right after.
  pid_t Child = 0;
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETSID);
  const int Failed = posix_spawn(&Child, File.c_str(), nullptr, &Attributes, Argv, environ);
  // The attributes are destroyed whether or not the spawn worked; posix_spawn returns an error
  // number instead of setting errno, so only zero means started.
  posix_spawnattr_destroy(&Attributes);
  return Failed == 0;
}

TProgramWindows::TProgramWindows(TfrmViewer& Viewer, TEngine& Engine, TViewerCommands& Commands,
                                 const TCustomMenu& CustomMenu, TqlHTMLViewer::TResolve Resolve,
                                 std::function<void()> EndLoop)
    : OpenUrl([](const QUrl& Address) { return QDesktopServices::openUrl(Address); }),
      FViewer(Viewer),
      FEngine(Engine),
      FEndLoop(std::move(EndLoop)) {
  TQuillonSettings& Settings = *Engine.Settings();
  FConfig = std::make_unique<TfrmConfig>(Settings, Engine.Lookups(), Engine.Errors());
  FConfig->OnHelp = [this] { Help(); };
  // The colophon handler takes ownership of Resolve.
  FConfig->OnColophon = [Resolve = std::move(Resolve)](const std::string& Id) {
    ShowColophon(Resolve, Id);
  };
  // Both settings are read again on each change; nothing happens while the viewer has no spelling
  // object.
  FConfig->OnSpellingChanged = [this, &Settings] {
    if (TSearchSpelling* Spelling = FViewer.Spelling())
      Spelling->SetChecker(OpenSpellChecker(Settings.Get(Setting::SpellcheckLang)),
                           Settings.Get(Setting::UseSpellCheck));
  };
  FConfig->TranslationFolder = Settings.ProgramFile().parent_path() / "translations";
  FConfig->AutostartProgram = Settings.ProgramFile();
  Guarded([this] { FConfig->AutostartEntry = DefaultAutostartEntry(); });

  TProgramActions Actions;
  Actions.Search = [this] {
    // While the configuration window is up it keeps the focus.
    if (FConfig->isVisible()) {
      QApplication::beep();
      FConfig->raise();
      FConfig->activateWindow();
      return;
    }
    FViewer.PressFocusHotKey();
  };
  Actions.Configure = [this] { ShowConfig(); };
  Actions.Help = [this] { Help(); };
  Actions.About = [] { ShowAbout(); };
  Actions.WebSite = [this] { WebSite(); };
  Actions.Restart = [this] { Restart(); };
  Actions.Exit = [this] { FEndLoop(); };
  // The viewer's native window id, narrowed to 32 bits for the tray.
  Actions.AppWindow = [this] { return static_cast<std::uint32_t>(FViewer.winId()); };
  FTray = std::make_unique<TTrayIcon>(Settings, Engine.SharedData(), std::move(Actions));
  FTray->SetCustomMenu(CustomMenu);
  // False here (no notification area) is kept for TrayShown.
  FTrayShown = FTray->Show();

  // The viewer's buttons run the same members as the tray, so both behave alike.
  FViewer.SetProgramActions([this] { ShowConfig(); }, [this] { Help(); }, [this] { Restart(); });
  FViewer.SetWebSiteAction([this] { WebSite(); });
  Commands.SetConfigure([this] { ShowConfig(); });
}

TProgramWindows::~TProgramWindows() = default;

void TProgramWindows::ShowConfig() { FConfig->ShowConfig(); }

void TProgramWindows::Help() {
  const QUrl Address = HelpAddress(*FEngine.Settings());
  std::printf("quillon: help %s\n", Address.toString().toUtf8().constData());
  std::fflush(stdout);
  if (!OpenUrl(Address)) QApplication::beep();
}

void TProgramWindows::WebSite() {
  if (!OpenUrl(QUrl(QString::fromStdString(FEngine.Settings()->Get(Setting::WebSite)))))
    QApplication::beep();
}

void TProgramWindows::Restart() {
  std::puts("quillon: restart");
  std::fflush(stdout);
  // Set before the loop ends, so RestartWanted is already true when the code after the loop asks.
  FRestart = true;
  FEndLoop();
}

}  // namespace quillon
