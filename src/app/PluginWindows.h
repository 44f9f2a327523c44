#pragma once
// The windows as the plug-in host sees them (plugins/PluginHost.h), over the viewer and,
// on X11, the X server: a window's top level is its nearest ancestor that the window
// manager manages (the one with WM_STATE), so a plug-in that names a focused child and
// the program that names its own window agree. Elsewhere (Wayland) windows have no
// handles: none is the program's and the main window is 0.
//
// Interface thread only.

#include <cstdint>
#include <string>

#include "plugins/PluginHost.h"

class QWidget;

namespace quillon {

class TfrmViewer;

class TViewerPluginWindows final : public TPluginWindows {
 public:
  // Viewer and Config (the configuration window; nullptr: none) are not owned and must
  // outlive this object.
  explicit TViewerPluginWindows(TfrmViewer& Viewer, QWidget* Config = nullptr);

  std::uint64_t TopLevelWindow(std::uint64_t Window) override;
  bool IsOwnWindow(std::uint64_t Top) override;
  std::string WindowClass(std::uint64_t Window) override;
  std::uint64_t MainWindow() override;
  std::uint64_t ConfigWindow() override;
  void CancelLookup(std::int32_t LookupId, bool CloseImmediately) override;

 private:
  TfrmViewer& FViewer;
  QWidget* FConfig;
  // Qt's connection to the X server, or nullptr off X11.
  void* FConnection = nullptr;
};

}  // namespace quillon
