#include "ui/X11WindowWatcher.h"

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillon {

namespace {

struct TFree {
  void operator()(void* Pointer) const { std::free(Pointer); }
};
template <class T>
using TReply = std::unique_ptr<T, TFree>;

// Takes a reply and drops the error that comes instead of one: the window it named may
// have vanished, which is an answer here, not a failure. Error is taken by reference: it
// is read only once the call that fills it has run, whichever argument is worked out first.
template <class T>
TReply<T> Take(T* Reply, xcb_generic_error_t*& Error) {
  std::free(Error);
  Error = nullptr;
  return TReply<T>(Reply);
}

// The 32-bit items of a property of the type asked for; empty when it is missing or of
// another type or format.
std::vector<std::uint32_t> Items(const xcb_get_property_reply_t* Reply, xcb_atom_t Type) {
  if (Reply == nullptr || Reply->type != Type || Reply->format != 32) return {};
  const int Length = xcb_get_property_value_length(Reply);
  if (Length <= 0) return {};
  std::vector<std::uint32_t> Values(static_cast<std::size_t>(Length) / 4);
  std::memcpy(Values.data(), xcb_get_property_value(Reply), Values.size() * 4);
  return Values;
}

bool Contains(const std::vector<std::uint32_t>& Values, std::uint32_t Value) {
  return Value != XCB_ATOM_NONE && std::find(Values.begin(), Values.end(), Value) != Values.end();
}

constexpr xcb_window_t NoWindow = XCB_WINDOW_NONE;

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t MotifHasDecorations = 1U << 1;

// How long the window manager may take to answer _NET_REQUEST_FRAME_EXTENTS.
constexpr auto FrameAnswerTime = std::chrono::milliseconds(200);

// The longest property read: a stacking list of this many windows is more than a desktop
// holds.
constexpr std::uint32_t MaxItems = 65536;

// Where a window's decorations end and where it sits; Exists false when any of the
// answers is missing (the window is gone).
struct TGeometry {
  bool Exists = false;
  bool Viewable = false;
  bool OverrideRedirect = false;
  TScreenRect Frame;
  TFrameExtents Extents;
};

}  // namespace

class TX11WindowWatcher::TState {
 public:
  TState(xcb_connection_t* Connection, int ScreenNumber)
      : FConnection(Connection), FScreenNumber(ScreenNumber) {}

  ~TState() {
    FNotifier.reset();
    FRound.reset();
    if (FEwmhReady) xcb_ewmh_connection_wipe(&FEwmh);
    xcb_disconnect(FConnection);
  }

  TState(const TState&) = delete;
  TState& operator=(const TState&) = delete;

  // False unless the atoms are known, the screen exists and an EWMH window manager runs.
  bool Init() {
    if (xcb_connection_has_error(FConnection) != 0) return false;
    xcb_intern_atom_cookie_t* Cookies = xcb_ewmh_init_atoms(FConnection, &FEwmh);
    if (Cookies == nullptr) return false;
    const xcb_intern_atom_cookie_t MotifCookie =
        xcb_intern_atom(FConnection, 0, std::strlen("_MOTIF_WM_HINTS"), "_MOTIF_WM_HINTS");
    const xcb_intern_atom_cookie_t WmStateCookie =
        xcb_intern_atom(FConnection, 0, std::strlen("WM_STATE"), "WM_STATE");
    // The replies free the cookies, and on failure what the atoms' setup allocated.
    FEwmhReady = xcb_ewmh_init_atoms_replies(&FEwmh, Cookies, nullptr) != 0;
    xcb_generic_error_t* Error = nullptr;
    if (auto Reply = Take(xcb_intern_atom_reply(FConnection, MotifCookie, &Error), Error))
      FMotifHints = Reply->atom;
    Error = nullptr;
    if (auto Reply = Take(xcb_intern_atom_reply(FConnection, WmStateCookie, &Error), Error))
      FWmState = Reply->atom;
    if (!FEwmhReady) return false;
    if (FScreenNumber < 0 || FScreenNumber >= FEwmh.nb_screens) return false;
    FScreen = FEwmh.screens[FScreenNumber];
    FRoot = FScreen->root;
    if (WindowManagerCheck() == NoWindow) return false;

    const std::uint32_t RootMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &RootMask);
    // The probe is never mapped: the window manager only tells what frame it would get.
    FProbe = xcb_generate_id(FConnection);
    const std::uint32_t ProbeMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FProbe, FRoot, -100, -100, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &ProbeMask);
    AskFrame(true);
    xcb_flush(FConnection);
    if (xcb_connection_has_error(FConnection) != 0) return false;

    FNotifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(FConnection),
                                                  QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
      Drain();
      if (FPending.Any()) Wake();
    });
    FRound = std::make_unique<QTimer>();
    FRound->setSingleShot(true);
    FRound->setInterval(0);
    QObject::connect(FRound.get(), &QTimer::timeout, [this] { Dispatch(); });
    return true;
  }

  // The window the window manager names as its own on the root, when it names itself
  // too (a stale property of a window manager that ended names a window that is gone).
  xcb_window_t WindowManagerCheck() const {
    const xcb_window_t Named = FirstItem(
        Property(FRoot, FEwmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1).get(), XCB_ATOM_WINDOW);
    if (Named == NoWindow) return NoWindow;
    const xcb_window_t Itself = FirstItem(
        Property(Named, FEwmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1).get(), XCB_ATOM_WINDOW);
    return Itself == Named ? Named : NoWindow;
  }

  // --- Queries -------------------------------------------------------------------------

  bool Broken() const { return FLost; }

  TWindowId Foreground() const {
    if (FLost) return 0;
    return FirstItem(Property(FRoot, FEwmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1).get(),
                     XCB_ATOM_WINDOW);
  }

  TWindowFacts Facts(xcb_window_t Window) const {
    TWindowFacts Facts;
    if (FLost || Window == NoWindow || Window == FRoot) return Facts;
    // Every request goes out before the first reply is awaited: one round trip.
    TGeometryCookies Cookies = AskGeometry(Window);
    const auto MotifCookie = AskProperty(Window, FMotifHints, FMotifHints, 5);
    const auto ActionsCookie =
        AskProperty(Window, FEwmh._NET_WM_ALLOWED_ACTIONS, XCB_ATOM_ATOM, 64);
    const auto TypeCookie = AskProperty(Window, FEwmh._NET_WM_WINDOW_TYPE, XCB_ATOM_ATOM, 32);
    const auto TransientCookie = AskProperty(Window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    const auto StateCookie = AskProperty(Window, FEwmh._NET_WM_STATE, XCB_ATOM_ATOM, 64);
    const auto PidCookie = AskProperty(Window, FEwmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1);

    const TGeometry Geometry = TakeGeometry(Cookies);
    const auto Motif = Items(TakeProperty(MotifCookie).get(), FMotifHints);
    const auto TakenActions = TakeProperty(ActionsCookie);
    const auto Actions = Items(TakenActions.get(), XCB_ATOM_ATOM);
    const auto Types = Items(TakeProperty(TypeCookie).get(), XCB_ATOM_ATOM);
    const auto Transient = Items(TakeProperty(TransientCookie).get(), XCB_ATOM_WINDOW);
    const auto States = Items(TakeProperty(StateCookie).get(), XCB_ATOM_ATOM);
    const auto Pid = Items(TakeProperty(PidCookie).get(), XCB_ATOM_CARDINAL);
    Wake();
    if (!Geometry.Exists) return Facts;

    Facts.Exists = true;
    Facts.Frame = Geometry.Frame;
    Facts.Extents = Geometry.Extents;
    Facts.Viewable = Geometry.Viewable && !Contains(States, FEwmh._NET_WM_STATE_HIDDEN);
    const bool Undecorated =
        Motif.size() >= 3 && (Motif[0] & MotifHasDecorations) != 0 && Motif[2] == 0;
    Facts.HasCaption = Geometry.Extents.Top > Geometry.Extents.Left && !Undecorated;
    // A window manager that keeps no list of allowed actions allows them all.
    const bool ListsActions = TakenActions != nullptr && TakenActions->type == XCB_ATOM_ATOM;
    Facts.CanMinimize = !ListsActions || Contains(Actions, FEwmh._NET_WM_ACTION_MINIMIZE);
    Facts.CanMaximize = !ListsActions || (Contains(Actions, FEwmh._NET_WM_ACTION_MAXIMIZE_HORZ) &&
                                          Contains(Actions, FEwmh._NET_WM_ACTION_MAXIMIZE_VERT));
    const xcb_atom_t Type = KnownType(Types);
    Facts.ModalFrame = Type == FEwmh._NET_WM_WINDOW_TYPE_DIALOG ||
                       (Type == XCB_ATOM_NONE && !Transient.empty() && Transient[0] != 0) ||
                       Contains(States, FEwmh._NET_WM_STATE_MODAL);
    Facts.Special = (Type != XCB_ATOM_NONE && Type != FEwmh._NET_WM_WINDOW_TYPE_NORMAL &&
                     Type != FEwmh._NET_WM_WINDOW_TYPE_DIALOG) ||
                    Contains(States, FEwmh._NET_WM_STATE_FULLSCREEN) || Geometry.OverrideRedirect;
    Facts.Own = (!Pid.empty() && Pid[0] == static_cast<std::uint32_t>(getpid())) || IsOwn(Window);
    return Facts;
  }

  TScreenRect DesktopWorkArea() const {
    const TScreenRect Whole{0, 0, FScreen->width_in_pixels, FScreen->height_in_pixels};
    if (FLost) return Whole;
    const auto DesktopCookie = AskProperty(FRoot, FEwmh._NET_CURRENT_DESKTOP, XCB_ATOM_CARDINAL, 1);
    const auto AreaCookie = AskProperty(FRoot, FEwmh._NET_WORKAREA, XCB_ATOM_CARDINAL, MaxItems);
    const auto Desktop = Items(TakeProperty(DesktopCookie).get(), XCB_ATOM_CARDINAL);
    const auto Areas = Items(TakeProperty(AreaCookie).get(), XCB_ATOM_CARDINAL);
    Wake();
    std::size_t At = Desktop.empty() ? 0 : static_cast<std::size_t>(Desktop[0]) * 4;
    if (At + 4 > Areas.size()) At = 0;
    if (Areas.size() < 4) return Whole;
    // Any client may write the root's properties: cardinals that would wrap round into
    // negative sizes are cut short, and the area is cut to the screen, so the bar never
    // parks where nobody sees it.
    const auto Coordinate = [](std::uint32_t Value) {
      return static_cast<int>(std::min<std::uint32_t>(Value, 1U << 20));
    };
    const TScreenRect Area{
        std::max(Whole.Left, Coordinate(Areas[At])), std::max(Whole.Top, Coordinate(Areas[At + 1])),
        std::min(Whole.Right, Coordinate(Areas[At]) + Coordinate(Areas[At + 2])),
        std::min(Whole.Bottom, Coordinate(Areas[At + 1]) + Coordinate(Areas[At + 3]))};
    return Area.Width() > 0 && Area.Height() > 0 ? Area : Whole;
  }

  TScreenRect WorkAreaNear(const TScreenRect& Rect) const {
    const TScreenRect Desktop = DesktopWorkArea();
    const QRect Target(Rect.Left, Rect.Top, std::max(Rect.Width(), 1), std::max(Rect.Height(), 1));
    const QScreen* Nearest = nullptr;
    long long Best = -1;
    for (const QScreen* Candidate : QGuiApplication::screens()) {
      const QRect Overlap = Candidate->geometry().intersected(Target);
      const long long Area = Overlap.isEmpty() ? 0 : 1LL * Overlap.width() * Overlap.height();
      // Without overlap the nearest centre wins: a larger negative is nearer.
      const QPoint Apart = Candidate->geometry().center() - Target.center();
      const long long Score = Area > 0 ? Area : -1 - Apart.manhattanLength();
      if (Nearest == nullptr || Score > Best) {
        Nearest = Candidate;
        Best = Score;
      }
    }
    if (Nearest == nullptr) return Desktop;
    const QRect Geometry = Nearest->geometry();
    const TScreenRect OnScreen{std::max(Desktop.Left, Geometry.left()),
                               std::max(Desktop.Top, Geometry.top()),
                               std::min(Desktop.Right, Geometry.left() + Geometry.width()),
                               std::min(Desktop.Bottom, Geometry.top() + Geometry.height())};
    return OnScreen.Width() > 0 && OnScreen.Height() > 0 ? OnScreen : Desktop;
  }

  TWindowId TopLevelAt(int X, int Y) const {
    if (FLost) return 0;
    const auto Stacking =
        Items(Property(FRoot, FEwmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, MaxItems).get(),
              XCB_ATOM_WINDOW);
    // All windows are asked at once: a hundred windows cost one round trip, not a hundred.
    std::vector<TGeometryCookies> Cookies;
    Cookies.reserve(Stacking.size());
    for (const xcb_window_t Window : Stacking) Cookies.push_back(AskGeometry(Window));
    std::vector<TGeometry> Geometries;
    Geometries.reserve(Stacking.size());
    for (auto& Cookie : Cookies) Geometries.push_back(TakeGeometry(Cookie));
    Wake();
    // The list runs from the bottom of the stack to its top.
    for (std::size_t I = Stacking.size(); I-- > 0;) {
      const TGeometry& Geometry = Geometries[I];
      const TScreenRect& Frame = Geometry.Frame;
      if (Geometry.Exists && Geometry.Viewable && X >= Frame.Left && X < Frame.Right &&
          Y >= Frame.Top && Y < Frame.Bottom)
        return Stacking[I];
    }
    return 0;
  }

  void Activate(xcb_window_t Window) {
    if (FLost || Window == NoWindow) return;
    // Told as a pager would: the user asked for it, so no focus-stealing rule applies.
    xcb_ewmh_request_change_active_window(&FEwmh, FScreenNumber, Window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME,
                                          Foreground());
    xcb_flush(FConnection);
  }

  void SetSkipTaskbar(xcb_window_t Window, bool Skip) {
    if (FLost || Window == NoWindow || Window == FRoot) return;
    const xcb_atom_t Skips[] = {FEwmh._NET_WM_STATE_SKIP_TASKBAR, FEwmh._NET_WM_STATE_SKIP_PAGER};
    const auto AttributesCookie = xcb_get_window_attributes(FConnection, Window);
    const auto WmStateCookie = AskProperty(Window, FWmState, FWmState, 2);
    const auto StateCookie = AskProperty(Window, FEwmh._NET_WM_STATE, XCB_ATOM_ATOM, MaxItems);
    xcb_generic_error_t* Error = nullptr;
    const auto Attributes =
        Take(xcb_get_window_attributes_reply(FConnection, AttributesCookie, &Error), Error);
    const auto WmState = Items(TakeProperty(WmStateCookie).get(), FWmState);
    auto States = Items(TakeProperty(StateCookie).get(), XCB_ATOM_ATOM);
    NoteLoss();
    Wake();
    if (!Attributes) return;  // gone
    // WM_STATE Normal (1) or Iconic (3): the window manager manages the window and keeps
    // its state; a window that is mapped and not yet managed is told both ways, whichever
    // the window manager heeds.
    const bool Managed = !WmState.empty() && (WmState[0] == 1 || WmState[0] == 3);
    const bool Mapped = Attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    if (!Managed) {
      States.erase(std::remove_if(States.begin(), States.end(),
                                  [&Skips](std::uint32_t State) {
                                    return std::find(std::begin(Skips), std::end(Skips), State) !=
                                           std::end(Skips);
                                  }),
                   States.end());
      if (Skip) States.insert(States.end(), std::begin(Skips), std::end(Skips));
      xcb_change_property(FConnection, XCB_PROP_MODE_REPLACE, Window, FEwmh._NET_WM_STATE,
                          XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(States.size()),
                          States.data());
    }
    if (Managed || Mapped)
      xcb_ewmh_request_change_wm_state(&FEwmh, FScreenNumber, Window,
                                       Skip ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                       Skips[0], Skips[1], XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    // A round trip: the server has applied the change before the caller's own connection
    // (Qt's, about to map the window) reads the property.
    Error = nullptr;
    Take(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), &Error), Error);
    NoteLoss();
  }

  TFrameExtents SystemFrame() const {
    if (FLost) return {};
    if (FSystemFrameKnown) return FSystemFrameValue;
    const auto Answer = ProbeExtents();
    if (Answer) return Remember(*Answer);
    // Waits out what remains of the answer time once; an answer that comes later still
    // counts (it arrives as a change of the probe's property and is told as a work-area
    // change).
    while (std::chrono::steady_clock::now() - FFrameAskedAt < FrameAnswerTime) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (const auto Late = ProbeExtents()) return Remember(*Late);
      if (FLost) return {};
    }
    return Remember({});
  }

  // --- Notifications -------------------------------------------------------------------

  void SetHook(bool On) {
    if (FHooked == On) return;
    FHooked = On;
    if (!On) FPending.DropWindows();
    if (On && !FLost) FActive = Foreground();
    Select();
  }

  void Track(xcb_window_t Window) {
    if (FTracked == Window) return;
    FTracked = Window;
    Select();
  }

  void SetOwner(TX11WindowWatcher* Watcher) { FOwner = Watcher; }

 private:
  struct TGeometryCookies {
    xcb_get_window_attributes_cookie_t Attributes;
    xcb_get_geometry_cookie_t Geometry;
    xcb_translate_coordinates_cookie_t Origin;
    xcb_get_property_cookie_t Extents;
  };

  // What one round of the event loop collected, each window once per kind in the order
  // first seen.
  struct TPending {
    bool Activated = false;
    bool WorkArea = false;
    std::vector<xcb_window_t> Moved;
    std::vector<xcb_window_t> Changed;

    bool Any() const { return Activated || WorkArea || !Moved.empty() || !Changed.empty(); }
    void DropWindows() {
      Activated = false;
      Moved.clear();
      Changed.clear();
    }
    static void Add(std::vector<xcb_window_t>& List, xcb_window_t Window) {
      if (Window != NoWindow && std::find(List.begin(), List.end(), Window) == List.end())
        List.push_back(Window);
    }
  };

  xcb_get_property_cookie_t AskProperty(xcb_window_t Window, xcb_atom_t Atom, xcb_atom_t Type,
                                        std::uint32_t Longs) const {
    return xcb_get_property(FConnection, 0, Window, Atom, Type, 0, Longs);
  }

  TReply<xcb_get_property_reply_t> TakeProperty(xcb_get_property_cookie_t Cookie) const {
    xcb_generic_error_t* Error = nullptr;
    auto Reply = Take(xcb_get_property_reply(FConnection, Cookie, &Error), Error);
    NoteLoss();
    return Reply;
  }

  TReply<xcb_get_property_reply_t> Property(xcb_window_t Window, xcb_atom_t Atom, xcb_atom_t Type,
                                            std::uint32_t Longs) const {
    auto Reply = TakeProperty(AskProperty(Window, Atom, Type, Longs));
    Wake();
    return Reply;
  }

  static std::uint32_t FirstItem(const xcb_get_property_reply_t* Reply, xcb_atom_t Type) {
    const auto Values = Items(Reply, Type);
    return Values.empty() ? 0 : Values[0];
  }

  TGeometryCookies AskGeometry(xcb_window_t Window) const {
    return {xcb_get_window_attributes(FConnection, Window), xcb_get_geometry(FConnection, Window),
            xcb_translate_coordinates(FConnection, Window, FRoot, 0, 0),
            AskProperty(Window, FEwmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4)};
  }

  // Frame: the client's place on the root grown by the decorations the window manager
  // says it drew round it (also right for window managers that do not reparent).
  TGeometry TakeGeometry(const TGeometryCookies& Cookies) const {
    xcb_generic_error_t* Error = nullptr;
    const auto Attributes =
        Take(xcb_get_window_attributes_reply(FConnection, Cookies.Attributes, &Error), Error);
    Error = nullptr;
    const auto Geometry =
        Take(xcb_get_geometry_reply(FConnection, Cookies.Geometry, &Error), Error);
    Error = nullptr;
    const auto Origin =
        Take(xcb_translate_coordinates_reply(FConnection, Cookies.Origin, &Error), Error);
    const auto Extents = Items(TakeProperty(Cookies.Extents).get(), XCB_ATOM_CARDINAL);
    NoteLoss();
    TGeometry Result;
    if (!Attributes || !Geometry || !Origin || Origin->same_screen == 0) return Result;
    Result.Exists = true;
    Result.Viewable = Attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    Result.OverrideRedirect = Attributes->override_redirect != 0;
    if (Extents.size() == 4) {
      // Decorations wider than a screen are nonsense; they are read as none.
      const auto Width = [](std::uint32_t Value) {
        return Value <= 4096 ? static_cast<int>(Value) : 0;
      };
      Result.Extents = {Width(Extents[0]), Width(Extents[1]), Width(Extents[2]), Width(Extents[3])};
    }
    const int Border = Geometry->border_width;
    const int Left = Origin->dst_x - Border;
    const int Top = Origin->dst_y - Border;
    Result.Frame = {Left - Result.Extents.Left, Top - Result.Extents.Top,
                    Left + Geometry->width + 2 * Border + Result.Extents.Right,
                    Top + Geometry->height + 2 * Border + Result.Extents.Bottom};
    return Result;
  }

  // The first type of the list this watcher knows; a client may put types of its own
  // desktop before the standard ones.
  xcb_atom_t KnownType(const std::vector<std::uint32_t>& Types) const {
    const xcb_atom_t Known[] = {
        FEwmh._NET_WM_WINDOW_TYPE_NORMAL,        FEwmh._NET_WM_WINDOW_TYPE_DIALOG,
        FEwmh._NET_WM_WINDOW_TYPE_DESKTOP,       FEwmh._NET_WM_WINDOW_TYPE_DOCK,
        FEwmh._NET_WM_WINDOW_TYPE_TOOLBAR,       FEwmh._NET_WM_WINDOW_TYPE_MENU,
        FEwmh._NET_WM_WINDOW_TYPE_UTILITY,       FEwmh._NET_WM_WINDOW_TYPE_SPLASH,
        FEwmh._NET_WM_WINDOW_TYPE_DROPDOWN_MENU, FEwmh._NET_WM_WINDOW_TYPE_POPUP_MENU,
        FEwmh._NET_WM_WINDOW_TYPE_TOOLTIP,       FEwmh._NET_WM_WINDOW_TYPE_NOTIFICATION,
        FEwmh._NET_WM_WINDOW_TYPE_COMBO,         FEwmh._NET_WM_WINDOW_TYPE_DND};
    for (const std::uint32_t Type : Types)
      if (std::find(std::begin(Known), std::end(Known), Type) != std::end(Known)) return Type;
    return XCB_ATOM_NONE;
  }

  // Windows of this process another way than by _NET_WM_PID: Qt's windows that exist on
  // the server (asking a window that was never shown for its id would create it).
  static bool IsOwn(xcb_window_t Window) {
    const auto Windows = QGuiApplication::allWindows();
    return std::any_of(Windows.begin(), Windows.end(), [Window](QWindow* Own) {
      return Own->handle() != nullptr && Own->winId() == Window;
    });
  }

  // Asks the window manager for the probe's decorations; the answer comes as a change of
  // the probe's property. Forget: the answer of a window manager that went must not pass
  // for the new one's.
  void AskFrame(bool Forget) {
    if (Forget) {
      xcb_delete_property(FConnection, FProbe, FEwmh._NET_FRAME_EXTENTS);
      FFrameAskedAt = std::chrono::steady_clock::now();
      FSystemFrameKnown = false;
      FFrameWanted = true;
    }
    xcb_ewmh_request_frame_extents(&FEwmh, FScreenNumber, FProbe);
    xcb_flush(FConnection);
  }

  std::optional<TFrameExtents> ProbeExtents() const {
    const auto Values = Items(
        Property(FProbe, FEwmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4).get(), XCB_ATOM_CARDINAL);
    if (Values.size() != 4 ||
        std::any_of(Values.begin(), Values.end(), [](std::uint32_t Value) { return Value > 4096; }))
      return std::nullopt;
    return TFrameExtents{static_cast<int>(Values[0]), static_cast<int>(Values[1]),
                         static_cast<int>(Values[2]), static_cast<int>(Values[3])};
  }

  TFrameExtents Remember(const TFrameExtents& Extents) const {
    FSystemFrameKnown = true;
    FSystemFrameValue = Extents;
    return Extents;
  }

  // The frame of a client: the child of the root that holds it; the client itself when
  // the window manager does not reparent. None when the window is gone.
  xcb_window_t FrameOf(xcb_window_t Client) const {
    xcb_window_t Window = Client;
    for (int Depth = 0; Depth < 32; ++Depth) {
      xcb_generic_error_t* Error = nullptr;
      const auto Tree = Take(
          xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, Window), &Error), Error);
      NoteLoss();
      if (!Tree) return NoWindow;
      if (Tree->parent == FRoot || Tree->parent == NoWindow) return Window;
      Window = Tree->parent;
    }
    return NoWindow;
  }

  // Selects the events of the active and the tracked window and their frames, and stops
  // those of windows that are neither any more. Only while hooked.
  void Select() {
    if (FLost) return;
    std::map<xcb_window_t, std::uint32_t> Masks;
    std::map<xcb_window_t, xcb_window_t> Clients;
    if (FHooked) {
      for (const xcb_window_t Client : {FActive, FTracked}) {
        if (Client == NoWindow || Client == FRoot || Client == FProbe) continue;
        Masks[Client] |= XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        Clients[Client] = Client;
        const xcb_window_t Frame = FrameOf(Client);
        if (Frame != NoWindow && Frame != Client) {
          Masks[Frame] |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
          Clients[Frame] = Client;
        }
      }
    }
    for (const auto& [Window, Mask] : FSelected)
      if (Masks.find(Window) == Masks.end()) {
        const std::uint32_t None = XCB_EVENT_MASK_NO_EVENT;
        xcb_change_window_attributes(FConnection, Window, XCB_CW_EVENT_MASK, &None);
      }
    for (const auto& [Window, Mask] : Masks) {
      const auto Was = FSelected.find(Window);
      if (Was == FSelected.end() || Was->second != Mask)
        xcb_change_window_attributes(FConnection, Window, XCB_CW_EVENT_MASK, &Mask);
    }
    FSelected = std::move(Masks);
    FClientOf = std::move(Clients);
    xcb_flush(FConnection);
    Wake();
  }

  xcb_window_t WatchedClient(xcb_window_t Window) const {
    const auto Found = FClientOf.find(Window);
    return Found == FClientOf.end() ? NoWindow : Found->second;
  }

  void Drain() {
    if (FLost) return;
    bool Reselect = false;
    while (true) {
      const TReply<xcb_generic_event_t> Event(xcb_poll_for_event(FConnection));
      if (!Event) break;
      Reselect = Handle(*Event) || Reselect;
    }
    NoteLoss();
    if (Reselect) Select();
  }

  // Notes what Event means for the next round; true when the windows to watch changed.
  bool Handle(const xcb_generic_event_t& Event) {
    switch (Event.response_type & 0x7F) {
      case 0:  // an error: a window we asked about or selected on went away meanwhile
        return false;
      case XCB_PROPERTY_NOTIFY: {
        const auto& Notify = reinterpret_cast<const xcb_property_notify_event_t&>(Event);
        if (Notify.window == FRoot) {
          // A window manager that is taking over may not have heard the question yet; it
          // sets the root's properties as it gets ready.
          if (FFrameWanted && Notify.atom != FEwmh._NET_SUPPORTING_WM_CHECK) AskFrame(false);
          return RootPropertyChanged(Notify.atom);
        }
        if (Notify.window == FProbe) {
          if (Notify.atom == FEwmh._NET_FRAME_EXTENTS) {
            // An answer that came late, or the answer of a new window manager.
            const auto Extents = ProbeExtents();
            if (Extents) FFrameWanted = false;
            if (Extents && (!FSystemFrameKnown || *Extents != FSystemFrameValue)) {
              Remember(*Extents);
              FPending.WorkArea = true;
            }
          }
          return false;
        }
        const xcb_window_t Client = WatchedClient(Notify.window);
        // The window manager may have taken up another theme: what would a new window get?
        if (Client != NoWindow && Notify.atom == FEwmh._NET_FRAME_EXTENTS) AskFrame(false);
        if (Client != NoWindow &&
            (Notify.atom == FEwmh._NET_WM_STATE || Notify.atom == FEwmh._NET_FRAME_EXTENTS ||
             Notify.atom == FEwmh._NET_WM_WINDOW_TYPE ||
             Notify.atom == FEwmh._NET_WM_ALLOWED_ACTIONS || Notify.atom == FMotifHints ||
             Notify.atom == XCB_ATOM_WM_TRANSIENT_FOR))
          TPending::Add(FPending.Changed, Client);
        return false;
      }
      case XCB_CONFIGURE_NOTIFY: {
        const auto& Notify = reinterpret_cast<const xcb_configure_notify_event_t&>(Event);
        TPending::Add(FPending.Moved, WatchedClient(Notify.window));
        return false;
      }
      case XCB_MAP_NOTIFY: {
        const auto& Notify = reinterpret_cast<const xcb_map_notify_event_t&>(Event);
        TPending::Add(FPending.Changed, WatchedClient(Notify.window));
        return false;
      }
      case XCB_UNMAP_NOTIFY: {
        const auto& Notify = reinterpret_cast<const xcb_unmap_notify_event_t&>(Event);
        TPending::Add(FPending.Changed, WatchedClient(Notify.window));
        return false;
      }
      case XCB_DESTROY_NOTIFY: {
        const auto& Notify = reinterpret_cast<const xcb_destroy_notify_event_t&>(Event);
        const xcb_window_t Client = WatchedClient(Notify.window);
        TPending::Add(FPending.Changed, Client);
        // Selecting on a destroyed window would only earn an error; a client whose frame
        // went (a window manager that restarts) gets its new frame watched.
        FSelected.erase(Notify.window);
        FClientOf.erase(Notify.window);
        return Client != NoWindow && Client != Notify.window;
      }
      case XCB_REPARENT_NOTIFY: {
        const auto& Notify = reinterpret_cast<const xcb_reparent_notify_event_t&>(Event);
        const xcb_window_t Client = WatchedClient(Notify.window);
        TPending::Add(FPending.Moved, Client);
        return Client != NoWindow;
      }
      default:
        return false;
    }
  }

  bool RootPropertyChanged(xcb_atom_t Atom) {
    if (Atom == FEwmh._NET_ACTIVE_WINDOW) {
      FPending.Activated = true;
      const xcb_window_t Now = Foreground();
      if (Now == FActive) return false;
      FActive = Now;
      return true;
    }
    if (Atom == FEwmh._NET_WORKAREA || Atom == FEwmh._NET_CURRENT_DESKTOP) {
      FPending.WorkArea = true;
      return false;
    }
    if (Atom == FEwmh._NET_SUPPORTING_WM_CHECK) {
      // Another window manager took over, or the old one ran itself anew (its new check
      // window may have the old id): its decorations may differ, so they are asked again,
      // and the watched windows have new frames.
      if (WindowManagerCheck() != NoWindow) AskFrame(true);
      FPending.WorkArea = true;
      return true;
    }
    return false;
  }

  // Starts the round that hands out what was collected; replies read while a query
  // waited may have brought events along, which never wake the socket notifier.
  void Wake() const {
    if (FRound && !FRound->isActive() && !FLost) FRound->start();
  }

  void NoteLoss() const {
    if (FLost || xcb_connection_has_error(FConnection) == 0) return;
    FLost = true;
    if (FNotifier) FNotifier->setEnabled(false);
    FPending = {};
  }

  void Dispatch() {
    Drain();
    if (FLost || FOwner == nullptr) return;
    TPending Work = std::exchange(FPending, {});
    if (!FHooked) Work.DropWindows();
    // Each call may ask the server again and so collect more for the next round.
    if (Work.WorkArea && FOwner->OnWorkAreaChanged) FOwner->OnWorkAreaChanged();
    if (Work.Activated && FOwner->OnActivated) FOwner->OnActivated(Foreground());
    for (const xcb_window_t Window : Work.Moved)
      if (FHooked && FOwner->OnMoved) FOwner->OnMoved(Window);
    for (const xcb_window_t Window : Work.Changed)
      if (FHooked && FOwner->OnStateChanged) FOwner->OnStateChanged(Window);
  }

  xcb_connection_t* FConnection;
  int FScreenNumber;
  xcb_ewmh_connection_t FEwmh{};
  bool FEwmhReady = false;
  xcb_screen_t* FScreen = nullptr;
  xcb_window_t FRoot = NoWindow;
  xcb_atom_t FMotifHints = XCB_ATOM_NONE;
  xcb_atom_t FWmState = XCB_ATOM_NONE;
  xcb_window_t FProbe = NoWindow;
  TX11WindowWatcher* FOwner = nullptr;

  bool FHooked = false;
  xcb_window_t FActive = NoWindow;
  xcb_window_t FTracked = NoWindow;
  std::map<xcb_window_t, std::uint32_t> FSelected;  // the masks this connection set
  std::map<xcb_window_t, xcb_window_t> FClientOf;   // a watched client or frame: its client
  mutable TPending FPending;

  mutable bool FLost = false;
  mutable bool FSystemFrameKnown = false;
  bool FFrameWanted = false;  // asked, and no answer yet
  mutable TFrameExtents FSystemFrameValue;
  std::chrono::steady_clock::time_point FFrameAskedAt;

  std::unique_ptr<QSocketNotifier> FNotifier;
  std::unique_ptr<QTimer> FRound;
};

std::unique_ptr<TX11WindowWatcher> TX11WindowWatcher::Open() { return OpenDisplay(""); }

std::unique_ptr<TX11WindowWatcher> TX11WindowWatcher::OpenDisplay(const std::string& Name) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  int Screen = 0;
  xcb_connection_t* Connection = xcb_connect(Name.empty() ? nullptr : Name.c_str(), &Screen);
  // The state owns the connection from here on, also when it fails to open.
  auto State = std::make_unique<TState>(Connection, Screen);
  if (!State->Init()) return nullptr;
  std::unique_ptr<TX11WindowWatcher> Watcher(new TX11WindowWatcher(std::move(State)));
  Watcher->FState->SetOwner(Watcher.get());
  return Watcher;
}

TX11WindowWatcher::TX11WindowWatcher(std::unique_ptr<TState> State) : FState(std::move(State)) {}

TX11WindowWatcher::~TX11WindowWatcher() = default;

void TX11WindowWatcher::SetHook(bool On) { FState->SetHook(On); }
void TX11WindowWatcher::Track(TWindowId Docked) { FState->Track(Docked); }
TWindowId TX11WindowWatcher::Foreground() const { return FState->Foreground(); }
TWindowFacts TX11WindowWatcher::Facts(TWindowId Window) const { return FState->Facts(Window); }
TScreenRect TX11WindowWatcher::WorkAreaNear(const TScreenRect& Rect) const {
  return FState->WorkAreaNear(Rect);
}
TScreenRect TX11WindowWatcher::DesktopWorkArea() const { return FState->DesktopWorkArea(); }
TWindowId TX11WindowWatcher::TopLevelAt(int X, int Y) const { return FState->TopLevelAt(X, Y); }
void TX11WindowWatcher::Activate(TWindowId Window) { FState->Activate(Window); }
TFrameExtents TX11WindowWatcher::SystemFrame() const { return FState->SystemFrame(); }
void TX11WindowWatcher::SetSkipTaskbar(TWindowId Window, bool Skip) {
  FState->SetSkipTaskbar(Window, Skip);
}
bool TX11WindowWatcher::Connected() const { return !FState->Broken(); }

}  // namespace quillon
