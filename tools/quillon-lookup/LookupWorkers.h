#pragma once
// quillon-lookup answers the queries waiting for it on a few workers at once, each
// with an engine of its own, and hands the answers on strictly in the order the
// queries came, each as soon as it and every answer before it are done. A long answer
// may go on in parts as it is made (TAnswerParts), so that it is never held whole.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "answers/LookupOutput.h"

namespace quillon::lookup {

// What a worker made of one query, or of a part of it.
struct TQueryAnswer {
  std::string Query;
  // The lookup's number: above 0 when anything was found. Lookups are numbered per
  // engine; the receiver renumbers them in query order.
  std::int32_t LookupId = 0;
  std::string Text;             // the answer as printed, as far as the worker can make it
  std::string Messages;         // what the engine reported meanwhile, for standard error
  std::optional<TAnswer> Kept;  // the whole answer, when the receiver keeps it
  // Which part of its answer this is (set by TLookupWorkers): an answer that went on
  // in parts has a first and a last; one in one piece is both.
  bool First = true;
  bool Last = true;
};

// Where a worker sends the parts of a long answer as it makes them.
class TAnswerParts {
 public:
  virtual ~TAnswerParts() = default;
  // Part's Text and Messages go on after the parts sent before it; the answer's last
  // part is what Answer returns. Waits while the parts not yet handed on exceed
  // MaxKeptBytes (an earlier answer is still being made), so memory stays bounded.
  virtual void Send(TQueryAnswer Part) = 0;
};

// One worker's means of answering: an engine and what goes with it. Used by one
// thread at a time.
class TLookupWorker {
 public:
  virtual ~TLookupWorker() = default;
  // Alone: no other query is waiting or being answered, so the worker may use the
  // render pool's threads for this one. Parts: for the first parts of a long answer.
  virtual TQueryAnswer Answer(const std::string& Query, bool Alone, TAnswerParts& Parts) = 0;
};

class TLookupWorkers {
 public:
  // Makes worker Number (1, 2, ...) on the thread that will use it; nullptr when it
  // cannot be made (its engine did not start): the other workers answer.
  using TMake = std::function<std::unique_ptr<TLookupWorker>(unsigned Number)>;
  // Called with every answer (or part of one) in query order, one call at a time, on
  // whichever worker thread completed the run of answers; Flush after the last of the
  // answers ready.
  using TDeliver = std::function<void(TQueryAnswer&)>;
  using TFlush = std::function<void()>;

  // A further worker is made only when a query waits while every worker made so far
  // is busy, up to MaxWorkers in all (the one that calls Serve included).
  TLookupWorkers(unsigned MaxWorkers, TMake Make, TDeliver Deliver, TFlush Flush);
  // Ends the workers made by TMake; Serve must have returned, or never run (queries
  // then left unanswered are dropped).
  ~TLookupWorkers();
  TLookupWorkers(const TLookupWorkers&) = delete;
  TLookupWorkers& operator=(const TLookupWorkers&) = delete;

  // Workers for this machine: one per processor, at most MaxThreads.
  static unsigned WorkersForMachine();
  static constexpr unsigned MaxThreads = 4;
  // What one answer's parts may hold before their sender waits for its turn.
  static constexpr std::size_t MaxKeptBytes = std::size_t{1024} * 1024;

  // Queues Query; any thread may add. A further worker may be made at once, before
  // Serve (its engine then starts beside the first one), but nothing is answered until
  // Serve runs. While Serve runs, waits while many answers are still to be delivered,
  // so that a long input does not pile up answers.
  void Add(std::string Query);
  // No further queries come.
  void Close();
  // Answers queries with First on the calling thread (the one that started its
  // engine, with its memory at hand) until Close was called and every answer has been
  // delivered; then ends the workers made by TMake (each destroyed on its own thread).
  void Serve(TLookupWorker& First);
  // Workers made so far, the first included; 0 once Serve has ended them.
  unsigned Workers() const;

 private:
  struct TJob {
    std::size_t Number = 0;
    std::string Query;
  };
  // An answer between its worker and the receiver: what is not handed on yet.
  struct TSlot {
    std::optional<TQueryAnswer> Pending;
    bool Started = false;   // a part of it was handed on
    bool Finished = false;  // its last part is in Pending
  };
  class TParts;
  // The life of a worker made by TMake, on its own thread.
  void Serve(unsigned Number);
  // Takes and answers queries until there are none and none will come, or the
  // workers stop; Guard is held on entry and on return.
  void Answer(TLookupWorker& Worker, std::unique_lock<std::mutex>& Guard);
  // Adds Part to the answer of query Number; Guard is held.
  void Put(std::size_t Number, TQueryAnswer Part, bool Last);
  // A part sent early (TAnswerParts); waits while the answer's kept parts are large.
  void SendPart(std::size_t Number, TQueryAnswer Part);
  // Delivers the answers (and parts) ready in order unless another thread is at it;
  // Guard is held on entry and on return.
  void DeliverReady(std::unique_lock<std::mutex>& Guard);
  void Stop();

  unsigned FMaxWorkers;
  TMake FMake;
  TDeliver FDeliver;
  TFlush FFlush;

  mutable std::mutex FLock;
  std::condition_variable FWork;      // a job is queued, or the end
  std::condition_variable FProgress;  // an answer was delivered
  std::condition_variable FDrained;   // a part was handed on, for senders that wait
  std::deque<TJob> FJobs;
  // Answers by query number from FDelivered on.
  std::deque<TSlot> FDone;
  unsigned FWaitingSenders = 0;
  std::size_t FAdded = 0;
  std::size_t FDelivered = 0;
  bool FDelivering = false;
  unsigned FWorkers = 1;  // the one that calls Serve counts from the start
  unsigned FIdle = 1;
  bool FServing = false;
  bool FClosed = false;
  bool FStop = false;
  std::vector<std::thread> FThreads;
};

}  // namespace quillon::lookup
