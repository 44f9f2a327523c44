#pragma once
// TViewerDisplay: the viewer's rules for showing the results of a lookup, in plain C++.
// TfrmViewer is its Qt face: it implements TDisplayWindow (what the rules ask of the
// window and tell it to do) and runs Tick whenever NextDue is reached on the clock.
//
// A completed lookup (Complete) is shown in one of three ways:
// - with the focus: the window comes to the front and the search field takes the focus
//   (the viewer's own lookup of a captured word, a captured word while Sleep is on or
//   the bar floats, a captured empty word);
// - without the focus: a word captured in another window while the bar is docked and
//   awake shows its panels without taking the focus; checked every HideCheckMs, they
//   are withdrawn once HideAfterMs have passed, unless the viewer came to the front
//   meanwhile (then they stay);
// - pending: a lookup with hits that another program started (not captured), while
//   AutoPopup is off and the history is not being replayed, leaves the panels as they
//   were; the search button blinks (every BlinkMs) until it is clicked (SearchClick),
//   which shows them.
// Every other lookup shows its panels at once. A lookup of a non-empty word without
// hits shows the no-hit panel for NoHitMs and, for the viewer's own lookup or a
// floating bar, brings the window to the front.
//
// Closing (CloseResults) empties the panels unless the article is pinned; then a docked,
// unpinned bar stays in the caption, and otherwise the window hides when Sleep is on. It
// does nothing while the window may not close (a lookup runs, a link is being opened). When the
// program goes behind another one the results close; a close that did not act, or one that would
// close under the mouse, is tried again every CloseRetryMs.
//
// Timers run on the injected clock: they are deadlines, not threads, and fire only in
// Tick. Interface thread only (the face's). The window and the clock are not owned and
// must outlive the object.

#include <array>
#include <cstdint>
#include <optional>

namespace quillon {

// Milliseconds on a clock that never goes back.
class TDisplayClock {
 public:
  virtual ~TDisplayClock() = default;
  virtual std::int64_t NowMs() const = 0;
};

// std::chrono::steady_clock.
class TSteadyDisplayClock final : public TDisplayClock {
 public:
  std::int64_t NowMs() const override;
};

// The settings the rules read, as they stand when asked.
struct TDisplaySettings {
  bool Sleep = false;
  bool Docking = true;
  bool AutoPopup = false;
  // The pin button: the results stay when the viewer closes them.
  bool Pinned = false;
};

class TDisplayWindow {
 public:
  virtual ~TDisplayWindow() = default;

  virtual TDisplaySettings Settings() const = 0;
  virtual bool Visible() const = 0;
  // The viewer is the window in front.
  virtual bool Foreground() const = 0;
  virtual bool CursorInside() const = 0;
  virtual bool BarDocked() const = 0;
  // False while a lookup runs anywhere or a link of an article is being opened.
  virtual bool MayClose() const = 0;
  // The window is being brought to the front by the focus hot key: the activation and
  // deactivation that brings are no reason to close or to stop closing.
  virtual bool HotKeyShowing() const { return false; }

  // Shows the window in front with the focus in the search field, its text selected.
  virtual void ShowWithFocus() = 0;
  // Shows the window without taking the focus from the window in front.
  virtual void ShowWithoutFocus() = 0;
  virtual void Show() = 0;
  virtual void BringToFront() = 0;
  virtual void Hide() = 0;
  // Builds the panels from the collection's current results.
  virtual void ShowPanels() = 0;
  // Empties the panels (a lookup of the empty text).
  virtual void EmptyResults() = 0;
  // The search button's glyph: Hot while results wait behind it.
  virtual void SetSearchGlyph(bool Hot) = 0;
  // NoHit went from true to false: the no-hit panel goes.
  virtual void NoHitEnded() = 0;
  // A timer started or stopped: NextDue may have changed.
  virtual void TimersChanged() = 0;
};

// What a completed lookup brings.
struct TCompletion {
  std::int32_t Hits = 0;  // references with hits
  bool EmptyWord = false;
  // The word was captured in another window (the lookup came with a focus window).
  bool Captured = false;
  // The viewer itself started the lookup (its search field, a link, a suggestion).
  bool OwnLookup = false;
  // The lookup repeats a history entry.
  bool Replaying = false;
  std::int32_t LookupId = 0;
};

enum class TDisplayTimer : std::uint8_t { NoHit, Close, Blink, HideNoFocus };

class TViewerDisplay {
 public:
  static constexpr std::int64_t NoHitMs = 4000;
  static constexpr std::int64_t CloseRetryMs = 2000;
  static constexpr std::int64_t BlinkMs = 500;
  static constexpr std::int64_t HideCheckMs = 500;
  static constexpr std::int64_t HideAfterMs = 10001;

  TViewerDisplay(TDisplayWindow& Window, const TDisplayClock& Clock);

  void Complete(const TCompletion& Lookup);
  // The search button, the Search item and F3: true when it showed pending results;
  // false when the caller should look the field's text up.
  bool SearchClick();
  // See the top. False when it did not act.
  bool CloseResults();
  // A plug-in withdraws its lookup: ignored unless LookupId is the last one shown. With
  // CloseIfOutside the results close at once when the mouse is elsewhere and another
  // window is in front; otherwise the close timer takes over.
  void CancelLookup(std::int32_t LookupId, bool CloseIfOutside);
  // Shows the window with the focus (the focus hot key): ends a show without focus.
  void TakeFocus();
  void StopCloseTimer();
  // The program came to the front: a show without focus ends, the close retries stop
  // (not during a hot-key show).
  void Activated();
  // The program went behind another one. OwnWindowInFront: a menu or dialog of the
  // program took the focus, which is no reason to close; nor is a hot-key show, nor a
  // deactivation while results shown without focus have not been activated since (it
  // belongs to a focus change before they showed; their own timer withdraws them).
  void Deactivated(bool OwnWindowInFront);
  // The search field's text changed (not the placeholder): the no-hit state ends.
  void ResetNoHitState();
  // The collection holds no reference at all (the no-hit panel says so).
  void SetNoDictionaries(bool Value) { FNoDictionaries = Value; }

  // When Tick should run next, on Now's clock; nullopt while no timer runs.
  std::optional<std::int64_t> NextDue() const;
  std::int64_t Now() const { return FClock.NowMs(); }
  // Fires every timer that is due, each once, in the order of TDisplayTimer.
  void Tick();

  bool Hot() const { return FHot; }
  bool NoHit() const { return FNoHit; }
  bool NoDictionaries() const { return FNoDictionaries; }
  bool ShownWithoutFocus() const;
  bool TimerActive(TDisplayTimer Which) const { return Timer(Which).Active; }
  std::int32_t LookupId() const { return FLookupId; }
  // Which parts the window shows below the bar.
  bool ShowsNoHitPanel(bool PanelsEmpty) const {
    return PanelsEmpty && (FNoHit || FNoDictionaries);
  }
  bool ShowsAddonDock(bool FieldEmpty) const { return !FieldEmpty && !FNoDictionaries; }

 private:
  struct TTimer {
    std::int64_t Interval = 0;
    bool Active = false;
    std::int64_t Due = 0;
  };

  TTimer& Timer(TDisplayTimer Which) { return FTimers[static_cast<std::size_t>(Which)]; }
  const TTimer& Timer(TDisplayTimer Which) const {
    return FTimers[static_cast<std::size_t>(Which)];
  }
  void Start(TDisplayTimer Which);
  void Stop(TDisplayTimer Which);
  void Fire(TDisplayTimer Which);
  void SetHotState(bool Hot);
  void HideNoFocusTick();
  void CloseTick();

  TDisplayWindow& FWindow;
  const TDisplayClock& FClock;
  std::array<TTimer, 4> FTimers;
  bool FHot = false;
  bool FBlinkGlyph = false;
  bool FNoHit = false;
  bool FNoDictionaries = false;
  bool FShownWithoutFocus = false;
  std::int64_t FShownAt = 0;
  std::int32_t FLookupId = 0;
};

}  // namespace quillon
