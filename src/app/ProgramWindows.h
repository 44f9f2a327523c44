#pragma once
// The program-wide windows and commands beside the viewer: the configuration window
// (TfrmConfig), the tray icon (TTrayIcon) and what both and the viewer's menu run:
// Search, Configure, Help, About, Restart, Exit and the product's web site.
//
// Help opens our HTML help in the desktop's browser: the HelpPath setting's folder
// (the "Help" folder beside the program by default), its subfolder named after the
// GUILanguage number when that has the page, else the folder itself; a HelpPath that is
// an address (HelpLocal off) is opened as it stands.
//
// The product's web site is the WebSite setting's address; the tray's Shift+click and
// the viewer's web-site button open it, read at each click.
//
// Restart ends the program in order and, once this engine has stopped and given up its
// instance socket, starts the program file again: never two engines at once.
//
// Interface thread only. Everything given is not owned and must outlive the object.

#include <QUrl>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/QuillonSettings.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {

class TCustomMenu;
class TEngine;
class TfrmConfig;
class TfrmViewer;
class TTrayIcon;
class TViewerCommands;

// The help page the settings name (see above).
QUrl HelpAddress(TQuillonSettings& Settings);

class TProgramWindows {
 public:
  // EndLoop ends the program's event loop; Resolve reads a publication's colophon.
  TProgramWindows(TfrmViewer& Viewer, TEngine& Engine, TViewerCommands& Commands,
                  const TCustomMenu& CustomMenu, TqlHTMLViewer::TResolve Resolve,
                  std::function<void()> EndLoop);
  ~TProgramWindows();
  TProgramWindows(const TProgramWindows&) = delete;
  TProgramWindows& operator=(const TProgramWindows&) = delete;

  TfrmConfig& Config() { return *FConfig; }
  TTrayIcon& Tray() { return *FTray; }
  // Whether the tray icon shows: false on a desktop without a notification area.
  bool TrayShown() const { return FTrayShown; }
  // Shows the configuration window (the viewer's Configure, the tray, "/config").
  void ShowConfig();
  void Help();
  // Ends the program and asks for a new start once it has ended (RestartWanted).
  void Restart();
  bool RestartWanted() const { return FRestart; }
  // Opens the product's web site (see above).
  void WebSite();

  // How Help and the web site are opened; by default QDesktopServices::openUrl, tests
  // record. False beeps.
  std::function<bool(const QUrl& Address)> OpenUrl;

 private:
  TfrmViewer& FViewer;
  TEngine& FEngine;
  std::function<void()> FEndLoop;
  std::unique_ptr<TfrmConfig> FConfig;
  std::unique_ptr<TTrayIcon> FTray;
  bool FTrayShown = false;
  bool FRestart = false;
};

// Starts Program (the program file) without arguments, detached from this process;
// false when it could not be started.
bool StartProgramAgain(const std::filesystem::path& Program);

}  // namespace quillon
