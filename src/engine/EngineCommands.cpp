/*
 * Supplies the default CaptureSelection and Configure behaviour and the posting adaptor: each
 * TPostedCommands call wraps the target command in a closure handed to the poster, so it runs
 * later on the engine's thread. LookUp's number, or its failure, reaches the caller through a
 * shared promise.
 */
#include "engine/EngineCommands.h"

#include <memory>
#include <new>
#include <utility>

#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"

namespace quillon {

void TEngineCommands::CaptureSelection(const WideString& Selection) {
  // An empty selection starts no lookup.
  if (Selection.empty()) return;
  TLookupRequest Request;
  Request.Word = Selection;
  Request.Caller = TLookupCaller::PlugIn;
  LookUp(Request);
}

void TEngineCommands::Configure() { Activate(); }

TPostedCommands::TPostedCommands(TEngineCommands& Target, TPostToEngine Post, TErrorHandler& Errors)
    : FTarget(Target), FPost(std::move(Post)), FErrors(Errors) {}

std::future<std::int32_t> TPostedCommands::LookUp(TLookupRequest Request) {
  // A std::function must be copyable: the promise is shared.
  auto Answer = std::make_shared<std::promise<std::int32_t>>();
  std::future<std::int32_t> Result = Answer->get_future();
  FPost([this, Answer, Request = std::move(Request)] {
    try {
      // Only these two exception families are caught; set_exception stores the current one, so
      // get() on the future rethrows it on the caller's thread.
      Answer->set_value(FTarget.LookUp(Request));
    } catch (const EQuillonException&) {
      Answer->set_exception(std::current_exception());
    } catch (const std::bad_alloc&) {
      Answer->set_exception(std::current_exception());
    }
  });
  return Result;
}

void TPostedCommands::PostReported(void (TEngineCommands::*Command)()) {
  // The closure captures this, so this object must outlive every posted command; calling through
  // the member pointer dispatches to the target's override.
  FPost([this, Command] {
    // This is where another thread's call enters the engine: nothing it raises may end
    // the engine's event loop.
    try {
      (FTarget.*Command)();
    } catch (const EQuillonException& Error) {
      FErrors.HandleError(Error, true);
    } catch (const std::bad_alloc& Error) {
      FErrors.HandleError(Error, true);
    }
  });
}

void TPostedCommands::Show() { PostReported(&TEngineCommands::Show); }
void TPostedCommands::Activate() { PostReported(&TEngineCommands::Activate); }
void TPostedCommands::Quit() { PostReported(&TEngineCommands::Quit); }
void TPostedCommands::SettingsChanged() { PostReported(&TEngineCommands::SettingsChanged); }

}  // namespace quillon
