/*
 * Exposes the plug-in server to C plug-ins. A constant table of slot functions is installed in
 * each server's face, and each slot gets the C++ server back from the face pointer, turns
 * pointer-and-length text into string views and calls the matching virtual operation inside
 * Guarded. Inside Guarded, a std::exception becomes a reported failure and a zero answer.
 * TqlPluginServer carries out the operations over the collection's lookup, settings, window and
 * event-loop services, and keeps per-plug-in state: language references, registered messages,
 * controlled windows, descriptor watches and a liveness token. Events run the other way through
 * the Raise methods, which call handlers stored in the face; RaiseServerQuit clears them, then
 * Quitted stops posted work and watches.
 */
#include "plugins/PluginServer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "platform/Text.h"
#include "plugins/PluginCollection.h"
#include "plugins/PluginController.h"
#include "plugins/PluginSettings.h"

namespace quillon {

namespace {

// A null Text gives an empty view whatever Length says, so a plug-in may pass nullptr with any
// length and nothing is read through it.
std::string_view View(const char* Text, size_t Length) {
  return Text != nullptr ? std::string_view(Text, Length) : std::string_view();
}

// Runs an operation for the plug-in: nothing may unwind into C. The family and the
// standard library's failures are reported; the answer is then Failed.
template <class R, class F>
R Guarded(QlPluginServer* Face, R Failed, F&& Body) {
  // FromFace reads the owner stored beside the face; a null face gives nullptr, and the slot
  // answers Failed without calling anything.
  TqlCustomPluginServer* Server = TqlCustomPluginServer::FromFace(Face);
  if (Server == nullptr) return Failed;
  try {
    return Body(*Server);
  } catch (const std::exception& Failure) {
    // ReportFailure is noexcept, so reporting the failure cannot throw again out of this handler
    // and into the C caller.
    Server->ReportFailure(Failure);
    return Failed;
  }
}

QlLanguageRef SlotGetLanguageRef(QlPluginServer* S, const char* Text, size_t TextLength,
                                 const char* MetaLang, size_t MetaLangLength, const char* Url,
                                 size_t UrlLength) {
  // GetLanguageRef numbers references from 1, so the failure answer 0 never collides with a real
  // reference.
  return Guarded<QlLanguageRef>(S, 0, [&](TqlCustomPluginServer& Server) {
    return Server.GetLanguageRef(View(Text, TextLength), View(MetaLang, MetaLangLength),
                                 View(Url, UrlLength));
  });
}

int32_t SlotLookup(QlPluginServer* S, QlLanguageRef LanguageRef, const char* Word,
                   size_t WordLength, int32_t StartPos, const char* Context, size_t ContextLength,
                   int32_t MouseX, int32_t MouseY, QlWindow FocusWin) {
  // On failure this answers 0; TqlPluginServer::Lookup itself answers -1 when no lookup service
  // exists.
  return Guarded<int32_t>(S, 0, [&](TqlCustomPluginServer& Server) {
    return Server.Lookup(LanguageRef, View(Word, WordLength), StartPos,
                         View(Context, ContextLength), MouseX, MouseY, FocusWin);
  });
}

void SlotReleaseLanguageRef(QlPluginServer* S, QlLanguageRef LanguageRef) {
  // Guarded needs a result type, so each void operation runs through Guarded<int> with a dummy 0
  // that is discarded.
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.ReleaseLanguageRef(LanguageRef);
    return 0;
  });
}

int32_t SlotGetSettings(QlPluginServer* S, QlPluginSettings* Settings) {
  // Checked before anything else because GetSettings reads the caller's size from the record's
  // first two bytes.
  if (Settings == nullptr) return 0;
  return Guarded<int32_t>(S, 0, [&](TqlCustomPluginServer& Server) {
    // The record goes down as raw bytes so that FillPluginSettings writes it field by field, up to
    // the caller's size, rather than as a whole struct.
    return Server.GetSettings(reinterpret_cast<std::uint8_t*>(Settings));
  });
}

void SlotRegisterPluginMessage(QlPluginServer* S, uint32_t Msg) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.RegisterPluginMessage(Msg);
    return 0;
  });
}

void SlotUnregisterPluginMessage(QlPluginServer* S, uint32_t Msg) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.UnregisterPluginMessage(Msg);
    return 0;
  });
}

void SlotDebugMsg(QlPluginServer* S, const char* Msg, size_t Length, int32_t Code) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.DebugMsg(View(Msg, Length), Code);
    return 0;
  });
}

int32_t SlotCanLookupInWin(QlPluginServer* S, QlWindow Win, int32_t MouseX, int32_t MouseY) {
  return Guarded<int32_t>(S, 0, [&](TqlCustomPluginServer& Server) {
    // The C side gets 1 or 0 in place of a bool.
    return Server.CanLookupInWin(Win, MouseX, MouseY) ? 1 : 0;
  });
}

size_t SlotGetGUIText(QlPluginServer* S, const char* Ident, size_t IdentLength, char* Text,
                      size_t TextSize) {
  return Guarded<size_t>(S, 0, [&](TqlCustomPluginServer& Server) {
    // The slot answers with the full length even when the copy is cut short, so a caller can size
    // its buffer. With TextSize 4 and a 6-byte answer, 3 bytes and a terminator are written and 6
    // is returned.
    const std::string Answer = Server.GetGUIText(View(Ident, IdentLength));
    // With no buffer or a zero size nothing is written, so a caller can ask for the length first.
    if (Text != nullptr && TextSize > 0) {
      // TextSize - 1 leaves room for the terminator; the TextSize > 0 test above keeps it from
      // wrapping around.
      const size_t Copied = std::min(Answer.size(), TextSize - 1);
      std::memcpy(Text, Answer.data(), Copied);
      Text[Copied] = '\0';
    }
    return Answer.size();
  });
}

void SlotRegisterControlledWin(QlPluginServer* S, QlWindow Win) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.RegisterControlledWin(Win);
    return 0;
  });
}

void SlotUnRegisterControlledWin(QlPluginServer* S, QlWindow Win) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.UnRegisterControlledWin(Win);
    return 0;
  });
}

void SlotCancelLookup(QlPluginServer* S, int32_t LookupId, int32_t CloseImmediately) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    // Any nonzero CloseImmediately counts as true.
    Server.CancelLookup(LookupId, CloseImmediately != 0);
    return 0;
  });
}

// The reserved slots hold their places so the entries after them stay at their positions in the
// table.
int32_t SlotReserved12(QlPluginServer* /*S*/) { return 0; }

int32_t SlotQuickSearch(QlPluginServer* S, QlLanguageRef LanguageRef, const char* Word,
                        size_t WordLength, int32_t StartPos, const char* Context,
                        size_t ContextLength, int32_t BreakOnHit) {
  return Guarded<int32_t>(S, 0, [&](TqlCustomPluginServer& Server) {
    return Server.QuickSearch(LanguageRef, View(Word, WordLength), StartPos,
                              View(Context, ContextLength), BreakOnHit != 0);
  });
}

void SlotReserved14(QlPluginServer* /*S*/) {}

int32_t SlotPostToMainThread(QlPluginServer* S, void (*Func)(void*, QlPluginServer*), void* Data) {
  // A null callback is refused with 0 before the server is even looked up.
  if (Func == nullptr) return 0;
  return Guarded<int32_t>(S, 0, [&](TqlCustomPluginServer& Server) {
    return Server.PostToMainThread(Func, Data) ? 1 : 0;
  });
}

int32_t SlotWatchDescriptor(QlPluginServer* S, int32_t Fd,
                            void (*Func)(void*, QlPluginServer*, int32_t), void* Data) {
  // Negative descriptors and null callbacks are refused with 0, the same answer as a failed watch,
  // since watch ids start at 1.
  if (Func == nullptr || Fd < 0) return 0;
  return Guarded<int32_t>(
      S, 0, [&](TqlCustomPluginServer& Server) { return Server.WatchDescriptor(Fd, Func, Data); });
}

void SlotUnwatchDescriptor(QlPluginServer* S, int32_t WatchId) {
  Guarded<int>(S, 0, [&](TqlCustomPluginServer& Server) {
    Server.UnwatchDescriptor(WatchId);
    return 0;
  });
}

// Aggregate initialization fills fields by position, so this order must match the field order of
// QlPluginServerTable; the leading size and version travel with the table to the plug-in.
constexpr QlPluginServerTable ServerTable = {
    sizeof(QlPluginServerTable),
    QL_PLUGIN_SERVER_VERSION,
    SlotGetLanguageRef,
    SlotLookup,
    SlotReleaseLanguageRef,
    SlotGetSettings,
    SlotRegisterPluginMessage,
    SlotUnregisterPluginMessage,
    SlotDebugMsg,
    SlotCanLookupInWin,
    SlotGetGUIText,
    SlotRegisterControlledWin,
    SlotUnRegisterControlledWin,
    SlotCancelLookup,
    SlotReserved12,
    SlotQuickSearch,
    SlotReserved14,
    SlotPostToMainThread,
    SlotWatchDescriptor,
    SlotUnwatchDescriptor,
};

// The word's start as a UTF-16 index into Context, from the plug-in's byte offset.
std::int32_t CursorIndex(std::string_view Context, std::int32_t StartPos) {
  // StartPos is clamped to the context's byte range, so a negative or oversized offset becomes 0
  // or the end and never reaches outside Context.
  const auto Bytes = static_cast<std::size_t>(
      std::clamp<std::int64_t>(StartPos, 0, static_cast<std::int64_t>(Context.size())));
  // The byte prefix is converted and its UTF-16 length counted. In "héllo" a StartPos of 3 covers
  // 'h' and the two-byte 'é', giving index 2.
  return static_cast<std::int32_t>(Utf8ToWide(Context.substr(0, Bytes)).size());
}

}  // namespace

// Every face points at the one constant table; Owner lets FromFace get from the face pointer back
// to this object.
TqlCustomPluginServer::TqlCustomPluginServer() {
  FFace.Face.Table = &ServerTable;
  FFace.Face.ServerSize = sizeof(QlPluginServer);
  FFace.Face.Version = QL_PLUGIN_SERVER_VERSION;
  FFace.Owner = this;
}

TqlCustomPluginServer* TqlCustomPluginServer::FromFace(QlPluginServer* Face) {
  if (Face == nullptr) return nullptr;
  // The cast is valid only for faces made by this class: Face is TFace's first member, so its
  // address is the pair's address.
  return reinterpret_cast<TFace*>(Face)->Owner;
}

void TqlCustomPluginServer::RaiseServerQuit() {
  // The handler and its data are copied out before ClearEvents wipes those fields of the face.
  const QlServerQuitEvent Handler = FFace.Face.OnServerQuit;
  void* Data = FFace.Face.OnServerQuitData;
  // Cleared first: after this the plug-in's code is never called through the server.
  ClearEvents();
  // The face pointer passed to the handler stays valid, because the server object itself lives on.
  if (Handler != nullptr) Handler(Data, &FFace.Face);
  // Quitted runs only after the handler has returned. Work the handler posted is then skipped when
  // its liveness check fails, and its watches are dropped.
  Quitted();
}

void TqlCustomPluginServer::RaiseSettingsChanged(const QlPluginSettings& Settings) {
  // Each Raise method does nothing until the plug-in has stored a handler in the face.
  if (FFace.Face.OnSettingsChanged != nullptr)
    FFace.Face.OnSettingsChanged(FFace.Face.OnSettingsChangedData, &FFace.Face, &Settings);
}

void TqlCustomPluginServer::RaisePluginMessage(std::uint32_t Msg, std::int64_t LParam,
                                               std::int64_t WParam, std::uint32_t Time,
                                               std::int32_t MouseX, std::int32_t MouseY) {
  if (FFace.Face.OnPluginMessage != nullptr)
    FFace.Face.OnPluginMessage(FFace.Face.OnPluginMessageData, &FFace.Face, Msg, LParam, WParam,
                               Time, MouseX, MouseY);
}

void TqlCustomPluginServer::RaiseInvoke(std::int32_t A, std::int32_t B) {
  if (FFace.Face.OnInvoke != nullptr)
    FFace.Face.OnInvoke(FFace.Face.OnInvokeData, &FFace.Face, A, B);
}

void TqlCustomPluginServer::ClearEvents() {
  FFace.Face.OnServerQuit = nullptr;
  FFace.Face.OnServerQuitData = nullptr;
  FFace.Face.OnSettingsChanged = nullptr;
  FFace.Face.OnSettingsChangedData = nullptr;
  FFace.Face.OnPluginMessage = nullptr;
  FFace.Face.OnPluginMessageData = nullptr;
  FFace.Face.OnInvoke = nullptr;
  FFace.Face.OnInvokeData = nullptr;
}

// The collection is held by pointer so that an automation server can drop it through
// CollectionGone.
TqlPluginServer::TqlPluginServer(TPluginCollection& Collection) : FCollection(&Collection) {}

QlLanguageRef TqlPluginServer::GetLanguageRef(std::string_view Text, std::string_view MetaLang,
                                              std::string_view Url) {
  // Without a collection or lookup service, the reference still gets a number, with an empty
  // language list.
  TPluginLookups* Lookups = FCollection != nullptr ? FCollection->Lookups() : nullptr;
  std::vector<std::uint8_t> Languages;
  if (Lookups != nullptr)
    Languages = Lookups->ChooseLanguages(Utf8ToWide(Text), Utf8ToAnsi(Url), Utf8ToAnsi(MetaLang));
  // Numbers count up from 1 and are not reused, so a released reference is not confused with a
  // later one.
  const QlLanguageRef Ref = FNextLanguageRef++;
  // The entry stays until ReleaseLanguageRef erases it; Lookup and QuickSearch copy its language
  // list into each request.
  FLanguageRefs.emplace(Ref, std::move(Languages));
  return Ref;
}

std::int32_t TqlPluginServer::Lookup(QlLanguageRef LanguageRef, std::string_view Word,
                                     std::int32_t StartPos, std::string_view Context,
                                     std::int32_t MouseX, std::int32_t MouseY, QlWindow FocusWin) {
  TPluginLookups* Lookups = FCollection != nullptr ? FCollection->Lookups() : nullptr;
  // -1 tells the plug-in that no lookup could start.
  if (Lookups == nullptr) return -1;
  TLookupRequest Request;
  Request.Word = Utf8ToWide(Word);
  Request.Context = Utf8ToWide(Context);
  // StartPos arrives as a byte offset into the UTF-8 context, but the request carries wide text,
  // so the index is recomputed.
  Request.CursorPos = CursorIndex(Context, StartPos);
  // An unknown or released reference leaves Languages empty; it does not fail the lookup.
  if (const auto Found = FLanguageRefs.find(LanguageRef); Found != FLanguageRefs.end())
    Request.Languages = Found->second;
  // Plug-in lookups compare words by the user's plug-in search options, when settings exist.
  if (TQuillonSettings* Settings = FCollection->Settings())
    Request.Comparison = Settings->PluginSearchOptions();
  // The mouse position and the focus window, stored as an integer, form the request's origin.
  Request.Origin = {MouseX, MouseY, static_cast<std::uintptr_t>(FocusWin)};
  Request.Caller = TLookupCaller::PlugIn;
  return Lookups->Lookup(Request);
}

void TqlPluginServer::ReleaseLanguageRef(QlLanguageRef LanguageRef) {
  // Erasing a reference that was never handed out does nothing.
  FLanguageRefs.erase(LanguageRef);
}

std::int32_t TqlPluginServer::GetSettings(std::uint8_t* Record) {
  // The caller's record size is read little-endian from bytes 0 and 1: bytes 0x0C 0x00 mean 12.
  const auto Size = static_cast<std::size_t>(Record[0] | (Record[1] << 8));
  return FillPluginSettings(
      Record, Size,
      FCollection != nullptr ? FCollection->SettingsValues() : TPluginSettingsValues{});
}

void TqlPluginServer::RegisterPluginMessage(std::uint32_t Msg) {
  // Registering twice keeps one entry, so a single unregister removes the message.
  if (!HasMessage(Msg)) FMessages.push_back(Msg);
}

// std::erase removes every matching entry.
void TqlPluginServer::UnregisterPluginMessage(std::uint32_t Msg) { std::erase(FMessages, Msg); }

void TqlPluginServer::DebugMsg(std::string_view /*Msg*/, std::int32_t /*Code*/) {}

bool TqlPluginServer::CanLookupInWin(QlWindow Window, std::int32_t MouseX, std::int32_t MouseY) {
  // Without a collection the answer is false.
  return FCollection != nullptr && FCollection->CanLookupInWin(Window, this, MouseX, MouseY);
}

std::string TqlPluginServer::GetGUIText(std::string_view Ident) { return std::string(Ident); }

void TqlPluginServer::RegisterControlledWin(QlWindow Window) {
  // As with messages, a window is listed at most once.
  if (!ControlsWindow(Window)) FControlledWindows.push_back(Window);
}

void TqlPluginServer::UnRegisterControlledWin(QlWindow Window) {
  std::erase(FControlledWindows, Window);
}

void TqlPluginServer::CancelLookup(std::int32_t LookupId, bool CloseImmediately) {
  // Without a collection the request is dropped.
  if (FCollection != nullptr) FCollection->Windows().CancelLookup(LookupId, CloseImmediately);
}

std::int32_t TqlPluginServer::QuickSearch(QlLanguageRef LanguageRef, std::string_view Word,
                                          std::int32_t StartPos, std::string_view Context,
                                          bool BreakOnHit) {
  TPluginLookups* Lookups = FCollection != nullptr ? FCollection->Lookups() : nullptr;
  if (Lookups == nullptr) return 0;
  TLookupRequest Request;
  Request.Word = Utf8ToWide(Word);
  Request.Context = Utf8ToWide(Context);
  Request.CursorPos = CursorIndex(Context, StartPos);
  if (const auto Found = FLanguageRefs.find(LanguageRef); Found != FLanguageRefs.end())
    Request.Languages = Found->second;
  Request.Caller = TLookupCaller::PlugIn;
  // Quick searches stay out of the history and only count dictionaries. BreakOnHit asks for
  // AnyDictionary scope; otherwise every dictionary is counted, and the answer is that count.
  Request.AddToHistory = false;
  Request.Scope = BreakOnHit ? TLookupScope::AnyDictionary : TLookupScope::CountDictionaries;
  return Lookups->CountDictionaries(Request);
}

bool TqlPluginServer::PostToMainThread(void (*Func)(void*, QlPluginServer*), void* Data) {
  TPluginEventLoop* Loop = FCollection != nullptr ? FCollection->EventLoop() : nullptr;
  // Refused with no event loop, or after Quitted has reset FAlive.
  if (Loop == nullptr || !FAlive) return false;
  // The task holds only a weak_ptr, so it does not keep the token alive. Once Quitted resets
  // FAlive, lock fails and Func is skipped.
  Loop->Post([Alive = std::weak_ptr<int>(FAlive), Func, Data, Face = Face()] {
    // Checked on the interface thread, where the quit happens too.
    if (Alive.lock()) Func(Data, Face);
  });
  return true;
}

std::int32_t TqlPluginServer::WatchDescriptor(std::int32_t Fd,
                                              void (*Func)(void*, QlPluginServer*, std::int32_t),
                                              void* Data) {
  TPluginEventLoop* Loop = FCollection != nullptr ? FCollection->EventLoop() : nullptr;
  if (Loop == nullptr || !FAlive) return 0;
  // Ids start at 1, which keeps 0 free as the failure answer.
  const std::int32_t Id = FNextWatch++;
  // The loop's watch handle is kept under its id. The callback first checks the id is still
  // present, so after UnwatchDescriptor or Quitted erases it, Func is not called.
  FWatches[Id] = Loop->Watch(Fd, [this, Id, Fd, Func, Data] {
    if (FWatches.contains(Id)) Func(Data, Face(), Fd);
  });
  return Id;
}

void TqlPluginServer::UnwatchDescriptor(std::int32_t WatchId) { FWatches.erase(WatchId); }

void TqlPluginServer::Quitted() {
  // FAlive is the token's only shared owner, so resetting it expires the weak_ptr of every posted
  // task; clearing FWatches drops every watch handle.
  FAlive.reset();
  FWatches.clear();
}

void TqlPluginServer::ReportFailure(const std::exception& Failure) noexcept {
  // Without a collection the failure goes unreported.
  if (FCollection != nullptr) FCollection->Errors().HandleError(Failure, true);
}

bool TqlPluginServer::DispatchMessage(std::uint32_t Msg, std::int64_t LParam, std::int64_t WParam,
                                      std::uint32_t Time, std::int32_t MouseX,
                                      std::int32_t MouseY) {
  // Both must hold: a handler set and the message registered. Otherwise false tells the caller the
  // plug-in did not take the message.
  if (!HasPluginMessage() || !HasMessage(Msg)) return false;
  RaisePluginMessage(Msg, LParam, WParam, Time, MouseX, MouseY);
  return true;
}

bool TqlPluginServer::ControlsWindow(QlWindow Window) const {
  return std::find(FControlledWindows.begin(), FControlledWindows.end(), Window) !=
         FControlledWindows.end();
}

bool TqlPluginServer::HasMessage(std::uint32_t Msg) const {
  return std::find(FMessages.begin(), FMessages.end(), Msg) != FMessages.end();
}

TAutPluginServer::TAutPluginServer(TPluginCollection& Collection) : TqlPluginServer(Collection) {
  // The server enters the collection's automation list here, and the destructor takes it out.
  Collection.AddAutomationServer(*this);
}

TAutPluginServer::~TAutPluginServer() {
  // The destructor also detaches the server from any controller set through SetController.
  if (FController != nullptr) FController->Disconnect(*this);
  // FCollection is null after CollectionGone, so a server that outlives the collection skips the
  // removal.
  if (FCollection != nullptr) FCollection->RemoveAutomationServer(*this);
}

}  // namespace quillon
