// What escapes a handler that Qt calls is reported and the program goes on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <new>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "ui/GuardedCall.h"
#include "ui/UiFixture.h"

namespace quillon {
namespace {

// A widget whose mouse handler fails as a damaged publication makes engine code fail.
class TFailingWidget final : public QWidget {
 protected:
  void mousePressEvent(QMouseEvent* /*Event*/) override {
    Raise<EqlFileException>(ErrorCode::InvalidBlock, "TCompressedFile.Read",
                            "The block is damaged: bad mode.");
  }
};

// Runs the event loop until the presenter has shown Count messages or a second passes.
bool WaitForReports(test::TViewerFixture& Fixture, std::size_t Count) {
  for (int Round = 0; Round < 100 && Fixture.Presenter.Texts.size() < Count; ++Round)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  return Fixture.Presenter.Texts.size() == Count;
}

TEST(GuardedCallTest, WhatEscapesABoundaryIsShownFromTheEventLoopAndTheCallerGoesOn) {
  test::TViewerFixture Fixture;
  bool After = false;
  EXPECT_FALSE(Guarded([] { throw std::bad_alloc(); }));
  EXPECT_FALSE(Guarded([] { throw std::runtime_error("plain"); }));
  EXPECT_TRUE(Guarded([&] { After = true; }));
  EXPECT_TRUE(After);
  // Not inside the failing call: a dialog there would run a loop under its caller.
  EXPECT_TRUE(Fixture.Presenter.Texts.empty());
  ASSERT_TRUE(WaitForReports(Fixture, 2));
  EXPECT_NE(Fixture.Presenter.Details[0].find("bad_alloc"), std::string::npos)
      << Fixture.Presenter.Details[0];
  EXPECT_EQ(Fixture.Presenter.Texts[1], "plain");
}

// The application's last net: an exception out of an event handler no boundary caught.
TEST(GuardedCallTest, AnExceptionOutOfAnEventHandlerIsReportedInsteadOfEndingTheProgram) {
  test::TViewerFixture Fixture;
  TFailingWidget Widget;
  Widget.resize(50, 50);
  Widget.show();
  QMouseEvent Press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  EXPECT_NO_THROW(QApplication::sendEvent(&Widget, &Press));
  // From a timer's slot, inside the event loop.
  QTimer::singleShot(0, &Widget, [] { throw std::bad_alloc(); });
  ASSERT_TRUE(WaitForReports(Fixture, 2));
  EXPECT_NE(Fixture.Presenter.Details[0].find("22102"), std::string::npos)
      << Fixture.Presenter.Details[0];
  EXPECT_NE(Fixture.Presenter.Details[1].find("bad_alloc"), std::string::npos);
}

}  // namespace
}  // namespace quillon
