/*
 * Runs TCurlDownloader against a small HTTP server started in the same process on the loopback
 * address, and checks success, redirects, timeouts, the size cap, refused file: addresses and
 * 404s. It also checks that failures are remembered until ForgetFailures, and that a missing or
 * wrong client library fails each fetch with a numbered status. TLoopbackServer binds a port
 * chosen by the kernel and starts an accept thread in its constructor. Each accepted connection
 * gets its own worker, which reads the request head, answers by path and closes the connection.
 * Destruction sets a stop flag, joins every thread, then closes the listening socket.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "articles/TemplateDownloader.h"

namespace quillon {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// A tiny HTTP server on 127.0.0.1 that answers one request per connection by path:
// /ok a small page, /slow nothing for a while, /big more than the cap, /file a
// redirect to a file: address, /hop a redirect to /ok, /missing a 404.
class TLoopbackServer {
 public:
  TLoopbackServer() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads the chosen one back so that
    // Url can build addresses.
    Address.sin_port = 0;
    if (bind(FSocket, reinterpret_cast<sockaddr*>(&Address), sizeof Address) != 0 ||
        listen(FSocket, 8) != 0)
      throw std::runtime_error("cannot listen on the loopback address");
    socklen_t Length = sizeof Address;
    getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &Length);
    FPort = ntohs(Address.sin_port);
    // The thread starts only after FSocket and FPort hold their final values, so Serve and Url
    // never see them half set.
    FThread = std::thread([this] { Serve(); });
  }
  ~TLoopbackServer() {
    // Setting the flag first ends Serve's loop within one 50 ms poll and cuts /slow workers short.
    // FThread is joined before FWorkers because Serve is the only code that appends to that
    // vector.
    FStop = true;
    FThread.join();
    for (auto& Worker : FWorkers) Worker.join();
    close(FSocket);
  }
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  std::string Url(const std::string& Path) const {
    return "http://127.0.0.1:" + std::to_string(FPort) + Path;
  }
  // Counts each connection whose head was read or that ended, so a test can tell whether a
  // download reached the network.
  int Requests() const { return FRequests; }

 private:
  void Serve() {
    while (!FStop) {
      pollfd Poll{FSocket, POLLIN, 0};
      // The 50 ms timeout bounds how long a change to FStop can go unseen; accept is called only
      // once a connection is waiting.
      if (poll(&Poll, 1, 50) <= 0) continue;
      const int Client = accept(FSocket, nullptr, nullptr);
      if (Client < 0) continue;
      // One thread per connection, so a slow answer holds up no other.
      FWorkers.emplace_back([this, Client] { Handle(Client); });
    }
  }
  void Handle(int Client) {
    {
      std::string Request;
      char Buffer[1024];
      // Reads until the blank line that ends the headers, or until the peer closes or fails; a
      // request body is never read.
      while (Request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t Got = read(Client, Buffer, sizeof Buffer);
        if (Got <= 0) break;
        Request.append(Buffer, static_cast<std::size_t>(Got));
      }
      ++FRequests;
      // Takes the text from the fifth character up to the next space: "GET /ok HTTP/1.1" gives
      // "/ok". It expects a three-letter method followed by a space.
      const std::string Path = Request.substr(4, Request.find(' ', 4) - 4);
      Answer(Client, Path);
      close(Client);
    }
  }
  void Answer(int Client, const std::string& Path) {
    const auto Send = [&](const std::string& Text) {
      std::size_t Sent = 0;
      while (Sent < Text.size()) {
        // MSG_NOSIGNAL keeps a client that hangs up early, as on the cap or a timeout, from
        // raising SIGPIPE in the test process. A partial send resumes from Sent.
        const ssize_t N = send(Client, Text.data() + Sent, Text.size() - Sent, MSG_NOSIGNAL);
        if (N <= 0) return;
        Sent += static_cast<std::size_t>(N);
      }
    };
    const auto Page = [&](const std::string& Status, const std::string& Body) {
      Send("HTTP/1.1 " + Status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(Body.size()) + "\r\nConnection: close\r\n\r\n" + Body);
    };
    if (Path == "/ok") {
      Page("200 OK", "<p>h\xC3\xA9llo</p>");
    } else if (Path == "/slow") {
      // Up to 40 sleeps of 50 ms, about 2 s with no reply, which outlasts the 500 ms total timeout
      // the test sets.
      for (int I = 0; I < 40 && !FStop; ++I) std::this_thread::sleep_for(50ms);
    } else if (Path == "/big") {
      // No Content-Length, so the client learns the size only while reading. The 64 KiB body is
      // four times the 16 KiB cap.
      Send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
      Send(std::string(std::size_t{64} * 1024, 'x'));
    } else if (Path == "/file") {
      Send("HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n");
    } else if (Path == "/hop") {
      // A relative Location, which resolves against this server's own address.
      Send("HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\n\r\n");
    } else {
      Page("404 Not Found", "gone");
    }
  }

  int FSocket = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  std::atomic<int> FRequests{0};
  std::thread FThread;
  std::vector<std::thread> FWorkers;
};

TEST(TemplateDownloaderTest, LoopbackDownloads) {
  TLoopbackServer Server;
  TDownloadLimits Limits;
  Limits.ConnectTimeout = 1000ms;
  Limits.TotalTimeout = 500ms;
  // 16 × 1024 = 16384, the number the oversize case expects in its status.
  Limits.MaxBytes = std::size_t{16} * 1024;
  TCurlDownloader Downloader(Limits);

  struct TCase {
    const char* Name;
    std::string Url;
    bool Ok;
    std::string Body;
    std::string Status;
  };
  const TCase Cases[] = {
      {"success", Server.Url("/ok"), true, "<p>h\xC3\xA9llo</p>", "200"},
      {"redirect within http", Server.Url("/hop"), true, "<p>h\xC3\xA9llo</p>", "200"},
      {"timeout", Server.Url("/slow"), false, "", "timed out"},
      {"oversize", Server.Url("/big"), false, "", "larger than 16384 bytes"},
      {"redirect to file:", Server.Url("/file"), false, "", ""},
      {"not found", Server.Url("/missing"), false, "", "404"},
      {"file: asked directly", "file:///etc/passwd", false, "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Started = std::chrono::steady_clock::now();
    const TDownloadResult Result = Downloader.Download(C.Url);
    // The 1.5 s bound shows that the /slow case ended at the 500 ms total timeout rather than
    // after the server's roughly 2 s silence.
    EXPECT_LT(std::chrono::steady_clock::now() - Started, 1500ms);
    EXPECT_EQ(Result.Ok, C.Ok) << Result.Status;
    EXPECT_EQ(Result.Body, C.Body);
    // An empty expected Status is a substring of any text, so the two file: cases check only that
    // the fetch failed and gave no body.
    EXPECT_THAT(Result.Status, HasSubstr(C.Status));
    if (C.Ok) {
      EXPECT_EQ(Result.Charset, "utf-8");
    }
  }
}

TEST(TemplateDownloaderTest, FailuresAreRememberedUntilForgotten) {
  TLoopbackServer Server;
  TCurlDownloader Downloader;
  EXPECT_FALSE(Downloader.Download(Server.Url("/missing")).Ok);
  const int Asked = Server.Requests();
  // The same failing address is answered from memory, which the unchanged request count below
  // confirms.
  const TDownloadResult Again = Downloader.Download(Server.Url("/missing"));
  EXPECT_FALSE(Again.Ok);
  EXPECT_EQ(Again.Status, "failed earlier in this lookup");
  EXPECT_EQ(Server.Requests(), Asked);
  Downloader.ForgetFailures();
  EXPECT_FALSE(Downloader.Download(Server.Url("/missing")).Ok);
  // After ForgetFailures the address goes to the server again, so the count grows by exactly one.
  EXPECT_EQ(Server.Requests(), Asked + 1);
}

TEST(TemplateDownloaderTest, UnusableLibraryFailsEveryFetchWithACodedStatus) {
  struct TCase {
    const char* Library;
    const char* Status;
  };
  const TCase Cases[] = {
      {"libquillon-no-such-library.so.4",
       "error 22601: Error loading plugin "
       "(libquillon-no-such-library.so.4: "},
      // Loads, but has none of libcurl's functions.
      {"libm.so.6", "error 22602: Invalid plugin (libm.so.6: curl_global_init)"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Library);
    // Default limits with a named library. The expected statuses carry a numbered error and the
    // library name, whether the library does not load or loads without curl_global_init.
    TCurlDownloader Downloader({}, C.Library);
    const TDownloadResult Result = Downloader.Download("http://127.0.0.1:9/");
    EXPECT_FALSE(Result.Ok);
    EXPECT_THAT(Result.Status, HasSubstr(C.Status));
  }
}

}  // namespace
}  // namespace quillon
