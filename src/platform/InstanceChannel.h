#pragma once
// The single-instance channel: how a second start of the program finds the running
// engine of the same user and hands it one command.
//
// The engine listens on a Unix domain stream socket in a folder only the user may enter
// (mode 0700, owned by the user). A sender connects, writes one 12-byte message and waits
// for a one-byte acknowledgement, so a send returns once the engine has handled the
// message. Both sides check the other's user id (SO_PEERCRED). Wire format:
// docs/formats/instance-channel.md.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Exceptions.h"

namespace quillon {

// The window messages the channel carries, with the numbers the program always used.
enum TInstanceMessageId : std::uint32_t {
  imClose = 0x0010,        // close the running engine
  imTrayNotify = 1025,     // the tray icon's notification; with LParam imDoubleClick: activate
  imDoubleClick = 0x0203,  // 515
};

struct TInstanceMessage {
  std::uint32_t Message = 0;
  std::uint32_t WParam = 0;
  std::uint32_t LParam = 0;

  static constexpr std::size_t WireSize = 12;
  static TInstanceMessage Close() { return {imClose, 0, 0}; }
  static TInstanceMessage Activate() { return {imTrayNotify, 0, imDoubleClick}; }
  bool operator==(const TInstanceMessage&) const = default;
};

// The socket path: $XDG_RUNTIME_DIR/quillon/instance.sock when XDG_RUNTIME_DIR is an
// absolute path, else /tmp/quillon-<uid>/instance.sock. Computes the path only.
std::string InstanceSocketPath();

// Creates Folder (one level, mode 0700) when missing and checks that it is a real folder
// (not a link) owned by this user that no one else may enter; tightens the mode of our
// own folder when it is looser. Raises EInstanceChannelError otherwise.
void SecureInstanceFolder(const std::string& Folder);

// A connection to a running engine.
class TInstanceClient {
 public:
  explicit TInstanceClient(int Fd) : FFd(Fd) {}
  ~TInstanceClient();
  TInstanceClient(const TInstanceClient&) = delete;
  TInstanceClient& operator=(const TInstanceClient&) = delete;

  // Sends Message and waits up to TimeoutMs for the acknowledgement. False when the
  // engine went away or did not answer in time. One message per connection.
  bool Send(const TInstanceMessage& Message, int TimeoutMs = 5000);

 private:
  int FFd;
};

// Connects to the engine listening at SocketPath. Not found (no socket file, or a stale
// one nobody listens on) is an empty result. A listener of another user is refused with
// EInstanceChannelError, as are other socket failures.
std::unique_ptr<TInstanceClient> FindPreviousInstance(const std::string& SocketPath);

// The engine's side. Messages reach the owner through the handler given to Receive.
class TInstanceServer {
 public:
  using THandler = std::function<void(const TInstanceMessage&)>;

  // Makes this process the listener at SocketPath: secures the folder, replaces a stale
  // socket file and binds. Returns nullptr when another process already listens there
  // (two starts raced and the other won): the caller is then a second instance and
  // hands its command over with FindPreviousInstance. Raises EInstanceChannelError when
  // the folder is unsafe or the socket cannot be made.
  static std::unique_ptr<TInstanceServer> Listen(const std::string& SocketPath);
  // Stops listening and removes the socket file when it is still the one we made.
  ~TInstanceServer();
  TInstanceServer(const TInstanceServer&) = delete;
  TInstanceServer& operator=(const TInstanceServer&) = delete;

  // The listening descriptor (non-blocking): readable when a sender connects. An event
  // loop watches it and calls Receive(0) when it is readable.
  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }

  // Waits up to TimeoutMs (0: do not wait, negative: forever) for one sender, reads its
  // message, calls Handler and then acknowledges. Returns true when a message was
  // handled; false when none came, the peer belongs to another user, or it sent nothing
  // whole within a second.
  bool Receive(const THandler& Handler, int TimeoutMs);

 private:
  TInstanceServer(int Fd, std::string Path, dev_t Device, ino_t Inode);

  int FFd;
  std::string FPath;
  dev_t FDevice;
  ino_t FInode;
};

}  // namespace quillon
