// The lookup workers of quillon-lookup: answers leave in query order whatever order
// they are made in, one at a time; further workers start only for queries that would
// otherwise wait, and live on their own threads; a long answer goes on in parts,
// never held whole.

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

  TQueryAnswer Answer(const std::string& Query, bool Alone, TAnswerParts& /*Parts*/) override {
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

// Answers "long..." queries in Parts parts of PartBytes bytes each, the first one after
// a while (so the answer after it is made first), others at once.
class TPartWorker final : public TLookupWorker {
 public:
  static constexpr std::size_t PartBytes = std::size_t{256} * 1024;
  static constexpr int Parts = 24;

  explicit TPartWorker(std::atomic<std::int64_t>& Outstanding, std::atomic<std::int64_t>& Most)
      : FOutstanding(Outstanding), FMost(Most) {}

  TQueryAnswer Answer(const std::string& Query, bool /*Alone*/, TAnswerParts& Send) override {
    if (Query == "slow") std::this_thread::sleep_for(200ms);
    TQueryAnswer Result;
    Result.LookupId = 1;
    if (!Query.starts_with("long")) {
      Result.Text = Query + ";";
      return Result;
    }
    for (int I = 0; I < Parts; ++I) {
      TQueryAnswer Part;
      Part.LookupId = 1;
      Part.Text = std::string(PartBytes, static_cast<char>('a' + I % 26));
      const std::int64_t Now = FOutstanding += static_cast<std::int64_t>(PartBytes);
      std::int64_t Seen = FMost.load();
      while (Now > Seen && !FMost.compare_exchange_weak(Seen, Now)) {
      }
      Send.Send(std::move(Part));
    }
    Result.Text = "end of " + Query + ";";
    return Result;
  }

 private:
  std::atomic<std::int64_t>& FOutstanding;
  std::atomic<std::int64_t>& FMost;
};

TEST(LookupWorkersTest, ALongAnswerGoesOnInPartsInQueryOrderAndIsNeverHeldWhole) {
  std::atomic<std::int64_t> Outstanding{0};
  std::atomic<std::int64_t> Most{0};
  TPartWorker First(Outstanding, Most);
  std::vector<std::string> Out;  // one entry per answer, its parts joined
  std::vector<std::string> Shape;
  TLookupWorkers Pool(
      2, [&](unsigned) { return std::make_unique<TPartWorker>(Outstanding, Most); },
      [&](TQueryAnswer& Part) {
        Outstanding -= static_cast<std::int64_t>(Part.Text.size());
        if (Part.First) {
          Out.emplace_back();
          Shape.push_back(Part.Query + ":");
        }
        Out.back() += Part.Text;
        Shape.back() += Part.First && Part.Last ? "whole" : Part.Last ? "last" : "+";
      },
      [] {});
  // "slow" holds the long answer behind it, which then has to wait for its turn.
  for (const char* Query : {"slow", "long1", "short", "long2"}) Pool.Add(Query);
  Pool.Close();
  Pool.Serve(First);
  ASSERT_EQ(Out.size(), 4U);
  EXPECT_EQ(Out[0], "slow;");
  EXPECT_EQ(Out[2], "short;");
  for (const std::size_t Long : {1U, 3U}) {
    SCOPED_TRACE(Long);
    EXPECT_EQ(Out[Long].size(), TPartWorker::Parts * TPartWorker::PartBytes + 13);
    EXPECT_EQ(Out[Long].substr(0, 3), "aaa");
    EXPECT_TRUE(Out[Long].ends_with("end of long" + std::to_string(Long / 2 + 1) + ";"));
  }
  EXPECT_EQ(Shape[0], "slow:whole");
  EXPECT_TRUE(Shape[1].starts_with("long1:")) << Shape[1];
  EXPECT_TRUE(Shape[1].ends_with("last")) << Shape[1];
  // A part went on as soon as it could: what the two long answers had sent and was
  // not yet handed on stayed near the bound of each, far below their 12 MiB. Each answer
  // keeps at most the bound and the part that crossed it; the text being handed on, taken
  // whole from the front answer's keep, is one more such keep; and each worker may have
  // counted a part it has not yet sent.
  constexpr std::size_t OneKeep = TLookupWorkers::MaxKeptBytes + TPartWorker::PartBytes;
  EXPECT_LE(Most.load(), static_cast<std::int64_t>(3 * OneKeep + 2 * TPartWorker::PartBytes));
}

}  // namespace
}  // namespace quillon::lookup
