#include "ui/ViewerDisplay.h"

#include <chrono>

namespace quillon {

std::int64_t TSteadyDisplayClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TViewerDisplay::TViewerDisplay(TDisplayWindow& Window, const TDisplayClock& Clock)
    : FWindow(Window), FClock(Clock) {
  Timer(TDisplayTimer::NoHit).Interval = NoHitMs;
  Timer(TDisplayTimer::Close).Interval = CloseRetryMs;
  Timer(TDisplayTimer::Blink).Interval = BlinkMs;
  Timer(TDisplayTimer::HideNoFocus).Interval = HideCheckMs;
}

void TViewerDisplay::Complete(const TCompletion& Lookup) {
  SetHotState(false);
  FLookupId = Lookup.LookupId;
  const TDisplaySettings Settings = FWindow.Settings();
  bool Pending = false;
  if (Lookup.Captured) {
    if (Settings.Sleep || !Settings.Docking || Lookup.OwnLookup || Lookup.EmptyWord) {
      TakeFocus();
    } else {
      FShownAt = FClock.NowMs();
      FShownWithoutFocus = true;
      FWindow.ShowWithoutFocus();
      Start(TDisplayTimer::HideNoFocus);
    }
  } else {
    Pending = Lookup.Hits > 0 && !Settings.AutoPopup && !Lookup.Replaying && !Lookup.OwnLookup;
    FWindow.Show();
  }
  const bool NoHit = Lookup.Hits == 0 && !Lookup.EmptyWord;
  // Set before the panels are built: the window shows the no-hit panel in their place.
  if (NoHit) FNoHit = true;
  if (!Pending) FWindow.ShowPanels();
  if (NoHit) {
    if (Lookup.OwnLookup || !FWindow.BarDocked()) FWindow.BringToFront();
    Start(TDisplayTimer::NoHit);
  } else if (Pending) {
    Stop(TDisplayTimer::NoHit);
    SetHotState(true);
  } else {
    ResetNoHitState();
  }
}

bool TViewerDisplay::SearchClick() {
  if (!FHot) return false;
  SetHotState(false);
  FWindow.ShowPanels();
  return true;
}

bool TViewerDisplay::CloseResults() {
  if (!FWindow.MayClose()) return false;
  const TDisplaySettings Settings = FWindow.Settings();
  if (!Settings.Pinned) FWindow.EmptyResults();
  if (FWindow.BarDocked() && !Settings.Pinned) return true;
  if (Settings.Sleep) FWindow.Hide();
  return true;
}

void TViewerDisplay::CancelLookup(std::int32_t LookupId, bool CloseIfOutside) {
  if (LookupId != FLookupId) return;
  if (CloseIfOutside && !FWindow.CursorInside() && !FWindow.Foreground()) {
    CloseResults();
    return;
  }
  Start(TDisplayTimer::Close);
}

void TViewerDisplay::TakeFocus() {
  FShownWithoutFocus = false;
  Stop(TDisplayTimer::HideNoFocus);
  FWindow.ShowWithFocus();
}

void TViewerDisplay::StopCloseTimer() { Stop(TDisplayTimer::Close); }

void TViewerDisplay::Activated() {
  FShownWithoutFocus = false;
  Stop(TDisplayTimer::HideNoFocus);
  if (FWindow.HotKeyShowing()) return;
  Stop(TDisplayTimer::Close);
}

void TViewerDisplay::Deactivated(bool OwnWindowInFront) {
  if (!FWindow.Visible() || OwnWindowInFront || FWindow.HotKeyShowing()) return;
  // Results shown without the focus came from a word captured in another window, so the
  // viewer was behind when they showed, and nothing has activated it since: this loss of
  // the front is an older one (Qt reports it late), not the user leaving the results.
  if (FShownWithoutFocus) return;
  if (!CloseResults()) Start(TDisplayTimer::Close);
}

void TViewerDisplay::ResetNoHitState() {
  const bool Was = FNoHit;
  FNoHit = false;
  Stop(TDisplayTimer::NoHit);
  if (Was) FWindow.NoHitEnded();
}

bool TViewerDisplay::ShownWithoutFocus() const {
  return FShownWithoutFocus && Timer(TDisplayTimer::HideNoFocus).Active;
}

void TViewerDisplay::SetHotState(bool Hot) {
  if (Hot == FHot) return;
  FHot = Hot;
  FBlinkGlyph = Hot;
  FWindow.SetSearchGlyph(Hot);
  if (Hot) {
    Start(TDisplayTimer::Blink);
  } else {
    Stop(TDisplayTimer::Blink);
    ResetNoHitState();
  }
}

void TViewerDisplay::Start(TDisplayTimer Which) {
  TTimer& Entry = Timer(Which);
  Entry.Active = true;
  Entry.Due = FClock.NowMs() + Entry.Interval;
  FWindow.TimersChanged();
}

void TViewerDisplay::Stop(TDisplayTimer Which) {
  TTimer& Entry = Timer(Which);
  if (!Entry.Active) return;
  Entry.Active = false;
  FWindow.TimersChanged();
}

std::optional<std::int64_t> TViewerDisplay::NextDue() const {
  std::optional<std::int64_t> Next;
  for (const TTimer& Entry : FTimers)
    if (Entry.Active && (!Next || Entry.Due < *Next)) Next = Entry.Due;
  return Next;
}

void TViewerDisplay::Tick() {
  const std::int64_t Now = FClock.NowMs();
  for (const TDisplayTimer Which : {TDisplayTimer::NoHit, TDisplayTimer::Close,
                                    TDisplayTimer::Blink, TDisplayTimer::HideNoFocus}) {
    TTimer& Entry = Timer(Which);
    if (!Entry.Active || Entry.Due > Now) continue;
    // A repeating timer keeps its rhythm; one that fell far behind starts again from now.
    Entry.Due += Entry.Interval;
    if (Entry.Due <= Now) Entry.Due = Now + Entry.Interval;
    Fire(Which);
  }
  FWindow.TimersChanged();
}

void TViewerDisplay::Fire(TDisplayTimer Which) {
  switch (Which) {
    case TDisplayTimer::NoHit:
      ResetNoHitState();
      break;
    case TDisplayTimer::Close:
      CloseTick();
      break;
    case TDisplayTimer::Blink:
      FBlinkGlyph = !FBlinkGlyph;
      FWindow.SetSearchGlyph(FBlinkGlyph);
      break;
    case TDisplayTimer::HideNoFocus:
      HideNoFocusTick();
      break;
  }
}

void TViewerDisplay::HideNoFocusTick() {
  if (FClock.NowMs() - FShownAt < HideAfterMs) return;
  Stop(TDisplayTimer::HideNoFocus);
  FShownWithoutFocus = false;
  // The user came to the results meanwhile (or is being brought there by the hot key), or
  // they are gone already.
  if (!FWindow.Visible() || FWindow.Foreground() || FWindow.HotKeyShowing()) return;
  if (!CloseResults()) Start(TDisplayTimer::Close);
}

void TViewerDisplay::CloseTick() {
  Stop(TDisplayTimer::Close);
  // Not under the mouse; and again while closing did not act.
  if (FWindow.CursorInside() || (FWindow.Visible() && !FWindow.Foreground() && !CloseResults()))
    Start(TDisplayTimer::Close);
}

}  // namespace quillon
