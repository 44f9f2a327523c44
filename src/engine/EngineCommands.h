#pragma once
// What every caller from outside may ask of the running program: look up (and show
// the results as the caller expects), show the results waiting, come to the front,
// quit, and take changed settings. The instance channel (a later start of the
// program) calls it today (InstanceCommands.h); the tray, plug-ins, D-Bus automation
// and a network server are adaptors over it too. The program implements it over its
// viewer; tests implement it with a recorder.
//
// The thread rule: the engine is single-threaded, so every call is made on the
// engine's thread (in the program, the thread of Qt's event loop). A caller on another
// thread never calls it directly: it posts the call through the host's TPostToEngine,
// which runs the call on the engine's thread later (the program gives Qt's queued
// invocation, QMetaObject::invokeMethod(qApp, Work, Qt::QueuedConnection); tools and
// tests give a TCommandQueue, CommandQueue.h). TPostedCommands does that for every
// command, and hands a lookup's number back through a future.

#include <cstdint>
#include <functional>
#include <future>

#include "engine/LookupRequest.h"

namespace quillon {

class TErrorHandler;

class TEngineCommands {
 public:
  virtual ~TEngineCommands() = default;

  // Looks Request up and shows its results as its caller expects (the viewer's rules
  // for a typed word, a word from another program, a word handed over by a later
  // start). Returns the lookup's number: -1 when refused (another lookup runs), 0 when
  // nothing was found.
  virtual std::int32_t LookUp(const TLookupRequest& Request) = 0;
  // Shows the results that wait behind the blinking search button and brings the
  // viewer to the front; with none waiting, as Activate.
  virtual void Show() = 0;
  // Brings the viewer to the front with the focus in its search field.
  virtual void Activate() = 0;
  // Ends the program in order, once the command under way is done.
  virtual void Quit() = 0;
  // The settings were changed outside the program: the per-dictionary settings are
  // applied again and every settings listener is told.
  virtual void SettingsChanged() = 0;
  // Looks up the word of a selection another program holds ("quillon /capture"): the
  // selection's text as it was copied, empty when the caller could not read it (the
  // program then reads it itself where it can). Here: a lookup of the whole text by a
  // plug-in caller; the program cuts it to its word and sentence.
  virtual void CaptureSelection(const WideString& Selection);
  // Shows the configuration window ("quillon /config"). Here: Activate.
  virtual void Configure();
};

// Runs Work on the engine's thread, after the call has returned (never inside it, so a
// caller may hold its own lock while it posts). Any thread may call it; work posted by
// one thread runs in the order posted.
using TPostToEngine = std::function<void(std::function<void()> Work)>;

// The commands for a caller on another thread: each call posts the command to the
// engine's thread and returns at once. Target and Errors must outlive every command
// posted: the host stops posting and runs (or drops) what is queued before it frees
// them. On the engine's thread, a failure of the program's family or std::bad_alloc
// raised by a command goes to Errors (display on); for LookUp it goes to the future
// instead.
class TPostedCommands {
 public:
  TPostedCommands(TEngineCommands& Target, TPostToEngine Post, TErrorHandler& Errors);

  // The future holds the lookup's number once the engine's thread has looked it up.
  std::future<std::int32_t> LookUp(TLookupRequest Request);
  void Show();
  void Activate();
  void Quit();
  void SettingsChanged();

 private:
  void PostReported(void (TEngineCommands::*Command)());

  TEngineCommands& FTarget;
  TPostToEngine FPost;
  TErrorHandler& FErrors;
};

}  // namespace quillon
