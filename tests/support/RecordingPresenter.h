#pragma once
// A message presenter for tests: keeps what the error handler shows, answers OK, and
// ticks the do-not-show-again box when asked to.

#include <string>
#include <vector>

#include "base/ErrorHandler.h"

namespace quillon::test {

class TRecordingPresenter final : public TMessagePresenter {
 public:
  int ShowMessageDialog(const std::string& Text, std::uint16_t /*Buttons*/, bool ShowDontAsk,
                        const std::string& Details, bool /*WithDetails*/, bool& DontAsk) override {
    Texts.push_back(Text);
    this->Details.push_back(Details);
    OfferedDontAsk = ShowDontAsk;
    DontAsk = TickDontAsk;
    return mrOk;
  }

  std::vector<std::string> Texts;
  std::vector<std::string> Details;
  // Whether the last dialog offered the box.
  bool OfferedDontAsk = false;
  // The state the box is left in by the "user".
  bool TickDontAsk = false;
};

}  // namespace quillon::test
