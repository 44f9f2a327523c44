#pragma once
// The dictionary server's event loop: one thread that accepts connections, reads
// their command lines and writes their answers without ever blocking (epoll), beside a
// few answer threads that each own an engine. A connection's commands are answered one
// at a time in the order they came, so pipelined commands get their answers in order;
// the quick ones (CLIENT, STATUS, HELP, SHOW STRAT, OPTION, QUIT and every error) are
// answered on the loop's thread, the rest by whichever answer thread is free.
//
// What one client may take is bounded, so that none keeps the others from being served:
// a command line's length (longer ones get 500, the connection lives), commands per
// second per connection (more wait), connections per address and in all (more get 420
// and are closed), the lines read ahead and the answer bytes not yet taken (the
// connection is not read meanwhile), and an idle time-out (nothing read or written).
//
// SIGTERM and SIGINT (blocked by the caller before any thread starts, so that the
// loop's signalfd sees them) stop the listening, let each answer under way be made and
// sent, say 421 and end.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DictProtocol.h"

namespace quillon::dictd {

struct TServerLimits {
  std::size_t MaxConnections = 1000;
  std::size_t MaxConnectionsPerAddress = 32;
  // Commands a connection may send per second; the bucket holds a second's worth.
  double CommandsPerSecond = 2000;
  std::chrono::milliseconds IdleTimeout{std::chrono::minutes(5)};
  // A connection is not read while this many of its lines wait, or this many bytes of
  // its answers wait to be taken.
  std::size_t MaxWaitingLines = 256;
  std::size_t MaxUnsentBytes = std::size_t{8} << 20;
  // How long SIGTERM waits for the answers under way and their sending.
  std::chrono::milliseconds DrainTime{std::chrono::seconds(10)};
};

// Makes the answer to one command that needs an engine (DictDatabases.h); each answer
// thread has its own, made and destroyed on that thread.
class TCommandAnswerer {
 public:
  virtual ~TCommandAnswerer() = default;
  virtual std::string Answer(const TCommand& Command, bool Mime) = 0;
};

class TDictServer {
 public:
  // Makes answer thread Number's answerer on that thread; nullptr when it cannot (its
  // engine did not start): the others answer. May block (an engine starting): commands
  // wait for the first answerer made.
  using TMakeAnswerer = std::function<std::unique_ptr<TCommandAnswerer>(unsigned Number)>;

  // Listeners: bound, listening sockets (owned from here on). Threads: answer threads.
  TDictServer(std::vector<int> Listeners, unsigned Threads, TMakeAnswerer Make,
              const TServerLimits& Limits);
  ~TDictServer();
  TDictServer(const TDictServer&) = delete;
  TDictServer& operator=(const TDictServer&) = delete;

  // Serves until SIGTERM or SIGINT, or Stop; returns once every connection is closed
  // and the answer threads have ended: true, or false when no answerer could be made
  // (the server then ends at once, having refused what came meanwhile with 420).
  bool Run();
  // Any thread: ends Run as SIGTERM would.
  void Stop();

 private:
  class TImpl;
  std::unique_ptr<TImpl> FImpl;
};

// Binds and listens on Address ("127.0.0.1:2628", "[::1]:2628", "localhost:0"); raises
// std::runtime_error naming the address and the cause. Port 0 takes a free port.
int ListenOn(const std::string& Address);
// The address and port a listening socket is bound to, as "127.0.0.1:2628".
std::string BoundAddress(int Socket);

}  // namespace quillon::dictd
