#include "capture/DoubleClick.h"

namespace quillon::capture {

void TDoubleClickTracker::Press(std::uint32_t Time) {
  // Unsigned differences survive the wrap of the server clock.
  FPresses = FPresses > 0 && Time - FLastPress <= ClickGapMs ? FPresses + 1 : 1;
  FLastPress = Time;
  FTaken = false;
}

bool TDoubleClickTracker::TakeDoubleClickSelection(std::uint32_t Time) {
  // A selection stamped a little before the press it follows (a client's own clock
  // copy) still belongs to it: the difference then wraps and is large, so compare both
  // ways round.
  const std::uint32_t After = Time - FLastPress;
  const std::uint32_t Before = FLastPress - Time;
  const bool Near = After <= SelectGapMs || Before <= ClickGapMs;
  if (FTaken || FPresses != 2 || !Near) return false;
  FTaken = true;
  return true;
}

}  // namespace quillon::capture
