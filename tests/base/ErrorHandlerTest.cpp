/*
 * Drives the error handler through a recording presenter and an in-memory switch store. The tests
 * cover template texts and details, silencing a code for good, deferred failures, concurrent
 * reports, and switches that report back into the handler. A headless presenter is also checked
 * for the answer it picks and the lines it writes when no one can click.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"
#include "support/RecordingPresenter.h"

namespace quillon {
namespace {

using test::TRecordingPresenter;

// Keeps only the silenced codes, so any code not in Off counts as shown.
class TMemorySwitches final : public TErrorSwitches {
 public:
  bool GetErrorShown(std::int32_t Code) override { return !Off.contains(Code); }
  void SetErrorShown(std::int32_t Code, bool Value) override {
    if (Value)
      Off.erase(Code);
    else
      Off.insert(Code);
  }
  std::set<std::int32_t> Off;
};

class ErrorHandlerTest : public ::testing::Test {
 protected:
  ErrorHandlerTest() {
    FHandler.SetPresenter(test::Lend(FPresenter));
    FHandler.SetSwitches(&FSwitches);
  }
  TRecordingPresenter FPresenter;
  TMemorySwitches FSwitches;
  TErrorHandler FHandler;
};

TEST_F(ErrorHandlerTest, ShowsTheTemplateWithTheMessageInTheDetails) {
  EqlFileException E(22105, "LangConf.ini", 2, "CreateLanguageCollection", "own message");
  FHandler.HandleError(E, true);
  // The text comes from the template for the code with the file name filled in. The exception's
  // own message appears only in the details, after the error number.
  EXPECT_EQ(FPresenter.Texts.back(), "File not found (LangConf.ini).");
  EXPECT_NE(FPresenter.Details.back().find(
                "Error # 22105\r\nown message\r\nError class: EqlFileException"),
            std::string::npos);
  EXPECT_NE(FPresenter.Details.back().find("Source: CreateLanguageCollection"), std::string::npos);
  EXPECT_FALSE(FPresenter.OfferedDontAsk);  // severity 2
}

TEST_F(ErrorHandlerTest, SilencedCodeIsNeverShownAgainWhateverTheSeverity) {
  // The presenter ticks the "don't ask again" box, so this first report of 22003 silences the code
  // through SetErrorShown(false).
  FPresenter.TickDontAsk = true;
  EQuillonException First(22003, "", 0, "", "x");
  FHandler.HandleError(First, true);
  EXPECT_EQ(FPresenter.Texts.size(), 1U);
  EXPECT_TRUE(FSwitches.Off.contains(22003));
  EQuillonException Later(22003, "", 2, "", "y");
  // Neither a higher severity nor the other value of the second argument brings the silenced code
  // back.
  FHandler.HandleError(Later, true);
  FHandler.HandleError(Later, false);
  EXPECT_EQ(FPresenter.Texts.size(), 1U);
  std::runtime_error Foreign("foreign");
  // A standard exception is not held back by the silenced code and is shown with its what() text.
  FHandler.HandleError(Foreign, true);
  EXPECT_EQ(FPresenter.Texts.size(), 2U);
  EXPECT_EQ(FPresenter.Texts.back(), "foreign");
}

TEST_F(ErrorHandlerTest, ReportErrorSetsTheSeverity) {
  EQuillonException E(22000, "", 0, "", "m");
  // ReportError writes the given severity into the exception itself, and at severity 2 no "don't
  // ask" box is offered.
  FHandler.ReportError(E, 2);
  EXPECT_EQ(E.Severity(), 2);
  EXPECT_FALSE(FPresenter.OfferedDontAsk);
}

TEST_F(ErrorHandlerTest, DeferredFailuresAreShownOnlyWhenTheOwnerReportsThem) {
  try {
    throw EqlFileException(22105, "Pub.QLD", 0, "TiStgStreamLoader.Close", "not saved");
  } catch (const EqlFileException&) {
    FHandler.Defer(std::current_exception());
  }
  FHandler.Defer(std::make_exception_ptr(std::runtime_error("second")));
  // A null exception_ptr is ignored, so two failures are held, not three.
  FHandler.Defer(nullptr);
  EXPECT_TRUE(FPresenter.Texts.empty());
  EXPECT_EQ(FHandler.DeferredCount(), 2U);
  // ReportDeferred shows the held failures in the order they were deferred, returns how many it
  // showed and empties the queue, so a second call returns 0.
  EXPECT_EQ(FHandler.ReportDeferred(), 2U);
  ASSERT_EQ(FPresenter.Texts.size(), 2U);
  EXPECT_EQ(FPresenter.Texts[0], "File not found (Pub.QLD).");
  EXPECT_EQ(FPresenter.Texts[1], "second");
  EXPECT_EQ(FHandler.ReportDeferred(), 0U);
}

TEST_F(ErrorHandlerTest, ReportsFromManyThreadsAreAllShown) {
  std::vector<std::thread> Threads;
  Threads.reserve(8);
  for (int T = 0; T < 8; ++T) {
    Threads.emplace_back([this] {
      for (int I = 0; I < 50; ++I) {
        // 8 threads each send 50 reports, giving the 400 texts checked below; the codes cycle over
        // 22000 to 22002.
        FHandler.HandleError(EQuillonException(22000 + I % 3, "", 0, "T", "m"), true);
        FHandler.Defer(std::make_exception_ptr(std::runtime_error("d")));
      }
    });
  }
  // FSwitches and presenter change while the reports run.
  for (int I = 0; I < 50; ++I) {
    // Alternating between null and the store, and lending the presenter again, while reports run
    // checks that the handler copes with its switches and presenter changing under concurrent
    // reporting.
    FHandler.SetSwitches(I % 2 == 0 ? nullptr : &FSwitches);
    FHandler.SetPresenter(test::Lend(FPresenter));
  }
  for (auto& Thread : Threads) Thread.join();
  EXPECT_EQ(FPresenter.Texts.size(), 400U);
  EXPECT_EQ(FHandler.ReportDeferred(), 400U);
}

// The settings store, as switches, reports a damaged file through the same handler
// while it is asked whether a code is shown.
TEST_F(ErrorHandlerTest, SwitchesMayReportThroughTheHandlerTheyServe) {
  class TReportingSwitches final : public TErrorSwitches {
   public:
    explicit TReportingSwitches(TErrorHandler& FHandler) : FHandler(FHandler) {}
    bool GetErrorShown(std::int32_t Code) override {
      // Reporting 22801 only for other codes keeps the nested report from asking again and
      // recursing without end.
      if (Code != 22801) FHandler.HandleError(EQuillonException(22801, "", 0, "", "damaged"), true);
      return true;
    }
    void SetErrorShown(std::int32_t /*Code*/, bool /*Value*/) override {}

   private:
    TErrorHandler& FHandler;
  } Reporting(FHandler);
  FHandler.SetSwitches(&Reporting);
  // The report runs on another thread, so a handler that blocked on its own reentry shows up as a
  // timeout below instead of hanging the test.
  auto Report = std::async(std::launch::async, [this] {
    FHandler.HandleError(EQuillonException(22003, "", 0, "", "x"), true);
  });
  ASSERT_EQ(Report.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(FPresenter.Texts.size(), 2U);
  // Resets the switches before Reporting goes out of scope, so the handler never points at a
  // destroyed object.
  FHandler.SetSwitches(&FSwitches);
}

// What the headless presenter answers, and what it writes.
std::pair<int, std::string> AskHeadless(std::uint16_t Buttons) {
  std::FILE* Out = std::tmpfile();
  THeadlessPresenter Headless(Out);
  bool DontAsk = false;
  const int Result = Headless.ShowMessageDialog("Go on?", Buttons, true, "", false, DontAsk);
  std::rewind(Out);
  std::string Text;
  for (int Ch = std::fgetc(Out); Ch != EOF; Ch = std::fgetc(Out)) Text += static_cast<char>(Ch);
  std::fclose(Out);
  EXPECT_FALSE(DontAsk);
  return {Result, Text};
}

// The answer is OK when OK is offered, else Yes, else No, else Cancel. OK alone is a plain
// message; any other set adds a line naming the answer and the buttons asked.
TEST(HeadlessPresenterTest, AnsweredOKEvenWhenOKWasNotAmongTheButtons) {
  const struct {
    const char* Name;
    std::uint16_t Buttons;
    int Result;
    const char* Written;
  } Cases[] = {
      {"OK alone: a message, no question", DialogButton::OK, ModalResult::Ok, "quillon: Go on?\n"},
      {"OK and Cancel", DialogButton::OK | DialogButton::Cancel, ModalResult::Ok,
       "quillon: Go on?\nquillon: answered OK (asked: OK, Cancel)\n"},
      {"Yes and No: no OK to give", DialogButton::Yes | DialogButton::No, ModalResult::Yes,
       "quillon: Go on?\nquillon: answered Yes (asked: Yes, No)\n"},
      {"Yes, No and Cancel", DialogButton::Yes | DialogButton::No | DialogButton::Cancel,
       ModalResult::Yes, "quillon: Go on?\nquillon: answered Yes (asked: Yes, No, Cancel)\n"},
      {"No and Cancel: declined", DialogButton::No | DialogButton::Cancel, ModalResult::No,
       "quillon: Go on?\nquillon: answered No (asked: No, Cancel)\n"},
      {"Cancel alone", DialogButton::Cancel, ModalResult::Cancel,
       "quillon: Go on?\nquillon: answered Cancel (asked: Cancel)\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto [Result, Written] = AskHeadless(C.Buttons);
    EXPECT_EQ(Result, C.Result);
    EXPECT_EQ(Written, C.Written);
  }
}

}  // namespace
}  // namespace quillon
