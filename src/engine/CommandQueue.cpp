/*
 * A mutex-guarded deque of work: Post appends and wakes any waiter, RunPending drains it oldest
 * first on the engine's thread, and WaitForWork blocks until something is queued.
 */
#include "engine/CommandQueue.h"

#include <utility>

namespace quillon {

void TCommandQueue::Post(std::function<void()> Work) {
  {
    const std::lock_guard Guard(FLock);
    FWork.push_back(std::move(Work));
  }
  // The notify comes after the lock is released, so a woken waiter can take the mutex at once.
  FPosted.notify_all();
}

TPostToEngine TCommandQueue::Poster() {
  return [this](std::function<void()> Work) { Post(std::move(Work)); };
}

std::size_t TCommandQueue::RunPending() {
  std::size_t Ran = 0;
  for (;;) {
    std::function<void()> Work;
    {
      const std::lock_guard Guard(FLock);
      if (FWork.empty()) return Ran;
      Work = std::move(FWork.front());
      FWork.pop_front();
    }
    // Outside the lock: the work may post more.
    Work();
    ++Ran;
  }
}

bool TCommandQueue::WaitForWork(std::chrono::milliseconds Timeout) {
  std::unique_lock Guard(FLock);
  return FPosted.wait_for(Guard, Timeout, [this] { return !FWork.empty(); });
}

}  // namespace quillon
