/*
 * Reads the Wayland primary selection once, over a private connection that lives only for the
 * call. A first round trip lists the globals and binds the seat and the data-control manager. A
 * second creates a data-control device, whose events announce each offer, its MIME types and which
 * offer is the primary selection. The best text type of that offer is then asked for through a
 * pipe, and the owner's writes are read until it closes its end, MaxBytes is reached or the one
 * deadline for all steps passes. TSession owns every proxy and the display, so each early return
 * releases them.
 */
#include "capture/WaylandSelection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quillon::capture {
namespace {

// The data-control protocol's client side, described for libwayland as wayland-scanner
// would describe it: the requests and events in protocol order with their signatures
// ("n" new object, "o" object, "?" may be null, "s" string, "h" descriptor, a leading
// digit the version that added the message).
extern const wl_interface ManagerInterface;
extern const wl_interface DeviceInterface;
extern const wl_interface SourceInterface;
extern const wl_interface OfferInterface;

// Argument type lists, one entry per argument in signature order; NoTypes has two null entries for
// the string and descriptor arguments of send and receive.
const wl_interface* const SourceType[] = {&SourceInterface};
const wl_interface* const DeviceAndSeat[] = {&DeviceInterface, &wl_seat_interface};
const wl_interface* const OfferType[] = {&OfferInterface};
const wl_interface* const NoTypes[] = {nullptr, nullptr};

const wl_message ManagerRequests[] = {
    {"create_data_source", "n", const_cast<const wl_interface**>(SourceType)},
    {"get_data_device", "no", const_cast<const wl_interface**>(DeviceAndSeat)},
    {"destroy", "", nullptr},
};
const wl_message DeviceRequests[] = {
    {"set_selection", "?o", const_cast<const wl_interface**>(SourceType)},
    {"destroy", "", nullptr},
    {"set_primary_selection", "2?o", const_cast<const wl_interface**>(SourceType)},
};
const wl_message DeviceEvents[] = {
    {"data_offer", "n", const_cast<const wl_interface**>(OfferType)},
    {"selection", "?o", const_cast<const wl_interface**>(OfferType)},
    {"finished", "", nullptr},
    {"primary_selection", "2?o", const_cast<const wl_interface**>(OfferType)},
};
const wl_message SourceRequests[] = {
    {"offer", "s", const_cast<const wl_interface**>(NoTypes)},
    {"destroy", "", nullptr},
};
const wl_message SourceEvents[] = {
    {"send", "sh", const_cast<const wl_interface**>(NoTypes)},
    {"cancelled", "", nullptr},
};
const wl_message OfferRequests[] = {
    {"receive", "sh", const_cast<const wl_interface**>(NoTypes)},
    {"destroy", "", nullptr},
};
const wl_message OfferEvents[] = {
    {"offer", "s", const_cast<const wl_interface**>(NoTypes)},
};

// Each interface gives its name, the highest version described, then the request count and table
// and the event count and table; the counts must match the tables above.
const wl_interface ManagerInterface = {
    "zwlr_data_control_manager_v1", 2, 3, ManagerRequests, 0, nullptr};
const wl_interface DeviceInterface = {
    "zwlr_data_control_device_v1", 2, 3, DeviceRequests, 4, DeviceEvents};
const wl_interface SourceInterface = {
    "zwlr_data_control_source_v1", 1, 2, SourceRequests, 2, SourceEvents};
const wl_interface OfferInterface = {
    "zwlr_data_control_offer_v1", 1, 2, OfferRequests, 1, OfferEvents};

// Request opcodes are indexes into the request tables above.
constexpr std::uint32_t GetDataDevice = 1;
constexpr std::uint32_t ManagerDestroy = 2;
constexpr std::uint32_t DeviceDestroy = 1;
constexpr std::uint32_t OfferReceive = 0;
constexpr std::uint32_t OfferDestroy = 1;

// The text types, best first.
const char* const TextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING",
                                 "TEXT"};

struct TOffer {
  wl_proxy* Proxy = nullptr;
  std::vector<std::string> Types;
};

// Everything one read holds; the destructor tears it down from the offers back to the display.
struct TSession {
  wl_display* Display = nullptr;
  wl_proxy* Seat = nullptr;
  wl_proxy* Manager = nullptr;
  wl_proxy* Device = nullptr;
  std::vector<TOffer> Offers;
  // The offer named by the last primary_selection event; it is looked up in Offers before use.
  wl_proxy* Primary = nullptr;
  bool Finished = false;

  ~TSession() {
    for (const TOffer& Offer : Offers) Destroy(Offer.Proxy, OfferDestroy);
    if (Device != nullptr) Destroy(Device, DeviceDestroy);
    if (Manager != nullptr) Destroy(Manager, ManagerDestroy);
    // Bound at version 1, the seat has no destroy request, so only the proxy is freed.
    if (Seat != nullptr) wl_proxy_destroy(Seat);
    if (Display != nullptr) wl_display_disconnect(Display);
  }
  // Sends the interface's destroy request and frees the proxy in the same call.
  static void Destroy(wl_proxy* Proxy, std::uint32_t Opcode) {
    wl_proxy_marshal_flags(Proxy, Opcode, nullptr, wl_proxy_get_version(Proxy),
                           WL_MARSHAL_FLAG_DESTROY);
  }
  TOffer* Find(wl_proxy* Proxy) {
    for (TOffer& Offer : Offers)
      if (Offer.Proxy == Proxy) return &Offer;
    return nullptr;
  }
};

void Global(void* Data, wl_registry* Registry, std::uint32_t Name, const char* Interface,
            std::uint32_t Version) {
  auto& Session = *static_cast<TSession*>(Data);
  // Only the first seat, and the first manager of version 2 or later, are bound; later ones are
  // ignored.
  if (std::strcmp(Interface, wl_seat_interface.name) == 0 && Session.Seat == nullptr) {
    Session.Seat = static_cast<wl_proxy*>(wl_registry_bind(Registry, Name, &wl_seat_interface, 1));
  } else if (std::strcmp(Interface, ManagerInterface.name) == 0 && Version >= 2 &&
             Session.Manager == nullptr) {
    Session.Manager =
        static_cast<wl_proxy*>(wl_registry_bind(Registry, Name, &ManagerInterface, 2));
  }
}
void GlobalRemove(void* /*Data*/, wl_registry* /*Registry*/, std::uint32_t /*Name*/) {}
const wl_registry_listener RegistryListener = {Global, GlobalRemove};

// Each offer event adds one more MIME type to an offer that DataOffer recorded.
void OfferedType(void* Data, wl_proxy* Offer, const char* Type) {
  if (TOffer* Known = static_cast<TSession*>(Data)->Find(Offer)) Known->Types.emplace_back(Type);
}
struct TOfferListener {
  void (*Offer)(void*, wl_proxy*, const char*);
};
const TOfferListener OfferListener = {OfferedType};

void DataOffer(void* Data, wl_proxy* /*Device*/, wl_proxy* Offer) {
  auto& Session = *static_cast<TSession*>(Data);
  // The listener is added at once, before the next dispatch delivers this offer's type events.
  Session.Offers.push_back({Offer, {}});
  wl_proxy_add_listener(
      Offer, reinterpret_cast<void (**)()>(const_cast<TOfferListener*>(&OfferListener)), Data);
}
// The clipboard's offer is not ours to read; it is destroyed with the others.
void Selection(void* /*Data*/, wl_proxy* /*Device*/, wl_proxy* /*Offer*/) {}
void Finished(void* Data, wl_proxy* /*Device*/) { static_cast<TSession*>(Data)->Finished = true; }
void PrimarySelection(void* Data, wl_proxy* /*Device*/, wl_proxy* Offer) {
  static_cast<TSession*>(Data)->Primary = Offer;
}
struct TDeviceListener {
  void (*DataOffer)(void*, wl_proxy*, wl_proxy*);
  void (*Selection)(void*, wl_proxy*, wl_proxy*);
  void (*Finished)(void*, wl_proxy*);
  void (*PrimarySelection)(void*, wl_proxy*, wl_proxy*);
};
const TDeviceListener DeviceListener = {DataOffer, Selection, Finished, PrimarySelection};

// A round trip that gives up after the deadline (a compositor that stopped answering).
bool RoundTrip(wl_display* Display, std::chrono::steady_clock::time_point Deadline) {
  // The sync callback's done event shows that every event the compositor sent before it has been
  // dispatched.
  wl_callback* Done = wl_display_sync(Display);
  bool Arrived = false;
  static const wl_callback_listener Listener = {
      [](void* Data, wl_callback* /*Callback*/, std::uint32_t /*Serial*/) {
        *static_cast<bool*>(Data) = true;
      }};
  wl_callback_add_listener(Done, &Listener, &Arrived);
  while (!Arrived) {
    // prepare_read fails while events are queued; dispatching them can set Arrived without reading
    // the socket.
    while (wl_display_prepare_read(Display) != 0) {
      if (wl_display_dispatch_pending(Display) < 0) break;
    }
    if (Arrived) {
      wl_display_cancel_read(Display);
      break;
    }
    // Sends the sync request, and any request queued before it, before waiting.
    wl_display_flush(Display);
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    pollfd Entry{wl_display_get_fd(Display), POLLIN, 0};
    // A zero result is a timeout and a negative one an error; both give up, cancelling the
    // prepared read first.
    if (Left.count() <= 0 || poll(&Entry, 1, static_cast<int>(Left.count())) <= 0) {
      wl_display_cancel_read(Display);
      wl_callback_destroy(Done);
      return false;
    }
    if (wl_display_read_events(Display) < 0 || wl_display_dispatch_pending(Display) < 0) {
      wl_callback_destroy(Done);
      return false;
    }
  }
  wl_callback_destroy(Done);
  return true;
}

}  // namespace

// One deadline bounds every step: with TimeoutMs 500, a registry round trip of 100 ms leaves 400
// ms for the device and the owner's text.
std::optional<std::string> ReadWaylandPrimary(int TimeoutMs, std::size_t MaxBytes) {
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
  TSession Session;
  Session.Display = wl_display_connect(nullptr);
  if (Session.Display == nullptr) return std::nullopt;
  wl_registry* Registry = wl_display_get_registry(Session.Display);
  wl_registry_add_listener(Registry, &RegistryListener, &Session);
  const bool Listed = RoundTrip(Session.Display, Deadline);
  wl_registry_destroy(Registry);
  // The registry is no longer needed once the globals are bound; without both the seat and the
  // manager there is nothing to read.
  if (!Listed || Session.Manager == nullptr || Session.Seat == nullptr) return std::nullopt;

  // The null argument fills the new-id slot of get_data_device, which libwayland allocates; the
  // seat follows it.
  Session.Device =
      wl_proxy_marshal_flags(Session.Manager, GetDataDevice, &DeviceInterface,
                             wl_proxy_get_version(Session.Manager), 0, nullptr, Session.Seat);
  wl_proxy_add_listener(
      Session.Device, reinterpret_cast<void (**)()>(const_cast<TDeviceListener*>(&DeviceListener)),
      &Session);
  // The current selections are announced as soon as the device exists.
  if (!RoundTrip(Session.Display, Deadline)) return std::nullopt;
  const TOffer* Primary = Session.Primary != nullptr ? Session.Find(Session.Primary) : nullptr;
  // An empty selection and an offer never announced both read as empty text, not as failure.
  if (Primary == nullptr) return std::string();
  const char* Type = nullptr;
  // Candidates are tried in TextTypes order, so an offer of STRING and text/plain;charset=utf-8
  // yields the UTF-8 type.
  for (const char* Candidate : TextTypes) {
    for (const std::string& Offered : Primary->Types)
      if (Type == nullptr && Offered == Candidate) Type = Candidate;
  }
  if (Type == nullptr) return std::string();

  int Pipe[2];
  // O_CLOEXEC keeps both ends out of any child process; a failed pipe reads as empty text.
  if (pipe2(Pipe, O_CLOEXEC) != 0) return std::string();
  wl_proxy_marshal_flags(Primary->Proxy, OfferReceive, nullptr,
                         wl_proxy_get_version(Primary->Proxy), 0, Type, Pipe[1]);
  wl_display_flush(Session.Display);
  // Our copy of the write end is closed so that read returns 0 once the owner closes its own.
  close(Pipe[1]);
  // The owner writes the text and closes its end.
  std::string Text;
  char Buffer[4096];
  // A read may pass MaxBytes by up to one buffer: at 260000 of 262144 bytes, a full read brings
  // the text to 264096, which is cut back below.
  while (Text.size() < MaxBytes) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    pollfd Entry{Pipe[0], POLLIN, 0};
    // Stops at the deadline or on a poll error, and below at end of file or a read error; text
    // read so far is kept.
    if (Left.count() <= 0 || poll(&Entry, 1, static_cast<int>(Left.count())) <= 0) break;
    const ssize_t Count = read(Pipe[0], Buffer, sizeof(Buffer));
    if (Count <= 0) break;
    Text.append(Buffer, static_cast<std::size_t>(Count));
  }
  close(Pipe[0]);
  if (Text.size() > MaxBytes) Text.resize(MaxBytes);
  return Text;
}

}  // namespace quillon::capture
