/*
 * Run hands one batch of numbered tasks to the helper threads and works on it itself as well.
 * Every thread takes numbers from one atomic counter, so each task runs once. Run returns only
 * after every helper has left the batch.
 */
#include "RenderPool.h"

#include <algorithm>

namespace quillon::lookup {

TRenderPool::TRenderPool(unsigned Helpers) {
  FHelpers.reserve(Helpers);
  for (unsigned I = 0; I < Helpers; ++I) FHelpers.emplace_back([this] { Serve(); });
}

TRenderPool::~TRenderPool() {
  {
    const std::lock_guard Guard(FLock);
    FStop = true;
  }
  FWake.notify_all();
  for (auto& Helper : FHelpers) Helper.join();
}

unsigned TRenderPool::HelpersForMachine() {
  const unsigned Processors = std::max(1U, std::thread::hardware_concurrency());
  // Processors is at least 1, so the result runs from 0 to MaxThreads - 1; with 8 processors that
  // is 3 helpers.
  return std::min(Processors, MaxThreads) - 1;
}

void TRenderPool::Drain(const std::function<void(std::size_t)>& Task, std::size_t Count) {
  // fetch_add gives each thread a distinct number; a thread stops at the first number at or past
  // Count.
  for (std::size_t I = FNext.fetch_add(1); I < Count; I = FNext.fetch_add(1)) Task(I);
}

void TRenderPool::Serve() {
  std::unique_lock Guard(FLock);
  std::uint64_t Seen = 0;
  for (;;) {
    // A helper compares batch numbers rather than a flag, so it cannot mistake the batch it has
    // just finished for a new one.
    FWake.wait(Guard, [&] { return FStop || FBatch != Seen; });
    if (FStop) return;
    Seen = FBatch;
    const auto* Task = FTask;
    const std::size_t Count = FCount;
    Guard.unlock();
    Drain(*Task, Count);
    Guard.lock();
    // FBusy counts only helpers, so the last one to finish wakes Run; the caller's own share is
    // done before it waits.
    if (--FBusy == 0) FDone.notify_one();
  }
}

void TRenderPool::Run(std::size_t Count, const std::function<void(std::size_t)>& Task) {
  // With no helpers, or fewer than two tasks, the tasks run inline and the lock is never taken.
  if (FHelpers.empty() || Count < 2) {
    for (std::size_t I = 0; I < Count; ++I) Task(I);
    return;
  }
  {
    const std::lock_guard Guard(FLock);
    FTask = &Task;
    FCount = Count;
    FNext = 0;
    FBusy = FHelpers.size();
    ++FBatch;
  }
  FWake.notify_all();
  Drain(Task, Count);
  // Every helper takes part in every batch, so none can still be reading this one's
  // task when the next begins.
  std::unique_lock Guard(FLock);
  FDone.wait(Guard, [&] { return FBusy == 0; });
}

}  // namespace quillon::lookup
