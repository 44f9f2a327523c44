#pragma once
// A plain queue of work for the engine's thread, for hosts without an event loop of
// their own (tools, tests): other threads post through Poster (EngineCommands.h's
// TPostToEngine), and the engine's thread runs what waits when it is ready for it.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

#include "engine/EngineCommands.h"

namespace quillon {

class TCommandQueue {
 public:
  TCommandQueue() = default;
  TCommandQueue(const TCommandQueue&) = delete;
  TCommandQueue& operator=(const TCommandQueue&) = delete;

  // Appends Work; any thread.
  void Post(std::function<void()> Work);
  // A poster over this queue, for TPostedCommands; the queue must outlive it.
  TPostToEngine Poster();
  // On the engine's thread: runs the work waiting, oldest first, including work posted
  // while it runs; returns how many ran. Work that raises is the poster's to guard
  // (TPostedCommands does); what it raises goes on up and the rest stays queued.
  std::size_t RunPending();
  // Waits until work is waiting or Timeout has passed; true when work is waiting.
  bool WaitForWork(std::chrono::milliseconds Timeout);

 private:
  std::mutex FLock;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FWork;
};

}  // namespace quillon
