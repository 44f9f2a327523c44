#pragma once
// A few threads that run the numbered tasks of one batch beside the calling thread:
// quillon-lookup renders the articles of different dictionaries of one answer at once.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

  // Threads for this machine: one per processor besides the caller, at most MaxThreads
  // in all.
  static unsigned HelpersForMachine();
  static constexpr unsigned MaxThreads = 4;

  unsigned Threads() const { return static_cast<unsigned>(FHelpers.size()) + 1; }

  // Runs Task(0) ... Task(Count - 1), each once, on the calling thread and the helpers;
  // returns when all have ended. Task must not throw. One Run at a time.
  void Run(std::size_t Count, const std::function<void(std::size_t)>& Task);

 private:
  void Serve();
  void Drain(const std::function<void(std::size_t)>& Task, std::size_t Count);

  std::mutex FLock;
  std::condition_variable FWake;
  std::condition_variable FDone;
  const std::function<void(std::size_t)>* FTask = nullptr;
  std::size_t FCount = 0;
  std::uint64_t FBatch = 0;
  std::size_t FBusy = 0;  // helpers still in the current batch
  bool FStop = false;
  std::atomic<std::size_t> FNext{0};
  std::vector<std::thread> FHelpers;
};

}  // namespace quillon::lookup
