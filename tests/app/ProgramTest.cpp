// Runs the built program as users do: each start is a process of its own, in a home,
// runtime and configuration folder of the test. Every wait has a deadline, and a
// process still running at the end of a test is killed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/SharedData.h"
#include "platform/InstanceChannel.h"
#include "platform/RegistryStore.h"
#include "support/OtherUser.h"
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
    Envp.reserve(Env.size() + 1);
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
            "QUILLON_SYSCONF_DIR=" + (FTemp / "etc").string(), "PATH=/usr/bin:/bin",
            // The engine opens its viewer; the tests need no display for it.
            "QT_QPA_PLATFORM=offscreen"};
  }

  std::unique_ptr<TProgramRun> Start(const std::vector<std::string>& Args) {
    return std::make_unique<TProgramRun>(Args, FEnv);
  }
  // With a display a failed start-up waits in the program's dialog; without one it
  // writes to standard error and ends.
  std::unique_ptr<TProgramRun> StartWithoutDisplay(const std::vector<std::string>& Args) {
    std::vector<std::string> Env = FEnv;
    std::erase_if(Env, [](const std::string& Var) { return Var.starts_with("QT_QPA_PLATFORM="); });
    return std::make_unique<TProgramRun>(Args, Env);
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

  // The environment with the runtime folder Folder (below the test's folder).
  std::vector<std::string> EnvWithRuntime(const std::string& Folder) const {
    std::vector<std::string> Env = FEnv;
    for (auto& Var : Env) {
      if (Var.starts_with("XDG_RUNTIME_DIR=")) Var = "XDG_RUNTIME_DIR=" + (FTemp / Folder).string();
    }
    return Env;
  }
  std::string Socket(const std::string& Runtime = "run") const {
    return (FTemp / Runtime / "quillon" / "instance.sock").string();
  }
  // The shared block of the engine whose socket is at SocketPath.
  static std::string BlockOf(const std::string& SocketPath) {
    return TSharedData::PathIn(std::filesystem::path(SocketPath).parent_path().string());
  }
  static bool BlockExists(const std::string& Path) { return std::filesystem::exists(Path); }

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

  auto Second = Start({"/nosplash"});
  ASSERT_EQ(Second->WaitExit(10s), 0) << Second->Output();
  EXPECT_TRUE(First->WaitForOutput("quillon: activate", 5s)) << First->Output();

  auto Quit = Start({"-QUIT"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(First->WaitExit(10s), 0) << First->Output();
  EXPECT_FALSE(std::filesystem::exists(FTemp / "run" / "quillon" / "instance.sock"));
}

TEST_F(ProgramTest, ASecondStartWithASearchHandsTheWordOver) {
  auto First = Start({});
  ASSERT_TRUE(WaitForEngine(10s)) << First->Output();
  auto Second = Start({"/search:ice cream"});
  ASSERT_EQ(Second->WaitExit(10s), 0) << Second->Output();
  EXPECT_TRUE(First->WaitForOutput("quillon: look up ice cream\n", 5s)) << First->Output();
  EXPECT_EQ(First->Output().find("quillon: activate"), std::string::npos) << First->Output();
  auto Quit = Start({"/quit"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(First->WaitExit(10s), 0) << First->Output();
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

// The program ignored termination signals while its start-up ran (they were watched only
// once the viewer's loop ran), and "quillon /quit" then waited for ever.
TEST_F(ProgramTest, AQuitThatIsNotTakenTimesOutAndATerminationSignalEndsTheStartUp) {
  const auto Gate = FTemp / "gate";
  FEnv.push_back("QUILLON_TEST_HOLD_STARTUP=" + Gate.string());
  auto Engine = Start({});
  ASSERT_TRUE(Engine->WaitForOutput("quillon: start-up held", 10s)) << Engine->Output();
  const auto Asked = TClock::now();
  auto Quit = Start({"/quit"});
  ASSERT_EQ(Quit->WaitExit(20s), 1) << Quit->Output();
  EXPECT_GE(TClock::now() - Asked, 9s);
  EXPECT_THAT(Quit->Output(), ::testing::HasSubstr("did not close within 10 seconds"));

  kill(Engine->Pid(), SIGTERM);
  ASSERT_EQ(Engine->WaitExit(10s), 0) << Engine->Output();
  EXPECT_EQ(Engine->Output().find("the engine runs"), std::string::npos) << Engine->Output();
  EXPECT_FALSE(std::filesystem::exists(Socket()));
}

// A termination signal while the start-up's question waited for an answer (the
// linguistic data of the publications' languages is missing) was not acted on until
// someone answered.
TEST_F(ProgramTest, ATerminationSignalEndsAStartUpWhoseQuestionIsOpen) {
  // An English publication of its own, whose linguistic data the empty folder lacks.
  std::filesystem::create_directories(FTemp / "Data");
  const std::string Build = "'" + std::string(QUILLON_BIN_DIR) +
                            "/quillon-pub' build --from dictd '" + std::string(QUILLON_TEST_DATA) +
                            "/dictd/tiny.index' --out '" +
                            (FTemp / "Data" / "english.qld").string() + "' --language 9 >/dev/null";
  ASSERT_EQ(std::system(Build.c_str()), 0) << Build;
  TRegistryStore(FTemp / "etc" / "settings.reg")
      .WriteString("\\Software\\Quillon\\", "DataPath", (FTemp / "Data").string());
  std::filesystem::create_directories(FTemp / "lx");
  std::filesystem::create_directories(FTemp / "config" / "quillon");
  TRegistryStore(FTemp / "config" / "quillon" / "settings.reg")
      .WriteString("\\Software\\Quillon\\Settings\\LinguistX", "", (FTemp / "lx").string());
  auto Engine = Start({"/nosplash"});
  // Well into the start-up: the question is open by now, or comes once the data is read.
  std::this_thread::sleep_for(1500ms);
  ASSERT_FALSE(Engine->WaitExit(0ms).has_value()) << Engine->Output();
  kill(Engine->Pid(), SIGTERM);
  ASSERT_EQ(Engine->WaitExit(10s), 0) << Engine->Output();
  EXPECT_EQ(Engine->Output().find("the engine runs"), std::string::npos) << Engine->Output();
  EXPECT_FALSE(std::filesystem::exists(Socket()));
}

TEST_F(ProgramTest, FailedStartsExitNonZero) {
  // A machine-wide data folder below a file cannot be created: shown, start stops.
  test::WriteFileBytes(FTemp / "blocker", "x");
  TRegistryStore Machine(FTemp / "etc" / "settings.reg");
  Machine.WriteString("\\Software\\Quillon\\", "DataPath", (FTemp / "blocker" / "data").string());
  auto NoData = StartWithoutDisplay({});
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

// The socket opened only after the start-up: a "/quit" during a start-up found nothing
// and ended with 0 while the engine went on, and a second start ran a start-up of its
// own and became another engine.
TEST_F(ProgramTest, StartsDuringAStartUpFoundNothingAndBecameEnginesOfTheirOwn) {
  const auto Gate = FTemp / "gate";
  FEnv.push_back("QUILLON_TEST_HOLD_STARTUP=" + Gate.string());
  auto First = Start({});
  ASSERT_TRUE(First->WaitForOutput("quillon: start-up held", 10s)) << First->Output();
  const std::string Block = BlockOf(Socket());
  EXPECT_TRUE(BlockExists(Block));

  auto Second = Start({});
  std::this_thread::sleep_for(200ms);  // the activation is in before the close
  auto Quit = Start({"/quit"});
  // Both wait for the starting engine instead of deciding without it.
  EXPECT_FALSE(Second->WaitExit(1500ms).has_value()) << Second->Output();
  EXPECT_FALSE(Quit->WaitExit(0ms).has_value()) << Quit->Output();
  EXPECT_EQ(Second->Output().find("start-up held"), std::string::npos) << Second->Output();
  EXPECT_TRUE(BlockExists(Block));

  test::WriteFileBytes(Gate, "");
  ASSERT_EQ(Second->WaitExit(10s), 0) << Second->Output();
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(First->WaitExit(10s), 0) << First->Output();
  EXPECT_NE(First->Output().find("quillon: activate"), std::string::npos) << First->Output();
  EXPECT_FALSE(std::filesystem::exists(Socket()));
  EXPECT_FALSE(BlockExists(Block));
}

// The block was keyed by the user alone: two engines under different runtime folders
// shared it, and quitting one removed the other's.
TEST_F(ProgramTest, EnginesOfTwoRuntimeFoldersSharedOneBlock) {
  std::filesystem::create_directory(FTemp / "run2");
  auto First = Start({});
  auto Second = std::make_unique<TProgramRun>(std::vector<std::string>{}, EnvWithRuntime("run2"));
  ASSERT_TRUE(First->WaitForOutput("the engine runs", 10s)) << First->Output();
  ASSERT_TRUE(Second->WaitForOutput("the engine runs", 10s)) << Second->Output();
  const std::string FirstBlock = BlockOf(Socket());
  const std::string SecondBlock = BlockOf(Socket("run2"));
  EXPECT_NE(FirstBlock, SecondBlock);
  EXPECT_TRUE(BlockExists(FirstBlock));
  EXPECT_TRUE(BlockExists(SecondBlock));

  auto Quit = Start({"/quit"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(First->WaitExit(10s), 0) << First->Output();
  EXPECT_FALSE(BlockExists(FirstBlock));
  EXPECT_TRUE(BlockExists(SecondBlock));
  EXPECT_FALSE(Second->WaitExit(0ms).has_value());

  auto QuitSecond =
      std::make_unique<TProgramRun>(std::vector<std::string>{"/quit"}, EnvWithRuntime("run2"));
  ASSERT_EQ(QuitSecond->WaitExit(10s), 0) << QuitSecond->Output();
  ASSERT_EQ(Second->WaitExit(10s), 0) << Second->Output();
  EXPECT_FALSE(BlockExists(SecondBlock));
}

// A failed start left its shared-memory object behind.
TEST_F(ProgramTest, FailedStartLeftItsSharedBlockBehind) {
  // The data folder cannot be made: the block existed by then.
  test::WriteFileBytes(FTemp / "blocker", "x");
  TRegistryStore(FTemp / "etc" / "settings.reg")
      .WriteString("\\Software\\Quillon\\", "DataPath", (FTemp / "blocker" / "data").string());
  auto NoData = StartWithoutDisplay({});
  ASSERT_EQ(NoData->WaitExit(10s), 1) << NoData->Output();
  EXPECT_FALSE(BlockExists(BlockOf(Socket())));
  EXPECT_FALSE(std::filesystem::exists(Socket()));

  // The instance folder is a link: refused before anything is made.
  std::filesystem::create_directory(FTemp / "run3");
  std::filesystem::create_directory(FTemp / "elsewhere");
  std::filesystem::create_directory_symlink(FTemp / "elsewhere", FTemp / "run3" / "quillon");
  auto Linked = std::make_unique<TProgramRun>(std::vector<std::string>{}, EnvWithRuntime("run3"));
  ASSERT_EQ(Linked->WaitExit(10s), 1) << Linked->Output();
  EXPECT_FALSE(BlockExists(BlockOf(Socket("run3"))));
}

// Eight silent connections of the same user made the next start fail after 5 s.
TEST_F(ProgramTest, SilentConnectionsMadeTheNextStartFail) {
  auto Engine = Start({});
  ASSERT_TRUE(Engine->WaitForOutput("the engine runs", 10s)) << Engine->Output();
  std::vector<int> Silent;
  for (int I = 0; I < 8; ++I) {
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strcpy(Address.sun_path, Socket().c_str());
    ASSERT_EQ(connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    Silent.push_back(Fd);
  }
  const auto Started = TClock::now();
  auto Second = Start({});
  ASSERT_EQ(Second->WaitExit(10s), 0) << Second->Output();
  EXPECT_LT(TClock::now() - Started, 3s);
  EXPECT_TRUE(Engine->WaitForOutput("quillon: activate", 5s)) << Engine->Output();
  for (const int Fd : Silent) close(Fd);
  auto Quit = Start({"/quit"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(Engine->WaitExit(10s), 0) << Engine->Output();
}

// Qt aborted the start (status 134, a core file and a hint to reinstall) when the display
// it was pointed at could not be opened.
TEST_F(ProgramTest, ADisplayThatCannotBeOpenedAbortedTheStart) {
  const std::vector<std::string> Displays[] = {
      {"DISPLAY=:9999"},
      {"QT_QPA_PLATFORM=no-such-platform"},
  };
  for (const auto& Display : Displays) {
    SCOPED_TRACE(Display.front());
    std::vector<std::string> Env = FEnv;
    std::erase_if(Env, [](const std::string& Var) { return Var.starts_with("QT_QPA_PLATFORM="); });
    Env.insert(Env.end(), Display.begin(), Display.end());
    TProgramRun Run({}, Env);
    ASSERT_EQ(Run.WaitExit(10s), 1) << Run.Output();
    EXPECT_THAT(Run.Output(),
                ::testing::HasSubstr("quillon: the display cannot be opened (" + Display.front()));
  }
  // The next start is not held up by what the failed one left.
  auto Next = Start({});
  ASSERT_TRUE(Next->WaitForOutput("the engine runs", 10s)) << Next->Output();
  auto Quit = Start({"/quit"});
  ASSERT_EQ(Quit->WaitExit(10s), 0) << Quit->Output();
  ASSERT_EQ(Next->WaitExit(10s), 0) << Next->Output();
}

// Without a runtime folder, the shared block's name came from the instance folder's
// device and inode, which anyone can see: another user who made that name first in
// /dev/shm stopped every start ("The shared status block could not be created."). So
// did one who made the instance folder's own name first in the shared temporary folder.
TEST_F(ProgramTest, AnotherUserWhoTookANameFirstStoppedEveryStart) {
  std::string Why;
  const auto Other = test::OtherUser(Why);
  if (!Other) GTEST_SKIP() << Why;
  // A temporary folder like /tmp, where every user may add names.
  const auto Shared = FTemp / "tmp";
  std::filesystem::create_directory(Shared);
  std::filesystem::permissions(Shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  std::vector<std::string> Env = FEnv;
  std::erase_if(Env, [](const std::string& Var) { return Var.starts_with("XDG_RUNTIME_DIR="); });
  Env.push_back("TMPDIR=" + Shared.string());
  const auto Folder = Shared / ("quillon-" + std::to_string(geteuid()));
  const auto RunsAndQuits = [&](const std::filesystem::path& Socket) {
    TProgramRun Engine({}, Env);
    ASSERT_TRUE(Engine.WaitForOutput("the engine runs", 10s)) << Engine.Output();
    EXPECT_TRUE(std::filesystem::exists(Socket));
    EXPECT_TRUE(BlockExists(BlockOf(Socket.string())));
    TProgramRun Quit({"/quit"}, Env);
    ASSERT_EQ(Quit.WaitExit(10s), 0) << Quit.Output();
    ASSERT_EQ(Engine.WaitExit(10s), 0) << Engine.Output();
    EXPECT_FALSE(BlockExists(BlockOf(Socket.string())));
  };

  {
    SCOPED_TRACE("the shared block's name");
    // The folder an earlier engine of ours made; its device and inode are plain to see.
    std::filesystem::create_directory(Folder);
    std::filesystem::permissions(Folder, std::filesystem::perms::owner_all);
    struct stat Info {};
    ASSERT_EQ(stat(Folder.c_str(), &Info), 0);
    char Name[128];
    std::snprintf(Name, sizeof Name, "/dev/shm/Quillon20Shared_QuillonData-%u-%llx-%llx",
                  static_cast<unsigned>(geteuid()), static_cast<unsigned long long>(Info.st_dev),
                  static_cast<unsigned long long>(Info.st_ino));
    const std::string Planted = Name;
    struct TRemove {
      std::string Path;
      ~TRemove() { std::filesystem::remove(Path); }
    } RemovePlanted{Planted};
    ASSERT_TRUE(Other->Run("d=$(stat -c %d " + test::ShellQuote(Folder.string()) +
                           ") && i=$(stat -c %i " + test::ShellQuote(Folder.string()) +
                           ") && f=$(printf " + "'/dev/shm/Quillon20Shared_QuillonData-%s-%x-%x' " +
                           std::to_string(geteuid()) +
                           " \"$d\" \"$i\") && : >\"$f\" && chmod 666 \"$f\""));
    ASSERT_EQ(stat(Planted.c_str(), &Info), 0) << Planted;
    ASSERT_EQ(Info.st_uid, Other->Uid);
    RunsAndQuits(Folder / "instance.sock");
    // What the other user made is theirs still, untouched.
    ASSERT_EQ(stat(Planted.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_uid, Other->Uid);
    EXPECT_EQ(Info.st_size, 0);
  }
  {
    SCOPED_TRACE("the instance folder's name");
    std::filesystem::remove_all(Folder);
    ASSERT_TRUE(Other->Run("mkdir -m 0777 " + test::ShellQuote(Folder.string())));
    // The user's cache folder, which nobody else can make, holds the socket instead;
    // every start, "/quit" too, looks there.
    RunsAndQuits(FTemp / "home" / ".cache" / "quillon" / "instance.sock");
    struct stat Info {};
    ASSERT_EQ(stat(Folder.c_str(), &Info), 0);
    EXPECT_EQ(Info.st_uid, Other->Uid);
    EXPECT_TRUE(std::filesystem::is_empty(Folder));
  }
}

// Settings in a folder another user could write were read: with the settings folder a
// link to such a folder, that user chose the dictionary folder the program reads.
TEST_F(ProgramTest, SettingsAnotherUserCouldWriteWereRead) {
  std::string Why;
  const auto Other = test::OtherUser(Why);
  const auto Shared = FTemp / "tmp";
  std::filesystem::create_directory(Shared);
  std::filesystem::permissions(Shared,
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  // What the other user puts there: settings naming a dictionary folder of theirs.
  const auto Staged = FTemp / "staged.reg";
  TRegistryStore(Staged).WriteString("\\Software\\Quillon\\Settings\\Default", "UserRefDir",
                                     (Shared / "dictionaries").string());
  std::filesystem::permissions(Staged, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::group_read |
                                           std::filesystem::perms::others_read);
  const auto Link = FTemp / "config" / "quillon";
  const auto Refused = [&](const std::filesystem::path& Folder, const std::string& Reason) {
    std::filesystem::remove(Link);
    std::filesystem::create_directory_symlink(Folder, Link);
    auto Run = Start({});
    ASSERT_EQ(Run->WaitExit(10s), 1) << Run->Output();
    EXPECT_THAT(Run->Output(),
                ::testing::AllOf(::testing::HasSubstr("The settings could not be loaded."),
                                 ::testing::HasSubstr("'" + Folder.string() + "' (where '" +
                                                      Link.string() + "' leads) " + Reason)));
    EXPECT_EQ(Run->Output().find("the engine runs"), std::string::npos);
  };
  {
    SCOPED_TRACE("a folder anyone may write");
    const auto Open = FTemp / "open";
    std::filesystem::create_directory(Open);
    std::filesystem::permissions(Open, std::filesystem::perms::all);
    std::filesystem::copy_file(Staged, Open / "settings.reg");
    Refused(Open, "can be written by other users");
  }
  if (!Other) GTEST_SKIP() << Why;
  {
    SCOPED_TRACE("a folder of another user");
    const auto Theirs = Shared / "theirs";
    ASSERT_TRUE(Other->Run("mkdir " + test::ShellQuote(Theirs.string()) + " && cp " +
                           test::ShellQuote(Staged.string()) + " " +
                           test::ShellQuote((Theirs / "settings.reg").string())));
    Refused(Theirs, "belongs to user " + std::to_string(Other->Uid) + " (" + Other->Name + ")");
  }
}

TEST_F(ProgramTest, MissingRuntimeFolderStopsTheStartAndIsNotCreated) {
  auto Run = std::make_unique<TProgramRun>(std::vector<std::string>{}, EnvWithRuntime("none"));
  ASSERT_EQ(Run->WaitExit(10s), 1) << Run->Output();
  EXPECT_FALSE(std::filesystem::exists(FTemp / "none"));
}

}  // namespace
}  // namespace quillon
