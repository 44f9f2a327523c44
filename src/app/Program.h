#pragma once
// The program entry: what one start of "quillon" does.
//
// A start either hands its command to the engine that already runs for this user and
// ends, or becomes the engine: settings, StartEngine, the start-up commands, then it
// listens for further starts until it is told to close (a "/stop" start, SIGINT,
// SIGTERM or SIGHUP).
//
// Exit status: 0 when the start did what it was asked (including a hand-off and a
// "/quit" with nothing running), 1 when the start-up or the hand-off failed, 2 for an
// unknown "--" option.

#include <string>
#include <vector>

namespace quillon {

enum TExitStatus : int { esOK = 0, esFailed = 1, esUsage = 2 };

// Args: the arguments without the program name.
int RunQuillon(const std::vector<std::string>& Args);

}  // namespace quillon
