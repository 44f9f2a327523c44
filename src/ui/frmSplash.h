#pragma once
// TfrmSplash: "Loading Quillon...", shown during start-up only once it has taken longer
// than a moment (DelayMs from construction), so a quick start never flashes it. It shows
// itself when the moment passes while the interface thread runs its event loop (the
// start-up then works on another thread), though not while a dialog of the start-up is
// open, which it would cover; a start-up that holds the interface thread
// reports its steps with SetStatus instead, which becomes the caption; each call shows
// the window when the moment has passed and repaints it at once.
//
// Interface thread only.

#include <QElapsedTimer>
#include <QWidget>

namespace quillon {

class TfrmSplash final : public QWidget {
 public:
  static constexpr int DefaultDelayMs = 500;
  explicit TfrmSplash(int DelayMs = DefaultDelayMs);

  void SetStatus(const QString& Text);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QElapsedTimer FStarted;
  int FDelayMs;
};

}  // namespace quillon
