#pragma once
// The program entry: what one start of "quillon" does.
//
// A start either hands its command to the engine that already runs (or is starting)
// for this user and runtime folder and ends, or claims the engine role by listening on
// the instance socket and then starts the engine (TEngine): settings, the start-up
// steps, then it serves further starts until it is told to close (a "/stop" start,
// SIGINT, SIGTERM or SIGHUP). Commands that arrive during the start-up are served
// when it is done. A termination signal is acted on in every state: during the
// start-up its question is answered Cancel and the start ends once its steps return;
// in the viewer the open dialogs and menus close and the event loop ends. With a
// display the start-up runs behind the splash window (unless "/nosplash"; StartEngine)
// and reports and asks through the program's dialog. After
// the start-up the engine opens the viewer (TfrmViewer) and serves further starts
// beside its event loop: a start with "/search:WORD" hands the word over and the viewer
// looks it up; any other start brings the viewer to the front. A start that would
// become the engine without a display exits 1 after its start-up errors, if any, are
// written to standard error.
//
// For tests only: with the environment variable QUILLON_TEST_HOLD_STARTUP set to a
// path, the start-up prints "quillon: start-up held" and does not finish until a file
// exists at that path.
//
// Exit status: 0 when the start did what it was asked (including a hand-off, a "/quit"
// with nothing running and an engine ended by a termination signal), 1 when the
// start-up or the hand-off failed (also a "/quit" whose engine did not take the close
// message within ten seconds), 2 for an unknown "--" option.

#include <string>
#include <vector>

namespace quillon {

namespace ExitStatus {
inline constexpr int OK = 0;
inline constexpr int Failed = 1;
inline constexpr int Usage = 2;
}  // namespace ExitStatus

// Args: the arguments without the program name.
int RunQuillon(const std::vector<std::string>& Args);

}  // namespace quillon
