/*
 * A small white dialog with a message label and a progress bar, kept up during long work.
 * ShowProgressMessage creates it and lets it paint once. SetProgressMax and SetProgress then drive
 * the bar, and each step lets the window repaint while the caller keeps the thread busy.
 */
#include "ui/SimpleMessageFrm.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

namespace quillon {

TSimpleMessageFrm::TSimpleMessageFrm(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("SimpleMessageFrm"));
  setWindowTitle(QStringLiteral("Quillon"));
  // This gives a title bar with no close or minimise buttons, so the user cannot dismiss the
  // window while the work runs.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(574, 78);
  QPalette White = palette();
  White.setColor(QPalette::Window, Qt::white);
  setPalette(White);
  setAutoFillBackground(true);
  FLblMessage = new QLabel(this);
  FLblMessage->setObjectName(QStringLiteral("lblMessage"));
  FLblMessage->setGeometry(40, 15, 500, 20);
  FProgressBar = new QProgressBar(this);
  FProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  FProgressBar->setGeometry(40, 45, 311, 17);
  FProgressBar->setTextVisible(false);
  // The range is 0 to 100 until SetProgressMax changes the maximum.
  FProgressBar->setRange(0, 100);
  FProgressBar->setValue(0);
}

TSimpleMessageFrm* ShowProgressMessage(QWidget* Owner, const QString& Text) {
  auto* Window = new TSimpleMessageFrm(Owner);
  Window->Message()->setText(Text);
  Window->show();
  // Processing pending events here lets the window paint before the caller's long work blocks the
  // event loop.
  QApplication::processEvents();
  return Window;
}

void SetProgressMax(TSimpleMessageFrm& Window, int Max) { Window.ProgressBar()->setMaximum(Max); }

void SetProgress(TSimpleMessageFrm& Window, int Position) {
  // For example, with a maximum of 10, position 11 leaves the bar where it was.
  if (Position > Window.ProgressBar()->maximum()) return;
  Window.ProgressBar()->setValue(Position);
  // Repaints are handled but clicks and keys are held back, so the user cannot act on the program
  // in the middle of the work.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace quillon
