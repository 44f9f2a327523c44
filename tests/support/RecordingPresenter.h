#pragma once
// A message presenter for tests: keeps what the error handler shows, answers OK (or
// the answer set), and ticks the do-not-show-again box when asked to. Safe to call from several
// threads.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"

namespace quillon::test {

class TRecordingPresenter final : public TMessagePresenter {
 public:
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                        const std::string& Details, bool /*WithDetails*/, bool& DontAsk) override {
    const std::lock_guard Guard(Lock);
    Texts.push_back(Text);
    this->Details.push_back(Details);
    this->Buttons.push_back(Buttons);
    OfferedDontAsk = ShowDontAsk;
    DontAsk = TickDontAsk;
    return Answer;
  }

  std::mutex Lock;
  std::vector<std::string> Texts;
  std::vector<std::string> Details;
  std::vector<std::uint16_t> Buttons;
  // Whether the last dialog offered the box.
  bool OfferedDontAsk = false;
  // The state the box is left in by the "user".
  bool TickDontAsk = false;
  // The button the "user" chooses.
  int Answer = ModalResult::Ok;
};

// Lends a presenter the test owns to a handler the test destroys first.
inline std::shared_ptr<TMessagePresenter> Lend(TMessagePresenter& Presenter) {
  return {&Presenter, [](TMessagePresenter*) {}};
}

}  // namespace quillon::test
