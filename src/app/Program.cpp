#include "app/Program.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/CommandLine.h"
#include "app/ProgramFolder.h"
#include "app/Startup.h"
#include "base/ErrorHandler.h"
#include "platform/InstanceChannel.h"

#ifndef QUILLON_VERSION_STRING
#define QUILLON_VERSION_STRING "0.0.0"
#endif

namespace quillon {
namespace {

// SIGINT, SIGTERM and SIGHUP arrive through a descriptor the engine loop watches, so
// they end the engine through the same orderly shut-down as a close message.
class TSignalWatch {
 public:
  TSignalWatch() {
    sigemptyset(&FSignals);
    sigaddset(&FSignals, SIGINT);
    sigaddset(&FSignals, SIGTERM);
    sigaddset(&FSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &FSignals, nullptr);
    FFd = signalfd(-1, &FSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  }
  ~TSignalWatch() {
    if (FFd >= 0) close(FFd);
  }
  TSignalWatch(const TSignalWatch&) = delete;
  TSignalWatch& operator=(const TSignalWatch&) = delete;
  int Fd() const { return FFd; }

 private:
  sigset_t FSignals;
  int FFd;
};

// The running engine does what the command asks: close with the stop switch, else come
// to the front.
int HandOver(TInstanceClient& Engine, const TCommandLine& CommandLine) {
  const TInstanceMessage Message =
      CommandLine.Has(sfStop) ? TInstanceMessage::Close() : TInstanceMessage::Activate();
  if (Engine.Send(Message)) return esOK;
  std::fputs("quillon: the running Quillon did not answer\n", stderr);
  return esFailed;
}

// Serves further starts until a close message or a signal.
void RunEngineLoop(TInstanceServer& Server, const TSignalWatch& Signals) {
  bool Running = true;
  const auto Handle = [&Running](const TInstanceMessage& Message) {
    if (Message.Message == imClose) {
      Running = false;
    } else if (Message == TInstanceMessage::Activate()) {
      // Later: the viewer window comes to the front here.
      std::fputs("quillon: activate\n", stdout);
      std::fflush(stdout);
    }
  };
  while (Running) {
    pollfd Polls[2] = {{Server.Fd(), POLLIN, 0}, {Signals.Fd(), POLLIN, 0}};
    if (poll(Polls, Signals.Fd() >= 0 ? 2 : 1, -1) < 0) {
      if (errno == EINTR) continue;
      TErrorHandler::HandleError(std::system_error(errno, std::generic_category(), "poll"), true);
      return;
    }
    if ((Polls[1].revents & POLLIN) != 0) return;
    if ((Polls[0].revents & POLLIN) != 0) Server.Receive(Handle, 0);
  }
}

}  // namespace

int RunQuillon(const std::vector<std::string>& Args) {
  const TCommandLine CommandLine = ParseCommandLine(Args);
  if (!CommandLine.UnknownOption.empty()) {
    std::fprintf(stderr, "quillon: unknown option '%s' (try 'quillon --help')\n",
                 CommandLine.UnknownOption.c_str());
    return esUsage;
  }
  if (CommandLine.Help) {
    std::fputs(CommandLineHelp().c_str(), stdout);
    return esOK;
  }
  if (CommandLine.Version) {
    std::puts("quillon " QUILLON_VERSION_STRING);
    return esOK;
  }

  std::filesystem::path Program;
  try {
    Program = ProgramFile();
  } catch (const std::exception& Error) {
    TErrorHandler::HandleError(Error, true);
    return esFailed;
  }
  RemoveObsoletePlugin(Program.parent_path());

  // Later: a start by the automation system runs the automation server without an
  // engine.

  const std::string SocketPath = InstanceSocketPath();
  try {
    if (auto Engine = FindPreviousInstance(SocketPath)) return HandOver(*Engine, CommandLine);
  } catch (const EInstanceChannelError& Error) {
    TErrorHandler::HandleError(Error, true);
    return esFailed;
  }
  if (CommandLine.Has(sfStop)) return esOK;

  TStartup Startup(CommandLine, Program);
  if (!Startup.CreateSettings()) return esFailed;
  // Later: the splash window "Loading Quillon..." unless /nosplash; released after
  // StartEngine whatever its result.
  if (!Startup.StartEngine()) {
    Startup.StopEngine();
    const bool OwnBlock = Startup.SharedData() != nullptr && Startup.SharedData()->Created();
    Startup.ReleaseSharedData(OwnBlock);
    return esFailed;
  }
  // Later: the taskbar mode (setting 15), the viewer and configuration windows and the
  // sound bank on ResourcePath are created here.
  Startup.SetEngineReady(true);
  // Later: the viewer attaches to the reference collection; help requests and
  // unhandled exceptions go to the configuration window.
  Startup.SetStartingUp(false);
  Startup.ApplyStartupCommands();

  // A reader that went away must not end the engine when it prints.
  std::signal(SIGPIPE, SIG_IGN);
  const TSignalWatch Signals;
  std::unique_ptr<TInstanceServer> Server;
  try {
    Server = TInstanceServer::Listen(SocketPath);
    if (Server == nullptr) {
      // Another start became the engine while this one started up: this one is a
      // second start after all.
      Startup.StopEngine();
      Startup.ReleaseSharedData(false);
      auto Engine = FindPreviousInstance(SocketPath);
      return Engine != nullptr ? HandOver(*Engine, CommandLine) : esFailed;
    }
  } catch (const EInstanceChannelError& Error) {
    TErrorHandler::HandleError(Error, true);
    Startup.StopEngine();
    Startup.ReleaseSharedData(false);
    return esFailed;
  }

  Startup.TrimWorkingSet();
  // Until the viewer exists, say where the engine is and how to end it.
  std::printf("quillon: the engine runs (data folder %s); 'quillon /quit' ends it\n",
              Startup.DataPath().c_str());
  std::fflush(stdout);
  RunEngineLoop(*Server, Signals);
  // Stop answering first, so a start that comes now becomes the next engine instead of
  // handing its command to this one.
  Server.reset();
  Startup.StopEngine();
  Startup.ReleaseSharedData(true);
  return esOK;
}

}  // namespace quillon
