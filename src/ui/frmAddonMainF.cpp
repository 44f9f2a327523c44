/*
 * Builds a frameless, stay-on-top add-on window with a header row and a body area, and animates
 * its opacity with one 50 ms timer. showEvent clears the closing flags and starts the fade-in from
 * alpha 0. closeEvent turns the first close request into a fade-out. Once alpha reaches 0,
 * FadeTick sets FClosed and calls close() again, and closeEvent then lets it through. Subclasses
 * put their controls in Body() and override the Set* hooks.
 */
#include "ui/frmAddonMainF.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace quillon {

TfrmAddonMainF::TfrmAddonMainF(QWidget* Owner)
    : QWidget(Owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FAddonHeader(new QLabel(QStringLiteral("Quillon"), this)),
      FBtnCloseForm(new QToolButton(this)),
      FBody(new QWidget(this)),
      FFadeTimer(new QTimer(this)) {
  // Closing only hides the window, so the same instance can be shown again; showEvent then clears
  // FClosing and FClosed.
  setAttribute(Qt::WA_DeleteOnClose, false);
  resize(225, 300);
  setAutoFillBackground(true);
  QPalette Colours = palette();
  Colours.setColor(QPalette::Window, Qt::white);
  setPalette(Colours);
  QFont Font(QStringLiteral("Tahoma"));
  Font.setPointSize(8);
  setFont(Font);
  // The header: bold Arial on a gradient of the program's blues (0xBBGGRR 2690527 to
  // 2105253).
  QFont HeaderFont(QStringLiteral("Arial"));
  HeaderFont.setBold(true);
  FAddonHeader->setFont(HeaderFont);
  FAddonHeader->setStyleSheet(QStringLiteral(
      "QLabel { color: white; padding: 3px; background: qlineargradient(x1:0, y1:0, x2:1, "
      "y2:0, stop:0 #df0d29, stop:1 #a51f20); }"));
  FBtnCloseForm->setText(QStringLiteral("\u00D7"));
  FBtnCloseForm->setAutoRaise(true);
  FBtnCloseForm->setToolTip(QStringLiteral("Close"));
  // Without focus, clicking the button leaves keyboard focus with the body's controls.
  FBtnCloseForm->setFocusPolicy(Qt::NoFocus);
  connect(FBtnCloseForm, &QToolButton::clicked, this, [this] { close(); });
  auto* Header = new QHBoxLayout;
  Header->setContentsMargins(0, 0, 0, 0);
  Header->addWidget(FAddonHeader, 1);
  Header->addWidget(FBtnCloseForm);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addLayout(Header);
  Layout->addWidget(FBody, 1);
  FFadeTimer->setInterval(50);
  connect(FFadeTimer, &QTimer::timeout, this, [this] { FadeTick(); });
  // Starts fully transparent so nothing flashes before showEvent begins the fade-in.
  SetAlpha(0);
}

void TfrmAddonMainF::SetUrl(const std::string& /*Url*/) {}
void TfrmAddonMainF::SetText(const std::string& /*Text*/) {}
void TfrmAddonMainF::SetAddon(const TAddonItem* /*Addon*/) {}

void TfrmAddonMainF::SetAlpha(int Alpha) {
  // Clamping makes each fade end exactly at its limit. Fading in goes 20, 40, ... 240, then 260
  // clamps to 255: 13 ticks, about 650 ms. Fading out goes 225, 195, ... 15, then -15 clamps to 0:
  // 9 ticks, about 450 ms.
  FAlpha = std::clamp(Alpha, 0, 255);
  setWindowOpacity(FAlpha / 255.0);
}

void TfrmAddonMainF::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  FClosing = false;
  FClosed = false;
  SetAlpha(0);
  FFadeTimer->start();
}

void TfrmAddonMainF::FadeTick() {
  if (!FClosing) {
    SetAlpha(FAlpha + 20);
    if (FAlpha >= 255) FFadeTimer->stop();
    return;
  }
  SetAlpha(FAlpha - 30);
  if (FAlpha > 0) return;
  FFadeTimer->stop();
  FClosed = true;
  close();
}

void TfrmAddonMainF::closeEvent(QCloseEvent* Event) {
  if (FClosed) {
    QWidget::closeEvent(Event);
    return;
  }
  // The first request only starts the fade-out; the last tick closes for real.
  Event->ignore();
  if (FClosing) return;
  FClosing = true;
  SetAlpha(255);
  FFadeTimer->start();
}

void TfrmAddonMainF::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(Event);
}

}  // namespace quillon
