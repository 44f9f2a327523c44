// Requests to stop: each case runs in a child process of its own (a death test), since
// catching and raising signals changes the process for good.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform/Exceptions.h"
#include "platform/Interruption.h"

namespace quillon {
namespace {

// A caught signal is recorded, raised as 22116 where the work looks, and ends the process
// by that signal once the work has unwound.
void CaughtThenEnded(int Signal) {
  CatchInterruptions();
  if (InterruptionSignal() != 0) std::exit(1);
  raise(Signal);
  if (InterruptionSignal() != Signal) std::exit(2);
  try {
    CheckInterruption("Test");
    std::exit(3);
  } catch (const EQuillonException& Error) {
    if (Error.Code() != ErrorCode::Interrupted) std::exit(4);
  }
  EndByInterruption();
  std::exit(5);
}

TEST(InterruptionDeathTest, ACaughtSignalEndsTheProcessOnlyOnceTheWorkHasUnwound) {
  for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signal);
    EXPECT_EXIT(CaughtThenEnded(Signal), testing::KilledBySignal(Signal), "");
  }
}

// A background job's shell has it ignore SIGINT, nohup SIGHUP: that stays so.
TEST(InterruptionDeathTest, ASignalIgnoredBeforeStaysIgnored) {
  EXPECT_EXIT(
      {
        signal(SIGHUP, SIG_IGN);
        CatchInterruptions();
        raise(SIGHUP);
        EndByInterruption();
        std::exit(InterruptionSignal() == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quillon
