#include "ui/frmSplash.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>

namespace quillon {

TfrmSplash::TfrmSplash(int DelayMs) : FDelayMs(DelayMs) {
  setObjectName(QStringLiteral("frmSplash"));
  setWindowTitle(QStringLiteral("Loading Quillon..."));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
  setFixedSize(425, 235);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->geometry().center() - rect().center());
  FStarted.start();
  // A window released before the moment passes takes its timer with it.
  auto* Moment = new QTimer(this);
  Moment->setSingleShot(true);
  // A coarse timer may fire up to 5% early, before the moment has passed.
  Moment->setTimerType(Qt::PreciseTimer);
  connect(Moment, &QTimer::timeout, this, [this, Moment] {
    if (!isHidden()) return;
    // A question of the start-up is open: the splash would cover it where no window
    // manager keeps the dialog on top. It shows once the question is answered.
    if (QApplication::activeModalWidget() != nullptr) {
      Moment->start(100);
      return;
    }
    show();
  });
  Moment->start(DelayMs);
}

void TfrmSplash::SetStatus(const QString& Text) {
  setWindowTitle(Text);
  if (isHidden() && FStarted.elapsed() >= FDelayMs) show();
  if (isHidden()) return;
  repaint();
  // The start-up holds the event loop; let the window system see the window now.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmSplash::paintEvent(QPaintEvent* /*Event*/) {
  QPainter Painter(this);
  Painter.fillRect(rect(), Qt::white);
  Painter.setPen(QColor(40, 60, 90));
  Painter.setFont(QFont(QStringLiteral("Verdana"), 28, QFont::Bold));
  Painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("Quillon"));
}

}  // namespace quillon
