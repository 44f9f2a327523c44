#include "platform/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Endian.h"
#include "platform/Text.h"

namespace quillon {
namespace {

// Sent once the message is handled.
constexpr unsigned char AckByte = 1;
// Sent as soon as the whole message is in: the engine lives and will answer.
constexpr unsigned char ReceivedByte = 2;
// How long Listen waits for another starting process to finish its own Listen.
constexpr int LockTimeoutMs = 5000;

[[noreturn]] void RaiseChannelText(const std::string& Message) {
  Raise<EInstanceChannelError>(ErrorCode::InstanceChannel, "TInstanceChannel",
                               DisplayPath(Message));
}

[[noreturn]] void RaiseChannel(const std::string& What, int Error) {
  RaiseChannelText(What + ": " + std::strerror(Error) + " (" + std::to_string(Error) + ")");
}

std::string ParentFolder(const std::string& Path) {
  const auto Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return ".";
  if (Slash == 0) return "/";
  return Path.substr(0, Slash);
}

sockaddr_un SocketAddress(const std::string& Path) {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof(Address.sun_path))
    RaiseChannelText("Instance socket path is empty or too long: " + Path);
  std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
  return Address;
}

int NewSocket() {
  const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) RaiseChannel("Unable to create the instance socket", errno);
  return Fd;
}

bool PeerIsSameUser(int Fd) {
  ucred Credentials{};
  socklen_t Length = sizeof(Credentials);
  if (getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) != 0) return false;
  return Credentials.uid == geteuid();
}

// Waits until Fd is readable or the deadline passes. False on timeout or error.
bool WaitReadable(int Fd, std::chrono::steady_clock::time_point Deadline) {
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return false;
    pollfd Poll{Fd, POLLIN, 0};
    // A far deadline (waiting for an engine that is starting up) is waited for in
    // slices that fit poll's int.
    const int Slice = static_cast<int>(std::min<std::int64_t>(Left.count(), 1 << 30));
    const int Ready = poll(&Poll, 1, Slice);
    if (Ready > 0) return true;
    if (Ready < 0 && errno != EINTR) return false;
  }
}

// Reads exactly Count bytes before the deadline.
bool ReadExactly(int Fd, unsigned char* Buffer, std::size_t Count,
                 std::chrono::steady_clock::time_point Deadline) {
  std::size_t Done = 0;
  while (Done < Count) {
    if (!WaitReadable(Fd, Deadline)) return false;
    const ssize_t Got = recv(Fd, Buffer + Done, Count - Done, MSG_DONTWAIT);
    if (Got == 0) return false;
    if (Got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    Done += static_cast<std::size_t>(Got);
  }
  return true;
}

bool WriteAll(int Fd, const unsigned char* Buffer, std::size_t Count) {
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t Sent = send(Fd, Buffer + Done, Count - Done, MSG_NOSIGNAL);
    if (Sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Done += static_cast<std::size_t>(Sent);
  }
  return true;
}

struct TFdCloser {
  int Fd;
  ~TFdCloser() { close(Fd); }
};

// Serialises Listen between processes that start at the same time, so that testing for
// a stale socket, removing it and binding a new one is one step. The lock file stays
// in the folder: removing it would let a third process lock a different file.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& Folder) {
    const std::string Path = Folder + "/instance.lock";
    FFd = open(Path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (FFd < 0) RaiseChannel("Unable to open " + Path, errno);
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(LockTimeoutMs);
    while (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        const int Error = errno;
        close(FFd);
        RaiseChannel("Unable to lock " + Path, Error);
      }
      if (std::chrono::steady_clock::now() >= Deadline) {
        close(FFd);
        RaiseChannel("Timed out waiting for " + Path, ETIMEDOUT);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~TFolderLock() { close(FFd); }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int FFd;
};

}  // namespace

std::string InstanceSocketPath() {
  const auto Absolute = [](const char* Name) -> std::string {
    const char* Value = std::getenv(Name);
    return Value != nullptr && Value[0] == '/' ? Value : "";
  };
  if (const std::string Runtime = Absolute("XDG_RUNTIME_DIR"); !Runtime.empty())
    return Runtime + "/quillon/instance.sock";
  std::string Temporary = Absolute("TMPDIR");
  if (Temporary.empty()) Temporary = "/tmp";
  const std::string Shared = Temporary + "/quillon-" + std::to_string(geteuid());
  struct stat Info {};
  if (lstat(Shared.c_str(), &Info) != 0 || (S_ISDIR(Info.st_mode) && Info.st_uid == geteuid()))
    return Shared + "/instance.sock";
  // Someone else made the name first: refusing it would let any user stop every start.
  std::string Cache = Absolute("XDG_CACHE_HOME");
  if (Cache.empty()) {
    const std::string Home = Absolute("HOME");
    if (Home.empty()) return Shared + "/instance.sock";  // Listen says why it is refused
    Cache = Home + "/.cache";
  }
  // Listen makes the last level, as it does in a runtime folder.
  std::error_code Ignored;
  if (std::filesystem::create_directories(Cache, Ignored))
    std::filesystem::permissions(Cache, std::filesystem::perms::owner_all, Ignored);
  return Cache + "/quillon/instance.sock";
}

void SecureInstanceFolder(const std::string& Folder) {
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    RaiseChannel("Unable to create " + Folder, errno);
  // Open without following a link, then check and fix through the descriptor, so the
  // folder cannot be swapped between the check and the fix.
  const int Fd = open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) RaiseChannel(Folder + " is not a folder of its own", errno);
  struct stat Info {};
  if (fstat(Fd, &Info) != 0) {
    const int Error = errno;
    close(Fd);
    RaiseChannel("Unable to inspect " + Folder, Error);
  }
  if (Info.st_uid != geteuid()) {
    close(Fd);
    RaiseChannelText(Folder + " belongs to another user");
  }
  if ((Info.st_mode & 07777) != 0700 && fchmod(Fd, 0700) != 0) {
    const int Error = errno;
    close(Fd);
    RaiseChannel("Unable to restrict " + Folder, Error);
  }
  close(Fd);
}

TInstanceMessage TInstanceMessage::CopyData(std::u16string_view Text) {
  Text = Text.substr(0, TInstanceMessage::MaxData / 2);
  TInstanceMessage Message{
      InstanceMessageId::CopyData, 0, static_cast<std::uint32_t>(Text.size() * 2), {}};
  Message.Data.reserve(Text.size() * 2);
  for (const char16_t Unit : Text) {
    Message.Data += static_cast<char>(Unit & 0xFF);
    Message.Data += static_cast<char>(Unit >> 8);
  }
  return Message;
}

TInstanceMessage TInstanceMessage::CaptureSelection(std::u16string_view Text) {
  TInstanceMessage Message = CopyData(Text);
  Message.WParam = InstanceMessageId::CapturedSelection;
  return Message;
}

std::u16string TInstanceMessage::Text() const {
  std::u16string Out;
  Out.reserve(Data.size() / 2);
  for (std::size_t I = 0; I + 1 < Data.size(); I += 2)
    Out += static_cast<char16_t>(static_cast<unsigned char>(Data[I]) |
                                 (static_cast<unsigned char>(Data[I + 1]) << 8));
  return Out;
}

TInstanceClient::~TInstanceClient() { close(FFd); }

bool TInstanceClient::Send(const TInstanceMessage& Message, int TimeoutMs, int AckTimeoutMs) {
  FTimedOut = false;
  unsigned char Wire[TInstanceMessage::WireSize];
  WriteLE32(Wire, Message.Message);
  WriteLE32(Wire + 4, Message.WParam);
  WriteLE32(Wire + 8, Message.LParam);
  if (!WriteAll(FFd, Wire, sizeof(Wire))) return false;
  if (!Message.Data.empty() &&
      !WriteAll(FFd, reinterpret_cast<const unsigned char*>(Message.Data.data()),
                Message.Data.size()))
    return false;
  unsigned char Answer = 0;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  if (!ReadExactly(FFd, &Answer, 1, Deadline)) return false;
  if (Answer == AckByte) return true;
  if (Answer != ReceivedByte) return false;
  // The engine has the message; it answers once it has handled it, which for an engine
  // that is still starting up may take as long as its start-up. It closes the
  // connection instead when it ends first.
  const auto AckDeadline =
      AckTimeoutMs < 0 ? std::chrono::steady_clock::time_point::max()
                       : std::chrono::steady_clock::now() + std::chrono::milliseconds(AckTimeoutMs);
  if (ReadExactly(FFd, &Answer, 1, AckDeadline)) return Answer == AckByte;
  FTimedOut = std::chrono::steady_clock::now() >= AckDeadline;
  return false;
}

std::unique_ptr<TInstanceClient> FindPreviousInstance(const std::string& SocketPath) {
  const sockaddr_un Address = SocketAddress(SocketPath);
  const int Fd = NewSocket();
  while (connect(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0) {
    if (errno == EINTR) continue;
    const int Error = errno;
    close(Fd);
    // No socket file, no folder, or a file left by an engine that ended without
    // removing it: nobody runs.
    if (Error == ENOENT || Error == ECONNREFUSED || Error == ENOTDIR) return nullptr;
    RaiseChannel("Unable to reach the running instance at " + SocketPath, Error);
  }
  if (!PeerIsSameUser(Fd)) {
    close(Fd);
    RaiseChannelText("The listener at " + SocketPath + " belongs to another user");
  }
  return std::make_unique<TInstanceClient>(Fd);
}

TInstanceServer::TInstanceServer(int ListenFd, std::string Path, dev_t Device, ino_t Inode)
    : FListenFd(ListenFd),
      FPath(std::move(Path)),
      FDevice(Device),
      FInode(Inode),
      FFolder(ParentFolder(FPath)) {
  FReadyFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  FStopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (FReadyFd < 0 || FStopFd < 0) {
    const int Error = errno;
    if (FReadyFd >= 0) close(FReadyFd);
    if (FStopFd >= 0) close(FStopFd);
    close(FListenFd);
    RaiseChannel("Unable to create the instance events", Error);
  }
  FThread = std::thread([this] { Run(); });
}

std::unique_ptr<TInstanceServer> TInstanceServer::Listen(const std::string& SocketPath) {
  const sockaddr_un Address = SocketAddress(SocketPath);
  const std::string Folder = ParentFolder(SocketPath);
  SecureInstanceFolder(Folder);
  TFolderLock Lock(Folder);
  if (FindPreviousInstance(SocketPath) != nullptr) return nullptr;
  // Whatever is left at the path is a stale socket of ours (the folder is private).
  if (unlink(SocketPath.c_str()) != 0 && errno != ENOENT)
    RaiseChannel("Unable to remove the stale " + SocketPath, errno);
  const int Fd = NewSocket();
  if (bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof(Address)) != 0 ||
      listen(Fd, static_cast<int>(MaxConnections)) != 0 ||
      fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK) != 0) {
    const int Error = errno;
    close(Fd);
    RaiseChannel("Unable to listen at " + SocketPath, Error);
  }
  struct stat Info {};
  if (lstat(SocketPath.c_str(), &Info) != 0) {
    const int Error = errno;
    close(Fd);
    RaiseChannel("Unable to inspect " + SocketPath, Error);
  }
  return std::unique_ptr<TInstanceServer>(
      new TInstanceServer(Fd, SocketPath, Info.st_dev, Info.st_ino));
}

TInstanceServer::~TInstanceServer() {
  const std::uint64_t One = 1;
  if (write(FStopFd, &One, sizeof(One)) < 0) std::perror("quillon: instance server");
  FThread.join();
  close(FListenFd);
  for (const TReady& Item : FReady) close(Item.Fd);
  close(FReadyFd);
  close(FStopFd);
  // A later engine may have replaced a socket it took for stale; leave that one alone.
  struct stat Info {};
  if (lstat(FPath.c_str(), &Info) == 0 && Info.st_dev == FDevice && Info.st_ino == FInode)
    unlink(FPath.c_str());
}

void TInstanceServer::Run() {
  using TClock = std::chrono::steady_clock;
  struct TPending {
    int Fd;
    unsigned char Wire[TInstanceMessage::WireSize];
    std::size_t Got;
    TClock::time_point Deadline;
    // The bytes after the 12 that a CopyData message announces, as far as they came.
    std::string Data;
    std::size_t DataGot = 0;
  };
  std::vector<TPending> Pending;
  std::vector<pollfd> Polls;
  for (;;) {
    Polls.assign({{FStopFd, POLLIN, 0}, {FListenFd, POLLIN, 0}});
    int Timeout = -1;
    const auto Now = TClock::now();
    for (const TPending& Item : Pending) {
      Polls.push_back({Item.Fd, POLLIN, 0});
      const auto Left =
          std::chrono::duration_cast<std::chrono::milliseconds>(Item.Deadline - Now).count() + 1;
      const int Wait = static_cast<int>(std::clamp<std::int64_t>(Left, 0, MessageTimeoutMs));
      Timeout = Timeout < 0 ? Wait : std::min(Timeout, Wait);
    }
    if (poll(Polls.data(), Polls.size(), Timeout) < 0 && errno != EINTR) {
      // Nothing here can mend a failing poll; do not spin while it lasts.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if ((Polls[0].revents & POLLIN) != 0) break;

    // Each sender is read as far as it has written: a silent one holds up no other.
    std::vector<TPending> Waiting;
    const auto After = TClock::now();
    for (std::size_t I = 0; I < Pending.size(); ++I) {
      TPending& Item = Pending[I];
      bool Drop = false;
      if (Polls[I + 2].revents != 0) {
        const bool Header = Item.Got < sizeof(Item.Wire);
        const ssize_t Got =
            Header ? recv(Item.Fd, Item.Wire + Item.Got, sizeof(Item.Wire) - Item.Got, MSG_DONTWAIT)
                   : recv(Item.Fd, Item.Data.data() + Item.DataGot, Item.Data.size() - Item.DataGot,
                          MSG_DONTWAIT);
        if (Got > 0) {
          (Header ? Item.Got : Item.DataGot) += static_cast<std::size_t>(Got);
          if (Header && Item.Got == sizeof(Item.Wire) &&
              ReadLE32(Item.Wire) == InstanceMessageId::CopyData) {
            const std::uint32_t Length = ReadLE32(Item.Wire + 8);
            if (Length > TInstanceMessage::MaxData)
              Drop = true;
            else
              Item.Data.resize(Length);
          }
        } else if (Got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          Drop = true;
        }
      }
      if (!Drop && Item.Got == sizeof(Item.Wire) && Item.DataGot == Item.Data.size()) {
        if (!WriteAll(Item.Fd, &ReceivedByte, 1)) {
          close(Item.Fd);
          continue;
        }
        const std::lock_guard Guard(FLock);
        FReady.push_back(
            {Item.Fd, TInstanceMessage{ReadLE32(Item.Wire), ReadLE32(Item.Wire + 4),
                                       ReadLE32(Item.Wire + 8), std::move(Item.Data)}});
        // Under the lock, so that the owner's TakeReady sees the item and the count
        // together.
        const std::uint64_t One = 1;
        if (write(FReadyFd, &One, sizeof(One)) < 0) std::perror("quillon: instance server");
        continue;
      }
      if (Drop || After >= Item.Deadline) {
        close(Item.Fd);
        continue;
      }
      Waiting.push_back(Item);
    }
    Pending.swap(Waiting);

    if ((Polls[1].revents & POLLIN) != 0) {
      for (;;) {
        const int Peer = accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (Peer < 0) {
          if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // out of descriptors
          break;
        }
        if (!PeerIsSameUser(Peer)) {
          close(Peer);
          continue;
        }
        std::size_t Open = Pending.size();
        {
          const std::lock_guard Guard(FLock);
          Open += FReady.size();
        }
        if (Open >= MaxConnections) {
          // Full of connections that have said nothing: the one silent for longest
          // makes room, so that idle connections cannot shut out a real sender, who
          // writes its message at once. Full of delivered messages: the newcomer waits
          // for none of them and is closed.
          if (Pending.empty()) {
            close(Peer);
            continue;
          }
          close(Pending.front().Fd);
          Pending.erase(Pending.begin());
        }
        Pending.push_back(
            {Peer, {}, 0, TClock::now() + std::chrono::milliseconds(MessageTimeoutMs), {}, 0});
      }
    }
  }
  for (const TPending& Item : Pending) close(Item.Fd);
}

void TInstanceServer::TakeReady(std::deque<TReady>& Into) {
  const std::lock_guard Guard(FLock);
  std::uint64_t Count = 0;
  // Resets the count; EAGAIN when it was already 0.
  if (read(FReadyFd, &Count, sizeof(Count)) < 0 && errno != EAGAIN)
    std::perror("quillon: instance server");
  Into.swap(FReady);
}

namespace {

// True when the sender has closed its end (given up waiting, or ended): what it asked
// for must not be done, since no one would learn that it was.
bool SenderGone(int Fd) {
  pollfd Poll{Fd, POLLIN | POLLRDHUP, 0};
  if (poll(&Poll, 1, 0) < 0) return true;
  if ((Poll.revents & (POLLHUP | POLLERR | POLLRDHUP)) != 0) return true;
  if ((Poll.revents & POLLIN) != 0) {
    char Byte = 0;
    return recv(Fd, &Byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
  }
  return false;
}

}  // namespace

std::size_t TInstanceServer::Serve(const THandler& Handler) {
  std::deque<TReady> Items;
  TakeReady(Items);
  // Whatever a throwing handler leaves unserved is closed, never leaked.
  struct TCloseRest {
    std::deque<TReady>& Items;
    ~TCloseRest() {
      for (const TReady& Item : Items) close(Item.Fd);
    }
  } CloseRest{Items};
  std::size_t Handled = 0;
  while (!Items.empty()) {
    const TReady Item = Items.front();
    Items.pop_front();
    const TFdCloser Closer{Item.Fd};
    if (SenderGone(Item.Fd)) continue;
    Handler(Item.Message);
    WriteAll(Item.Fd, &AckByte, 1);
    ++Handled;
  }
  return Handled;
}

bool TInstanceServer::Receive(const THandler& Handler, int TimeoutMs) {
  pollfd Poll{FReadyFd, POLLIN, 0};
  if (poll(&Poll, 1, TimeoutMs) <= 0) return false;
  return Serve(Handler) > 0;
}

}  // namespace quillon
