#pragma once
// A second user of the machine for tests that play someone else: who plants a file
// where the user's own files go, or takes a name first. The user comes from
// tests/support/other-user.sh, which makes it when it does not exist (that needs root);
// what the other user does runs as that user through runuser, for real.

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/ToolRun.h"

namespace quillon::test {

struct TOtherUser {
  std::string Name;
  uid_t Uid = 0;
  gid_t Gid = 0;

  // Runs Command (a shell command line) as this user, with the current folder "/" and
  // an environment of its own; true when it exits with 0.
  bool Run(const std::string& Command) const {
    const std::string Line = "cd / && runuser -u " + ShellQuote(Name) + " -- /bin/sh -c " +
                             ShellQuote("umask 022; " + Command);
    const int Status = std::system(Line.c_str());
    return WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
  }
};

// The second user, made when missing; nullopt, with Why set, when this process does not
// run as root (which alone may make a user and act as another) or making it failed. A
// test then skips with Why.
inline std::optional<TOtherUser> OtherUser(std::string& Why) {
  if (geteuid() != 0) {
    Why = "needs root, to make a second user of the machine and to act as it";
    return std::nullopt;
  }
  const std::string Script = std::string(QUILLON_TEST_DATA) + "/../support/other-user.sh";
  FILE* Pipe = popen(ShellQuote(Script).c_str(), "r");
  if (Pipe == nullptr) {
    Why = "cannot run " + Script;
    return std::nullopt;
  }
  std::string Name;
  char Buffer[256];
  while (std::fgets(Buffer, sizeof Buffer, Pipe) != nullptr) Name += Buffer;
  const int Status = pclose(Pipe);
  while (!Name.empty() && (Name.back() == '\n' || Name.back() == '\r')) Name.pop_back();
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0 || Name.empty()) {
    Why = WIFEXITED(Status) && WEXITSTATUS(Status) == 77
              ? "needs a second user of the machine, and only root can make one"
              : "could not make a second user of the machine (" + Script + ")";
    return std::nullopt;
  }
  const passwd* Entry = getpwnam(Name.c_str());
  if (Entry == nullptr) {
    Why = "the user " + Name + " is not in the user database";
    return std::nullopt;
  }
  return TOtherUser{Name, Entry->pw_uid, Entry->pw_gid};
}

}  // namespace quillon::test
