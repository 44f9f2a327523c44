#include "ui/DockGeometry.h"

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

}  // namespace

TDockOffsets DockOffsetsFor(const TFrameExtents& Frame, int FormWidth, int Edge) {
  if (!Frame.Known()) return {-FormWidth - FallbackButtons, FallbackDockY};
  const int TitleHeight = Frame.Top - Frame.Left;
  return {-FormWidth - 3 * TitleHeight - Frame.Right - Edge, Frame.Left};
}

bool IsSuitableWindow(const TWindowFacts& Window, const TScreenRect& WorkArea,
                      const TDockOffsets& Offsets, int FormWidth) {
  if (!Window.Exists || !Window.Viewable) return false;
  if (!Window.HasCaption || !Window.CanMinimize || !Window.CanMaximize) return false;
  if (Window.ModalFrame || Window.Special || Window.Own) return false;
  const TScreenRect& R = Window.Frame;
  const int X = R.Right + Offsets.DockX;
  return X - R.Left > LeastLeftRoom && R.Top + Offsets.DockY >= WorkArea.Top &&
         X >= WorkArea.Left && X + FormWidth < WorkArea.Right;
}

TPoint DockPoint(const TScreenRect& Frame, const TDockOffsets& Offsets) {
  return {Frame.Right + Offsets.DockX, Frame.Top + Offsets.DockY};
}

TPoint ParkPoint(const TScreenRect& WorkArea, const TDockOffsets& Offsets) {
  return {WorkArea.Right + Offsets.DockX, WorkArea.Top};
}

TScreenRect DragBar(TPoint Cursor, TPoint GripOffset, int FormWidth, int TopBarHeight) {
  const int Left = Cursor.X - GripOffset.X;
  const int Top = Cursor.Y - GripOffset.Y;
  return {Left, Top, Left + FormWidth, Top + TopBarHeight};
}

TScreenRect SnapZone(const TScreenRect& Frame, const TDockOffsets& Offsets, int FormWidth,
                     int TopBarHeight) {
  const TPoint Spot = DockPoint(Frame, Offsets);
  return {Spot.X - SnapMargin, Spot.Y - SnapMargin, Spot.X + FormWidth + SnapMargin,
          Spot.Y + TopBarHeight + SnapMargin};
}

bool LiesWithin(const TScreenRect& Inner, const TScreenRect& Outer) {
  // An empty zone (no window to snap onto) holds nothing.
  if (Outer.Width() <= 0 || Outer.Height() <= 0) return false;
  return Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
         Inner.Bottom <= Outer.Bottom;
}

}  // namespace quillon
