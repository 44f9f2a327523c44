#pragma once
// A few threads that run the numbered tasks of one batch beside the calling thread:
// quillon-lookup renders the articles of different dictionaries of one answer at once.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon::lookup {

class TRenderPool {
 public:
  // Starts Helpers threads besides the caller's (none: Run does everything itself).
  explicit TRenderPool(unsigned Helpers);
  // Stops and joins the threads.
  ~TRenderPool();
  TRenderPool(const TRenderPool&) = delete;
  TRenderPool& operator=(const TRenderPool&) = delete;

  // The processors this process may run on (its affinity), at least 1.
  static unsigned Processors();
  // Threads for this machine: one per processor besides the caller, at most MaxThreads
  // in all.
  static unsigned HelpersForMachine();
  static constexpr unsigned MaxThreads = 4;

  unsigned Threads() const { return static_cast<unsigned>(FHelpers.size()) + 1; }

  // Runs Task(0) ... Task(Count - 1), each once, on the calling thread and the helpers;
  // returns when all have ended. Task must not throw. Several threads may call Run:
  // while one batch is on the helpers, another caller runs its whole batch itself.
  void Run(std::size_t Count, const std::function<void(std::size_t)>& Task);

 private:
  void Serve();
  // Runs the tasks of the current batch that nobody has taken yet; Guard is held on
  // entry and on return, not while a task runs.
  void TakeTasks(std::unique_lock<std::mutex>& Guard);

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FDone;
  // The current batch; FTask is nullptr between batches. A helper that wakes late
  // finds nothing left to take and waits for the next one: the caller never waits for
  // a helper that has no task, which matters on a busy machine.
  const std::function<void(std::size_t)>* FTask = nullptr;
  std::size_t FCount = 0;
  std::size_t FNext = 0;      // the first task nobody has taken
  std::size_t FFinished = 0;  // tasks that have ended
  bool FStop = false;
  std::vector<std::thread> FHelpers;
};

}  // namespace quillon::lookup
