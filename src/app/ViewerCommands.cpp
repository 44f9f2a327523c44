#include "app/ViewerCommands.h"

#include <cstdio>

#include "engine/Engine.h"
#include "platform/Text.h"
#include "ui/frmViewer.h"

namespace quillon {

TViewerCommands::TViewerCommands(TfrmViewer& Viewer, TEngine& Engine, std::function<void()> EndLoop)
    : FViewer(Viewer), FEngine(Engine), FEndLoop(std::move(EndLoop)) {}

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
  if (FViewer.Hot()) FViewer.SearchClick();
  FViewer.PressFocusHotKey();
}

void TViewerCommands::Activate() {
  std::fputs("quillon: activate\n", stdout);
  std::fflush(stdout);
  FViewer.PressFocusHotKey();
}

void TViewerCommands::Quit() { FEndLoop(); }

void TViewerCommands::SettingsChanged() { FEngine.SettingsChanged(); }

}  // namespace quillon
