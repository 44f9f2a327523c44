/*
 * Feeds press times into the tracker and asks whether a selection at a given time follows a
 * double-click. Times are 32-bit clock values that may wrap.
 */
#include <gtest/gtest.h>

#include <vector>

#include "capture/DoubleClick.h"

namespace quillon::capture {
namespace {

struct TClickCase {
  const char* Name;
  std::vector<std::uint32_t> Presses;
  std::uint32_t Selection;
  bool DoubleClick;
};

TEST(DoubleClickTest, OnlySelectionsRightAfterTwoQuickPressesCount) {
  // Presses 200 apart count, but presses 700 apart do not. The wrap case counts because the
  // unsigned difference from 0xFFFFFF00 to 0x10 is 0x110. A third press spoils the pair.
  const TClickCase Cases[] = {
      {"a double-click", {1000, 1200}, 1250, true},
      {"a double-click across the clock's wrap", {0xFFFFFF00U, 0x00000010U}, 0x20, true},
      {"a drag after one press", {1000}, 1900, false},
      {"two presses too far apart", {1000, 1700}, 1750, false},
      {"a triple click selects a line", {1000, 1150, 1300}, 1350, false},
      {"a new double-click after an old one", {1000, 1100, 5000, 5200}, 5210, true},
      {"the selection comes much later", {1000, 1200}, 4000, false},
      {"no press at all", {}, 1000, false},
  };
  for (const TClickCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TDoubleClickTracker Tracker;
    for (const std::uint32_t Time : Case.Presses) Tracker.Press(Time);
    EXPECT_EQ(Tracker.TakeDoubleClickSelection(Case.Selection), Case.DoubleClick);
  }
}

TEST(DoubleClickTest, ADoubleClickIsTakenOnce) {
  TDoubleClickTracker Tracker;
  Tracker.Press(1000);
  Tracker.Press(1200);
  // Taking the selection consumes the double-click, so a second take fails even within the time
  // window.
  EXPECT_TRUE(Tracker.TakeDoubleClickSelection(1250));
  // The same selection announced again, or taken by a second program.
  EXPECT_FALSE(Tracker.TakeDoubleClickSelection(1260));
}

}  // namespace
}  // namespace quillon::capture
