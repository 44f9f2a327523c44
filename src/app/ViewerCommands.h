#pragma once
// The program's commands (engine/EngineCommands.h) over its viewer: what a later start
// asks through the instance channel, and what the tray, plug-ins and D-Bus will ask.
// Each command writes one line to standard output saying what it does ("quillon:
// activate", "quillon: look up WORD"), which the program's tests wait for.
//
// On the engine's thread (Qt's event loop) only, as every TEngineCommands.

#include <functional>

#include "engine/EngineCommands.h"

namespace quillon {

class TEngine;
class TfrmViewer;

class TViewerCommands final : public TEngineCommands {
 public:
  // Viewer and Engine are not owned and must outlive the commands; EndLoop ends the
  // program's event loop (also before it runs).
  TViewerCommands(TfrmViewer& Viewer, TEngine& Engine, std::function<void()> EndLoop);

  // A word handed over by another start is looked up as if typed, the viewer coming to
  // the front; other callers' lookups show as the viewer's completion rules say.
  std::int32_t LookUp(const TLookupRequest& Request) override;
  void Show() override;
  void Activate() override;
  void Quit() override;
  void SettingsChanged() override;
  // Cut to the word and its sentence and looked up as a handed-over word, the viewer
  // coming to the front with the results centred at the top; an empty selection is read
  // from the display's primary selection (else the clipboard) as Qt sees it. Nothing is
  // looked up while the viewer sleeps or its article is pinned.
  void CaptureSelection(const WideString& Selection) override;
  // Runs the configuration command the program gives (SetConfigure); Activate without.
  void Configure() override;
  void SetConfigure(std::function<void()> ShowConfig) { FShowConfig = std::move(ShowConfig); }

 private:
  TfrmViewer& FViewer;
  TEngine& FEngine;
  std::function<void()> FEndLoop;
  std::function<void()> FShowConfig;
};

}  // namespace quillon
