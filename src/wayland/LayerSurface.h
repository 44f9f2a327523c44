#pragma once

#include <QList>
#include <QPointer>
#include <QWindow>

#include "wayland/QtWaylandClientAbi.h"

struct zwlr_layer_surface_v1;

namespace quillon {

class TLayerShellIntegration;

// The layer surface of one top-level window, made when Qt shows it and destroyed when Qt
// hides it. A window whose "quillonLayer" property is "top-right" (the viewer bar) sits in
// the top layer in the output's top right corner, or while it is "top" centred along the
// output's top edge (the property is followed as it changes); its "quillonKeyboard" property,
// "exclusive" or "on-demand", is followed while the window shows: exclusive holds the
// keyboard, on-demand takes it when the bar is clicked and gives it back when the bar
// loses the focus. Other windows sit centred: modal ones in the overlay layer holding the
// keyboard, the others in the top layer taking it on demand (not while the bar holds it).
// The window's size is the surface's size; the window gets "quillonLayerSurface" = true.
class TLayerSurface final : public QtWaylandClient::QWaylandShellSurface {
 public:
  TLayerSurface(TLayerShellIntegration& Shell, QtWaylandClient::QWaylandWindow* Window);
  ~TLayerSurface() override;
  TLayerSurface(const TLayerSurface&) = delete;
  TLayerSurface& operator=(const TLayerSurface&) = delete;

  // No buffer may be attached before the first configure: until then the window is not
  // exposed, so Qt paints nothing.
  bool isExposed() const override { return FConfigured; }
  bool handleExpose(const QRegion& Region) override;
  void applyConfigure() override;
  void setWindowGeometry(const QRect& Rect) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  static void Configure(void* Data, zwlr_layer_surface_v1* Layer, quint32 Serial, quint32 Width,
                        quint32 Height);
  static void Closed(void* Data, zwlr_layer_surface_v1* Layer);
  quint32 KeyboardWanted() const;
  void SetKeyboard(quint32 Mode);
  void PlaceBar();
  // Anchors the bar to the top right corner, or (Centred) to the top edge alone.
  void Anchor();

  TLayerShellIntegration& FShell;
  QtWaylandClient::QWaylandWindow* FPlatformWindow;
  QPointer<QWindow> FWindow;
  zwlr_layer_surface_v1* FLayer = nullptr;
  bool FBar = false;
  bool FCentred = false;  // the bar is centred along the top edge
  bool FConfigured = false;
  bool FClicked = false;  // pressed since it last lost the focus
  quint32 FPendingSerial = 0;
  QSize FPendingSize;
  QSize FRequested;
  QList<QSize> FAsked;  // sizes sent that no configure has answered yet, oldest first
  quint32 FKeyboard = 0;
  QRegion FExposeRegion;
};

}  // namespace quillon
