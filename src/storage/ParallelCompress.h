#pragma once
// Implodes blocks on worker threads and hands them back in the order they were given,
// so that a writer on one thread lays them down exactly as it would have compressed
// them itself. Memory stays bounded: at most MaxPending blocks (given, being
// compressed, or compressed and not yet taken) exist at a time; the owner takes the
// oldest with Next before it submits another when Full.
//
// Threads: one thread (the owner) calls Submit, Next and Clear; the workers only
// compress. Every worker owns its own TCompress, so no work area is shared.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillon {

class TParallelCompress {
 public:
  // Starts Workers threads (at least 1); MaxPending is at least Workers + 1, so a worker
  // never idles while the owner takes a finished block.
  TParallelCompress(std::int32_t Workers, std::int32_t MaxPending);
  // Drops what is still pending (waiting for blocks being compressed) and joins the
  // workers.
  ~TParallelCompress();
  TParallelCompress(const TParallelCompress&) = delete;
  TParallelCompress& operator=(const TParallelCompress&) = delete;

  // Whether MaxPending blocks are pending: take one with Next before submitting.
  bool Full() const;
  // Queues Block for compression (also when Full: the bound is the caller's to keep).
  void Submit(std::string Block);
  // The oldest pending block's compressed bytes, in the order of Submit. With Wait,
  // waits until it is compressed; without, returns false when it is not done yet.
  // False when nothing is pending. Raises what compressing that block raised
  // (EqlFileException from TCompress), dropping the block.
  bool Next(std::string& Packed, bool Wait);
  std::size_t Pending() const;
  // Drops every pending block; waits for blocks being compressed to finish.
  void Clear();

  // The number of workers a writer uses by default: the processors the system offers,
  // at most 8; 0 (compress on the writing thread) with a single processor.
  static std::int32_t DefaultWorkers();

 private:
  struct TJob {
    std::string Input;
    std::string Output;
    std::exception_ptr Error;
    bool Started = false;
    bool Done = false;
  };

  void Work();

  mutable std::mutex FLock;
  std::condition_variable FWorkReady;  // a job to start, or stopping
  std::condition_variable FJobDone;
  // In submission order; jobs are started from the front.
  std::deque<std::unique_ptr<TJob>> FJobs;
  std::size_t FMaxPending;
  std::int32_t FRunning = 0;  // jobs being compressed right now
  bool FStopping = false;
  std::vector<std::thread> FWorkers;
};

}  // namespace quillon
