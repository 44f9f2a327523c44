#pragma once
// The arithmetic of docking the viewer bar onto another window's caption bar: which
// windows are suitable, where the bar sits on one, where it parks without one, the
// snap zone of a drag, and where the results of a word captured elsewhere appear. Pure functions
// over desktop pixels, free of Qt and of X11, so the rules can be checked by tables.
//
// Rectangles are half-open: Right and Bottom lie one past the last pixel.

#include <span>

namespace quillon {

struct TScreenRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TScreenRect&) const = default;
};

// The decorations a window manager puts round a client window.
struct TFrameExtents {
  int Left = 0;
  int Right = 0;
  int Top = 0;
  int Bottom = 0;

  bool Known() const { return Left != 0 || Right != 0 || Top != 0 || Bottom != 0; }
  bool operator==(const TFrameExtents&) const = default;
};

// What the window watcher knows of one top-level window.
struct TWindowFacts {
  bool Exists = false;    // the window exists now
  bool Viewable = false;  // mapped and not minimised
  bool HasCaption = false;
  bool CanMinimize = false;
  bool CanMaximize = false;
  bool ModalFrame = false;  // a dialog: its type, a transient owner, or modal state
  bool Special = false;     // desktop, dock, toolbar, menu, splash ..., or full screen
  bool Own = false;         // one of this program's windows
  TScreenRect Frame;        // decorations included, as the user sees the window
  TFrameExtents Extents;
};

struct TDockOffsets {
  int DockX = 0;  // from the window's right edge to the bar's left edge
  int DockY = 0;  // from the window's top edge to the bar's top edge
  bool operator==(const TDockOffsets&) const = default;
};

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// With no extents known (no window manager answers): DockY 4, DockX -FormWidth - 58.
// Otherwise, with the title height T = Frame.Top - Frame.Left (caption buttons are
// square): DockY = Frame.Left, DockX = -FormWidth - 3*T - Frame.Right - Edge, so the bar
// ends left of the three caption buttons.
TDockOffsets DockOffsetsFor(const TFrameExtents& Frame, int FormWidth, int Edge);

// A window the bar may sit on: it exists and is viewable, has a caption with minimise
// and maximise buttons, is no dialog, nothing special and none of ours; and the bar,
// placed on it, starts more than 20 pixels right of its left edge, does not rise above
// the work area, and lies within the work area's width.
bool IsSuitableWindow(const TWindowFacts& Window, const TScreenRect& WorkArea,
                      const TDockOffsets& Offsets, int FormWidth);

// Where the bar's top-left corner goes on a window whose frame is Frame.
TPoint DockPoint(const TScreenRect& Frame, const TDockOffsets& Offsets);
// Where the bar parks with no window: the top right of the desktop work area.
TPoint ParkPoint(const TScreenRect& WorkArea, const TDockOffsets& Offsets);

// The bar's rectangle while dragged, its height the caption's: Cursor less the grip
// offset, FormWidth wide and TopBarHeight high.
TScreenRect DragBar(TPoint Cursor, TPoint GripOffset, int FormWidth, int TopBarHeight);
// The zone round the dock spot on Frame in which a dragged bar snaps: 50 pixels beyond
// the bar docked there on every side.
TScreenRect SnapZone(const TScreenRect& Frame, const TDockOffsets& Offsets, int FormWidth,
                     int TopBarHeight);
// One screen: all of it, and the part windows may use (panels left out).
struct TScreenAreas {
  TScreenRect Geometry;
  TScreenRect Available;
};

// How far right of and below the pointer the results' top-left corner appears.
constexpr int PointerGap = 2;

// Where the bar's top-left corner goes so that its results, Width x Height with the bar,
// appear at the pointer Pointer: PointerGap right of and below it, flipped to its left
// (above it) when they would run past the right (bottom) edge of the available area of
// the screen that holds Pointer, and then kept wholly inside that area (its top-left
// edge first when they cannot fit). A pointer on no screen uses the first one. A pointer
// of -1, -1 is unknown: the results appear centred at the top of the first screen's
// available area. Screens must not be empty; the first is the screen to fall back on.
TPoint PointerPlacement(TPoint Pointer, int Width, int Height,
                        std::span<const TScreenAreas> Screens);

// Inner lies wholly within Outer, edges included.
bool LiesWithin(const TScreenRect& Inner, const TScreenRect& Outer);

}  // namespace quillon
