/*
 * Runs a DICT server on one event-loop thread around epoll, with a pool of answer threads for the
 * costly commands. Run watches a signalfd, an eventfd and the listeners; Accept adds connections,
 * Read feeds their bytes to a TLineReader, and Process takes queued lines under a per-connection
 * token bucket. Handle answers the cheap commands inline and sends DEFINE, MATCH and SHOW DB, INFO
 * and SERVER to the threads as jobs. Jobs and finished answers pass through FJobs and FDone under
 * FLock, and the eventfd wakes the loop. Each answer carries its connection's slot number, so
 * TakeAnswers can restore command order. A signal, Stop or the failure of every answerer starts a
 * drain that stops accepting and closes connections once their pending answers are out.
 */
#include "DictServer.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "DictDatabases.h"

namespace quillon::dictd {

namespace {

using TClock = std::chrono::steady_clock;

// epoll's tags: the signals, the answer threads' wake-up, the listeners, then the
// connections, each numbered once for the server's life.
constexpr std::uint64_t SignalTag = 1;
constexpr std::uint64_t WakeTag = 2;
constexpr std::uint64_t ListenerTag = 16;
// Connection ids count up from here and are never reused, so an answer that arrives for a closed
// connection cannot land on a newer one; listener i is tagged ListenerTag + i.
constexpr std::uint64_t FirstConnection = std::uint64_t{1} << 20;

// This is Read's stack buffer; a recv that fills it is taken as a sign that more bytes wait.
constexpr std::size_t ReadBytes = std::size_t{64} * 1024;

std::string AddressText(const sockaddr_storage& Address) {
  char Text[INET6_ADDRSTRLEN] = {};
  if (Address.ss_family == AF_INET) {
    const auto& V4 = reinterpret_cast<const sockaddr_in&>(Address);
    inet_ntop(AF_INET, &V4.sin_addr, Text, sizeof(Text));
  } else if (Address.ss_family == AF_INET6) {
    const auto& V6 = reinterpret_cast<const sockaddr_in6&>(Address);
    inet_ntop(AF_INET6, &V6.sin6_addr, Text, sizeof(Text));
  }
  return Text;
}

int PortOf(const sockaddr_storage& Address) {
  if (Address.ss_family == AF_INET)
    return ntohs(reinterpret_cast<const sockaddr_in&>(Address).sin_port);
  if (Address.ss_family == AF_INET6)
    return ntohs(reinterpret_cast<const sockaddr_in6&>(Address).sin6_port);
  return 0;
}

}  // namespace

int ListenOn(const std::string& Address) {
  // The last colon splits host from port, so "[::1]:2628" works; an empty host, as in ":2628",
  // becomes the wildcard through AI_PASSIVE.
  const std::size_t Colon = Address.rfind(':');
  if (Colon == std::string::npos || Colon + 1 == Address.size()) {
    throw std::runtime_error("--listen '" + Address + "': an address is HOST:PORT");
  }
  std::string Host = Address.substr(0, Colon);
  const std::string Port = Address.substr(Colon + 1);
  if (Host.size() >= 2 && Host.front() == '[' && Host.back() == ']')
    Host = Host.substr(1, Host.size() - 2);
  addrinfo Hints{};
  Hints.ai_family = AF_UNSPEC;
  Hints.ai_socktype = SOCK_STREAM;
  Hints.ai_flags = AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* Found = nullptr;
  if (const int Error =
          getaddrinfo(Host.empty() ? nullptr : Host.c_str(), Port.c_str(), &Hints, &Found);
      Error != 0) {
    throw std::runtime_error("--listen '" + Address + "': " + gai_strerror(Error));
  }
  std::string Failure = "no address";
  // The first address that both binds and listens is returned; Failure keeps the error of the last
  // one tried.
  for (addrinfo* Item = Found; Item != nullptr; Item = Item->ai_next) {
    const int Socket = socket(Item->ai_family, Item->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (Socket < 0) {
      Failure = std::strerror(errno);
      continue;
    }
    const int On = 1;
    setsockopt(Socket, SOL_SOCKET, SO_REUSEADDR, &On, sizeof(On));
    // V6ONLY keeps an IPv6 wildcard from also taking the IPv4 port, so a separate IPv4 listener
    // can bind it.
    if (Item->ai_family == AF_INET6) setsockopt(Socket, IPPROTO_IPV6, IPV6_V6ONLY, &On, sizeof(On));
    if (bind(Socket, Item->ai_addr, Item->ai_addrlen) == 0 && listen(Socket, SOMAXCONN) == 0) {
      freeaddrinfo(Found);
      return Socket;
    }
    Failure = std::strerror(errno);
    close(Socket);
  }
  freeaddrinfo(Found);
  throw std::runtime_error("--listen '" + Address + "': " + Failure);
}

// Reports the address a listener actually got, which matters after port 0. It is empty when
// getsockname fails, and IPv6 hosts come back bracketed, as in "[::1]:2628".
std::string BoundAddress(int Socket) {
  sockaddr_storage Address{};
  socklen_t Length = sizeof(Address);
  if (getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) return {};
  const std::string Host = AddressText(Address);
  const std::string Port = std::to_string(PortOf(Address));
  return Address.ss_family == AF_INET6 ? '[' + Host + "]:" + Port : Host + ':' + Port;
}

class TDictServer::TImpl {
 public:
  TImpl(std::vector<int> Listeners, unsigned Threads, TMakeAnswerer Make,
        const TServerLimits& Limits)
      : FListeners(std::move(Listeners)),
        FThreadCount(std::max(1U, Threads)),
        FMake(std::move(Make)),
        FLimits(Limits) {}
  ~TImpl() {
    // Threads are joined before the descriptors close, so no answer thread writes to a closed
    // eventfd through Wake.
    StopThreads();
    for (const int Socket : FListeners) close(Socket);
    for (auto& [Id, Connection] : FConnections) close(Connection->Socket);
    if (FEpoll >= 0) close(FEpoll);
    if (FSignal >= 0) close(FSignal);
    if (FWake >= 0) close(FWake);
  }
  TImpl(const TImpl&) = delete;
  TImpl& operator=(const TImpl&) = delete;

  bool Run();
  void Stop() {
    // This can be called from another thread: the atomic flag and the eventfd write are all it
    // touches, and the loop starts the drain when it wakes.
    FStopAsked = true;
    Wake();
  }

 private:
  struct TConnection {
    std::uint64_t Id = 0;
    int Socket = -1;
    std::string Address;
    TLineReader Reader;
    // These are complete lines read but not yet handled; Read stops taking more at
    // MaxWaitingLines.
    std::deque<TLineReader::TLine> Lines;
    std::string Out;
    // Out from Sent onward is what the socket has not yet taken; Flush compacts it.
    std::size_t Sent = 0;
    // The answers not yet in Out, in command order: those being made and those made
    // after them; Slots.front() is answer number FirstSlot.
    struct TSlot {
      bool Ready = false;
      std::string Text;
    };
    std::deque<TSlot> Slots;
    std::uint64_t FirstSlot = 0;
    std::size_t Making = 0;  // answers with the answer threads
    bool Mime = false;
    bool Closing = false;   // close once the answers are out
    bool PeerDone = false;  // the client sends nothing more
    // Set when Process ran out of tokens with lines left; Run then polls every 10 ms, and Tick
    // retries.
    bool RateWaiting = false;
    // Holds the epoll mask last set, so Settle calls epoll_ctl only when the mask changes.
    std::uint32_t Interest = 0;
    // A token bucket holding at most CommandsPerSecond; each handled line spends one token.
    double Tokens = 0;
    TClock::time_point Refilled;
    // The time of the last read, send or finished answer; the idle time-out counts from here.
    TClock::time_point Active;
    std::size_t Unsent() const { return Out.size() - Sent; }
    // True while any answer is pending, even a ready one waiting behind an unfinished one.
    bool Busy() const { return !Slots.empty(); }
    // Answer goes out after every answer before it.
    void Put(std::string Answer) {
      // With nothing pending, the answer goes straight to Out. Otherwise it waits as a ready slot,
      // so a STATUS sent after a DEFINE still follows the DEFINE's answer.
      if (Slots.empty()) {
        Out += Answer;
      } else {
        Slots.push_back(TSlot{true, std::move(Answer)});
      }
    }
  };
  struct TJob {
    std::uint64_t Connection = 0;
    // The absolute answer number, matched against FirstSlot when the answer returns.
    std::uint64_t Slot = 0;
    TCommand Command;
    bool Mime = false;
  };
  struct TDone {
    std::uint64_t Connection = 0;
    std::uint64_t Slot = 0;
    std::string Answer;
  };

  void Wake() {
    // An eventfd adds up its writes, so several wake-ups before the loop reads become one event.
    const std::uint64_t One = 1;
    if (FWake >= 0) [[maybe_unused]]
      const auto Written = write(FWake, &One, sizeof(One));
  }
  void AnswerThread(unsigned Number);
  // The next job for an answer thread; FLock is held and FJobs is not empty.
  TJob TakeJob();
  void StopThreads();

  void Accept(int Listener);
  void Read(TConnection& Connection);
  void Process(TConnection& Connection);
  void Handle(TConnection& Connection, const TLineReader::TLine& Line);
  void Flush(TConnection& Connection);
  // Closes Connection when it is done with; otherwise sets what epoll watches for it.
  void Settle(TConnection& Connection);
  void Close(TConnection& Connection);
  void TakeAnswers();
  void Tick();
  void BeginDrain();
  void Refill(TConnection& Connection);

  std::vector<int> FListeners;
  unsigned FThreadCount;
  TMakeAnswerer FMake;
  TServerLimits FLimits;
  int FEpoll = -1;
  int FSignal = -1;
  int FWake = -1;
  std::atomic<bool> FStopAsked{false};
  std::atomic<bool> FNoEngine{false};
  bool FDraining = false;
  TClock::time_point FDrainEnd;
  TClock::time_point FLastTick;
  std::uint64_t FNextId = FirstConnection;
  std::unordered_map<std::uint64_t, std::unique_ptr<TConnection>> FConnections;
  std::map<std::string, std::size_t> FPerAddress;
  std::uint64_t FAnswered = 0;

  std::mutex FLock;
  std::condition_variable FWork;
  std::deque<TJob> FJobs;
  std::deque<TDone> FDone;
  // Jobs being made, per connection.
  std::unordered_map<std::uint64_t, std::size_t> FRunning;
  // When each connection's last job was taken (FTaken counts the jobs taken).
  std::unordered_map<std::uint64_t, std::uint64_t> FLastServed;
  std::uint64_t FTaken = 0;
  bool FStopThreads = false;
  unsigned FFailed = 0;
  std::vector<std::thread> FThreads;
};

void TDictServer::TImpl::AnswerThread(unsigned Number) {
  // Each thread makes its own answerer outside the lock; threads are numbered from 1.
  std::unique_ptr<TCommandAnswerer> Answerer = FMake(Number);
  std::unique_lock Guard(FLock);
  if (!Answerer) {
    // The others answer. When none could be made the server ends, refusing what came
    // meanwhile: a server that can answer nothing must not look alive to a balancer.
    if (++FFailed < FThreadCount) return;
    // Only the thread whose failure leaves none working gets here. It stays to answer each job
    // with 420 while the loop drains.
    FNoEngine = true;
    Wake();
  }
  while (true) {
    FWork.wait(Guard, [&] { return FStopThreads || !FJobs.empty(); });
    // After a stop request, jobs still queued are taken first; the thread leaves only once FJobs
    // is empty.
    if (FJobs.empty()) break;
    TJob Job = TakeJob();
    // The lock is released while answering, so the loop and the other threads can queue and take
    // jobs.
    Guard.unlock();
    TDone Done;
    Done.Connection = Job.Connection;
    Done.Slot = Job.Slot;
    Done.Answer = Answerer ? Answerer->Answer(Job.Command, Job.Mime)
                           : StatusLine(420, "server temporarily unavailable");
    Guard.lock();
    // The entry is dropped at zero, so TakeJob ranks the connection as idle again.
    if (--FRunning[Job.Connection] == 0) FRunning.erase(Job.Connection);
    FDone.push_back(std::move(Done));
    Wake();
  }
  Guard.unlock();
  Answerer.reset();
}

TDictServer::TImpl::TJob TDictServer::TImpl::TakeJob() {
  // The job of the connection with fewest jobs being made goes first, and among those
  // the one of the connection served longest ago (never, for a new one): a client that
  // pipelines costly commands takes threads only while nobody else waits.
  auto Rank = [&](std::uint64_t Connection) {
    const auto Running = FRunning.find(Connection);
    const auto Served = FLastServed.find(Connection);
    return std::pair(Running == FRunning.end() ? 0 : Running->second,
                     Served == FLastServed.end() ? 0 : Served->second);
  };
  // Ranks compare as pairs: fewer running jobs first, then the older FLastServed. For example, A
  // with two jobs running and B with none puts B's job first. Equal ranks keep queue order, so one
  // connection's jobs are taken in command order.
  std::size_t Pick = 0;
  auto Best = Rank(FJobs.front().Connection);
  for (std::size_t I = 1; I < FJobs.size(); ++I) {
    const auto Candidate = Rank(FJobs[I].Connection);
    if (Candidate < Best) {
      Best = Candidate;
      Pick = I;
    }
  }
  TJob Job = std::move(FJobs[Pick]);
  FJobs.erase(FJobs.begin() + static_cast<std::ptrdiff_t>(Pick));
  ++FRunning[Job.Connection];
  // FTaken is a counter used as a timestamp; 0 in Rank means never served.
  FLastServed[Job.Connection] = ++FTaken;
  return Job;
}

void TDictServer::TImpl::StopThreads() {
  {
    const std::lock_guard Guard(FLock);
    // The flag is set under the lock, so a thread between checking the predicate and waiting
    // cannot miss the notify.
    FStopThreads = true;
  }
  FWork.notify_all();
  for (auto& Thread : FThreads) {
    if (Thread.joinable()) Thread.join();
  }
  // Clearing the list makes a second call, from the destructor after Run, join nothing.
  FThreads.clear();
}

bool TDictServer::TImpl::Run() {
  FEpoll = epoll_create1(EPOLL_CLOEXEC);
  // FWake exists before any thread starts, since the answer threads write to it.
  FWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGTERM);
  sigaddset(&Signals, SIGINT);
  FSignal = signalfd(-1, &Signals, SFD_NONBLOCK | SFD_CLOEXEC);
  if (FEpoll < 0 || FWake < 0 || FSignal < 0) throw std::runtime_error(std::strerror(errno));
  auto Watch = [&](int Fd, std::uint64_t Tag) {
    epoll_event Event{};
    Event.events = EPOLLIN;
    Event.data.u64 = Tag;
    epoll_ctl(FEpoll, EPOLL_CTL_ADD, Fd, &Event);
  };
  Watch(FSignal, SignalTag);
  Watch(FWake, WakeTag);
  for (std::size_t I = 0; I < FListeners.size(); ++I) Watch(FListeners[I], ListenerTag + I);
  for (unsigned I = 0; I < FThreadCount; ++I)
    FThreads.emplace_back([this, I] { AnswerThread(I + 1); });

  FLastTick = TClock::now();
  std::vector<epoll_event> Events(256);
  while (true) {
    const bool Waiting = std::any_of(FConnections.begin(), FConnections.end(),
                                     [](const auto& Entry) { return Entry.second->RateWaiting; });
    // The wait is 10 ms while a connection waits for tokens and 50 ms during a drain, to notice
    // FDrainEnd. Otherwise it is 250 ms, which is enough for the 200 ms idle check in Tick.
    const int Timeout = Waiting ? 10 : (FDraining ? 50 : 250);
    const int Count = epoll_wait(FEpoll, Events.data(), static_cast<int>(Events.size()), Timeout);
    if (Count < 0 && errno != EINTR) throw std::runtime_error(std::strerror(errno));
    for (int I = 0; I < Count; ++I) {
      const std::uint64_t Tag = Events[static_cast<std::size_t>(I)].data.u64;
      const std::uint32_t What = Events[static_cast<std::size_t>(I)].events;
      if (Tag == SignalTag) {
        signalfd_siginfo Info{};
        // Every queued signal record is read, so the descriptor stops being readable; any of them
        // starts the drain.
        while (read(FSignal, &Info, sizeof(Info)) == sizeof(Info)) {
        }
        BeginDrain();
      } else if (Tag == WakeTag) {
        std::uint64_t Value = 0;
        [[maybe_unused]] const auto Got = read(FWake, &Value, sizeof(Value));
        // BeginDrain runs before TakeAnswers, so a connection whose last answer arrives now gets
        // its 421 right after it.
        if (FStopAsked || FNoEngine) BeginDrain();
        TakeAnswers();
      } else if (Tag >= ListenerTag && Tag < FirstConnection) {
        // Events in the same batch can still name a listener after BeginDrain closed the listeners
        // and cleared FListeners, so FListeners is not indexed then.
        if (!FDraining) Accept(FListeners[Tag - ListenerTag]);
      } else {
        const auto Found = FConnections.find(Tag);
        // The connection may have been closed by an earlier event in this batch.
        if (Found == FConnections.end()) continue;
        TConnection& Connection = *Found->second;
        // Hang-up and error go through Read, where recv returns 0 or fails, and the connection is
        // marked done or closed.
        if ((What & (EPOLLIN | EPOLLHUP | EPOLLERR)) != 0) Read(Connection);
        // Read and Flush may erase the connection and leave Connection dangling, so the map is
        // checked after each.
        if (!FConnections.count(Tag)) continue;
        if ((What & EPOLLOUT) != 0) Flush(Connection);
        if (!FConnections.count(Tag)) continue;
        Process(Connection);
      }
    }
    Tick();
    // Connections still open when FDrainEnd passes are closed below without further answers.
    if (FDraining && (FConnections.empty() || TClock::now() > FDrainEnd)) break;
  }
  while (!FConnections.empty()) Close(*FConnections.begin()->second);
  StopThreads();
  // False means no answerer could be made at all.
  return !FNoEngine;
}

void TDictServer::TImpl::Accept(int Listener) {
  while (true) {
    sockaddr_storage Address{};
    socklen_t Length = sizeof(Address);
    const int Socket = accept4(Listener, reinterpret_cast<sockaddr*>(&Address), &Length,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (Socket < 0) return;  // EAGAIN, or out of descriptors: the next round tries again
    const std::string Host = AddressText(Address);
    // operator[] inserts a zero count for a new host; that count is erased again when the
    // connection is refused.
    if (FConnections.size() >= FLimits.MaxConnections ||
        FPerAddress[Host] >= FLimits.MaxConnectionsPerAddress) {
      // Said once, without waiting for the client to read it.
      const std::string Refusal = StatusLine(420, "too many connections, try again later");
      [[maybe_unused]] const auto Written =
          send(Socket, Refusal.data(), Refusal.size(), MSG_NOSIGNAL);
      close(Socket);
      if (FPerAddress[Host] == 0) FPerAddress.erase(Host);
      continue;
    }
    ++FPerAddress[Host];
    auto Connection = std::make_unique<TConnection>();
    Connection->Id = FNextId++;
    Connection->Socket = Socket;
    Connection->Address = Host;
    // A new connection starts with a full bucket.
    Connection->Tokens = FLimits.CommandsPerSecond;
    Connection->Refilled = Connection->Active = TClock::now();
    // The greeting is queued in Out and flushed at once; its message id joins the connection id
    // and the process id.
    Connection->Out = StatusLine(220, "quillon-dictd " QUILLON_DICTD_VERSION " <mime> <" +
                                          std::to_string(Connection->Id) + '.' +
                                          std::to_string(getpid()) + "@quillon-dictd>");
    epoll_event Event{};
    Event.events = EPOLLIN;
    Event.data.u64 = Connection->Id;
    Connection->Interest = EPOLLIN;
    epoll_ctl(FEpoll, EPOLL_CTL_ADD, Socket, &Event);
    TConnection& Own = *Connection;
    FConnections.emplace(Own.Id, std::move(Connection));
    Flush(Own);
    // Flush can close the connection on a send error.
    if (FConnections.count(Own.Id)) Settle(Own);
  }
}

void TDictServer::TImpl::Read(TConnection& Connection) {
  char Buffer[ReadBytes];
  std::vector<TLineReader::TLine> Lines;
  // The line limit is checked before each recv, so one read can push the queue past it; Settle
  // then stops watching for input.
  while (!Connection.PeerDone && Connection.Lines.size() < FLimits.MaxWaitingLines) {
    const ssize_t Got = recv(Connection.Socket, Buffer, sizeof(Buffer), 0);
    if (Got > 0) {
      Connection.Active = TClock::now();
      Lines.clear();
      Connection.Reader.Feed(std::string_view(Buffer, static_cast<std::size_t>(Got)), Lines);
      for (auto& Line : Lines) Connection.Lines.push_back(std::move(Line));
      // A short read means the socket is drained for now, which saves a recv that would return
      // EAGAIN.
      if (static_cast<std::size_t>(Got) < sizeof(Buffer)) break;
    } else if (Got == 0) {
      // End of input only marks the connection; lines already queued are still answered before
      // Settle closes it.
      Connection.PeerDone = true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      break;
    } else if (errno != EINTR) {
      Close(Connection);
      return;
    }
  }
}

void TDictServer::TImpl::Refill(TConnection& Connection) {
  const TClock::time_point Now = TClock::now();
  const double Seconds = std::chrono::duration<double>(Now - Connection.Refilled).count();
  // Tokens grow at CommandsPerSecond up to that same cap. For example, a rate of 5, 0.3 tokens and
  // 0.2 s elapsed give 1.3, enough for one command.
  Connection.Tokens =
      std::min(FLimits.CommandsPerSecond, Connection.Tokens + Seconds * FLimits.CommandsPerSecond);
  Connection.Refilled = Now;
}

void TDictServer::TImpl::Process(TConnection& Connection) {
  // Id is kept because Flush may erase the connection and leave Connection dangling.
  const std::uint64_t Id = Connection.Id;
  // The loop takes lines only while the connection has fewer jobs in flight than there are threads
  // and while the client keeps its unsent bytes under MaxUnsentBytes.
  Connection.RateWaiting = false;
  // A connection's commands are answered side by side, up to one per answer thread, and
  // their answers go out in command order.
  while (Connection.Making < FThreadCount && !Connection.Closing && !FDraining &&
         !Connection.Lines.empty() && Connection.Unsent() < FLimits.MaxUnsentBytes) {
    if (Connection.Tokens < 1) Refill(Connection);
    if (Connection.Tokens < 1) {
      Connection.RateWaiting = true;
      break;
    }
    // Every line costs a token, blank lines and inline commands included.
    Connection.Tokens -= 1;
    const TLineReader::TLine Line = std::move(Connection.Lines.front());
    Connection.Lines.pop_front();
    Handle(Connection, Line);
  }
  Flush(Connection);
  if (FConnections.count(Id)) Settle(Connection);
}

void TDictServer::TImpl::Handle(TConnection& Connection, const TLineReader::TLine& Line) {
  // A too-long line still gets its 500 in its place among the answers.
  if (Line.TooLong) {
    Connection.Put(StatusLine(500, "line too long"));
    return;
  }
  // A blank line gets no answer at all.
  if (Line.Text.find_first_not_of(" \t") == std::string::npos) return;
  TCommand Command = ParseCommand(Line.Text);
  switch (Command.Kind) {
    case TCommandKind::Unknown:
      Connection.Put(StatusLine(500, "syntax error, command not recognized"));
      break;
    case TCommandKind::BadParameters:
      Connection.Put(StatusLine(501, "syntax error, illegal parameters"));
      break;
    case TCommandKind::NotImplemented:
      Connection.Put(StatusLine(502, "command not implemented"));
      break;
    case TCommandKind::Client:
      Connection.Put(StatusLine(250, "ok"));
      break;
    case TCommandKind::Status:
      // The answered count covers answers from the threads, including those dropped for closed
      // connections.
      Connection.Put(StatusLine(210, "status [connections " + std::to_string(FConnections.size()) +
                                         ", answered " + std::to_string(FAnswered) + "]"));
      break;
    case TCommandKind::Help:
      Connection.Put(HelpAnswer(Connection.Mime));
      break;
    case TCommandKind::ShowStrategies:
      Connection.Put(ShowStrategiesAnswer(Connection.Mime));
      break;
    case TCommandKind::OptionMime:
      Connection.Mime = true;
      Connection.Put(StatusLine(250, "ok - using MIME headers"));
      break;
    case TCommandKind::Quit:
      Connection.Put(StatusLine(221, "bye"));
      // Lines after QUIT are discarded unanswered; the connection closes once the earlier answers
      // are out.
      Connection.Closing = true;
      Connection.Lines.clear();
      break;
    default: {
      Connection.Slots.emplace_back();
      ++Connection.Making;
      // Slot numbers are absolute: with FirstSlot 7 and one slot already pending, the new slot is
      // 8.
      const std::uint64_t Slot = Connection.FirstSlot + Connection.Slots.size() - 1;
      {
        const std::lock_guard Guard(FLock);
        FJobs.push_back(TJob{Connection.Id, Slot, std::move(Command), Connection.Mime});
      }
      // Notified after the lock is released, so the woken thread does not block on the lock at
      // once.
      FWork.notify_one();
      break;
    }
  }
}

void TDictServer::TImpl::Flush(TConnection& Connection) {
  while (Connection.Unsent() > 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error, which closes the connection, instead
    // of a SIGPIPE.
    const ssize_t Put = send(Connection.Socket, Connection.Out.data() + Connection.Sent,
                             Connection.Unsent(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (Put > 0) {
      Connection.Sent += static_cast<std::size_t>(Put);
      Connection.Active = TClock::now();
    } else if (Put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else if (Put < 0 && errno == EINTR) {
      continue;
    } else {
      // A return of 0 or any other error closes the connection.
      Close(Connection);
      return;
    }
  }
  if (Connection.Sent == Connection.Out.size()) {
    Connection.Out.clear();
    Connection.Sent = 0;
  } else if (Connection.Sent > Connection.Out.size() / 2) {
    Connection.Out.erase(0, Connection.Sent);
    Connection.Sent = 0;
  }
}

void TDictServer::TImpl::Settle(TConnection& Connection) {
  // A connection is done when no answer is pending, nothing is unsent, and either Closing is set
  // (by QUIT or a drain) or the client has stopped sending with no lines left.
  const bool Finished = !Connection.Busy() && Connection.Unsent() == 0 &&
                        (Connection.Closing || (Connection.PeerDone && Connection.Lines.empty()));
  if (Finished) {
    Close(Connection);
    return;
  }
  std::uint32_t Interest = 0;
  // Input is watched only while more lines may be taken, so the mask can be 0 while answers are
  // being made; TakeAnswers then calls Process, which settles again.
  if (!Connection.PeerDone && !Connection.Closing && !FDraining &&
      Connection.Lines.size() < FLimits.MaxWaitingLines &&
      Connection.Unsent() < FLimits.MaxUnsentBytes)
    Interest |= EPOLLIN;
  if (Connection.Unsent() > 0) Interest |= EPOLLOUT;
  if (Interest == Connection.Interest) return;
  epoll_event Event{};
  Event.events = Interest;
  Event.data.u64 = Connection.Id;
  epoll_ctl(FEpoll, EPOLL_CTL_MOD, Connection.Socket, &Event);
  Connection.Interest = Interest;
}

void TDictServer::TImpl::Close(TConnection& Connection) {
  epoll_ctl(FEpoll, EPOLL_CTL_DEL, Connection.Socket, nullptr);
  close(Connection.Socket);
  const auto Count = FPerAddress.find(Connection.Address);
  // The entry is erased at zero, so FPerAddress holds only hosts with open connections.
  if (Count != FPerAddress.end() && --Count->second == 0) FPerAddress.erase(Count);
  {
    // Its jobs not yet taken are dropped; those being made finish unseen.
    const std::lock_guard Guard(FLock);
    FLastServed.erase(Connection.Id);
    std::erase_if(FJobs, [&](const TJob& Job) { return Job.Connection == Connection.Id; });
  }
  // An answer still being made for it is dropped when it comes.
  FConnections.erase(Connection.Id);
}

void TDictServer::TImpl::TakeAnswers() {
  std::deque<TDone> Done;
  {
    const std::lock_guard Guard(FLock);
    // Swapping takes the whole batch in one short hold of the lock.
    Done.swap(FDone);
  }
  for (TDone& Answer : Done) {
    // Counted before the lookup, so answers for closed connections count too.
    ++FAnswered;
    const auto Found = FConnections.find(Answer.Connection);
    if (Found == FConnections.end()) continue;
    TConnection& Connection = *Found->second;
    // Slots is indexed by the answer number minus FirstSlot: FirstSlot 7 and slot 9 give index 2.
    auto& Slot = Connection.Slots[Answer.Slot - Connection.FirstSlot];
    Slot.Ready = true;
    Slot.Text = std::move(Answer.Answer);
    --Connection.Making;
    Connection.Active = TClock::now();
    // Only the ready prefix moves to Out, so an answer that finishes early waits for the answers
    // before it.
    while (!Connection.Slots.empty() && Connection.Slots.front().Ready) {
      Connection.Out += Connection.Slots.front().Text;
      Connection.Slots.pop_front();
      ++Connection.FirstSlot;
    }
    if (FDraining && !Connection.Busy()) {
      Connection.Out += StatusLine(421, "server shutting down");
      Connection.Closing = true;
    }
    // With Making lowered, Process can take further lines, and it flushes what just moved to Out.
    Process(Connection);
  }
}

void TDictServer::TImpl::Tick() {
  const TClock::time_point Now = TClock::now();
  std::vector<TConnection*> Due;
  for (auto& [Id, Connection] : FConnections) {
    // Collected first because Process may close connections and erase them from the map being
    // iterated.
    if (Connection->RateWaiting) Due.push_back(Connection.get());
  }
  for (TConnection* Connection : Due) Process(*Connection);
  // The idle scan runs at most once every 200 ms.
  if (Now - FLastTick < std::chrono::milliseconds(200)) return;
  FLastTick = Now;
  std::vector<TConnection*> Idle;
  for (auto& [Id, Connection] : FConnections) {
    // Connections with answers pending are never timed out, however long an answer takes.
    if (!Connection->Busy() && Now - Connection->Active > FLimits.IdleTimeout)
      Idle.push_back(Connection.get());
  }
  for (TConnection* Connection : Idle) {
    // Said if the client still reads; it goes either way.
    const std::string Line = StatusLine(421, "idle time-out");
    [[maybe_unused]] const auto Written =
        send(Connection->Socket, Line.data(), Line.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    Close(*Connection);
  }
}

void TDictServer::TImpl::BeginDrain() {
  if (FDraining) return;
  FDraining = true;
  // After DrainTime, Run closes whatever connections are left.
  FDrainEnd = TClock::now() + FLimits.DrainTime;
  for (const int Socket : FListeners) {
    epoll_ctl(FEpoll, EPOLL_CTL_DEL, Socket, nullptr);
    close(Socket);
  }
  FListeners.clear();
  std::vector<TConnection*> All;
  for (auto& [Id, Connection] : FConnections) All.push_back(Connection.get());
  for (TConnection* Connection : All) {
    // Lines not yet handled are dropped; only answers already started are awaited.
    Connection->Lines.clear();
    if (Connection->Busy()) continue;  // its answers come first
    Connection->Out += StatusLine(421, "server shutting down");
    Connection->Closing = true;
    Process(*Connection);
  }
}

TDictServer::TDictServer(std::vector<int> Listeners, unsigned Threads, TMakeAnswerer Make,
                         const TServerLimits& Limits)
    : FImpl(std::make_unique<TImpl>(std::move(Listeners), Threads, std::move(Make), Limits)) {}

TDictServer::~TDictServer() = default;

bool TDictServer::Run() { return FImpl->Run(); }

void TDictServer::Stop() { FImpl->Stop(); }

}  // namespace quillon::dictd
