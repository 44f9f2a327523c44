#pragma once
// Whole-file locks between processes, and the one retry rule the program applies when
// another holder refuses a lock.
//
// Locks are open-file-description locks (F_OFD_SETLK): they belong to one open()
// of the file, not to the process, so two opens in the same process exclude each
// other just as two processes do. Readers take a shared lock, writers an exclusive
// one. A lock ends when the last descriptor of its open() is closed.

#include <sys/types.h>

#include <functional>
#include <string>

namespace quillon {

enum class TFileLock { None, Shared, Exclusive };

// How often a refused lock is tried in all, and the longest random pause after a refusal.
inline constexpr int LockAttempts = 20;
inline constexpr int LockPauseMaxMs = 199;

// Takes Kind on the whole file behind Fd without waiting. Returns false when another
// open file description holds a conflicting lock; raises EFileError (naming Path) for
// any other failure. TFileLock::None succeeds at once.
bool TryLockFile(int Fd, TFileLock Kind, const std::string& Path);

// Runs Attempt until it returns true: LockAttempts attempts in all, a random pause of
// 0 to LockPauseMaxMs milliseconds after each refusal. Returns whether an attempt
// succeeded. Exceptions from Attempt propagate at once.
bool RetryWhileLocked(const std::function<bool()>& Attempt);

// Opens Path with Flags (and Mode when Flags create) and takes Kind on it, retrying a
// refused lock as RetryWhileLocked does; every attempt opens the path anew, so a file
// replaced by rename meanwhile is the one locked. Returns the descriptor, owned by the
// caller. Raises EFileError naming Path when opening fails or the lock stays refused,
// and ENotRegularFile (22111) when Path is not a regular file: the open itself
// never blocks (a named pipe), and what was opened is checked, not the path, so the
// file cannot be swapped between the check and its use. The descriptor keeps
// O_NONBLOCK, which a regular file's reads and writes ignore.
int OpenLocked(const std::string& Path, int Flags, mode_t Mode, TFileLock Kind);

}  // namespace quillon
