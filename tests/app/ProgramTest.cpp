// Runs the built program as users do: each start is a process of its own, in a home,
// runtime and configuration folder of the test. Every wait has a deadline, and a
// process still running at the end of a test is killed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceChannel.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

extern char** environ;

namespace quillon {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

const std::string ProgramPath = std::string(QUILLON_BIN_DIR) + "/quillon";

// One run of the program with its standard output and error read through a pipe.
class TProgramRun {
 public:
  TProgramRun(const std::vector<std::string>& Args, const std::vector<std::string>& Env) {
    int Pipe[2];
    if (pipe2(Pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], 2);
    std::vector<char*> Argv{const_cast<char*>(ProgramPath.c_str())};
    for (const auto& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    for (const auto& Var : Env) Envp.push_back(const_cast<char*>(Var.c_str()));
    Envp.push_back(nullptr);
    const int Error =
        posix_spawn(&FPid, ProgramPath.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    close(Pipe[1]);
    FOut = Pipe[0];
    if (Error != 0) throw std::runtime_error("cannot start " + ProgramPath);
  }
  ~TProgramRun() {
    if (!FStatus) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut);
  }

  // The exit status, or nullopt when the process still runs after Timeout (or died by
  // a signal, which the status then reports as 128 + signal).
  std::optional<int> WaitExit(std::chrono::milliseconds Timeout) {
    const auto Deadline = TClock::now() + Timeout;
    while (!FStatus) {
      int Status = 0;
      const pid_t Done = waitpid(FPid, &Status, WNOHANG);
      if (Done == FPid) {
        FStatus = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
        break;
      }
      if (TClock::now() >= Deadline) break;
      std::this_thread::sleep_for(10ms);
    }
    Drain(0ms);
    return FStatus;
  }

  // Reads output until it contains Text or Timeout passes.
  bool WaitForOutput(const std::string& Text, std::chrono::milliseconds Timeout) {
    const auto Deadline = TClock::now() + Timeout;
    while (FOutput.find(Text) == std::string::npos) {
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - TClock::now());
      if (Left.count() <= 0 || !Drain(Left)) return FOutput.find(Text) != std::string::npos;
    }
    return true;
  }

  pid_t Pid() const { return FPid; }
  const std::string& Output() {
    Drain(0ms);
    return FOutput;
  }

 private:
  // Reads what is there (waiting up to Wait for something); false at the end of output.
  bool Drain(std::chrono::milliseconds Wait) {
    pollfd Poll{FOut, POLLIN, 0};
    if (poll(&Poll, 1, static_cast<int>(Wait.count())) <= 0) return true;
    char Buffer[4096];
    const ssize_t Got = read(FOut, Buffer, sizeof(Buffer));
    if (Got <= 0) return false;
    FOutput.append(Buffer, static_cast<std::size_t>(Got));
    return true;
  }

  pid_t FPid = -1;
  int FOut = -1;
  std::string FOutput;
  std::optional<int> FStatus;
};

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    for (const char* Folder : {"home", "run", "config", "etc"})
      std::filesystem::create_directory(FTemp / Folder);
    FEnv = {"HOME=" + (FTemp / "home").string(), "XDG_RUNTIME_DIR=" + (FTemp / "run").string(),
            "XDG_CONFIG_HOME=" + (FTemp / "config").string(),
            "QUILLON_SYSCONF_DIR=" + (FTemp / "etc").string(), "PATH=/usr/bin:/bin"};
  }

  std::unique_ptr<TProgramRun> Start(const std::vector<std::string>& Args) {
    return std::make_unique<TProgramRun>(Args, FEnv);
  }

  // Waits until an engine answers on the test's socket.
  bool WaitForEngine(std::chrono::milliseconds Timeout) {
    const std::string Socket = (FTemp / "run" / "quillon" / "instance.sock").string();
    const auto Deadline = TClock::now() + Timeout;
    while (TClock::now() < Deadline) {
      try {
        if (FindPreviousInstance(Socket) != nullptr) return true;
      } catch (const EInstanceChannelError&) {
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  test::TTempDir FTemp;
  std::vector<std::string> FEnv;
};

TEST_F(ProgramTest, HelpListsTheSwitchesAndUnknownLongOptionsAreRefused) {
  auto Help = Start({"--help"});
  ASSERT_EQ(Help->WaitExit(10s), 0);
  for (const char* Name : {"/nosplash", "/quit", "/search:WORD", "/debug", "--version"})
    EXPECT_NE(Help->Output().find(Name), std::string::npos) << Name;

  auto Bad = Start({"--frobnicate"});
  ASSERT_EQ(Bad->WaitExit(10s), 2);
  EXPECT_NE(Bad->Output().find("--frobnicate"), std::string::npos);
}

TEST_F(ProgramTest, QuitWithNothingRunningEndsAtOnce) {
  const auto Started = TClock::now();
  auto Quit = Start({"/quit"});
  ASSERT_EQ(Quit->WaitExit(10s), 0);
  EXPECT_LT(TClock::now() - Started, 5s);
  EXPECT_FALSE(std::filesystem::exists(FTemp / "run" / "quillon" / "instance.sock"));
}

TEST_F(ProgramTest, SecondStartActivatesTheFirstAndQuitClosesIt) {
  auto First = Start({"/nosplash"});
  ASSERT_TRUE(WaitForEngine(10s)) << First->Output();

  auto Second = Start({"/search:house"});
  ASSERT_EQ(Second->WaitExit(10s), 0) << Second->Output();
  EXPECT_TRUE(First->WaitForOutput("quillon: activate", 5s)) << First->Output();

  auto Quit = Start({"-QUIT"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(First->WaitExit(10s), 0) << First->Output();
  EXPECT_FALSE(std::filesystem::exists(FTemp / "run" / "quillon" / "instance.sock"));
}

TEST_F(ProgramTest, TwoStartsAtOnceLeaveOneEngine) {
  auto A = Start({});
  auto B = Start({});
  // One of them becomes the engine; the other hands over (activate) and ends.
  std::optional<int> AStatus;
  std::optional<int> BStatus;
  const auto Deadline = TClock::now() + 10s;
  while (!AStatus && !BStatus && TClock::now() < Deadline) {
    AStatus = A->WaitExit(20ms);
    BStatus = B->WaitExit(20ms);
  }
  ASSERT_NE(AStatus.has_value(), BStatus.has_value()) << A->Output() << B->Output();
  auto& Engine = AStatus ? B : A;
  EXPECT_EQ(AStatus ? *AStatus : *BStatus, 0);
  EXPECT_TRUE(Engine->WaitForOutput("quillon: activate", 5s)) << Engine->Output();
  EXPECT_FALSE(Engine->WaitExit(200ms).has_value());

  auto Quit = Start({"/stop"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(Engine->WaitExit(10s), 0) << Engine->Output();
}

TEST_F(ProgramTest, TerminationSignalEndsTheEngineCleanly) {
  for (const int Signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(Signal);
    auto Engine = Start({});
    ASSERT_TRUE(WaitForEngine(10s)) << Engine->Output();
    kill(Engine->Pid(), Signal);
    ASSERT_EQ(Engine->WaitExit(10s), 0) << Engine->Output();
    EXPECT_FALSE(std::filesystem::exists(FTemp / "run" / "quillon" / "instance.sock"));
  }
}

TEST_F(ProgramTest, FailedStartsExitNonZero) {
  // A machine-wide data folder below a file cannot be created: shown, start stops.
  test::WriteFileBytes(FTemp / "blocker", "x");
  TRegistryStore Machine(FTemp / "etc" / "settings.reg");
  Machine.WriteString("\\Software\\Quillon\\", "DataPath", (FTemp / "blocker" / "data").string());
  auto NoData = Start({});
  ASSERT_EQ(NoData->WaitExit(10s), 1) << NoData->Output();
  EXPECT_NE(NoData->Output().find("Your data folder is missing or invalid"), std::string::npos)
      << NoData->Output();

  // A settings file that cannot be read: no settings, no dialog, one line naming the file.
  const auto Blocked = FTemp / "config" / "quillon" / "settings.reg";
  std::filesystem::create_directories(Blocked);
  auto NoSettings = Start({});
  ASSERT_EQ(NoSettings->WaitExit(10s), 1) << NoSettings->Output();
  EXPECT_THAT(NoSettings->Output(),
              ::testing::AllOf(::testing::HasSubstr("The settings could not be loaded."),
                               ::testing::HasSubstr(Blocked.string())));
}

}  // namespace
}  // namespace quillon
