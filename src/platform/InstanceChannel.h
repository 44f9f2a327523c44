#pragma once
// The single-instance channel: how a start of the program claims the engine role, and
// how a later start finds the engine of the same user and hands it one command.
//
// The engine listens on a Unix domain stream socket in a folder only the user may enter
// (mode 0700, owned by the user). Listening is the claim: a start listens before its
// engine starts up, so a start that comes during a long start-up finds the starting
// engine and hands its command over instead of becoming a second engine. A sender
// connects, writes one 12-byte message, gets a "received" byte at once and the
// acknowledgement once the engine has handled the message (a starting engine handles
// it when its start-up is done). Both sides check the other's user id (SO_PEERCRED).
// Wire format: docs/formats/instance-channel.md.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Exceptions.h"

namespace quillon {

// The window messages the channel carries, with the numbers the program always used.
namespace InstanceMessageId {
inline constexpr std::uint32_t Close = 0x0010;  // close the running engine
// The tray icon's notification; with LParam DoubleClick: activate.
inline constexpr std::uint32_t TrayNotify = 1025;
inline constexpr std::uint32_t DoubleClick = 0x0203;  // 515
// With LParam LeftButtonDown and WParam ControlHeld: a click on the icon with Ctrl,
// which opens the configuration window ("quillon /config" sends it).
inline constexpr std::uint32_t LeftButtonDown = 0x0201;  // 513
inline constexpr std::uint32_t ControlHeld = 0x0008;
// A text for the viewer to look up: LParam is its length in bytes, the UTF-16LE text
// follows the 12 bytes.
inline constexpr std::uint32_t CopyData = 0x004A;
// WParam of a CopyData message whose text is a selection to be cut to its word and
// sentence ("quillon /capture"), rather than the word itself; empty: the engine reads
// the selection itself.
inline constexpr std::uint32_t CapturedSelection = 1;
}  // namespace InstanceMessageId

struct TInstanceMessage {
  std::uint32_t Message = 0;
  std::uint32_t WParam = 0;
  std::uint32_t LParam = 0;
  // The bytes after the 12 (CopyData only): LParam of them.
  std::string Data;

  static constexpr std::size_t WireSize = 12;
  // The most bytes a CopyData message may carry; a longer one is dropped unanswered.
  static constexpr std::uint32_t MaxData = 64 * 1024;
  static TInstanceMessage Close() { return {InstanceMessageId::Close, 0, 0, {}}; }
  static TInstanceMessage Activate() {
    return {InstanceMessageId::TrayNotify, 0, InstanceMessageId::DoubleClick, {}};
  }
  static TInstanceMessage Configure() {
    return {InstanceMessageId::TrayNotify,
            InstanceMessageId::ControlHeld,
            InstanceMessageId::LeftButtonDown,
            {}};
  }
  // Text (at most MaxData / 2 UTF-16 code units; longer text is cut) as UTF-16LE.
  static TInstanceMessage CopyData(std::u16string_view Text);
  // The same with WParam CapturedSelection.
  static TInstanceMessage CaptureSelection(std::u16string_view Text);
  // The text of a CopyData message (an odd last byte is dropped).
  std::u16string Text() const;
  bool operator==(const TInstanceMessage&) const = default;
};

// The socket path: $XDG_RUNTIME_DIR/quillon/instance.sock when XDG_RUNTIME_DIR is an
// absolute path. Otherwise <tmp>/quillon-<uid>/instance.sock (<tmp>: TMPDIR when it is
// an absolute path, else /tmp), unless that name is taken by something that is not this
// user's own folder: anyone may make it first there, and a folder of someone else is
// not ours to use. Then the user's cache folder ($XDG_CACHE_HOME/quillon, else
// $HOME/.cache/quillon), which nobody else can make, holds the socket; its missing
// parents are made (mode 0700) here. Otherwise computes the path only: a runtime folder
// that does not exist is not created, and Listen then raises.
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

  // Sends Message, waits up to TimeoutMs for the engine to say it received it, then
  // up to AckTimeoutMs (negative: for as long as the engine keeps the connection) for
  // the acknowledgement (a starting engine answers when its start-up is done). False
  // when the engine went away, did not answer in time or dropped the message. One
  // message per connection.
  bool Send(const TInstanceMessage& Message, int TimeoutMs = 5000, int AckTimeoutMs = -1);
  // After a false Send: the engine had the message but did not handle it within
  // AckTimeoutMs.
  bool TimedOut() const { return FTimedOut; }

 private:
  int FFd;
  bool FTimedOut = false;
};

// Connects to the engine listening at SocketPath. Not found (no socket file, or a stale
// one nobody listens on) is an empty result. A listener of another user is refused with
// EInstanceChannelError, as are other socket failures.
std::unique_ptr<TInstanceClient> FindPreviousInstance(const std::string& SocketPath);

// The engine's side. A service thread accepts and reads connections side by side, so a
// silent or slow sender holds up no other; complete messages wait in arrival order
// until the owner serves them. At most MaxConnections connections are open at once;
// one more closes the oldest connection that has not delivered its message yet (or,
// when every one has, is closed itself).
class TInstanceServer {
 public:
  using THandler = std::function<void(const TInstanceMessage&)>;
  static constexpr std::size_t MaxConnections = 64;
  // How long a connected sender may take to deliver its 12 bytes.
  static constexpr int MessageTimeoutMs = 1000;

  // Makes this process the listener at SocketPath: secures the folder, replaces a stale
  // socket file and binds. Returns nullptr when another process already listens there
  // (a running or starting engine): the caller hands its command over with
  // FindPreviousInstance. Raises EInstanceChannelError when the folder is missing or
  // unsafe or the socket cannot be made.
  static std::unique_ptr<TInstanceServer> Listen(const std::string& SocketPath);
  // Stops the service thread, closes every connection (their senders see the engine
  // go) and removes the socket file when it is still the one we made.
  ~TInstanceServer();
  TInstanceServer(const TInstanceServer&) = delete;
  TInstanceServer& operator=(const TInstanceServer&) = delete;

  // Readable while messages wait for Serve; an event loop watches it.
  int Fd() const { return FReadyFd; }
  const std::string& Path() const { return FPath; }
  // The socket's folder, private to the user: what else belongs to this engine (its
  // shared block) lives there.
  const std::string& Folder() const { return FFolder; }

  // Handles every waiting message in arrival order: a message whose sender has gone
  // is dropped unhandled; for the others Handler runs on the calling thread and the
  // sender is acknowledged. Returns the number handled.
  std::size_t Serve(const THandler& Handler);
  // Waits up to TimeoutMs (0: do not wait, negative: forever) for a message, then
  // serves what waits. True when at least one message was handled.
  bool Receive(const THandler& Handler, int TimeoutMs);

 private:
  struct TReady {
    int Fd;
    TInstanceMessage Message;
  };

  TInstanceServer(int ListenFd, std::string Path, dev_t Device, ino_t Inode);
  void Run();
  void TakeReady(std::deque<TReady>& Into);

  int FListenFd;
  int FReadyFd = -1;  // eventfd: counts messages handed to the owner
  int FStopFd = -1;   // eventfd: tells the service thread to end
  std::string FPath;
  dev_t FDevice;
  ino_t FInode;
  std::string FFolder;
  std::mutex FLock;
  std::deque<TReady> FReady;
  std::thread FThread;
};

}  // namespace quillon
