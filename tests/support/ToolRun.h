#pragma once
// Running a built tool as a shell command from a test, with its output captured.

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace quillon::test
