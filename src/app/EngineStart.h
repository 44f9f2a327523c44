#pragma once
// StartEngine: the engine's start-up steps (TEngine::Start) behind the splash window.
//
// With a widget application (QApplication) the steps run on a thread of their own while
// the interface thread runs an event loop until they end, so the splash appears once
// the start-up has taken longer than a moment (DelayMs) and keeps painting however long
// one step takes (opening a large data folder). Whatever the steps report or ask goes
// through the engine's error handler; its presenter is called on the start-up thread,
// so it must be one that may be called from any thread (TDialogPresenter shows its
// dialog on the interface thread and waits for the answer). The splash is released
// when the steps end, whatever their result. Without a widget application (no display)
// the steps run on the calling thread and nothing is shown.
//
// Interface thread only. Nothing else may use Engine until StartEngine returns; the
// engine is then complete (true) or to be stopped (false). A failure that escapes the
// steps is raised again here.

#include "engine/Engine.h"
#include "ui/frmSplash.h"

namespace quillon {

bool StartEngine(TEngine& Engine, bool WithSplash, int DelayMs = TfrmSplash::DefaultDelayMs);

}  // namespace quillon
