#pragma once
// What the plug-in host needs from the layers above it and beside it, as small
// interfaces the program implements and wires in: the windows (which are the program's
// own, a window's top-level ancestor and class, the viewer's CancelLookup) and the
// lookups. Every call comes on the user-interface thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/LookupRequest.h"
#include "platform/Text.h"

namespace quillon {

class TLookupService;

class TPluginWindows {
 public:
  virtual ~TPluginWindows() = default;
  // The top-level ancestor of Window (Window itself when it has no parent); 0 when
  // Window is 0 or unknown.
  virtual std::uint64_t TopLevelWindow(std::uint64_t Window) = 0;
  // Whether the top-level window Top is one of the program's own.
  virtual bool IsOwnWindow(std::uint64_t Top) = 0;
  // The window's class name (on X11 the class part of WM_CLASS); empty when unknown.
  virtual std::string WindowClass(std::uint64_t Window) = 0;
  // The program's main window and its configuration window; 0 when there is none.
  virtual std::uint64_t MainWindow() = 0;
  virtual std::uint64_t ConfigWindow() = 0;
  // Forwards a plug-in's CancelLookup to the viewer, when there is one.
  virtual void CancelLookup(std::int32_t LookupId, bool CloseImmediately) = 0;
};

// A host without windows: every window is its own top level, none is the program's.
class TNoPluginWindows final : public TPluginWindows {
 public:
  std::uint64_t TopLevelWindow(std::uint64_t Window) override { return Window; }
  bool IsOwnWindow(std::uint64_t /*Top*/) override { return false; }
  std::string WindowClass(std::uint64_t /*Window*/) override { return {}; }
  std::uint64_t MainWindow() override { return 0; }
  std::uint64_t ConfigWindow() override { return 0; }
  void CancelLookup(std::int32_t /*LookupId*/, bool /*CloseImmediately*/) override {}
};

// The program's event loop, for plug-ins that wait for input of their own.
class TPluginEventLoop {
 public:
  virtual ~TPluginEventLoop() = default;
  // Runs Work on the interface thread after the call has returned. Any thread may call it.
  virtual void Post(std::function<void()> Work) = 0;
  // A watch lasts as long as its handle; destroying the handle (also from inside Ready)
  // ends it.
  class TWatch {
   public:
    virtual ~TWatch() = default;
  };
  // Calls Ready on the interface thread whenever Fd is readable. Interface thread only.
  virtual std::unique_ptr<TWatch> Watch(int Fd, std::function<void()> Ready) = 0;
};

class TPluginLookups {
 public:
  virtual ~TPluginLookups() = default;
  // Looks Request up for the viewer; answers the lookup id (-1 refused, 0 nothing found).
  virtual std::int32_t Lookup(const TLookupRequest& Request) = 0;
  // How many dictionaries know the word (Request.Scope says whether to stop at one).
  virtual std::int32_t CountDictionaries(const TLookupRequest& Request) = 0;
  // The languages chosen from a text sample, its address and its declared codes.
  virtual std::vector<std::uint8_t> ChooseLanguages(const WideString& Sample, const AnsiString& Url,
                                                    const AnsiString& Codes) = 0;
};

// The lookups of the engine's lookup service (not owned; must outlive this object).
class TServicePluginLookups final : public TPluginLookups {
 public:
  explicit TServicePluginLookups(TLookupService& Service) : FService(Service) {}
  std::int32_t Lookup(const TLookupRequest& Request) override;
  std::int32_t CountDictionaries(const TLookupRequest& Request) override;
  std::vector<std::uint8_t> ChooseLanguages(const WideString& Sample, const AnsiString& Url,
                                            const AnsiString& Codes) override;

 private:
  TLookupService& FService;
};

}  // namespace quillon
