#pragma once
// TSimpleMessageFrm: a small window with a line of text and a progress bar, shown while
// the program does something long (the headword index rebuild: one step per language).
// Not modal; the caller owns it and deletes it when done.
//
// Interface thread only.

#include <QDialog>

class QLabel;
class QProgressBar;

namespace quillon {

class TSimpleMessageFrm final : public QDialog {
 public:
  explicit TSimpleMessageFrm(QWidget* Owner = nullptr);
  QLabel* Message() const { return FLblMessage; }
  QProgressBar* ProgressBar() const { return FProgressBar; }

 private:
  QLabel* FLblMessage;
  QProgressBar* FProgressBar;
};

// Creates the window with Text, shows it, lets it paint and returns it (owned by the
// caller).
TSimpleMessageFrm* ShowProgressMessage(QWidget* Owner, const QString& Text);
void SetProgressMax(TSimpleMessageFrm& Window, int Max);
// Ignored when Position exceeds the maximum.
void SetProgress(TSimpleMessageFrm& Window, int Position);

}  // namespace quillon
