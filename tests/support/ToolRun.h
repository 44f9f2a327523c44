#pragma once
// Running a built tool from a test, as a shell command or as a program of its own
// (with a time limit, its memory measured), with its output captured.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// A finished run of RunProgram: also the most memory it held, and whether it was
// stopped at its time limit.
struct TMeasuredRun : TRun {
  long MaxResidentKb = 0;
  bool TimedOut = false;
};

// Runs Program with Args in an environment of Env alone, its output sent to files
// "stdout" and "stderr" in Dir; stops it (SIGKILL) once it has run for Limit.
inline TMeasuredRun RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                               std::vector<std::string> Env, const std::filesystem::path& Dir,
                               std::chrono::seconds Limit) {
  const std::string Out = (Dir / "stdout").string();
  const std::string Err = (Dir / "stderr").string();
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const auto& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  std::vector<char*> Envp;
  Envp.reserve(Env.size() + 1);
  for (auto& Entry : Env) Envp.push_back(Entry.data());
  Envp.push_back(nullptr);
  pid_t Pid = -1;
  const int Error = posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
  posix_spawn_file_actions_destroy(&Actions);
  TMeasuredRun Result;
  if (Error != 0) return Result;
  const auto Deadline = std::chrono::steady_clock::now() + Limit;
  int Raw = 0;
  rusage Usage{};
  while (wait4(Pid, &Raw, WNOHANG, &Usage) == 0) {
    if (std::chrono::steady_clock::now() > Deadline) {
      kill(Pid, SIGKILL);
      wait4(Pid, &Raw, 0, &Usage);
      Result.TimedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  Result.MaxResidentKb = Usage.ru_maxrss;
  Result.Out = ReadFileBytes(Out);
  Result.Err = ReadFileBytes(Err);
  return Result;
}

}  // namespace quillon::test
