#pragma once
// Running a built tool from a test, as a shell command or as a program of its own
// (with a time limit, its memory measured), with its output captured.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace quillon::test {

// What a finished tool run left: its exit status (-1 when it did not exit normally) and
// everything it wrote to standard output and standard error.
struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

// Arg as one single-quoted shell word.
inline std::string ShellQuote(const std::string& Arg) {
  std::string Quoted = "'";
  for (const char Ch : Arg) Quoted += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
  return Quoted + "'";
}

// Runs Command through the shell with its output sent to files "stdout" and "stderr" in
// Dir, and returns what it left.
inline TRun RunShellCommand(std::string Command, const std::filesystem::path& Dir) {
  const std::string Out = (Dir / "stdout").string();
  const std::string Err = (Dir / "stderr").string();
  Command += " >" + ShellQuote(Out) + " 2>" + ShellQuote(Err);
  const int Raw = std::system(Command.c_str());
  TRun Result;
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.Out = ReadFileBytes(Out);
  Result.Err = ReadFileBytes(Err);
  return Result;
}

// Whether the tests and the tools they run are built with AddressSanitizer, whose shadow
// memory and allocator the tools carry (tens of MB before they read anything).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressSanitized = true;
#else
inline constexpr bool AddressSanitized = false;
#endif
#else
inline constexpr bool AddressSanitized = false;
#endif

// A finished run with the largest resident size the tool itself reached, in KiB (0 when
// it was stopped), and whether it was stopped at its time limit.
struct TMeasuredRun : TRun {
  long PeakKiB = 0;
  bool TimedOut = false;
};

// Starts Argv (the program first, no shell) in Dir with standard input from /dev/null and
// its output sent to files "stdout" and "stderr" there, in the test's environment with
// the NAME=value entries of Env set over it. Waits for it, killing it (and all it
// started) once it has run for Limit, and returns what it left.
//
// The peak comes from GNU time (wait4's rusage) run in between: a process started
// straight from the test shares the test's memory until it execs, and Linux counts that
// memory's peak in the new program's. Time's own small image is all the tool inherits.
// A size limit (RLIMIT_AS) would not do: AddressSanitizer reserves terabytes.
inline TMeasuredRun RunMeasured(const std::vector<std::string>& Argv,
                                const std::filesystem::path& Dir,
                                const std::vector<std::string>& Env = {},
                                std::chrono::seconds Limit = std::chrono::seconds(300)) {
  const std::string Out = (Dir / "stdout").string();
  const std::string Err = (Dir / "stderr").string();
  const std::string Peak = (Dir / "peak").string();
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&Actions, Dir.c_str());
  // A group of its own, so that a run over its time is stopped with what it started.
  posix_spawnattr_t Attributes;
  posix_spawnattr_init(&Attributes);
  posix_spawnattr_setflags(&Attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&Attributes, 0);
  std::vector<std::string> Command = {"/usr/bin/time", "-f", "%M", "-o", Peak};
  Command.insert(Command.end(), Argv.begin(), Argv.end());
  std::vector<char*> Args;
  Args.reserve(Command.size() + 1);
  for (const auto& Arg : Command) Args.push_back(const_cast<char*>(Arg.c_str()));
  Args.push_back(nullptr);
  std::vector<char*> Envp;
  Envp.reserve(Env.size());
  for (const auto& Entry : Env) Envp.push_back(const_cast<char*>(Entry.c_str()));
  for (char** Inherited = environ; *Inherited != nullptr; ++Inherited) {
    const std::string_view Name(*Inherited, std::string_view(*Inherited).find('='));
    bool Set = false;
    for (const auto& Entry : Env) Set = Set || Entry.starts_with(std::string(Name) + "=");
    if (!Set) Envp.push_back(*Inherited);
  }
  Envp.push_back(nullptr);
  pid_t Pid = 0;
  const int Error = posix_spawn(&Pid, Args[0], &Actions, &Attributes, Args.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attributes);
  if (Error != 0) throw std::runtime_error("cannot start " + Command[0]);
  TMeasuredRun Result;
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  int Raw = 0;
  for (;;) {
    const pid_t Done = waitpid(Pid, &Raw, WNOHANG);
    if (Done == Pid) break;
    if (Done < 0 && errno != EINTR) throw std::runtime_error("cannot wait for " + Argv.at(0));
    if (!Result.TimedOut && std::chrono::steady_clock::now() > Deadline) {
      kill(-Pid, SIGKILL);
      Result.TimedOut = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Time exits as the tool did (and writes a line of its own before the peak then).
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.Out = ReadFileBytes(Out);
  Result.Err = ReadFileBytes(Err);
  std::string Lines = Result.TimedOut ? std::string() : ReadFileBytes(Peak);
  while (!Lines.empty() && Lines.back() == '\n') Lines.pop_back();
  if (!Lines.empty()) Result.PeakKiB = std::stol(Lines.substr(Lines.find_last_of('\n') + 1));
  return Result;
}

}  // namespace quillon::test
