/*
 * Maps each message from a later start to one engine command. The checks run in a fixed order and
 * the first match wins, so a CopyData that carries CapturedSelection never reaches the lookup
 * branch below it.
 */
#include "engine/InstanceCommands.h"

namespace quillon {

void ServeInstanceMessage(const TInstanceMessage& Message, TEngineCommands& Commands) {
  if (Message.Message == InstanceMessageId::Close) {
    Commands.Quit();
  } else if (Message == TInstanceMessage::Activate()) {
    Commands.Activate();
  } else if (Message == TInstanceMessage::Configure()) {
    Commands.Configure();
  } else if (Message.Message == InstanceMessageId::CopyData &&
             Message.WParam == InstanceMessageId::CapturedSelection) {
    Commands.CaptureSelection(Message.Text());
  } else if (Message.Message == InstanceMessageId::CopyData) {
    TLookupRequest Request;
    Request.Word = Message.Text();
    // An empty text ends here, with no lookup.
    if (Request.Word.empty()) return;
    Request.Caller = TLookupCaller::AnotherStart;
    Commands.LookUp(Request);
  }
}

}  // namespace quillon
