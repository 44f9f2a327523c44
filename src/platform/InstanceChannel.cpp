#include "platform/InstanceChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Endian.h"
#include "platform/Text.h"

namespace quillon {
namespace {

constexpr unsigned char AckByte = 1;
// How long a connected sender may take to deliver its 12 bytes.
constexpr int MessageTimeoutMs = 1000;
// How long Listen waits for another starting process to finish its own Listen.
constexpr int LockTimeoutMs = 5000;

[[noreturn]] void RaiseChannelText(std::string Message) {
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
    const int Ready = poll(&Poll, 1, static_cast<int>(Left.count()));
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
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  if (Runtime != nullptr && Runtime[0] == '/')
    return std::string(Runtime) + "/quillon/instance.sock";
  return "/tmp/quillon-" + std::to_string(geteuid()) + "/instance.sock";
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

TInstanceClient::~TInstanceClient() { close(FFd); }

bool TInstanceClient::Send(const TInstanceMessage& Message, int TimeoutMs) {
  unsigned char Wire[TInstanceMessage::WireSize];
  WriteLE32(Wire, Message.Message);
  WriteLE32(Wire + 4, Message.WParam);
  WriteLE32(Wire + 8, Message.LParam);
  if (!WriteAll(FFd, Wire, sizeof(Wire))) return false;
  unsigned char Ack = 0;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  return ReadExactly(FFd, &Ack, 1, Deadline) && Ack == AckByte;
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

TInstanceServer::TInstanceServer(int Fd, std::string Path, dev_t Device, ino_t Inode)
    : FFd(Fd), FPath(std::move(Path)), FDevice(Device), FInode(Inode) {}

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
      listen(Fd, 8) != 0 || fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK) != 0) {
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
  close(FFd);
  // A later engine may have replaced a socket it took for stale; leave that one alone.
  struct stat Info {};
  if (lstat(FPath.c_str(), &Info) == 0 && Info.st_dev == FDevice && Info.st_ino == FInode)
    unlink(FPath.c_str());
}

bool TInstanceServer::Receive(const THandler& Handler, int TimeoutMs) {
  pollfd Poll{FFd, POLLIN, 0};
  if (poll(&Poll, 1, TimeoutMs) <= 0) return false;
  const int Peer = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (Peer < 0) return false;
  const TFdCloser PeerCloser{Peer};
  unsigned char Wire[TInstanceMessage::WireSize];
  const auto Deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(MessageTimeoutMs);
  if (PeerIsSameUser(Peer) && ReadExactly(Peer, Wire, sizeof(Wire), Deadline)) {
    Handler(TInstanceMessage{ReadLE32(Wire), ReadLE32(Wire + 4), ReadLE32(Wire + 8)});
    WriteAll(Peer, &AckByte, 1);
    return true;
  }
  return false;
}

}  // namespace quillon
