#include <gtest/gtest.h>

#include <limits>

#include "ui/DockGeometry.h"
#include "ui/FakeWindowWatcher.h"

namespace quillon {
namespace {

constexpr int FormWidth = 253;
// What the window manager gives a titled window here: a 1 pixel border, a 20 pixel
// title (so 19 pixel caption buttons).
constexpr TFrameExtents Decorated{1, 1, 20, 1};
constexpr int Edge = 1;
// The bar ends 3 * 19 + 1 + 1 = 59 pixels left of the frame's right edge.
constexpr TDockOffsets Offsets{-FormWidth - 59, 1};
constexpr TScreenRect WorkArea{0, 30, 1024, 768};

TWindowFacts Titled(TScreenRect Frame) {
  return test::TFakeWindowWatcher::Titled(Frame, Decorated);
}

TEST(DockGeometryTest, OffsetsFollowTheWindowManagersDecorations) {
  EXPECT_EQ(DockOffsetsFor({}, FormWidth, Edge), (TDockOffsets{-FormWidth - 58, 4}))
      << "no window manager answers: the fixed offsets";
  EXPECT_EQ(DockOffsetsFor({1, 1, 20, 5}, FormWidth, Edge),
            (TDockOffsets{-FormWidth - 3 * 19 - 1 - Edge, 1}));
  EXPECT_EQ(DockOffsetsFor(Decorated, FormWidth, Edge), Offsets);
  // A wider bar moves its left end, not its right one.
  EXPECT_EQ(DockOffsetsFor(Decorated, FormWidth + 100, Edge).DockX, Offsets.DockX - 100);
}

// Decorations are properties any program may set on its own windows.
TEST(DockGeometryTest, DecorationsNoWindowManagerWouldGiveAreNotTrusted) {
  const TDockOffsets Fallback{-FormWidth - 58, 4};
  struct TCase {
    const char* Name;
    TFrameExtents Frame;
  };
  const TCase Cases[] = {
      {"a title 100000 pixels high", {1, 1, 100000, 1}},
      {"a border at the end of the range", {std::numeric_limits<int>::max(), 1, 20, 1}},
      {"a negative side", {1, -5, 20, 1}},
      {"a title lower than the border", {20, 1, 5, 1}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(DockOffsetsFor(Case.Frame, FormWidth, Edge), Fallback);
  }
}

TEST(DockGeometryTest, FramesAtTheEndsOfTheRangeStayInRange) {
  constexpr int Max = std::numeric_limits<int>::max();
  constexpr int Min = std::numeric_limits<int>::min();
  const TScreenRect Huge{Min, Min, Max, Max};
  const TDockOffsets Far{Min, Max};
  EXPECT_FALSE(IsSuitableWindow(Titled(Huge), WorkArea, Offsets, FormWidth));
  EXPECT_FALSE(IsSuitableWindow(Titled({Max - 10, Max - 10, Max, Max}), WorkArea, Far, Max));
  EXPECT_EQ(DockPoint(Huge, Far), (TPoint{-1, -1}));
  EXPECT_EQ(DockPoint({Min, Min, Min, Min}, Far), (TPoint{Min, -1}));
  EXPECT_EQ(ParkPoint({0, 0, Min, 0}, Far).X, Min);
  EXPECT_EQ(SnapZone(Huge, {0, Max}, Max, Max), (TScreenRect{Max - 50, -51, Max, Max}));
  EXPECT_EQ(DragBar({Max, Min}, {Min, Max}, Max, Max), (TScreenRect{Max, Min, Max, Min}));
  EXPECT_FALSE(LiesWithin(Huge, {Max, Min, Min, Max})) << "a reversed zone is empty";
  EXPECT_TRUE(LiesWithin({0, 0, 10, 10}, Huge));
}

TEST(DockGeometryTest, Suitability) {
  // A frame whose dock spot leaves exactly Room pixels to its left edge and lies Top
  // pixels down: x = Right + DockX.
  const auto Placed = [](int Left, int Top, int Right) {
    return Titled({Left, Top, Right, Top + 300});
  };
  // x - Left = Right - 312 - Left; Right = Left + 312 + Room.
  const auto WithRoom = [&](int Room) { return Placed(100, 200, 100 + 312 + Room); };
  struct TCase {
    const char* Name;
    TWindowFacts Window;
    bool Suitable;
  };
  const auto Without = [](TWindowFacts Facts, bool TWindowFacts::*Field, bool Value) {
    Facts.*Field = Value;
    return Facts;
  };
  const TWindowFacts Good = Placed(100, 200, 700);
  TWindowFacts Minimised = Good;
  Minimised.Viewable = false;
  const TCase Cases[] = {
      {"an ordinary titled window", Good, true},
      {"20 pixels left of the bar: too narrow", WithRoom(20), false},
      {"21 pixels left of the bar", WithRoom(21), true},
      // Top + DockY against the work area's top (30).
      {"the bar would rise one pixel above the work area", Placed(100, 28, 700), false},
      {"the bar at the work area's top", Placed(100, 29, 700), true},
      // x against the work area's left (0): x = Right - 312.
      {"the bar would start one pixel left of the work area", Placed(-400, 200, 311), false},
      {"the bar starts at the work area's left", Placed(-400, 200, 312), true},
      // x + width against the work area's right (1024): x + 253 = Right - 59.
      {"the bar would end at the work area's right", Placed(100, 200, 1024 + 59), false},
      {"the bar ends one pixel inside the work area", Placed(100, 200, 1024 + 58), true},
      {"no caption", Without(Good, &TWindowFacts::HasCaption, false), false},
      {"no minimise button", Without(Good, &TWindowFacts::CanMinimize, false), false},
      {"no maximise button", Without(Good, &TWindowFacts::CanMaximize, false), false},
      {"a modal dialog frame", Without(Good, &TWindowFacts::ModalFrame, true), false},
      {"special: desktop, dock, splash, full screen", Without(Good, &TWindowFacts::Special, true),
       false},
      {"one of our own windows", Without(Good, &TWindowFacts::Own, true), false},
      {"minimised", Minimised, false},
      {"gone", Without(Good, &TWindowFacts::Exists, false), false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(IsSuitableWindow(Case.Window, WorkArea, Offsets, FormWidth), Case.Suitable);
  }
}

TEST(DockGeometryTest, PlacementOnAWindowAndParked) {
  const TScreenRect Frame{100, 200, 700, 500};
  EXPECT_EQ(DockPoint(Frame, Offsets), (TPoint{700 - 312, 201}));
  // The docked window's X as the placed operation gets it: x - Left.
  EXPECT_EQ(DockPoint(Frame, Offsets).X - Frame.Left, 600 - 312);
  EXPECT_EQ(ParkPoint(WorkArea, Offsets), (TPoint{1024 - 312, 30}));
}

TEST(DockGeometryTest, ADraggedBarSnapsWithinFiftyPixelsOfTheDockSpot) {
  const TScreenRect Frame{100, 200, 700, 500};
  constexpr int TopBarHeight = 17;
  const TScreenRect Zone = SnapZone(Frame, Offsets, FormWidth, TopBarHeight);
  const TPoint Spot = DockPoint(Frame, Offsets);
  const TPoint Grip{6, 8};
  // The bar dragged so that its corner lies DX, DY from the dock spot.
  const auto BarAt = [&](int DX, int DY) {
    return DragBar({Spot.X + Grip.X + DX, Spot.Y + Grip.Y + DY}, Grip, FormWidth, TopBarHeight);
  };
  EXPECT_EQ(BarAt(0, 0), (TScreenRect{Spot.X, Spot.Y, Spot.X + FormWidth, Spot.Y + TopBarHeight}));
  struct TCase {
    const char* Name;
    int DX;
    int DY;
    bool Snaps;
  };
  const TCase Cases[] = {
      {"on the spot", 0, 0, true}, {"50 left", -50, 0, true},
      {"51 left", -51, 0, false},  {"50 right", 50, 0, true},
      {"51 right", 51, 0, false},  {"50 up", 0, -50, true},
      {"51 up", 0, -51, false},    {"50 down", 0, 50, true},
      {"51 down", 0, 51, false},   {"50 each way diagonally", 50, -50, true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(LiesWithin(BarAt(Case.DX, Case.DY), Zone), Case.Snaps);
  }
  // No window under the bar: the zone is empty and holds nothing, not even a bar that is
  // itself empty.
  EXPECT_FALSE(LiesWithin(BarAt(0, 0), TScreenRect{}));
  EXPECT_FALSE(LiesWithin(TScreenRect{}, TScreenRect{}));
}

// Results 300 x 200 placed at the pointer. The primary screen has a panel along its top;
// a second screen lies right of it, a third left of it at negative coordinates.
TEST(DockGeometryTest, CapturedResultsAppearAtThePointerWhollyOnItsScreen) {
  constexpr int W = 300;
  constexpr int H = 200;
  const TScreenAreas Primary{{0, 0, 1024, 768}, {0, 30, 1024, 768}};
  const TScreenAreas Right{{1024, 0, 2944, 1080}, {1024, 0, 2944, 1040}};
  const TScreenAreas Left{{-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}};
  const TScreenAreas Screens[] = {Primary, Right, Left};
  struct TCase {
    const char* Name;
    TPoint Pointer;
    int Width, Height;
    TPoint Expected;
  };
  const TCase Cases[] = {
      {"inside: just below right of the pointer", {100, 100}, W, H, {102, 102}},
      {"ending exactly at the right edge", {1024 - W - 2, 100}, W, H, {1024 - W, 102}},
      {"one pixel further: flipped left", {1024 - W - 1, 100}, W, H, {1024 - 2 * W - 3, 102}},
      {"at the bottom edge: flipped up", {100, 700}, W, H, {102, 498}},
      {"bottom right corner: flipped both ways", {1020, 765}, W, H, {718, 563}},
      {"over the panel: moved down into the area", {5, 5}, W, H, {7, 30}},
      {"top right corner", {1023, 0}, W, H, {721, 30}},
      {"taller than the area: from its top", {100, 400}, W, 900, {102, 30}},
      {"second screen, inside", {1100, 10}, W, H, {1102, 12}},
      {"second screen, bottom right: kept off its panel", {2940, 1030}, W, H, {2638, 828}},
      {"left screen, at its right edge: not onto the primary", {-10, 500}, W, H, {-312, 502}},
      {"on no screen: inside the first", {5000, 5000}, W, H, {1024 - W, 768 - H}},
      // A plug-in may pass any point.
      {"at the ends of the range: inside the first",
       {std::numeric_limits<int>::max(), std::numeric_limits<int>::min()},
       W,
       H,
       {1024 - W, 30}},
      {"unknown: centred at the top", {-1, -1}, W, H, {(1024 - W) / 2, 30}},
      {"unknown, wider than the area: at its left", {-1, -1}, 2000, H, {0, 30}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(PointerPlacement(C.Pointer, C.Width, C.Height, Screens), C.Expected);
  }
  // The first screen is the one to fall back on.
  const TScreenAreas RightFirst[] = {Right, Primary};
  EXPECT_EQ(PointerPlacement({-1, -1}, W, H, RightFirst), (TPoint{1024 + (1920 - W) / 2, 0}));
}

}  // namespace
}  // namespace quillon
