#pragma once
// SIGINT, SIGTERM and SIGHUP turned into a request to stop that long work looks at where
// it can stop cleanly (the publication writer between articles, and before it renames
// anything into place), so that an interrupted process unwinds, removes what it made and
// only then ends, by the signal that asked, as the process that sent it expects.
//
// Nothing changes until CatchInterruptions is called: only a process whose long work
// looks at the request (quillon-pub build) calls it, since elsewhere the request would
// be recorded and never acted on.

#include <string_view>

namespace quillon {

// Installs a handler for SIGINT, SIGTERM and SIGHUP (each one not ignored already, as a
// background job's may be) that records the first signal and returns. The handler is
// reset by its first delivery: the same signal again ends the process at once.
void CatchInterruptions();

// The signal that asked to stop, 0 while none has. Safe to call from any thread.
int InterruptionSignal() noexcept;

// Raises EQuillonException 22116 at Place once a signal has asked to stop.
void CheckInterruption(std::string_view Place);

// When a signal has asked to stop: ends the process by it (its default action restored
// and the signal raised again), so the parent sees the process ended by that signal.
// Returns when none has.
void EndByInterruption() noexcept;

}  // namespace quillon
