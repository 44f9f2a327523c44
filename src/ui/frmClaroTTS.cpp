/*
 * Shows an add-on's text in an editable memo and passes the memo's text to the Speak callback when
 * "Read" is clicked. SetText only stores the text. showEvent copies it into the memo after the
 * base class starts the fade-in, so text set while the window is open appears only at the next
 * show.
 */
#include "ui/frmClaroTTS.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

#include "addons/AddonList.h"

namespace quillon {

TfrmClaroTTS::TfrmClaroTTS(QWidget* Owner, TSpeak Speak)
    : TfrmAddonMainF(Owner),
      FMemClaroTTS(new QPlainTextEdit(Body())),
      FBtnSpeak(new QPushButton(QStringLiteral("Read"), Body())),
      FSpeak(std::move(Speak)) {
  resize(294, 286);
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch(1);
  Buttons->addWidget(FBtnSpeak);
  auto* Layout = new QVBoxLayout(Body());
  Layout->setContentsMargins(4, 4, 4, 4);
  Layout->addWidget(FMemClaroTTS, 1);
  Layout->addLayout(Buttons);
  connect(FBtnSpeak, &QPushButton::clicked, this, [this] {
    const std::string Text = TextToRead();
    if (!Text.empty() && FSpeak) FSpeak(Text);
  });
}

void TfrmClaroTTS::SetText(const std::string& Text) { FText = Text; }

void TfrmClaroTTS::SetAddon(const TAddonItem* Addon) {
  QString Caption = QStringLiteral("Quillon");
  if (Addon != nullptr && !Addon->Description.empty())
    Caption += QStringLiteral(" - ") + QString::fromStdString(Addon->Description);
  AddonHeader()->setText(Caption);
  setWindowTitle(Caption);
}

std::string TfrmClaroTTS::TextToRead() const {
  // Each block gets a trailing space before trimming: the lines "Hello" and "world" become "Hello
  // world " and then "Hello world".
  QString Joined;
  for (QTextBlock Line = FMemClaroTTS->document()->begin(); Line.isValid(); Line = Line.next())
    Joined += Line.text() + QLatin1Char(' ');
  return Joined.trimmed().toStdString();
}

void TfrmClaroTTS::showEvent(QShowEvent* Event) {
  TfrmAddonMainF::showEvent(Event);
  FMemClaroTTS->setPlainText(QString::fromStdString(FText));
}

}  // namespace quillon
