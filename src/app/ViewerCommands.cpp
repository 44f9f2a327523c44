/*
 * Carries out the engine's commands on the viewer. Each command prints one line to standard output
 * and flushes it at once, so a reader waiting on that output sees it before the command acts.
 * Lookups handed over by another start, and captured selections, go straight to the viewer, which
 * then comes to the front. Other lookups go through the engine's lookup service. Configure uses
 * the callback given to SetConfigure when there is one.
 */
#include "app/ViewerCommands.h"

#include <QClipboard>
#include <QGuiApplication>
#include <cstdio>

#include "capture/CaptureText.h"
#include "engine/Engine.h"
#include "platform/Text.h"
#include "ui/frmViewer.h"

namespace quillon {

TViewerCommands::TViewerCommands(TfrmViewer& Viewer, TEngine& Engine, std::function<void()> EndLoop)
    : FViewer(Viewer), FEngine(Engine), FEndLoop(std::move(EndLoop)) {}

// Another start's word goes through the viewer and returns the viewer's lookup id; other callers
// go through the engine's lookup service, and the result is 0 when there is none.
std::int32_t TViewerCommands::LookUp(const TLookupRequest& Request) {
  if (Request.Caller == TLookupCaller::AnotherStart) {
    std::printf("quillon: look up %s\n", WideToUtf8(Request.Word).c_str());
    std::fflush(stdout);
    const std::int32_t Id = FViewer.Lookup(Request, true);
    FViewer.PressFocusHotKey();
    return Id;
  }
  TLookupService* Lookups = FEngine.Lookups();
  return Lookups != nullptr ? Lookups->Lookup(Request)->LookupId() : 0;
}

void TViewerCommands::Show() {
  // When the viewer is Hot, a search runs before it is focused.
  if (FViewer.Hot()) FViewer.SearchClick();
  FViewer.PressFocusHotKey();
}

void TViewerCommands::Activate() {
  std::fputs("quillon: activate\n", stdout);
  std::fflush(stdout);
  FViewer.PressFocusHotKey();
}

void TViewerCommands::CaptureSelection(const WideString& Selection) {
  std::string Text = WideToUtf8(Selection);
  // An empty selection falls back to the primary selection, where the platform has one, then to
  // the clipboard.
  if (Text.empty()) {
    QClipboard* Clipboard = QGuiApplication::clipboard();
    if (Clipboard->supportsSelection()) Text = Clipboard->text(QClipboard::Selection).toStdString();
    if (Text.empty()) Text = Clipboard->text(QClipboard::Clipboard).toStdString();
  }
  const capture::TCapturedText Captured = capture::CaptureText(Text);
  // The selection is checked for a word before the viewer's state, so an empty capture always
  // reports "no word selected".
  if (Captured.Word.empty()) {
    std::puts("quillon: capture: no word selected");
    std::fflush(stdout);
    return;
  }
  if (!FViewer.WantsLookups()) {
    std::puts("quillon: capture: not while asleep or pinned");
    std::fflush(stdout);
    return;
  }
  std::printf("quillon: capture %s\n", Captured.Word.c_str());
  std::fflush(stdout);
  TLookupRequest Request;
  Request.Word = Utf8ToWide(Captured.Word);
  Request.Context = Utf8ToWide(Captured.Context);
  // The request counts UTF-16 code units; the captured offset is in bytes.
  Request.CursorPos = static_cast<std::int32_t>(
      Utf8ToWide(Captured.Context.substr(0, static_cast<std::size_t>(Captured.StartPos))).size());
  Request.Caller = TLookupCaller::PlugIn;
  FViewer.Lookup(Request, true);
  FViewer.PressFocusHotKey();
}

void TViewerCommands::Quit() { FEndLoop(); }

void TViewerCommands::Configure() {
  std::puts("quillon: configure");
  std::fflush(stdout);
  // Without SetConfigure the viewer is only brought to the front.
  if (FShowConfig)
    FShowConfig();
  else
    Activate();
}

void TViewerCommands::SettingsChanged() { FEngine.SettingsChanged(); }

}  // namespace quillon
