#include "ui/DockGeometry.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quillon {

namespace {

// How far round the dock spot a dragged bar still snaps onto it.
constexpr int SnapMargin = 50;
// The least room the bar leaves between its left end and the window's left edge.
constexpr int LeastLeftRoom = 20;
// Without a window manager's answer: the bar sits 4 pixels down and leaves 58 pixels to
// its right for the caption buttons.
constexpr int FallbackDockY = 4;
constexpr int FallbackButtons = 58;
// Decorations are window properties any program may set on its own windows: wider ones
// than this, or negative ones, are no window manager's answer.
constexpr int MaxDecoration = 255;

// Frames and decorations come from other programs: the sums are formed wide, so that no
// value overflows, and the points brought back into range.
using TWide = std::int64_t;

int Narrow(TWide Value) {
  return static_cast<int>(
      std::clamp<TWide>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

bool Plausible(const TFrameExtents& Frame) {
  for (const int Side : {Frame.Left, Frame.Right, Frame.Top, Frame.Bottom})
    if (Side < 0 || Side > MaxDecoration) return false;
  return Frame.Top >= Frame.Left;
}

}  // namespace

TDockOffsets DockOffsetsFor(const TFrameExtents& Frame, int FormWidth, int Edge) {
  if (!Frame.Known() || !Plausible(Frame))
    return {Narrow(-TWide{FormWidth} - FallbackButtons), FallbackDockY};
  const TWide TitleHeight = TWide{Frame.Top} - Frame.Left;
  return {Narrow(-TWide{FormWidth} - 3 * TitleHeight - Frame.Right - Edge), Frame.Left};
}

bool IsSuitableWindow(const TWindowFacts& Window, const TScreenRect& WorkArea,
                      const TDockOffsets& Offsets, int FormWidth) {
  if (!Window.Exists || !Window.Viewable) return false;
  if (!Window.HasCaption || !Window.CanMinimize || !Window.CanMaximize) return false;
  if (Window.ModalFrame || Window.Special || Window.Own) return false;
  const TScreenRect& R = Window.Frame;
  const TWide X = TWide{R.Right} + Offsets.DockX;
  return X - R.Left > LeastLeftRoom && TWide{R.Top} + Offsets.DockY >= WorkArea.Top &&
         X >= WorkArea.Left && X + FormWidth < WorkArea.Right;
}

TPoint DockPoint(const TScreenRect& Frame, const TDockOffsets& Offsets) {
  return {Narrow(TWide{Frame.Right} + Offsets.DockX), Narrow(TWide{Frame.Top} + Offsets.DockY)};
}

TPoint ParkPoint(const TScreenRect& WorkArea, const TDockOffsets& Offsets) {
  return {Narrow(TWide{WorkArea.Right} + Offsets.DockX), WorkArea.Top};
}

TScreenRect DragBar(TPoint Cursor, TPoint GripOffset, int FormWidth, int TopBarHeight) {
  const TWide Left = TWide{Cursor.X} - GripOffset.X;
  const TWide Top = TWide{Cursor.Y} - GripOffset.Y;
  return {Narrow(Left), Narrow(Top), Narrow(Left + FormWidth), Narrow(Top + TopBarHeight)};
}

TScreenRect SnapZone(const TScreenRect& Frame, const TDockOffsets& Offsets, int FormWidth,
                     int TopBarHeight) {
  const TWide X = TWide{Frame.Right} + Offsets.DockX;
  const TWide Y = TWide{Frame.Top} + Offsets.DockY;
  return {Narrow(X - SnapMargin), Narrow(Y - SnapMargin), Narrow(X + FormWidth + SnapMargin),
          Narrow(Y + TopBarHeight + SnapMargin)};
}

bool LiesWithin(const TScreenRect& Inner, const TScreenRect& Outer) {
  // An empty zone (no window to snap onto) holds nothing.
  if (TWide{Outer.Right} - Outer.Left <= 0 || TWide{Outer.Bottom} - Outer.Top <= 0) return false;
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

namespace {

bool Holds(const TScreenRect& Rect, TPoint Point) {
  return Point.X >= Rect.Left && Point.X < Rect.Right && Point.Y >= Rect.Top &&
         Point.Y < Rect.Bottom;
}

// The start of an extent Size long from Start, flipped to end Gap before Point when it
// would pass End, then moved into [Low, End): Low wins when it does not fit.
TWide FitAlong(TWide Start, TWide Point, TWide Size, TWide Low, TWide End) {
  if (Start + Size > End) Start = Point - PointerGap - Size;
  return std::max(Low, std::min(Start, End - Size));
}

}  // namespace

TPoint PointerPlacement(TPoint Pointer, int Width, int Height,
                        std::span<const TScreenAreas> Screens) {
  const TScreenAreas* Screen = &Screens.front();
  const bool Known = !(Pointer.X == -1 && Pointer.Y == -1);
  if (Known) {
    for (const TScreenAreas& Each : Screens) {
      if (Holds(Each.Geometry, Pointer)) {
        Screen = &Each;
        break;
      }
    }
  }
  const TScreenRect& Area = Screen->Available;
  if (!Known) {
    const TWide Left = TWide{Area.Left} + (TWide{Area.Right} - Area.Left - Width) / 2;
    return {Narrow(std::max<TWide>(Area.Left, Left)), Area.Top};
  }
  return {
      Narrow(FitAlong(TWide{Pointer.X} + PointerGap, Pointer.X, Width, Area.Left, Area.Right)),
      Narrow(FitAlong(TWide{Pointer.Y} + PointerGap, Pointer.Y, Height, Area.Top, Area.Bottom))};
}

}  // namespace quillon
