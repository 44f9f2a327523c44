/*
 * Runs a pool of worker threads over a deque of jobs guarded by one mutex. Submit appends a job;
 * each worker takes the oldest unstarted job, compresses it outside the lock and marks it done.
 * Next removes jobs only from the front, so blocks come back in submission order. The Started and
 * Done flags and the FRunning count let Clear and the destructor wait safely for running workers.
 * Each job carries its own error, which Next rethrows.
 */
#include "storage/ParallelCompress.h"

#include <algorithm>

#include "storage/Compress.h"

namespace quillon {

TParallelCompress::TParallelCompress(std::int32_t Workers, std::int32_t MaxPending) {
  Workers = std::max(Workers, 1);
  // With 4 workers and MaxPending 2, the bound becomes 5.
  FMaxPending = static_cast<std::size_t>(std::max(MaxPending, Workers + 1));
  FWorkers.reserve(static_cast<std::size_t>(Workers));
  try {
    for (std::int32_t I = 0; I < Workers; ++I) FWorkers.emplace_back([this] { Work(); });
  } catch (...) {
    // A thread that cannot be started must not leave the others running.
    {
      const std::lock_guard Guard(FLock);
      FStopping = true;
    }
    FWorkReady.notify_all();
    for (auto& Worker : FWorkers) Worker.join();
    throw;
  }
}

TParallelCompress::~TParallelCompress() {
  {
    std::unique_lock Guard(FLock);
    FStopping = true;
  }
  FWorkReady.notify_all();
  for (auto& Worker : FWorkers) Worker.join();
}

void TParallelCompress::Work() {
  TCompress Compressor;
  std::unique_lock Guard(FLock);
  for (;;) {
    TJob* Job = nullptr;
    // The predicate also chooses the job, so the choice happens under the same lock that marks the
    // job started.
    FWorkReady.wait(Guard, [&] {
      if (FStopping) return true;
      const auto It = std::find_if(FJobs.begin(), FJobs.end(),
                                   [](const std::unique_ptr<TJob>& J) { return !J->Started; });
      Job = It != FJobs.end() ? It->get() : nullptr;
      return Job != nullptr;
    });
    // Stopping wins over waiting jobs: the worker returns without taking any more.
    if (FStopping) return;
    Job->Started = true;
    ++FRunning;
    Guard.unlock();
    // The job stays in the queue while it is compressed: only the owner removes jobs,
    // and Clear waits for running ones, so Job stays valid.
    try {
      Compressor.Compress(Job->Input.data(), static_cast<std::int32_t>(Job->Input.size()),
                          Job->Output);
    } catch (...) {
      Job->Error = std::current_exception();
    }
    Guard.lock();
    // The input is released at once, so a finished job holds only its output.
    Job->Input.clear();
    Job->Input.shrink_to_fit();
    Job->Done = true;
    --FRunning;
    FJobDone.notify_all();
  }
}

bool TParallelCompress::Full() const {
  const std::lock_guard Guard(FLock);
  return FJobs.size() >= FMaxPending;
}

void TParallelCompress::Submit(std::string Block) {
  auto Job = std::make_unique<TJob>();
  Job->Input = std::move(Block);
  {
    const std::lock_guard Guard(FLock);
    FJobs.push_back(std::move(Job));
  }
  FWorkReady.notify_one();
}

bool TParallelCompress::Next(std::string& Packed, bool Wait) {
  std::unique_ptr<TJob> Job;
  {
    std::unique_lock Guard(FLock);
    if (FJobs.empty()) return false;
    if (Wait) {
      // Only the front job counts here: a later block that finished first waits its turn.
      FJobDone.wait(Guard, [&] { return FJobs.front()->Done; });
    } else if (!FJobs.front()->Done) {
      return false;
    }
    Job = std::move(FJobs.front());
    FJobs.pop_front();
  }
  // The failed job has already left the queue, so the next call moves on to the following block.
  if (Job->Error) std::rethrow_exception(Job->Error);
  Packed.swap(Job->Output);
  return true;
}

std::size_t TParallelCompress::Pending() const {
  const std::lock_guard Guard(FLock);
  return FJobs.size();
}

void TParallelCompress::Clear() {
  std::unique_lock Guard(FLock);
  // Unstarted jobs go at once; running ones are waited for, since a worker still
  // writes into them.
  std::erase_if(FJobs, [](const std::unique_ptr<TJob>& Job) { return !Job->Started; });
  // No unstarted job exists during this wait, because only the owner submits, so no worker can
  // start a new one.
  FJobDone.wait(Guard, [&] { return FRunning == 0; });
  FJobs.clear();
}

std::int32_t TParallelCompress::DefaultWorkers() {
  const unsigned Processors = std::thread::hardware_concurrency();
  // hardware_concurrency returns 0 when it cannot tell, which also gives 0 workers; 16 processors
  // give 8.
  if (Processors <= 1) return 0;
  return static_cast<std::int32_t>(std::min(Processors, 8U));
}

}  // namespace quillon
