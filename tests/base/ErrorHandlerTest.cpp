#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"
#include "support/RecordingPresenter.h"

namespace quillon {
namespace {

using test::TRecordingPresenter;

class TMemorySwitches final : public TErrorSwitches {
 public:
  bool GetErrorShown(std::int32_t Code) override { return !Off.contains(Code); }
  void SetErrorShown(std::int32_t Code, bool Value) {
    if (Value)
      Off.erase(Code);
    else
      Off.insert(Code);
  }
  std::set<std::int32_t> Off;
};

class ErrorHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TErrorHandler::SetPresenter(&Presenter);
    TErrorHandler::SetSwitches(&Switches);
  }
  void TearDown() override {
    TErrorHandler::SetPresenter(nullptr);
    TErrorHandler::SetSwitches(nullptr);
  }
  TRecordingPresenter Presenter;
  TMemorySwitches Switches;
};

TEST_F(ErrorHandlerTest, ShowsTheTemplateWithTheMessageInTheDetails) {
  EqlFileException E(22105, "LangConf.ini", 2, "CreateLanguageCollection", "own message");
  TErrorHandler::HandleError(E, true);
  EXPECT_EQ(Presenter.Texts.back(), "File not found (LangConf.ini).");
  EXPECT_NE(Presenter.Details.back().find(
                "Error # 22105\r\nown message\r\nError class: EqlFileException"),
            std::string::npos);
  EXPECT_NE(Presenter.Details.back().find("Source: CreateLanguageCollection"), std::string::npos);
  EXPECT_FALSE(Presenter.OfferedDontAsk);  // severity 2
}

TEST_F(ErrorHandlerTest, SilencedCodeIsNeverShownAgainWhateverTheSeverity) {
  Presenter.TickDontAsk = true;
  EQuillonException First(22003, "", 0, "", "x");
  TErrorHandler::HandleError(First, true);
  EXPECT_EQ(Presenter.Texts.size(), 1U);
  EXPECT_TRUE(Switches.Off.contains(22003));
  EQuillonException Later(22003, "", 2, "", "y");
  TErrorHandler::HandleError(Later, true);
  TErrorHandler::HandleError(Later, false);
  EXPECT_EQ(Presenter.Texts.size(), 1U);
  std::runtime_error Foreign("foreign");
  TErrorHandler::HandleError(Foreign, true);
  EXPECT_EQ(Presenter.Texts.size(), 2U);
  EXPECT_EQ(Presenter.Texts.back(), "foreign");
}

TEST_F(ErrorHandlerTest, ReportErrorSetsTheSeverity) {
  EQuillonException E(22000, "", 0, "", "m");
  TErrorHandler::ReportError(E, 2);
  EXPECT_EQ(E.Severity(), 2);
  EXPECT_FALSE(Presenter.OfferedDontAsk);
}

}  // namespace
}  // namespace quillon
