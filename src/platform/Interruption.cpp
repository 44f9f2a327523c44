#include "platform/Interruption.h"

#include <signal.h>

#include <atomic>
#include <string>

#include "platform/Exceptions.h"

namespace quillon {
namespace {

// Written by the handler, which may run on any thread: a lock-free atomic is safe there.
std::atomic<int> Requested{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void RecordInterruption(int Signal) {
  int None = 0;
  Requested.compare_exchange_strong(None, Signal);
}

constexpr int Caught[] = {SIGINT, SIGTERM, SIGHUP};

}  // namespace

void CatchInterruptions() {
  for (const int Signal : Caught) {
    struct sigaction Old {};
    if (sigaction(Signal, nullptr, &Old) != 0 || Old.sa_handler == SIG_IGN) continue;
    struct sigaction Action {};
    Action.sa_handler = RecordInterruption;
    sigemptyset(&Action.sa_mask);
    // Restarted system calls: the work goes on to the next place that looks.
    Action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(Signal, &Action, nullptr);
  }
}

int InterruptionSignal() noexcept { return Requested.load(); }

void CheckInterruption(std::string_view Place) {
  if (const int Signal = Requested.load(); Signal != 0)
    Raise(ErrorCode::Interrupted, Place, "Stopped by signal " + std::to_string(Signal) + ".");
}

void EndByInterruption() noexcept {
  const int Signal = Requested.load();
  if (Signal == 0) return;
  struct sigaction Default {};
  Default.sa_handler = SIG_DFL;
  sigemptyset(&Default.sa_mask);
  sigaction(Signal, &Default, nullptr);
  sigset_t Only;
  sigemptyset(&Only);
  sigaddset(&Only, Signal);
  pthread_sigmask(SIG_UNBLOCK, &Only, nullptr);
  raise(Signal);
}

}  // namespace quillon
