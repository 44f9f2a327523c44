#pragma once
// Tells a selection made by a double-click from other selections: the X server reports
// every press of the first button (raw input, whoever gets it) and every new owner of
// the primary selection, each with its server time; a selection that is taken shortly
// after the second press of a run of exactly two quick presses was made by a
// double-click. A third quick press (a line selection) is not one. Plain C++.

#include <cstdint>

namespace quillon::capture {

class TDoubleClickTracker {
 public:
  // The longest gap between the presses of one double-click, and the longest wait from
  // the second press to the new selection (a program takes the selection on release).
  static constexpr std::uint32_t ClickGapMs = 500;
  static constexpr std::uint32_t SelectGapMs = 1500;

  // A press of the first button at server time Time (milliseconds, wrapping at 2^32).
  void Press(std::uint32_t Time);
  // Whether a selection taken at Time was made by a double-click. Once answered true,
  // later selections of the same run answer false.
  bool TakeDoubleClickSelection(std::uint32_t Time);

 private:
  std::uint32_t FLastPress = 0;
  int FPresses = 0;
  bool FTaken = false;
};

}  // namespace quillon::capture
