// The lookup workers of quillon-lookup: answers leave in query order whatever order
// they are made in, one at a time; further workers start only for queries that would
// otherwise wait, and live on their own threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LookupWorkers.h"

namespace quillon::lookup {
namespace {

using namespace std::chrono_literals;

// Answers "answer to Q", taking a while that varies from query to query, so that later
// queries often finish first.
class TSlowWorker final : public TLookupWorker {
 public:
  explicit TSlowWorker(unsigned Seed, std::thread::id* Made = nullptr,
                       std::thread::id* Destroyed = nullptr)
      : FRandom(Seed), FDestroyed(Destroyed) {
    if (Made != nullptr) *Made = std::this_thread::get_id();
  }
  ~TSlowWorker() override {
    if (FDestroyed != nullptr) *FDestroyed = std::this_thread::get_id();
  }
  TSlowWorker(const TSlowWorker&) = delete;
  TSlowWorker& operator=(const TSlowWorker&) = delete;

  TQueryAnswer Answer(const std::string& Query, bool Alone) override {
    std::this_thread::sleep_for(std::chrono::microseconds(FRandom() % 400));
    TQueryAnswer Result;
    Result.Text = "answer to " + Query;
    Result.Messages = Query.starts_with("bad") ? "trouble with " + Query : "";
    Result.LookupId = Alone ? 1 : 0;  // where the test looks for the flag
    return Result;
  }

 private:
  std::minstd_rand FRandom;
  std::thread::id* FDestroyed;
};

struct TReceived {
  std::mutex Lock;
  std::vector<std::string> Lines;
  std::atomic<int> Inside{0};
  bool Overlapped = false;
  int Flushes = 0;
};

TLookupWorkers::TDeliver Receive(TReceived& Received) {
  return [&Received](TQueryAnswer& Answer) {
    if (Received.Inside.fetch_add(1) != 0) Received.Overlapped = true;
    {
      const std::lock_guard Guard(Received.Lock);
      Received.Lines.push_back(Answer.Query + " -> " + Answer.Text + "|" + Answer.Messages);
    }
    std::this_thread::sleep_for(20us);
    Received.Inside.fetch_sub(1);
  };
}

TEST(LookupWorkersTest, AnswersLeaveInQueryOrderOneAtATime) {
  for (const unsigned Workers : {1U, 2U, 4U}) {
    SCOPED_TRACE(Workers);
    TSlowWorker First(1);
    TReceived Received;
    std::atomic<unsigned> Made{0};
    std::vector<std::string> Expected;
    {
      TLookupWorkers Pool(
          Workers,
          [&](unsigned Number) {
            ++Made;
            return std::make_unique<TSlowWorker>(Number + 1);
          },
          Receive(Received), [&] { ++Received.Flushes; });
      // Queries come from another thread while this one answers, as standard input.
      std::thread Reader([&] {
        for (int I = 0; I < 300; ++I) {
          const std::string Query = (I % 7 == 3 ? "bad" : "word") + std::to_string(I);
          std::string Line = Query + " -> answer to ";
          Line += Query;
          Line += "|";
          if (I % 7 == 3) Line += "trouble with " + Query;
          Expected.push_back(Line);
          Pool.Add(Query);
        }
        Pool.Close();
      });
      Pool.Serve(First);
      Reader.join();
      EXPECT_EQ(Pool.Workers(), 0U) << "the threads are ended";
    }
    EXPECT_EQ(Received.Lines, Expected);
    EXPECT_FALSE(Received.Overlapped);
    EXPECT_GE(Received.Flushes, 1);
    EXPECT_EQ(Made.load(), Workers - 1) << "300 queries at once keep every worker busy";
  }
}

TEST(LookupWorkersTest, ADriverThatWaitsForEachAnswerCostsOneWorker) {
  TSlowWorker First(7);
  std::mutex Lock;
  std::condition_variable Answered;
  std::vector<std::string> Texts;
  bool AllAlone = true;
  TLookupWorkers Pool(
      4, [](unsigned Number) { return std::make_unique<TSlowWorker>(Number); },
      [&](TQueryAnswer& Answer) {
        const std::lock_guard Guard(Lock);
        AllAlone = AllAlone && Answer.LookupId == 1;
        Texts.push_back(Answer.Text);
      },
      [&] { Answered.notify_all(); });
  std::thread Driver([&] {
    for (int I = 0; I < 20; ++I) {
      Pool.Add("line" + std::to_string(I));
      // The answer arrives (and is flushed) before the next line is written.
      std::unique_lock Guard(Lock);
      ASSERT_TRUE(
          Answered.wait_for(Guard, 10s, [&] { return Texts.size() == std::size_t(I) + 1; }));
      EXPECT_EQ(Texts.back(), "answer to line" + std::to_string(I));
    }
    EXPECT_EQ(Pool.Workers(), 1U);
    Pool.Close();
  });
  Pool.Serve(First);
  Driver.join();
  EXPECT_TRUE(AllAlone) << "a query alone may use the render pool";
}

TEST(LookupWorkersTest, AWorkerThatCannotStartLeavesTheQueriesToTheOthers) {
  TSlowWorker First(3);
  TReceived Received;
  std::thread::id MadeOn;
  std::thread::id DestroyedOn;
  {
    TLookupWorkers Pool(
        3,
        [&](unsigned Number) -> std::unique_ptr<TLookupWorker> {
          if (Number == 1) return nullptr;
          return std::make_unique<TSlowWorker>(Number, &MadeOn, &DestroyedOn);
        },
        Receive(Received), [] {});
    // Words given at once, as on the command line.
    for (int I = 0; I < 50; ++I) Pool.Add(std::to_string(I));
    Pool.Close();
    Pool.Serve(First);
  }
  ASSERT_EQ(Received.Lines.size(), 50U);
  for (int I = 0; I < 50; ++I)
    EXPECT_EQ(Received.Lines[std::size_t(I)],
              std::to_string(I) + " -> answer to " + std::to_string(I) + "|");
  // A made worker lives and ends on its own thread, neither the caller's.
  EXPECT_NE(MadeOn, std::thread::id());
  EXPECT_EQ(MadeOn, DestroyedOn);
  EXPECT_NE(MadeOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace quillon::lookup
