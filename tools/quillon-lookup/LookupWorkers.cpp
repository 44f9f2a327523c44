#include "LookupWorkers.h"

#include <algorithm>

#include "answers/RenderPool.h"

namespace quillon::lookup {

namespace {

// Answers waiting to be delivered, or being answered, at most: enough to keep every
// worker busy while a slow answer holds the ones after it back, few enough that a long
// input does not grow the process.
constexpr std::size_t MaxOutstanding = 64;

}  // namespace

// The parts of one query's answer, sent through the workers.
class TLookupWorkers::TParts final : public TAnswerParts {
 public:
  TParts(TLookupWorkers& Workers, std::size_t Number, const std::string& Query)
      : FWorkers(Workers), FNumber(Number), FQuery(Query) {}
  void Send(TQueryAnswer Part) override {
    Part.Query = FQuery;
    FWorkers.SendPart(FNumber, std::move(Part));
  }

 private:
  TLookupWorkers& FWorkers;
  std::size_t FNumber;
  const std::string& FQuery;
};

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
  FDrained.notify_all();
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
    TParts Parts(*this, Job.Number, Job.Query);
    TQueryAnswer Result = Worker.Answer(Job.Query, Alone, Parts);
    Result.Query = std::move(Job.Query);
    Guard.lock();
    // Idle again before the answer goes out: a driver that reads it and sends the next
    // line finds this worker free and no further engine is started for it.
    ++FIdle;
    Put(Job.Number, std::move(Result), true);
    DeliverReady(Guard);
  }
}

void TLookupWorkers::Put(std::size_t Number, TQueryAnswer Part, bool Last) {
  TSlot& Slot = FDone[Number - FDelivered];
  if (Slot.Pending) {
    Slot.Pending->Text += Part.Text;
    Slot.Pending->Messages += Part.Messages;
    if (Part.Kept) Slot.Pending->Kept = std::move(Part.Kept);
  } else {
    Slot.Pending = std::move(Part);
  }
  Slot.Finished = Last;
}

void TLookupWorkers::SendPart(std::size_t Number, TQueryAnswer Part) {
  std::unique_lock Guard(FLock);
  Put(Number, std::move(Part), false);
  DeliverReady(Guard);
  // The answer is not finished, so its slot stays until this worker's last part.
  const auto Kept = [&] {
    const TSlot& Slot = FDone[Number - FDelivered];
    return Slot.Pending ? Slot.Pending->Text.size() + Slot.Pending->Messages.size() : 0;
  };
  ++FWaitingSenders;
  FDrained.wait(Guard, [&] { return FStop || Kept() <= MaxKeptBytes; });
  --FWaitingSenders;
}

void TLookupWorkers::DeliverReady(std::unique_lock<std::mutex>& Guard) {
  if (FDelivering) return;  // that thread delivers this answer too
  FDelivering = true;
  for (;;) {
    bool Any = false;
    while (!FDone.empty() && FDone.front().Pending.has_value()) {
      TSlot& Front = FDone.front();
      TQueryAnswer Answer = std::move(*Front.Pending);
      Front.Pending.reset();
      Answer.First = !Front.Started;
      Answer.Last = Front.Finished;
      Front.Started = true;
      if (Answer.Last) {
        FDone.pop_front();
        ++FDelivered;
      }
      Guard.unlock();
      FDeliver(Answer);
      Guard.lock();
      Any = true;
      if (FWaitingSenders > 0) FDrained.notify_all();
      if (Answer.Last && FAdded - FDelivered <= MaxOutstanding / 2) FProgress.notify_all();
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
