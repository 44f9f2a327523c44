// The render pool of quillon-lookup: every task of a batch runs once, batches follow
// one another without a task of one leaking into the next, and they share the threads.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "answers/RenderPool.h"

namespace quillon::lookup {
namespace {

TEST(RenderPoolTest, EveryTaskOfEveryBatchRunsOnce) {
  for (const unsigned Helpers : {0U, 1U, 3U}) {
    SCOPED_TRACE(Helpers);
    TRenderPool Pool(Helpers);
    EXPECT_EQ(Pool.Threads(), Helpers + 1);
    // Many short batches of every small size, the sizes quillon-lookup sees: a
    // helper waking late that ran a task of an ended batch would show as a count
    // above one, a task left out or a batch ending early as zero.
    for (int Batch = 0; Batch < 2000; ++Batch) {
      const std::size_t Count = static_cast<std::size_t>(Batch % 9);
      std::vector<std::atomic<int>> Runs(Count);
      Pool.Run(Count, [&](std::size_t I) { Runs[I].fetch_add(1); });
      for (std::size_t I = 0; I < Count; ++I) ASSERT_EQ(Runs[I].load(), 1) << Batch << "/" << I;
    }
  }
}

TEST(RenderPoolTest, TasksOfABatchRunOnSeveralThreads) {
  TRenderPool Pool(2);
  // Each task waits until three have begun: only three threads at once get past it.
  std::atomic<int> Begun{0};
  std::mutex Lock;
  std::set<std::thread::id> Threads;
  Pool.Run(3, [&](std::size_t) {
    {
      const std::lock_guard Guard(Lock);
      Threads.insert(std::this_thread::get_id());
    }
    Begun.fetch_add(1);
    while (Begun.load() < 3) std::this_thread::yield();
  });
  EXPECT_EQ(Threads.size(), 3U);
}

}  // namespace
}  // namespace quillon::lookup
