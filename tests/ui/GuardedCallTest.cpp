// What escapes a handler that Qt calls is reported and the program goes on.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <new>
#include <stdexcept>

#include "platform/Exceptions.h"
#include "ui/GuardedCall.h"
#include "ui/UiFixture.h"

namespace quillon {
namespace {

// An object whose event handler fails as engine code fails on a damaged publication.
// (Not a widget: an exception that unwinds through Qt's delivery of input events leaves
// what those frames held, which the sanitizer's leak check would count against the test.)
class TFailingObject final : public QObject {
 protected:
  bool event(QEvent* Event) override {
    if (Event->type() != QEvent::User) return QObject::event(Event);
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
  TFailingObject Object;
  QEvent Sent(QEvent::User);
  EXPECT_NO_THROW(QApplication::sendEvent(&Object, &Sent));
  // Delivered by the event loop, and from a timer's slot.
  QCoreApplication::postEvent(&Object, new QEvent(QEvent::User));
  QTimer::singleShot(0, &Object, [] { throw std::bad_alloc(); });
  ASSERT_TRUE(WaitForReports(Fixture, 3));
  EXPECT_NE(Fixture.Presenter.Details[0].find("22102"), std::string::npos)
      << Fixture.Presenter.Details[0];
  EXPECT_NE(Fixture.Presenter.Details[1].find("22102"), std::string::npos);
  EXPECT_NE(Fixture.Presenter.Details[2].find("bad_alloc"), std::string::npos);
}

}  // namespace
}  // namespace quillon
