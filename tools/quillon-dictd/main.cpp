// quillon-dictd: serves the installed dictionaries over the dictionary server protocol
// (RFC 2229) to the clients that already speak it (dict, editors, other viewers), with
// the linguistic analysis as a matching strategy of its own ("lemma"). Many servers may
// run over the same read-only publications behind a TCP load balancer; each is
// stateless. See --help and docs/scaling.md.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DictDatabases.h"
#include "DictServer.h"
#include "engine/Engine.h"
#include "engine/ProgramFolder.h"
#include "index/KeyDirectoryFile.h"
#include "platform/DescriptorTable.h"

namespace {

using namespace quillon;
using namespace quillon::dictd;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;

// The engine's messages as one line each on standard error, from any answer thread.
class TLogPresenter final : public TMessagePresenter {
 public:
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool /*ShowDontAsk*/,
                        const std::string& /*Details*/, bool /*WithDetails*/,
                        bool& /*DontAsk*/) override {
    std::string Line = "quillon-dictd: ";
    for (const char Ch : Text) {
      if (Ch != '\r') Line += Ch == '\n' ? ' ' : Ch;
    }
    Line += '\n';
    {
      static std::mutex Lock;
      const std::lock_guard Guard(Lock);
      std::fputs(Line.c_str(), stderr);
      std::fflush(stderr);
    }
    if ((Buttons & DialogButton::OK) != 0) return ModalResult::Ok;
    return (Buttons & DialogButton::Yes) != 0 ? ModalResult::Yes : ModalResult::Cancel;
  }
};

// One answer thread's engine and the answerer over it; made and destroyed on that thread.
class TEngineAnswerer final : public TCommandAnswerer {
 public:
  TEngineAnswerer(std::unique_ptr<TEngine> Engine, TDatabaseCatalog& Catalog,
                  const TAnswerLimits& Limits)
      : FEngine(std::move(Engine)), FAnswerer(*FEngine, Catalog, Limits) {}
  // Stop, not StopAtExit: the publications left to the process's end are kept in one
  // list for the whole process, which the answer threads would fill at once.
  ~TEngineAnswerer() override { FEngine->Stop(); }
  TEngineAnswerer(const TEngineAnswerer&) = delete;
  TEngineAnswerer& operator=(const TEngineAnswerer&) = delete;
  std::string Answer(const TCommand& Command, bool Mime) override {
    return FAnswerer.Answer(Command, Mime);
  }

 private:
  std::unique_ptr<TEngine> FEngine;
  TDictAnswerer FAnswerer;
};

// The catalog, made from the first engine that starts; the others wait for it.
class TSharedCatalog {
 public:
  TDatabaseCatalog* Get(TEngine& Engine) {
    std::unique_lock Guard(FLock);
    if (!FCatalog) FCatalog = std::make_unique<TDatabaseCatalog>(Engine);
    return FCatalog.get();
  }

 private:
  std::mutex FLock;
  std::unique_ptr<TDatabaseCatalog> FCatalog;
};

}  // namespace

int main(int argc, char** argv) {
  RaiseOpenFileLimit();
  ReserveDescriptorTable();
  std::vector<std::string> Listen;
  std::vector<std::string> DataFolders;
  unsigned Threads = std::min(4U, std::max(1U, std::thread::hardware_concurrency()));
  bool NoKeyCache = false;
  TServerLimits Limits;
  TAnswerLimits AnswerLimits;
  double IdleSeconds = 300;
  CLI::App App("Serves the installed dictionaries over the DICT protocol (RFC 2229).",
               "quillon-dictd");
  App.set_version_flag("--version", "quillon-dictd " QUILLON_DICTD_VERSION);
  App.add_option("--listen", Listen,
                 "ADDR:PORT to listen on (repeatable; default 127.0.0.1:2628; port 0: a free one, "
                 "printed on standard output)")
      ->type_name("ADDR:PORT")
      ->allow_extra_args(false);
  App.add_option("--data", DataFolders,
                 "A data folder to serve instead of the configured one (repeatable)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory)
      ->allow_extra_args(false);
  App.add_option("--threads", Threads, "Answer threads, each with an engine of its own")
      ->check(CLI::Range(1U, 64U))
      ->capture_default_str();
  App.add_option("--max-connections", Limits.MaxConnections, "Connections at once")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
      ->capture_default_str();
  App.add_option("--max-per-address", Limits.MaxConnectionsPerAddress,
                 "Connections at once from one address")
      ->check(CLI::Range(std::size_t{1}, std::size_t{100000}))
      ->capture_default_str();
  App.add_option("--commands-per-second", Limits.CommandsPerSecond,
                 "Commands one connection may send per second (more wait)")
      ->check(CLI::Range(1.0, 1e9))
      ->capture_default_str();
  App.add_option("--idle-timeout", IdleSeconds, "Seconds a connection may stay silent")
      ->check(CLI::Range(0.1, 1e6))
      ->capture_default_str();
  App.add_option("--max-definition-bytes", AnswerLimits.MaxDefinitionBytes,
                 "Text one DEFINE may answer with (at least one definition is given)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30))
      ->capture_default_str();
  App.add_option("--max-matches", AnswerLimits.MaxMatches, "Headwords one MATCH may answer with")
      ->check(CLI::Range(std::size_t{1}, std::size_t{10000000}))
      ->capture_default_str();
  App.add_flag("--no-key-cache", NoKeyCache,
               "Neither read nor write the key directories in the user's cache folder");
  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    return App.exit(Error) == 0 ? ExitOk : ExitUsage;
  }
  Limits.IdleTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(IdleSeconds * 1000));
  if (Listen.empty()) Listen.emplace_back("127.0.0.1:2628");

  std::vector<int> Listeners;
  try {
    for (const std::string& Address : Listen) Listeners.push_back(ListenOn(Address));
  } catch (const std::exception& Error) {
    std::cerr << "quillon-dictd: " << Error.what() << '\n';
    return ExitUsage;
  }
  for (const int Socket : Listeners)
    std::cout << "quillon-dictd: listening on " << BoundAddress(Socket) << '\n';
  std::cout.flush();

  std::filesystem::path Program;
  try {
    Program = ProgramFile();
  } catch (const std::exception& Error) {
    std::cerr << "quillon-dictd: " << Error.what() << '\n';
    return ExitFailed;
  }
  TEngineOptions Options = TEngineOptions::ForTool(Program);
  if (!NoKeyCache) Options.KeyDirectoryFolder = DefaultKeyDirectoryFolder();
  Options.UseDataFolder = true;
  Options.DataFolders = DataFolders;
  Options.UseAnalysis = true;
  // The server never writes the user's settings.
  Options.MakeSettings = [Program](TErrorHandler& Errors) {
    return CreateQuillonSettings(Program, Errors, TRegistryStore::TMode::ReadOnly);
  };

  // The signals go to the loop's signalfd: blocked here, before any thread starts, so
  // that every thread inherits the mask. A client gone mid-answer is a failed send.
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &Signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  TSharedCatalog Catalog;
  auto Presenter = std::make_shared<TLogPresenter>();
  auto Make = [&](unsigned /*Number*/) -> std::unique_ptr<TCommandAnswerer> {
    try {
      auto Engine = std::make_unique<TEngine>(Options);
      Engine->Errors().SetPresenter(Presenter);
      if (!Engine->CreateSettings() || !Engine->Start()) return nullptr;
      TDatabaseCatalog* Shared = Catalog.Get(*Engine);
      return std::make_unique<TEngineAnswerer>(std::move(Engine), *Shared, AnswerLimits);
    } catch (const std::exception& Error) {
      std::cerr << "quillon-dictd: an engine did not start: " << Error.what() << '\n';
      return nullptr;
    }
  };
  try {
    TDictServer Server(std::move(Listeners), Threads, Make, Limits);
    if (!Server.Run()) {
      std::cerr << "quillon-dictd: no engine could start; ending\n";
      return ExitFailed;
    }
  } catch (const std::exception& Error) {
    std::cerr << "quillon-dictd: " << Error.what() << '\n';
    return ExitFailed;
  }
  return ExitOk;
}
