#pragma once
// The instance channel's adaptor over the program's commands: what a later start of
// the program hands over (docs/formats/instance-channel.md) becomes a command.

#include "engine/EngineCommands.h"
#include "platform/InstanceChannel.h"

namespace quillon {

// On the engine's thread. Close: Quit. The tray notification with a double click (a
// start without a command): Activate; with a left click and Ctrl held ("/config"):
// Configure. CopyData with a text: LookUp of that word as
// handed over by another start (caller AnotherStart); with WParam CapturedSelection:
// CaptureSelection of its text, also when empty. Anything else, and a plain CopyData
// without text, is ignored.
void ServeInstanceMessage(const TInstanceMessage& Message, TEngineCommands& Commands);

}  // namespace quillon
