#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <memory>

#include "ui/BarSurface.h"
#include "ui/UiFixture.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

class BarSurfaceTest : public ::testing::Test {
 protected:
  BarSurfaceTest() {
    test::WriteArticles(FFixture.Data / "a.qld", "AAA", "First",
                        {{{u"house"}, u"<p>house text</p>"}});
  }

  // The viewer as it is on Platform (the tests run offscreen).
  std::unique_ptr<TfrmViewer> Make(const QString& Platform) {
    auto Viewer = std::make_unique<TfrmViewer>(FFixture.Settings.get(), nullptr, &FFixture.Errors);
    FFixture.Load();
    Viewer->AttachLookups(FFixture.Lookups.get());
    Viewer->BarSurface() = TBarSurface(Platform);
    Viewer->BarSurface().Prepare(*Viewer);
    return Viewer;
  }
  static void Press(QWidget& Target, int Key) {
    QKeyEvent Event(QEvent::KeyPress, Key, Qt::NoModifier);
    QApplication::sendEvent(&Target, &Event);
  }
  static bool Fixed(const QWidget& Bar) {
    return Bar.minimumSize() == Bar.size() && Bar.maximumSize() == Bar.size();
  }
  static QString Keyboard(const QWidget& Bar) {
    return Bar.windowHandle()->property("quillonKeyboard").toString();
  }

  test::TViewerFixture FFixture;
};

TEST_F(BarSurfaceTest, TheKindFollowsThePlatformAndTheLayerShellPlugin) {
  struct TCase {
    const char* Name;
    const char* Platform;
    bool LayerSurface;
    TBarSurfaceKind Kind;
  };
  const TCase Cases[] = {
      {"X11", "xcb", false, TBarSurfaceKind::X11},
      {"Wayland, xdg-shell", "wayland", false, TBarSurfaceKind::WaylandFloating},
      {"Wayland with EGL named", "wayland-egl", false, TBarSurfaceKind::WaylandFloating},
      {"Wayland, the plugin made a layer surface", "wayland", true, TBarSurfaceKind::WaylandLayer},
      {"offscreen", "offscreen", false, TBarSurfaceKind::Other},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    test::Application();
    QWidget Bar;
    TBarSurface Surface(QString::fromLatin1(Case.Platform));
    Surface.Prepare(Bar);
    if (Case.LayerSurface) Bar.windowHandle()->setProperty("quillonLayerSurface", true);
    EXPECT_EQ(Surface.Kind(Bar), Case.Kind);
  }
}

TEST_F(BarSurfaceTest, ThePluginFindsItsPropertiesBeforeTheFirstShow) {
  auto Viewer = std::make_unique<TfrmViewer>(FFixture.Settings.get(), nullptr, &FFixture.Errors);
  ASSERT_FALSE(Viewer->isVisible());
  ASSERT_NE(Viewer->windowHandle(), nullptr);
  EXPECT_EQ(Viewer->windowHandle()->property("quillonLayer").toString(), "top-right");
  EXPECT_EQ(Keyboard(*Viewer), "exclusive");
}

// A floating Wayland window keeps one size through every change of the bar's, so that a
// tiling compositor floats it; elsewhere the bar's limits stay its own.
TEST_F(BarSurfaceTest, OnFloatingWaylandTheSizeStaysFixedAsTheResultsGrowAndShrink) {
  for (const char* Platform : {"wayland", "xcb"}) {
    SCOPED_TRACE(Platform);
    const bool Floating = QLatin1String(Platform) == QLatin1String("wayland");
    auto Viewer = Make(QString::fromLatin1(Platform));
    EXPECT_EQ(Fixed(*Viewer), Floating) << "before the first show";
    Viewer->show();
    const int BarHeight = Viewer->height();

    Viewer->LookupText(u"house", true);
    ASSERT_GT(Viewer->height(), BarHeight + 60) << "the panels show";
    EXPECT_EQ(Fixed(*Viewer), Floating) << "grown";

    Press(*Viewer->EditSearch(), Qt::Key_Escape);
    EXPECT_EQ(Viewer->height(), BarHeight) << "the panels close";
    EXPECT_EQ(Fixed(*Viewer), Floating) << "shrunk";
  }
}

// The strip along the left edge of the results changes the width, also where the
// window's limits hold it at its present size.
TEST_F(BarSurfaceTest, TheLeftEdgeResizesAFixedSizeBar) {
  auto Viewer = Make(QStringLiteral("wayland"));
  Viewer->show();
  Viewer->LookupText(u"house", true);
  QWidget* Edge = nullptr;
  for (QWidget* Child : Viewer->findChildren<QWidget*>())
    if (Child->parentWidget() == Viewer.get() && Child->cursor().shape() == Qt::SizeHorCursor)
      Edge = Child;
  ASSERT_NE(Edge, nullptr);
  const int Width = Viewer->width();
  const QPoint Grip(4, Edge->height() / 2);
  QTest::mousePress(Edge, Qt::LeftButton, Qt::NoModifier, Grip);
  QTest::mouseMove(Edge, Grip - QPoint(60, 0));
  QTest::mouseRelease(Edge, Qt::LeftButton, Qt::NoModifier, Grip - QPoint(60, 0));
  EXPECT_EQ(Viewer->width(), Width + 60);
  EXPECT_TRUE(Fixed(*Viewer));
}

// The layer-shell plugin gives the keyboard to the bar while it is shown with the focus,
// and back to the other windows once its results are closed or it is hidden.
TEST_F(BarSurfaceTest, TheKeyboardIsWantedWhileTheBarHasTheFocus) {
  FFixture.Settings->Set(Setting::Sleep, true);  // closing the results hides the bar
  auto Viewer = Make(QStringLiteral("wayland"));
  Viewer->PressFocusHotKey();
  EXPECT_EQ(Keyboard(*Viewer), "exclusive") << "shown with the focus";
  Viewer->LookupText(u"house", true);
  ASSERT_TRUE(Viewer->CloseResults());
  EXPECT_EQ(Keyboard(*Viewer), "on-demand") << "results closed";
  EXPECT_FALSE(Viewer->isVisible());
  Viewer->PressFocusHotKey();
  EXPECT_EQ(Keyboard(*Viewer), "exclusive") << "shown again";
}

// A word captured elsewhere while the bar floats: a layer surface shows the results
// centred at the top (no Wayland client knows where the pointer is) and goes back to its
// corner when they close; a floating xdg window is the compositor's to place.
TEST_F(BarSurfaceTest, CapturedResultsOnWaylandAreCentredOnlyByALayerSurface) {
  FFixture.Settings->Set(Setting::Docking, false);
  for (const bool Layer : {true, false}) {
    SCOPED_TRACE(Layer ? "layer surface" : "floating window");
    auto Viewer = Make(QStringLiteral("wayland"));
    Viewer->windowHandle()->setProperty("quillonLayerSurface", Layer);
    Viewer->show();
    const QPoint Before = Viewer->pos();
    TLookupRequest Request;
    Request.Word = u"house";
    Request.Caller = TLookupCaller::PlugIn;
    Request.Origin = {300, 200, 0};
    Viewer->Lookup(Request, true);
    EXPECT_EQ(Viewer->windowHandle()->property("quillonLayer").toString(),
              Layer ? "top" : "top-right");
    EXPECT_EQ(Viewer->pos(), Before);
    EXPECT_FALSE(Viewer->AtPointer());
    ASSERT_TRUE(Viewer->CloseResults());
    EXPECT_EQ(Viewer->windowHandle()->property("quillonLayer").toString(), "top-right");
  }
}

}  // namespace
}  // namespace quillon
