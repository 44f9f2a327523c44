/*
 * Serves HTTP on the loopback address from one background thread, started by the constructor and
 * joined by the destructor. Serve accepts one connection at a time, reads the request head and
 * records its path. It then sends the answer set by Answer, or holds the connection in silence.
 * FLock guards the answer settings and the recorded paths, which both the test thread and Serve
 * use, and FStop stops the loop.
 */
#pragma once
// A one-thread HTTP server on the loopback address for tests of the program's web
// clients: it answers every request with the status and body the test set (or, with
// Silent, accepts and says nothing until the client gives up) and records each
// request's path.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillon::test {

class TStubHttpServer {
 public:
  TStubHttpServer() {
    FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Leaving sin_port at 0 lets the system choose a free port, which getsockname then reports.
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t Size = sizeof Address;
    if (::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), Size) != 0 ||
        ::listen(FSocket, 8) != 0 ||
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Size) != 0) {
      throw std::runtime_error("the stub HTTP server found no loopback port");
    }
    FPort = ntohs(Address.sin_port);
    // The thread starts last, so FSocket and FPort are already set when Serve runs.
    FThread = std::thread([this] { Serve(); });
  }
  ~TStubHttpServer() {
    // Serve checks FStop at least every 50 ms, so join returns shortly after. The socket is closed
    // only after join, because the thread uses it.
    FStop = true;
    FThread.join();
    ::close(FSocket);
  }
  TStubHttpServer(const TStubHttpServer&) = delete;
  TStubHttpServer& operator=(const TStubHttpServer&) = delete;

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(FPort); }
  // The new answer applies to requests whose heads are read after this call.
  void Answer(int Status, std::string Body, bool Silent = false) {
    const std::lock_guard<std::mutex> Guard(FLock);
    FStatus = Status;
    FBody = std::move(Body);
    FSilent = Silent;
  }
  std::vector<std::string> Paths() const {
    const std::lock_guard<std::mutex> Guard(FLock);
    return FPaths;
  }

 private:
  void Serve() {
    while (!FStop) {
      pollfd Poll{FSocket, POLLIN, 0};
      if (::poll(&Poll, 1, 50) <= 0) continue;
      const int Client = ::accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
      if (Client < 0) continue;
      std::string Request;
      char Buffer[4096];
      // Only the request head, up to its blank line, is read; any body is never read.
      while (Request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t Got = ::recv(Client, Buffer, sizeof Buffer, 0);
        if (Got <= 0) break;
        Request.append(Buffer, static_cast<std::size_t>(Got));
      }
      int Status = 0;
      std::string Body;
      bool Silent = false;
      {
        const std::lock_guard<std::mutex> Guard(FLock);
        // The path is the text between the first and second blanks of the request line: "GET /a?b
        // HTTP/1.1" gives "/a?b".
        const std::size_t Start = Request.find(' ') + 1;
        FPaths.push_back(Request.substr(Start, Request.find(' ', Start) - Start));
        Status = FStatus;
        Body = FBody;
        Silent = FSilent;
      }
      if (Silent) {
        // Hold the connection until the client gives up or the test ends.
        pollfd Wait{Client, POLLIN, 0};
        // The wait ends when the client sends data or closes (poll reports it), or when the server
        // stops.
        while (!FStop && ::poll(&Wait, 1, 50) == 0) {
        }
      } else {
        std::string Reply = "HTTP/1.1 " + std::to_string(Status) + " Stub\r\nContent-Type: " +
                            "audio/wav\r\nContent-Length: " + std::to_string(Body.size()) +
                            "\r\nConnection: close\r\n\r\n" + Body;
        std::size_t Sent = 0;
        while (Sent < Reply.size()) {
          const ssize_t Put =
              ::send(Client, Reply.data() + Sent, Reply.size() - Sent, MSG_NOSIGNAL);
          if (Put <= 0) break;
          Sent += static_cast<std::size_t>(Put);
        }
      }
      ::close(Client);
    }
  }

  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  int FStatus = 200;
  std::string FBody;
  bool FSilent = false;
  std::vector<std::string> FPaths;
  std::thread FThread;
};

}  // namespace quillon::test
