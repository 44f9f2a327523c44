#include "answers/RenderPool.h"

#include <sched.h>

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

unsigned TRenderPool::Processors() {
  // The processors this process may run on: under "taskset -c 0" a second thread
  // would only take turns with the first.
  cpu_set_t Set;
  CPU_ZERO(&Set);
  if (sched_getaffinity(0, sizeof Set, &Set) == 0 && CPU_COUNT(&Set) > 0)
    return static_cast<unsigned>(CPU_COUNT(&Set));
  return std::max(1U, std::thread::hardware_concurrency());
}

unsigned TRenderPool::HelpersForMachine() { return std::min(Processors(), MaxThreads) - 1; }

void TRenderPool::TakeTasks(std::unique_lock<std::mutex>& Guard) {
  while (FTask != nullptr && FNext < FCount) {
    const auto* Task = FTask;
    const std::size_t I = FNext++;
    Guard.unlock();
    (*Task)(I);
    Guard.lock();
    if (++FFinished == FCount) FDone.notify_all();
  }
}

void TRenderPool::Serve() {
  // A helper sleeps until there is work: looking for the next batch in a loop would
  // take the processor from the lookup workers and from other programs, and being
  // woken costs a few microseconds against an answer's hundreds.
  std::unique_lock Guard(FLock);
  for (;;) {
    FWake.wait(Guard, [&] { return FStop || (FTask != nullptr && FNext < FCount); });
    if (FStop) return;
    TakeTasks(Guard);
  }
}

void TRenderPool::Run(std::size_t Count, const std::function<void(std::size_t)>& Task) {
  if (FHelpers.empty() || Count < 2) {
    for (std::size_t I = 0; I < Count; ++I) Task(I);
    return;
  }
  std::unique_lock Guard(FLock);
  if (FTask != nullptr) {
    // The helpers serve another caller's batch.
    Guard.unlock();
    for (std::size_t I = 0; I < Count; ++I) Task(I);
    return;
  }
  FTask = &Task;
  FCount = Count;
  FNext = 0;
  FFinished = 0;
  FWake.notify_all();
  TakeTasks(Guard);
  FDone.wait(Guard, [&] { return FFinished == FCount; });
  FTask = nullptr;
}

}  // namespace quillon::lookup
