#include "LookupWorkers.h"

#include <algorithm>

#include "RenderPool.h"

namespace quillon::lookup {

namespace {

// Answers waiting to be delivered, or being answered, at most: enough to keep every
// worker busy while a slow answer holds the ones after it back, few enough that a long
// input does not grow the process.
constexpr std::size_t MaxOutstanding = 64;

}  // namespace

TLookupWorkers::TLookupWorkers(unsigned MaxWorkers, TMake Make, TDeliver Deliver, TFlush Flush)
    : FMaxWorkers(std::max(1U, MaxWorkers)),
      FMake(std::move(Make)),
      FDeliver(std::move(Deliver)),
      FFlush(std::move(Flush)) {}

TLookupWorkers::~TLookupWorkers() { Stop(); }

unsigned TLookupWorkers::WorkersForMachine() {
  return std::min(TRenderPool::Processors(), MaxThreads);
}

unsigned TLookupWorkers::Workers() const {
  const std::lock_guard Guard(FLock);
  return FWorkers;
}

void TLookupWorkers::Add(std::string Query) {
  std::unique_lock Guard(FLock);
  // Once the limit is reached the reader sleeps until half of the answers are out, not
  // for a single one: waking it for every answer costs a switch of threads each.
  if (FServing && FAdded - FDelivered >= MaxOutstanding)
    FProgress.wait(Guard, [&] { return FAdded - FDelivered <= MaxOutstanding / 2; });
  FJobs.push_back({FAdded++, std::move(Query)});
  FDone.emplace_back();
  // A query that no idle worker will take at once is worth another engine; a driver
  // that sends one line at a time always finds the first worker idle again.
  if (FJobs.size() > FIdle && FWorkers < FMaxWorkers && !FStop) {
    const unsigned Number = FWorkers++;
    FThreads.emplace_back([this, Number] { Serve(Number); });
  }
  FWork.notify_one();
}

void TLookupWorkers::Close() {
  const std::lock_guard Guard(FLock);
  FClosed = true;
  FWork.notify_all();
}

void TLookupWorkers::Serve(TLookupWorker& First) {
  std::unique_lock Guard(FLock);
  FServing = true;
  FWork.notify_all();
  Answer(First, Guard);
  FProgress.wait(Guard, [&] { return FDelivered == FAdded && !FDelivering; });
  FServing = false;
  Guard.unlock();
  Stop();
}

void TLookupWorkers::Stop() {
  std::unique_lock Guard(FLock);
  FStop = true;
  FWork.notify_all();
  std::vector<std::thread> Threads = std::move(FThreads);
  FThreads.clear();
  FWorkers = 0;
  Guard.unlock();
  for (auto& Thread : Threads) Thread.join();
}

void TLookupWorkers::Serve(unsigned Number) {
  // A further worker makes its engine here, so its start-up overlaps the answers of
  // the others; it is destroyed here too, beside the others' ends.
  std::unique_ptr<TLookupWorker> Worker = FMake(Number);
  if (Worker == nullptr) return;
  std::unique_lock Guard(FLock);
  ++FIdle;
  Answer(*Worker, Guard);
  Guard.unlock();
  Worker.reset();
}

void TLookupWorkers::Answer(TLookupWorker& Worker, std::unique_lock<std::mutex>& Guard) {
  for (;;) {
    // Nothing is answered before Serve: the first engine may still fail to start, and
    // then nothing is printed at all.
    FWork.wait(Guard, [&] { return FStop || (FServing && (FClosed || !FJobs.empty())); });
    if (FJobs.empty() || FStop) return;
    TJob Job = std::move(FJobs.front());
    FJobs.pop_front();
    --FIdle;
    const bool Alone = FAdded - FDelivered == 1;
    Guard.unlock();
    TQueryAnswer Result = Worker.Answer(Job.Query, Alone);
    Result.Query = std::move(Job.Query);
    Guard.lock();
    // Idle again before the answer goes out: a driver that reads it and sends the next
    // line finds this worker free and no further engine is started for it.
    ++FIdle;
    FDone[Job.Number - FDelivered] = std::move(Result);
    DeliverReady(Guard);
  }
}

void TLookupWorkers::DeliverReady(std::unique_lock<std::mutex>& Guard) {
  if (FDelivering) return;  // that thread delivers this answer too
  FDelivering = true;
  for (;;) {
    bool Any = false;
    while (!FDone.empty() && FDone.front().has_value()) {
      TQueryAnswer Answer = std::move(*FDone.front());
      FDone.pop_front();
      ++FDelivered;
      Guard.unlock();
      FDeliver(Answer);
      Guard.lock();
      Any = true;
      if (FAdded - FDelivered <= MaxOutstanding / 2) FProgress.notify_all();
    }
    if (!Any) break;
    // What came ready during the flush goes out in the next round.
    Guard.unlock();
    FFlush();
    Guard.lock();
  }
  FDelivering = false;
  // Only those whose wait is over are woken: the reader (half of the answers out) and
  // Serve (all of them out).
  if (FAdded - FDelivered <= MaxOutstanding / 2) FProgress.notify_all();
}

}  // namespace quillon::lookup
