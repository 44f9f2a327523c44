#pragma once

// The parts of Qt 6.4's Wayland client that a shell-integration plugin builds on. Qt
// installs them as private headers, which Debian 12 does not ship, so they are declared
// here as the 6.4 library exports them: the classes keep Qt's names and namespace (the
// linker finds the members by them), the virtual functions Qt's order (a plugin's vtable
// must match the one Qt calls through) and the data members Qt's layout. Only what the
// plugin uses is declared. CMake builds the plugin against Qt 6.4 only; another Qt needs
// this file checked against its private headers first.

#include <qpa/qplatformwindow.h>

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>

struct wl_surface;

// NOLINTBEGIN(readability-identifier-naming): Qt's own names
#pragma GCC visibility push(default)

namespace QtWaylandClient {

class QWaylandDisplay;
class QWaylandInputDevice;
class QWaylandShellSurface;

#define QWaylandShellIntegrationFactoryInterface_iid \
  "org.qt-project.Qt.WaylandClient.QWaylandShellIntegrationFactoryInterface.5.3"

class QWaylandWindow : public QObject, public QPlatformWindow {
 public:
  ::wl_surface* wlSurface();
  QWaylandWindow* transientParent() const;
  QRect windowContentGeometry() const;
  void commit();
  void handleExpose(const QRegion& Region);

 private:
  QWaylandWindow() = delete;
};

class QWaylandShellIntegration {
 public:
  QWaylandShellIntegration() = default;
  QWaylandShellIntegration(const QWaylandShellIntegration&) = delete;
  QWaylandShellIntegration& operator=(const QWaylandShellIntegration&) = delete;
  virtual ~QWaylandShellIntegration() = default;
  virtual bool initialize(QWaylandDisplay* Display) = 0;
  virtual QWaylandShellSurface* createShellSurface(QWaylandWindow* Window) = 0;
  virtual void* nativeResourceForWindow(const QByteArray& /*Resource*/, QWindow* /*Window*/) {
    return nullptr;
  }
};

class QWaylandShellIntegrationPlugin : public QObject {
 public:
  static const QMetaObject staticMetaObject;
  const QMetaObject* metaObject() const override;
  void* qt_metacast(const char* Name) override;
  int qt_metacall(QMetaObject::Call Call, int Id, void** Arguments) override;

  explicit QWaylandShellIntegrationPlugin(QObject* Parent = nullptr);
  ~QWaylandShellIntegrationPlugin() override;
  virtual QWaylandShellIntegration* create(const QString& Key, const QStringList& Arguments) = 0;
};

class QWaylandShellSurface : public QObject {
 public:
  static const QMetaObject staticMetaObject;
  const QMetaObject* metaObject() const override;
  void* qt_metacast(const char* Name) override;
  int qt_metacall(QMetaObject::Call Call, int Id, void** Arguments) override;

  explicit QWaylandShellSurface(QWaylandWindow* Window);
  ~QWaylandShellSurface() override = default;
  virtual bool resize(QWaylandInputDevice* /*Device*/, Qt::Edges /*Edges*/) { return false; }
  virtual bool move(QWaylandInputDevice* /*Device*/) { return false; }
  virtual bool showWindowMenu(QWaylandInputDevice* /*Seat*/) { return false; }
  virtual void setTitle(const QString& /*Title*/) {}
  virtual void setAppId(const QString& /*AppId*/) {}
  virtual void setWindowFlags(Qt::WindowFlags Flags);
  virtual bool isExposed() const { return true; }
  virtual bool handleExpose(const QRegion& /*Region*/) { return false; }
  virtual void raise() {}
  virtual void lower() {}
  virtual void setContentOrientationMask(Qt::ScreenOrientations /*Orientation*/) {}
  virtual void sendProperty(const QString& Name, const QVariant& Value);
  virtual void applyConfigure() {}
  virtual void requestWindowStates(Qt::WindowStates /*States*/) {}
  virtual bool wantsDecorations() const { return false; }
  virtual QMargins serverSideFrameMargins() const { return {}; }
  virtual void propagateSizeHints() {}
  virtual void setWindowGeometry(const QRect& /*Rect*/) {}
  virtual void setWindowPosition(const QPoint& /*Position*/) {}
  virtual bool requestActivate() { return false; }
  virtual void setXdgActivationToken(const QString& Token);
  virtual void requestXdgActivationToken(quint32 Serial);

  QWaylandWindow* window() { return FWindow; }
  QPlatformWindow* platformWindow();
  ::wl_surface* wlSurface();

 protected:
  void resizeFromApplyConfigure(const QSize& SizeWithMargins, const QPoint& Offset = {0, 0});
  void repositionFromApplyConfigure(const QPoint& Position);
  void setGeometryFromApplyConfigure(const QPoint& GlobalPosition, const QSize& SizeWithMargins);
  void applyConfigureWhenPossible();

 private:
  QWaylandWindow* FWindow = nullptr;
};

}  // namespace QtWaylandClient

#pragma GCC visibility pop
// NOLINTEND(readability-identifier-naming)
