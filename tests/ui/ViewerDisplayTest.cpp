// The viewer's display rules on a clock of the test: no real seconds are waited for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/ViewerDisplay.h"

namespace quillon {
namespace {

class TFakeClock final : public TDisplayClock {
 public:
  std::int64_t NowMs() const override { return Now; }
  std::int64_t Now = 1000;
};

// A window that records what it is told, in a state the test sets.
class TFakeWindow final : public TDisplayWindow {
 public:
  TDisplaySettings Settings() const override { return Set; }
  bool Visible() const override { return IsVisible; }
  bool Foreground() const override { return InFront; }
  bool CursorInside() const override { return MouseInside; }
  bool BarDocked() const override { return Docked; }
  bool MayClose() const override { return CanClose; }
  bool HotKeyShowing() const override { return HotKeyShow; }
  void ShowWithFocus() override { Act("focus"), IsVisible = true, InFront = true; }
  void ShowWithoutFocus() override { Act("nofocus"), IsVisible = true; }
  void Show() override { Act("show"), IsVisible = true; }
  void BringToFront() override { Act("front"), InFront = true; }
  void Hide() override { Act("hide"), IsVisible = false; }
  void ShowPanels() override { Act("panels"); }
  void EmptyResults() override { Act("empty"); }
  void SetSearchGlyph(bool Hot) override { Glyphs.push_back(Hot); }
  void NoHitEnded() override { Act("nohit-ended"); }
  void TimersChanged() override {}

  // The actions since the last call, joined by blanks.
  std::string Take() {
    std::string Out;
    for (const std::string& Action : Actions) Out += (Out.empty() ? "" : " ") + Action;
    Actions.clear();
    return Out;
  }

  TDisplaySettings Set;
  bool IsVisible = false;
  bool InFront = false;
  bool MouseInside = false;
  bool Docked = false;
  bool CanClose = true;
  bool HotKeyShow = false;
  std::vector<std::string> Actions;
  std::vector<bool> Glyphs;

 private:
  void Act(const char* Name) { Actions.emplace_back(Name); }
};

class ViewerDisplayTest : public ::testing::Test {
 protected:
  // Moves the clock to Ms from now, running every timer that falls due on the way.
  void Advance(std::int64_t Ms) {
    const std::int64_t End = FClock.Now + Ms;
    for (auto Due = FDisplay.NextDue(); Due && *Due <= End; Due = FDisplay.NextDue()) {
      FClock.Now = std::max(FClock.Now, *Due);
      FDisplay.Tick();
    }
    FClock.Now = End;
  }

  TCompletion Lookup(std::int32_t Hits, bool Captured = false, bool Own = false) {
    TCompletion Result;
    Result.Hits = Hits;
    Result.Captured = Captured;
    Result.OwnLookup = Own;
    Result.LookupId = ++FLastId;
    return Result;
  }

  TFakeClock FClock;
  TFakeWindow FWindow;
  TViewerDisplay FDisplay{FWindow, FClock};
  std::int32_t FLastId = 0;
};

TEST_F(ViewerDisplayTest, CompletionPicksFocusNoFocusPendingOrAtOnce) {
  struct TCase {
    const char* Name;
    bool Captured, Own, Sleep, Docking, AutoPopup, Replaying;
    const char* Actions;
    bool Hot, WithoutFocus;
  };
  const TCase Cases[] = {
      {"typed here: at once", false, true, false, true, false, false, "show panels", false, false},
      {"another program, AutoPopup off: pending", false, false, false, true, false, false, "show",
       true, false},
      {"another program, AutoPopup on: at once", false, false, false, true, true, false,
       "show panels", false, false},
      {"history replay: at once", false, false, false, true, false, true, "show panels", false,
       false},
      {"captured, docked and awake: without focus", true, false, false, true, false, false,
       "nofocus panels", false, true},
      {"captured with Sleep on: with focus", true, false, true, true, false, false, "focus panels",
       false, false},
      {"captured while floating: with focus", true, false, false, false, false, false,
       "focus panels", false, false},
      {"captured by the viewer itself: with focus", true, true, false, true, false, false,
       "focus panels", false, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFakeWindow Window;
    TViewerDisplay Display(Window, FClock);
    Window.Set.Sleep = C.Sleep;
    Window.Set.Docking = C.Docking;
    Window.Set.AutoPopup = C.AutoPopup;
    TCompletion Done = Lookup(2, C.Captured, C.Own);
    Done.Replaying = C.Replaying;
    Display.Complete(Done);
    EXPECT_EQ(Window.Take(), C.Actions);
    EXPECT_EQ(Display.Hot(), C.Hot);
    EXPECT_EQ(Display.ShownWithoutFocus(), C.WithoutFocus);
  }
}

TEST_F(ViewerDisplayTest, ResultsShownWithoutFocusGoAfterTenSecondsUnlessTheViewerIsInFront) {
  FWindow.Docked = true;
  FDisplay.Complete(Lookup(1, true));
  ASSERT_TRUE(FDisplay.ShownWithoutFocus());
  FWindow.Take();
  // Checked every half second: still there at 10 s, gone by 10.5 s.
  Advance(10000);
  EXPECT_TRUE(FDisplay.ShownWithoutFocus());
  EXPECT_EQ(FWindow.Take(), "");
  Advance(500);
  EXPECT_FALSE(FDisplay.ShownWithoutFocus());
  EXPECT_EQ(FWindow.Take(), "empty");  // docked: emptied, the bar stays

  // The user came to the viewer meanwhile: nothing is withdrawn.
  FDisplay.Complete(Lookup(1, true));
  FWindow.Take();
  FWindow.InFront = true;
  Advance(11000);
  EXPECT_EQ(FWindow.Take(), "");

  // The program came to the front: the show without focus ends, nothing is withdrawn.
  FWindow.InFront = false;
  FDisplay.Complete(Lookup(1, true));
  FWindow.Take();
  FDisplay.Activated();
  EXPECT_FALSE(FDisplay.ShownWithoutFocus());
  Advance(11000);
  EXPECT_EQ(FWindow.Take(), "");
}

TEST_F(ViewerDisplayTest, AClosingThatCannotActNowIsRetriedEveryTwoSeconds) {
  FWindow.IsVisible = true;
  FWindow.Docked = true;
  FDisplay.Complete(Lookup(1, true));
  FWindow.Take();
  // A lookup runs when the ten seconds are up: the close timer takes over.
  FWindow.CanClose = false;
  Advance(10500);
  EXPECT_EQ(FWindow.Take(), "");
  EXPECT_TRUE(FDisplay.TimerActive(TDisplayTimer::Close));
  Advance(2000);
  EXPECT_TRUE(FDisplay.TimerActive(TDisplayTimer::Close));
  // Under the mouse it waits without trying.
  FWindow.CanClose = true;
  FWindow.MouseInside = true;
  Advance(2000);
  EXPECT_EQ(FWindow.Take(), "");
  FWindow.MouseInside = false;
  Advance(2000);
  EXPECT_EQ(FWindow.Take(), "empty");
  EXPECT_FALSE(FDisplay.TimerActive(TDisplayTimer::Close));
  // A new lookup of a non-empty word stops the retries.
  FWindow.CanClose = false;
  FDisplay.Deactivated(false);
  EXPECT_TRUE(FDisplay.TimerActive(TDisplayTimer::Close));
  FDisplay.StopCloseTimer();
  EXPECT_FALSE(FDisplay.NextDue().has_value());
}

TEST_F(ViewerDisplayTest, CloseResultsKeepsPinnedArticlesAndHidesOnlyWhenAsleep) {
  struct TCase {
    const char* Name;
    bool Docked, Pinned, Sleep;
    const char* Actions;
  };
  const TCase Cases[] = {
      {"docked", true, false, true, "empty"},
      {"docked and pinned, asleep", true, true, true, "hide"},
      {"floating, asleep", false, false, true, "empty hide"},
      {"floating, awake", false, false, false, "empty"},
      {"floating and pinned, awake", false, true, false, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FWindow.Docked = C.Docked;
    FWindow.Set.Pinned = C.Pinned;
    FWindow.Set.Sleep = C.Sleep;
    EXPECT_TRUE(FDisplay.CloseResults());
    EXPECT_EQ(FWindow.Take(), C.Actions);
  }
  FWindow.CanClose = false;
  EXPECT_FALSE(FDisplay.CloseResults());
  EXPECT_EQ(FWindow.Take(), "");
}

TEST_F(ViewerDisplayTest, GoingBehindAnotherProgramClosesButNotForOurOwnMenus) {
  FWindow.IsVisible = true;
  FDisplay.Deactivated(true);
  EXPECT_EQ(FWindow.Take(), "");
  FDisplay.Deactivated(false);
  EXPECT_EQ(FWindow.Take(), "empty");
  FWindow.IsVisible = false;
  FDisplay.Deactivated(false);
  EXPECT_EQ(FWindow.Take(), "");
}

// The window system may report the viewer going behind after a captured word's results
// showed without focus: that loss of the front came before them and must not close them.
TEST_F(ViewerDisplayTest, ALateDeactivationKeepsResultsShownWithoutFocus) {
  FWindow.Docked = true;
  FWindow.IsVisible = true;
  FDisplay.Complete(Lookup(1, true));
  FWindow.Take();
  FDisplay.Deactivated(false);
  EXPECT_EQ(FWindow.Take(), "") << "the late deactivation closed the captured results";
  EXPECT_TRUE(FDisplay.ShownWithoutFocus());
  // Their own time still runs out.
  Advance(10500);
  EXPECT_EQ(FWindow.Take(), "empty");

  // Once the user came to the results, going behind another program closes them.
  FDisplay.Complete(Lookup(1, true));
  FDisplay.Activated();
  FWindow.Take();
  FDisplay.Deactivated(false);
  EXPECT_EQ(FWindow.Take(), "empty");
}

TEST_F(ViewerDisplayTest, AHotKeyShowNeitherClosesNorEndsTheCloseRetries) {
  FWindow.IsVisible = true;
  FWindow.HotKeyShow = true;
  FDisplay.Deactivated(false);
  EXPECT_EQ(FWindow.Take(), "") << "the hot key's own deactivation closed the results";

  FDisplay.CancelLookup(FDisplay.LookupId(), false);
  ASSERT_TRUE(FDisplay.TimerActive(TDisplayTimer::Close));
  FDisplay.Activated();
  EXPECT_TRUE(FDisplay.TimerActive(TDisplayTimer::Close));
  FWindow.HotKeyShow = false;
  FDisplay.Activated();
  EXPECT_FALSE(FDisplay.TimerActive(TDisplayTimer::Close));

  // Results shown without focus stay when their time runs out during a hot-key show.
  FWindow.Docked = true;
  FDisplay.Complete(Lookup(1, true));
  FWindow.Take();
  FWindow.HotKeyShow = true;
  Advance(11000);
  EXPECT_EQ(FWindow.Take(), "");
  EXPECT_FALSE(FDisplay.ShownWithoutFocus());
}

TEST_F(ViewerDisplayTest, PendingResultsBlinkUntilTheButtonShowsThem) {
  FDisplay.Complete(Lookup(3));
  ASSERT_TRUE(FDisplay.Hot());
  FWindow.Glyphs.clear();
  Advance(2000);
  EXPECT_EQ(FWindow.Glyphs, (std::vector<bool>{false, true, false, true}));
  FWindow.Take();
  EXPECT_TRUE(FDisplay.SearchClick());
  EXPECT_EQ(FWindow.Take(), "panels");
  EXPECT_FALSE(FDisplay.Hot());
  EXPECT_EQ(FWindow.Glyphs.back(), false);
  EXPECT_FALSE(FDisplay.NextDue().has_value());
  // Without pending results the button looks the field's text up (the caller's part).
  EXPECT_FALSE(FDisplay.SearchClick());
}

TEST_F(ViewerDisplayTest, ALookupWithoutHitsShowsTheNoHitPanelForFourSeconds) {
  FWindow.Docked = true;
  FDisplay.Complete(Lookup(0, false, true));
  EXPECT_TRUE(FDisplay.NoHit());
  EXPECT_TRUE(FDisplay.ShowsNoHitPanel(true));
  // The viewer's own lookup comes to the front, even docked.
  EXPECT_EQ(FWindow.Take(), "show panels front");
  Advance(3999);
  EXPECT_TRUE(FDisplay.NoHit());
  Advance(1);
  EXPECT_FALSE(FDisplay.NoHit());
  EXPECT_EQ(FWindow.Take(), "nohit-ended");
  EXPECT_FALSE(FDisplay.ShowsNoHitPanel(true));

  // Another program's lookup without hits leaves a docked bar where it is.
  FDisplay.Complete(Lookup(0));
  EXPECT_EQ(FWindow.Take(), "show panels");
  // Typing ends the no-hit state at once; an empty word never sets it.
  FDisplay.ResetNoHitState();
  EXPECT_FALSE(FDisplay.NoHit());
  TCompletion Empty = Lookup(0);
  Empty.EmptyWord = true;
  FDisplay.Complete(Empty);
  EXPECT_FALSE(FDisplay.NoHit());
  // A collection without dictionaries shows the panel whatever the lookups did.
  FDisplay.SetNoDictionaries(true);
  EXPECT_TRUE(FDisplay.ShowsNoHitPanel(true));
  EXPECT_FALSE(FDisplay.ShowsNoHitPanel(false));
  EXPECT_FALSE(FDisplay.ShowsAddonDock(false));
}

TEST_F(ViewerDisplayTest, ACancelledLookupClosesOnlyItsOwnResults) {
  FWindow.IsVisible = true;
  FDisplay.Complete(Lookup(1));
  const std::int32_t Shown = FDisplay.LookupId();
  FWindow.Take();
  FDisplay.CancelLookup(Shown + 1, true);  // another lookup's: ignored
  EXPECT_EQ(FWindow.Take(), "");
  EXPECT_FALSE(FDisplay.TimerActive(TDisplayTimer::Close));
  FWindow.MouseInside = true;  // the mouse is on the results: closed later
  FDisplay.CancelLookup(Shown, true);
  EXPECT_EQ(FWindow.Take(), "");
  EXPECT_TRUE(FDisplay.TimerActive(TDisplayTimer::Close));
  FWindow.MouseInside = false;
  FDisplay.CancelLookup(Shown, true);
  EXPECT_EQ(FWindow.Take(), "empty");
}

}  // namespace
}  // namespace quillon
