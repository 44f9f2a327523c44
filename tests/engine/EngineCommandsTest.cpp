// The program's commands as callers reach them: posted from other threads to the
// engine's thread, and served from the instance channel's messages.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/ErrorHandler.h"
#include "engine/CommandQueue.h"
#include "engine/EngineCommands.h"
#include "engine/InstanceCommands.h"
#include "platform/Exceptions.h"
#include "support/RecordingPresenter.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;

// Records each command with the thread it ran on; Activate raises when told to.
class TRecordingCommands final : public TEngineCommands {
 public:
  // Records the word and the caller as its number, and raises for the word "fail". Otherwise it
  // answers the word's length, e.g. "house" gives 5, the answer the first test waits for.
  std::int32_t LookUp(const TLookupRequest& Request) override {
    Note("look up " + WideToUtf8(Request.Word) + " by " +
         std::to_string(static_cast<int>(Request.Caller)));
    if (Request.Word == u"fail") {
      Raise<EqlReferenceException>(ErrorCode::InvalidLink, "TRecordingCommands.LookUp",
                                   "the lookup failed");
    }
    return static_cast<std::int32_t>(Request.Word.size());
  }
  void Show() override { Note("show"); }
  void Activate() override {
    Note("activate");
    if (FailActivate) {
      Raise<EqlReferenceException>(ErrorCode::InvalidLink, "TRecordingCommands.Activate",
                                   "the window is gone");
    }
  }
  void Quit() override { Note("quit"); }
  void SettingsChanged() override { Note("settings changed"); }

  std::vector<std::string> Calls;
  std::vector<std::thread::id> Threads;
  bool FailActivate = false;

 private:
  // Calls and Threads are filled together, so the same index gives a command and the thread it ran
  // on.
  void Note(std::string Call) {
    Calls.push_back(std::move(Call));
    Threads.push_back(std::this_thread::get_id());
  }
};

// Calls made on the Caller thread only queue their commands. RunPending on this thread runs all
// five in posting order and returns their count. The caller PlugIn is recorded as its number, 4.
TEST(EngineCommandsTest, CommandsPostedFromAnotherThreadRunOnTheEngineThreadInOrder) {
  TErrorHandler Errors;
  TRecordingCommands Target;
  TCommandQueue Queue;
  TPostedCommands Posted(Target, Queue.Poster(), Errors);
  std::future<std::int32_t> Answer;
  std::thread Caller([&] {
    TLookupRequest Request = TLookupRequest::Typed(u"house");
    Request.Caller = TLookupCaller::PlugIn;
    Answer = Posted.LookUp(Request);
    Posted.Activate();
    Posted.SettingsChanged();
    Posted.Show();
    Posted.Quit();
  });
  Caller.join();
  EXPECT_TRUE(Target.Calls.empty()) << "nothing runs until the engine's thread takes it";
  // The future is not ready until the engine's thread has run the lookup, even though the caller
  // has finished posting.
  EXPECT_EQ(Answer.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(Queue.RunPending(), 5U);
  const std::vector<std::string> Expected = {"look up house by 4", "activate", "settings changed",
                                             "show", "quit"};
  EXPECT_EQ(Target.Calls, Expected);
  for (const auto& Thread : Target.Threads) EXPECT_EQ(Thread, std::this_thread::get_id());
  ASSERT_EQ(Answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(Answer.get(), 5);
  // The first run emptied the queue, so a second run finds nothing.
  EXPECT_EQ(Queue.RunPending(), 0U);
}

TEST(EngineCommandsTest, AFailingPostedCommandIsReportedAndTheEngineGoesOn) {
  test::TRecordingPresenter Presenter;
  TErrorHandler Errors;
  Errors.SetPresenter(test::Lend(Presenter));
  TRecordingCommands Target;
  Target.FailActivate = true;
  TCommandQueue Queue;
  TPostedCommands Posted(Target, Queue.Poster(), Errors);
  std::future<std::int32_t> Failed;
  std::thread Caller([&] {
    Posted.Activate();
    Failed = Posted.LookUp(TLookupRequest::Typed(u"fail"));
    Posted.Quit();
  });
  // The engine's thread waits for work as a tool's loop does.
  ASSERT_TRUE(Queue.WaitForWork(5s));
  Caller.join();
  // Neither failure escapes RunPending, so the commands after them still run.
  EXPECT_NO_THROW(Queue.RunPending());
  EXPECT_EQ(Target.Calls.back(), "quit") << "the commands after the failures still ran";
  // Only Activate's failure reaches the presenter; the lookup's failure is kept in its future.
  ASSERT_EQ(Presenter.Texts.size(), 1U) << "Activate's failure, shown";
  EXPECT_NE(Presenter.Details[0].find("the window is gone"), std::string::npos);
  // The lookup's failure goes to whoever waits for its answer.
  EXPECT_THROW(Failed.get(), EqlReferenceException);
}

TEST(EngineCommandsTest, TheInstanceChannelsMessagesBecomeCommands) {
  struct TCase {
    const char* Name;
    TInstanceMessage Message;
    std::vector<std::string> Calls;
  };
  const TCase Cases[] = {
      {"close", TInstanceMessage::Close(), {"quit"}},
      {"a start without a command", TInstanceMessage::Activate(), {"activate"}},
      {"a word handed over", TInstanceMessage::CopyData(u"ice cream"), {"look up ice cream by 2"}},
      {"no word", TInstanceMessage::CopyData(u""), {}},
      // Without a program to cut it to its word, a captured selection is looked up whole
      // by a plug-in caller.
      {"a captured selection",
       TInstanceMessage::CaptureSelection(u"the houses"),
       {"look up the houses by 4"}},
      {"an empty captured selection", TInstanceMessage::CaptureSelection(u""), {}},
      {"another tray notice", {InstanceMessageId::TrayNotify, 0, 0x0201, {}}, {}},
      // "/config": a click with Ctrl; commands without a configuration window activate.
      {"a click with Ctrl", TInstanceMessage::Configure(), {"activate"}},
      {"a click with Shift", {InstanceMessageId::TrayNotify, 0x0004, 0x0201, {}}, {}},
      {"an unknown message", {0x1234, 0, 0, {}}, {}},
  };
  // Each case gets fresh commands, so Calls holds only what that one message caused. Handed-over
  // words are recorded with caller 2 and captured selections with caller 4.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRecordingCommands Commands;
    ServeInstanceMessage(C.Message, Commands);
    EXPECT_EQ(Commands.Calls, C.Calls);
  }
}

}  // namespace
}  // namespace quillon
