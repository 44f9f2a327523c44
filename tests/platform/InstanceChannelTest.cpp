#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/InstanceChannel.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

class InstanceChannelTest : public ::testing::Test {
 protected:
  test::TTempDir FTemp;
  std::string FSocket = (FTemp / "quillon" / "instance.sock").string();
};

// Sends Message from another thread while the server receives it.
TEST_F(InstanceChannelTest, MessagesRoundTripAndTheSendWaitsForTheHandler) {
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  for (const auto& Sent :
       {TInstanceMessage::Activate(), TInstanceMessage::Close(),
        TInstanceMessage{0xFFFFFFFFU, 0x01020304U, 0x80000000U, {}},
        // A word handed over, with the text after the 12 bytes.
        TInstanceMessage::CopyData(u"ice cream \u00fc\u4e2d"), TInstanceMessage::CopyData(u"")}) {
    SCOPED_TRACE(Sent.Message);
    auto Sender = std::async(std::launch::async, [&] {
      auto Client = FindPreviousInstance(FSocket);
      return Client != nullptr && Client->Send(Sent);
    });
    TInstanceMessage Got;
    bool HandlerRan = false;
    EXPECT_TRUE(Server->Receive(
        [&](const TInstanceMessage& Message) {
          Got = Message;
          HandlerRan = true;
        },
        5000));
    ASSERT_EQ(Sender.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_TRUE(Sender.get());
    EXPECT_TRUE(HandlerRan);
    EXPECT_EQ(Got, Sent);
  }
  EXPECT_EQ(TInstanceMessage::Activate(), (TInstanceMessage{1025, 0, 515, {}}));
  EXPECT_EQ(TInstanceMessage::CopyData(u"a\u4e2d").Text(), u"a\u4e2d");
  EXPECT_EQ(TInstanceMessage::CopyData(u"a\u4e2d").LParam, 4U);
  EXPECT_EQ(TInstanceMessage::CopyData(std::u16string(40000, u'x')).Data.size(),
            std::size_t{TInstanceMessage::MaxData});
  EXPECT_EQ(TInstanceMessage::Close().Message, 0x10U);
}

TEST_F(InstanceChannelTest, NothingFoundWithoutListenerAndReceiveTimesOut) {
  EXPECT_EQ(FindPreviousInstance(FSocket), nullptr);  // not even the folder exists
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  EXPECT_FALSE(Server->Receive([](const TInstanceMessage&) { FAIL(); }, 50));
}

TEST_F(InstanceChannelTest, StaleSocketCountsAsNoneAndIsReplaced) {
  fs::create_directory(FTemp / "quillon");
  {
    // A socket bound and closed without removing its file: an engine that crashed.
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strcpy(Address.sun_path, FSocket.c_str());
    ASSERT_EQ(bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
    close(Fd);
  }
  ASSERT_TRUE(fs::exists(FSocket));
  EXPECT_EQ(FindPreviousInstance(FSocket), nullptr);

  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  EXPECT_NE(FindPreviousInstance(FSocket), nullptr);
}

TEST_F(InstanceChannelTest, SecondListenerLosesAndTheSocketGoesWithTheWinner) {
  auto First = TInstanceServer::Listen(FSocket);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(TInstanceServer::Listen(FSocket), nullptr);
  EXPECT_TRUE(fs::exists(FSocket));  // the loser left the winner's socket alone
  First.reset();
  EXPECT_FALSE(fs::exists(FSocket));
  EXPECT_NE(TInstanceServer::Listen(FSocket), nullptr);
}

TEST_F(InstanceChannelTest, PartialMessageIsDroppedWithoutBlockingTheServer) {
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strcpy(Address.sun_path, FSocket.c_str());
  ASSERT_EQ(connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)), 0);
  ASSERT_EQ(write(Fd, "abc", 3), 3);  // and then nothing
  const auto Start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Server->Receive([](const TInstanceMessage&) { FAIL(); }, 1000));
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(3));
  close(Fd);
}

TEST_F(InstanceChannelTest, FolderIsMadePrivateAndForeignOrLinkedFoldersAreRefused) {
  const std::string Folder = (FTemp / "quillon").string();
  fs::create_directory(Folder);
  chmod(Folder.c_str(), 0755);
  SecureInstanceFolder(Folder);
  struct stat Info {};
  ASSERT_EQ(stat(Folder.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0700U);

  fs::create_directory_symlink(FTemp.Path(), FTemp / "link");
  EXPECT_THROW(SecureInstanceFolder((FTemp / "link").string()), EInstanceChannelError);
  test::WriteFileBytes(FTemp / "file", "x");
  EXPECT_THROW(SecureInstanceFolder((FTemp / "file").string()), EInstanceChannelError);

  if (geteuid() == 0) {
    ASSERT_EQ(chown(Folder.c_str(), 65534, 65534), 0);
    EXPECT_THROW(SecureInstanceFolder(Folder), EInstanceChannelError);
    EXPECT_THROW(TInstanceServer::Listen(FSocket), EInstanceChannelError);
  }
}

TEST_F(InstanceChannelTest, PeersOfAnotherUserAreRefusedBothWays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  // Open the way in, as only a careless setup would, to see the uid checks alone.
  chmod(FTemp.Path().c_str(), 0755);
  chmod((FTemp / "quillon").c_str(), 0755);
  chmod(FSocket.c_str(), 0777);

  const pid_t Child = fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    int Status = 0;
    try {
      FindPreviousInstance(FSocket);
      Status = 11;  // the root listener was accepted
    } catch (const EInstanceChannelError&) {
    }
    // Talk to the server directly, as a sender that skips the check would.
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    std::strcpy(Address.sun_path, FSocket.c_str());
    if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) _exit(12);
    const unsigned char Close[12] = {0x10};
    // The server may already have hung up, so the write may fail; only an answer counts.
    send(Fd, Close, sizeof(Close), MSG_NOSIGNAL);
    char Ack = 0;
    if (read(Fd, &Ack, 1) > 0) Status = 14;  // the server answered a stranger
    _exit(Status);
  }
  int Handled = 0;
  for (int I = 0; I < 3; ++I) Server->Receive([&](const TInstanceMessage&) { ++Handled; }, 1000);
  int Status = 0;
  ASSERT_EQ(waitpid(Child, &Status, 0), Child);
  EXPECT_EQ(Handled, 0);
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

// A raw connection to the server at Path, as a sender that skips the client would make.
int ConnectRaw(const std::string& Path) {
  const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strcpy(Address.sun_path, Path.c_str());
  if (connect(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof(Address)) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

// The server read one connection at a time, waiting a second on each: a few silent
// connections made every later sender time out.
TEST_F(InstanceChannelTest, SilentConnectionsHeldUpEveryLaterSender) {
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  std::vector<int> Silent;
  for (int I = 0; I < 20; ++I) {
    Silent.push_back(ConnectRaw(FSocket));
    ASSERT_GE(Silent.back(), 0);
  }
  const auto Start = std::chrono::steady_clock::now();
  auto Sender = std::async(std::launch::async, [&] {
    auto Client = FindPreviousInstance(FSocket);
    return Client != nullptr && Client->Send(TInstanceMessage::Activate(), 3000);
  });
  int Handled = 0;
  while (Handled == 0 && std::chrono::steady_clock::now() - Start < std::chrono::seconds(5))
    Server->Receive([&](const TInstanceMessage&) { ++Handled; }, 100);
  EXPECT_EQ(Handled, 1);
  EXPECT_TRUE(Sender.get());
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(900));
  for (const int Fd : Silent) close(Fd);
}

// With MaxConnections idle connections open the next sender was closed at once, so a
// start could not hand its command over.
TEST_F(InstanceChannelTest, IdleConnectionsUpToTheLimitShutOutTheNextSender) {
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  std::vector<int> Idle;
  for (std::size_t I = 0; I < TInstanceServer::MaxConnections + 8; ++I) {
    Idle.push_back(ConnectRaw(FSocket));
    ASSERT_GE(Idle.back(), 0);
  }
  // Every idle connection has been taken in (the limit reached and passed) before the
  // sender comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int Round = 0; Round < 2; ++Round) {
    SCOPED_TRACE(Round);
    auto Sender = std::async(std::launch::async, [&] {
      auto Client = FindPreviousInstance(FSocket);
      return Client != nullptr && Client->Send(TInstanceMessage::Activate(), 3000);
    });
    int Handled = 0;
    const auto Start = std::chrono::steady_clock::now();
    while (Handled == 0 && std::chrono::steady_clock::now() - Start < std::chrono::seconds(5))
      Server->Receive([&](const TInstanceMessage&) { ++Handled; }, 100);
    EXPECT_EQ(Handled, 1);
    EXPECT_TRUE(Sender.get());
  }
  // The oldest of them made room: its end sees the server hang up.
  char Byte = 0;
  EXPECT_EQ(recv(Idle.front(), &Byte, 1, MSG_DONTWAIT), 0);
  for (const int Fd : Idle) close(Fd);
}

// The engine acted on a message whose sender had given up waiting for it.
TEST_F(InstanceChannelTest, MessageOfASenderThatGaveUpWasStillActedOn) {
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  const int Fd = ConnectRaw(FSocket);
  ASSERT_GE(Fd, 0);
  const unsigned char Close[12] = {0x10};
  ASSERT_EQ(send(Fd, Close, sizeof(Close), MSG_NOSIGNAL), 12);
  char Received = 0;
  ASSERT_EQ(read(Fd, &Received, 1), 1);  // the engine has it, but is busy
  EXPECT_EQ(Received, 2);
  close(Fd);  // and the sender gives up
  bool Acted = false;
  EXPECT_FALSE(Server->Receive([&](const TInstanceMessage&) { Acted = true; }, 1000));
  EXPECT_FALSE(Acted);
}

TEST_F(InstanceChannelTest, SenderWaitsForABusyEngineAndOneWhoseEngineEndsIsTold) {
  auto Server = TInstanceServer::Listen(FSocket);
  ASSERT_NE(Server, nullptr);
  auto Sender = std::async(std::launch::async, [&] {
    auto Client = FindPreviousInstance(FSocket);
    return Client != nullptr && Client->Send(TInstanceMessage::Close(), 500);
  });
  // Longer than the sender's timeout: an engine still starting up.
  EXPECT_EQ(Sender.wait_for(std::chrono::milliseconds(1500)), std::future_status::timeout);
  EXPECT_TRUE(Server->Receive([](const TInstanceMessage&) {}, 1000));
  EXPECT_TRUE(Sender.get());

  auto Orphan = std::async(std::launch::async, [&] {
    auto Client = FindPreviousInstance(FSocket);
    return Client != nullptr && Client->Send(TInstanceMessage::Activate(), 500);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Server.reset();  // the engine ends without serving it
  ASSERT_EQ(Orphan.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(Orphan.get());
}

TEST_F(InstanceChannelTest, MissingRuntimeFolderIsRefusedAndNotCreated) {
  const std::string Socket = (FTemp / "no-runtime" / "quillon" / "instance.sock").string();
  EXPECT_THROW(TInstanceServer::Listen(Socket), EInstanceChannelError);
  EXPECT_FALSE(fs::exists(FTemp / "no-runtime"));
}

TEST(InstanceSocketPathTest, RuntimeFolderOrPrivateTmpFolder) {
  test::TScopedEnvironment Environment;
  Environment.Unset("TMPDIR");
  Environment.Set("XDG_RUNTIME_DIR", "/run/user/1234");
  EXPECT_EQ(InstanceSocketPath(), "/run/user/1234/quillon/instance.sock");
  const std::string Fallback = "/tmp/quillon-" + std::to_string(geteuid()) + "/instance.sock";
  Environment.Set("XDG_RUNTIME_DIR", "relative/dir");
  if (!fs::exists(fs::path(Fallback).parent_path())) EXPECT_EQ(InstanceSocketPath(), Fallback);
  Environment.Unset("XDG_RUNTIME_DIR");
  test::TTempDir Temp;
  Environment.Set("TMPDIR", Temp.Path().string());
  EXPECT_EQ(InstanceSocketPath(),
            (Temp / ("quillon-" + std::to_string(geteuid())) / "instance.sock").string());
}

// Without a runtime folder the socket's folder had a name anyone could make first in
// /tmp, and a folder of someone else there stopped every start.
TEST(InstanceSocketPathTest, AFolderSomeoneElseMadeFirstInTmpStoppedEveryStart) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path&)> Plant;
  };
  std::vector<TCase> Cases = {
      {"a file", [](const fs::path& Taken) { test::WriteFileBytes(Taken, ""); }},
      {"a link to a folder",
       [](const fs::path& Taken) { fs::create_directory_symlink(Taken.parent_path(), Taken); }},
  };
  if (geteuid() == 0) {
    Cases.push_back({"a folder of another user", [](const fs::path& Taken) {
                       fs::create_directory(Taken);
                       ASSERT_EQ(chown(Taken.c_str(), 65534, 65534), 0);
                     }});
  }
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    test::TTempDir Temp;
    test::TScopedEnvironment Environment;
    Environment.Unset("XDG_RUNTIME_DIR");
    Environment.Unset("XDG_CACHE_HOME");
    Environment.Set("TMPDIR", (Temp / "tmp").string());
    Environment.Set("HOME", (Temp / "home").string());
    fs::create_directories(Temp / "tmp");
    fs::create_directories(Temp / "home");
    C.Plant(Temp / "tmp" / ("quillon-" + std::to_string(geteuid())));
    // The user's cache folder, which only the user can make, holds the socket.
    const std::string Socket = InstanceSocketPath();
    EXPECT_EQ(Socket, (Temp / "home" / ".cache" / "quillon" / "instance.sock").string());
    auto Server = TInstanceServer::Listen(Socket);
    ASSERT_NE(Server, nullptr);
    EXPECT_EQ(Server->Folder(), (Temp / "home" / ".cache" / "quillon").string());
    // A later start looks in the same place.
    EXPECT_EQ(InstanceSocketPath(), Socket);
    EXPECT_NE(FindPreviousInstance(InstanceSocketPath()), nullptr);
  }
}

}  // namespace
}  // namespace quillon
