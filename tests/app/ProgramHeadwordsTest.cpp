#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ProgramHeadwords.h"
#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/Engine.h"
#include "platform/RegistryStore.h"
#include "publishing/PublicationWriter.h"
#include "references/HwIndex.h"
#include "support/OffscreenApplication.h"
#include "support/RecordingPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"
#include "ui/SimpleMessageFrm.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

using test::OffscreenApplication;

// Runs the event loop until Done or 20 s passed.
bool RunUntil(const std::function<bool()>& Done) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return Done();
}

// A data folder of English publications written by the project's writer (each leaves
// its word list beside it), the user's cache folder and settings of the test.
class ProgramHeadwordsTest : public ::testing::Test {
 protected:
  ProgramHeadwordsTest() : FCache({{"QUILLON_CACHE_DIR", (FTemp / "cache").string()}}) {
    OffscreenApplication();
    test::WriteFileBytes(FTemp / "LangConf.ini", "[Languages]\r\n09=English\r\n");
    std::filesystem::create_directories(FTemp / "Data");
  }

  void Publish(const char* Id, const std::u16string& Headword) {
    TPublicationOptions Options;
    Options.Container = TPublicationContainer::Folder;
    TPublicationWriter Writer((FTemp / "Data" / (std::string(Id) + ".qld")).string(), Options);
    Writer.Header().SetDictionaryID(AnsiString(std::string_view(Id)));
    Writer.Header().SetDescription(AnsiString(std::string_view(Id)));
    Writer.Header().SetLanguage(9);
    Writer.AddHeadword(Headword, Writer.AddArticle(u"<p>" + Headword + u"</p>"));
    Writer.Commit();
  }

  // A started engine of the program over the data folder.
  std::unique_ptr<TEngine> MakeEngine() {
    TEngineOptions Options =
        TEngineOptions::ForProgram(FTemp / "quillon", TSharedData::PathIn(FTemp.Path().string()));
    Options.MachineDataPath = [this](TErrorHandler&) { return (FTemp / "Data").string(); };
    Options.MakeSettings = [this](TErrorHandler& Errors) {
      return std::make_unique<TQuillonSettings>(
          "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(FTemp / "settings.reg"),
          FTemp / "quillon", Errors);
    };
    auto Engine = std::make_unique<TEngine>(std::move(Options));
    EXPECT_TRUE(Engine->CreateSettings());
    EXPECT_TRUE(Engine->Start());
    return Engine;
  }

  struct TRun {
    std::vector<std::string> Questions;
    // The progress window as it closed: position and maximum.
    std::vector<std::pair<int, int>> Closed;
    bool ProgressLeftOpen = false;
    std::vector<WideString> Words;
  };

  // One start of the program over the data folder: the index started, the question
  // answered with Answer, the event loop run until any rebuild has ended.
  TRun StartOnce(int Answer) {
    TRun Run;
    const auto Engine = MakeEngine();
    {
      test::TRecordingPresenter Presenter;
      Presenter.Answer = Answer;
      TfrmViewer Viewer(Engine->Settings(), Engine->SharedData(), &Engine->Errors());
      TProgramHeadwords Headwords(*Engine, Viewer, &Presenter);
      Headwords.OnProgressClosing = [&Run](TSimpleMessageFrm& Window) {
        Run.Closed.emplace_back(Window.ProgressBar()->value(), Window.ProgressBar()->maximum());
      };
      Headwords.Start();
      // Nothing is asked before the event loop runs.
      EXPECT_TRUE(Presenter.Texts.empty());
      // The question was posted to the loop.
      QApplication::processEvents();
      RunUntil([&] { return !Headwords.Rebuilding(); });
      Run.Questions = Presenter.Texts;
      for (QWidget* Window : QApplication::topLevelWidgets())
        Run.ProgressLeftOpen = Run.ProgressLeftOpen || Window->objectName() == "SimpleMessageFrm";
      const TLangIndex* English = Headwords.Index().FindByLanguage(9);
      TWordList List;
      if (English != nullptr && Headwords.Index().LoadWords(*English, List))
        for (std::size_t I = 0; I < List.Count(); ++I) Run.Words.emplace_back(List[I]);
    }
    Engine->Stop();
    return Run;
  }

  test::TTempDir FTemp;
  test::TScopedEnvironment FCache;
};

constexpr const char* Question =
    "Quillon needs to index the installed reference files. This might take several "
    "minutes depending on your pc";

TEST_F(ProgramHeadwordsTest, TheFirstStartBuildsWithoutAskingAndAnOutOfDateListIsAskedAbout) {
  Publish("AAA", u"House");
  const TRun First = StartOnce(ModalResult::Cancel);
  EXPECT_THAT(First.Questions, testing::IsEmpty());
  EXPECT_THAT(First.Words, testing::ElementsAre(u"house"));
  // Nobody asked for it: no window.
  EXPECT_THAT(First.Closed, testing::IsEmpty());
  EXPECT_FALSE(First.ProgressLeftOpen);

  // Up to date: neither a question nor a rebuild.
  const TRun Same = StartOnce(ModalResult::Ok);
  EXPECT_THAT(Same.Questions, testing::IsEmpty());
  EXPECT_THAT(Same.Closed, testing::IsEmpty());

  // A new publication: Cancel keeps the old list (also at the next start, which asks
  // again); OK rebuilds it with a full progress window that closes.
  Publish("BBB", u"Apple");
  const TRun Cancelled = StartOnce(ModalResult::Cancel);
  EXPECT_THAT(Cancelled.Questions, testing::ElementsAre(Question));
  EXPECT_THAT(Cancelled.Closed, testing::IsEmpty());
  EXPECT_THAT(Cancelled.Words, testing::ElementsAre(u"house"));
  const TRun Agreed = StartOnce(ModalResult::Ok);
  EXPECT_THAT(Agreed.Questions, testing::ElementsAre(Question));
  EXPECT_THAT(Agreed.Words, testing::ElementsAre(u"apple", u"house"));
  EXPECT_THAT(Agreed.Closed, testing::ElementsAre(std::pair(1, 1)));
  EXPECT_FALSE(Agreed.ProgressLeftOpen);
}

TEST_F(ProgramHeadwordsTest, EndingDuringTheRebuildWaitsForItAndLeavesNoWindow) {
  Publish("AAA", u"House");
  {
    const auto Engine = MakeEngine();
    {
      TfrmViewer Viewer(Engine->Settings(), Engine->SharedData(), &Engine->Errors());
      TProgramHeadwords Headwords(*Engine, Viewer, nullptr);
      Headwords.Start();
      EXPECT_TRUE(Headwords.Rebuilding());
    }
    // What the worker posted went with the object.
    QApplication::processEvents();
    for (QWidget* Window : QApplication::topLevelWidgets())
      EXPECT_NE(Window->objectName(), "SimpleMessageFrm");
    Engine->Stop();
  }
  const TRun Next = StartOnce(ModalResult::Ok);
  EXPECT_THAT(Next.Closed, testing::IsEmpty()) << "the list was left unfinished";
  EXPECT_THAT(Next.Words, testing::ElementsAre(u"house"));
}

}  // namespace
}  // namespace quillon
