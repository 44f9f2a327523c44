/*
 * Answers the plug-in host's window questions for the viewer, using Qt's X server connection when
 * Qt runs on X11. The constructor takes that connection once; each query checks it and, without
 * it, answers 0, false or an empty class. TopLevelWindow climbs the window tree to the first
 * ancestor that carries WM_STATE, IsOwnWindow compares such a window with the program's top-level
 * widgets, and WindowClass reads WM_CLASS. CancelLookup only forwards to the viewer.
 */
#include "app/PluginWindows.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui/frmViewer.h"

namespace quillon {

namespace {

// The connection is kept as an untyped pointer, so each query casts it back here.
xcb_connection_t* X(void* Connection) { return static_cast<xcb_connection_t*>(Connection); }

// Replies from xcb are allocated with malloc and belong to the caller; this deleter lets
// unique_ptr free them on every return path.
struct TFreeReply {
  void operator()(void* Reply) const { std::free(Reply); }
};

// Waits for the server's reply; only_if_exists is 1, so no atom is created, and a name the server
// never interned gives XCB_ATOM_NONE, as a failed request does.
xcb_atom_t InternAtom(xcb_connection_t* Connection, const char* Name) {
  std::unique_ptr<xcb_intern_atom_reply_t, TFreeReply> Reply(xcb_intern_atom_reply(
      Connection,
      xcb_intern_atom(Connection, 1, static_cast<std::uint16_t>(std::strlen(Name)), Name),
      nullptr));
  return Reply ? Reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

TViewerPluginWindows::TViewerPluginWindows(TfrmViewer& Viewer, QWidget* Config)
    : FViewer(Viewer), FConfig(Config) {
  if (auto* X11 = qApp->nativeInterface<QNativeInterface::QX11Application>())
    FConnection = X11->connection();
}

std::uint64_t TViewerPluginWindows::TopLevelWindow(std::uint64_t Window) {
  // X window ids are 32 bits, so a larger handle comes back unchanged, as 0 does and as any handle
  // does off X11.
  if (Window == 0 || FConnection == nullptr || Window > UINT32_MAX) return Window;
  xcb_connection_t* Connection = X(FConnection);
  // Without a WM_STATE atom no window can carry the property, and the climb ends at the root's
  // child.
  const xcb_atom_t WmState = InternAtom(Connection, "WM_STATE");
  auto Current = static_cast<xcb_window_t>(Window);
  // Bounded: a tree deeper than this is not a desktop's.
  for (int Depth = 0; Depth < 64; ++Depth) {
    if (WmState != XCB_ATOM_NONE) {
      // A length of 0 fetches only the property's type; a type of XCB_ATOM_NONE means the window
      // has no WM_STATE.
      std::unique_ptr<xcb_get_property_reply_t, TFreeReply> State(xcb_get_property_reply(
          Connection, xcb_get_property(Connection, 0, Current, WmState, XCB_ATOM_ANY, 0, 0),
          nullptr));
      if (State && State->type != XCB_ATOM_NONE) return Current;
    }
    std::unique_ptr<xcb_query_tree_reply_t, TFreeReply> Tree(
        xcb_query_tree_reply(Connection, xcb_query_tree(Connection, Current), nullptr));
    // The query fails for a window that no longer exists, and 0 is answered.
    if (!Tree) return 0;  // gone
    // A direct child of the root is taken as the top level even without WM_STATE.
    if (Tree->parent == XCB_WINDOW_NONE || Tree->parent == Tree->root) return Current;
    Current = Tree->parent;
  }
  return Current;
}

bool TViewerPluginWindows::IsOwnWindow(std::uint64_t Top) {
  if (Top == 0 || FConnection == nullptr) return false;
  const auto Widgets = QApplication::topLevelWidgets();
  for (const QWidget* Widget : Widgets) {
    // Widgets without a native window have id 0 and are skipped.
    if (Widget->internalWinId() != 0 && static_cast<std::uint64_t>(Widget->internalWinId()) == Top)
      return true;
  }
  return false;
}

std::string TViewerPluginWindows::WindowClass(std::uint64_t Window) {
  if (Window == 0 || FConnection == nullptr || Window > UINT32_MAX) return {};
  xcb_connection_t* Connection = X(FConnection);
  std::unique_ptr<xcb_get_property_reply_t, TFreeReply> Reply(
      xcb_get_property_reply(Connection,
                             xcb_get_property(Connection, 0, static_cast<xcb_window_t>(Window),
                                              XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64),
                             nullptr));
  if (!Reply) return {};
  // WM_CLASS holds the instance name and then the class name, each ending in a zero.
  const auto* Bytes = static_cast<const char*>(xcb_get_property_value(Reply.get()));
  const std::string Value(Bytes,
                          static_cast<std::size_t>(xcb_get_property_value_length(Reply.get())));
  const std::size_t End = Value.find('\0');
  if (End == std::string::npos) return {};
  const std::string Class = Value.substr(End + 1);
  // For "xterm\0XTerm\0", End is 5, Class is "XTerm\0", and "XTerm" is returned; a class without
  // its closing zero is returned whole.
  return Class.substr(0, Class.find('\0'));
}

std::uint64_t TViewerPluginWindows::MainWindow() {
  // winId gives the viewer a native window if it has none yet.
  return FConnection != nullptr ? static_cast<std::uint64_t>(FViewer.winId()) : 0;
}

std::uint64_t TViewerPluginWindows::ConfigWindow() {
  return FConnection != nullptr && FConfig != nullptr ? static_cast<std::uint64_t>(FConfig->winId())
                                                      : 0;
}

void TViewerPluginWindows::CancelLookup(std::int32_t LookupId, bool CloseImmediately) {
  FViewer.CancelLookup(LookupId, CloseImmediately);
}

}  // namespace quillon
