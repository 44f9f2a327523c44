/*
 * Builds and shows the About dialog: a fixed-size tool window with a drawn picture, version and
 * build lines and an OK button, centred on the primary screen. ShowAbout runs it modally on the
 * stack and records it in a guarded pointer, so a call made while it is open raises and activates
 * that dialog instead of opening a second one.
 */
#include "ui/frmAbout.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>

namespace quillon {

namespace {

// Null unless ShowAbout has a dialog open, since QPointer clears itself when the stack dialog is
// destroyed on return.
QPointer<TfrmAbout> OpenAbout;

QPixmap SplashPicture() {
  // Drawn rather than loaded: the product name on a pale band.
  QPixmap Picture(425, 235);
  Picture.fill(QColor(0xF4, 0xF7, 0xFC));
  QPainter Painter(&Picture);
  Painter.setPen(QColor(40, 60, 90));
  Painter.setFont(QFont(QStringLiteral("Verdana"), 28, QFont::Bold));
  Painter.drawText(Picture.rect(), Qt::AlignCenter, QStringLiteral("Quillon"));
  return Picture;
}

}  // namespace

QString ProgramVersion() { return QStringLiteral(QUILLON_VERSION_STRING); }
QString ProgramBuild() { return QStringLiteral(QUILLON_BUILD_STRING); }

TfrmAbout::TfrmAbout(const QString& Version, const QString& Build, QWidget* Parent)
    : QDialog(Parent) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About Quillon..."));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint);
  setFixedSize(442, 298);
  QPalette White = palette();
  White.setColor(QPalette::Window, Qt::white);
  setPalette(White);
  setAutoFillBackground(true);
  auto* Image = new QLabel(this);
  Image->setPixmap(SplashPicture());
  Image->setGeometry(8, 8, 425, 235);
  QFont Small(QStringLiteral("Verdana"), 8);
  auto* Comments = new QLabel(QStringLiteral("Quillon Search Engine"), this);
  Comments->setObjectName(QStringLiteral("lblComments"));
  Comments->setFont(QFont(QStringLiteral("Verdana"), 10, QFont::Bold));
  Comments->move(12, 248);
  // An empty version leaves the label blank rather than showing a bare "Version ".
  FLblVersion =
      new QLabel(Version.isEmpty() ? QString() : QStringLiteral("Version ") + Version, this);
  FLblVersion->setObjectName(QStringLiteral("lblVersion"));
  FLblVersion->setFont(Small);
  FLblVersion->adjustSize();
  FLblVersion->move(12, 270);
  FLblBuild = new QLabel(Build.isEmpty() ? QString() : QStringLiteral("Build ") + Build, this);
  FLblBuild->setObjectName(QStringLiteral("lblBuild"));
  FLblBuild->setFont(Small);
  FLblBuild->adjustSize();
  // Right of the version line, never over it and never past the window's edge.
  int BuildLeft = 220;
  // The window is 442 wide, so the limit is 430: a build label wider than 210, or a version label
  // ending past 210, moves the build label to 10 px after the version's right edge (right edge 250
  // gives 260).
  if (BuildLeft + FLblBuild->width() >= width() - 12 ||
      FLblVersion->geometry().right() + 10 > BuildLeft)
    BuildLeft = FLblVersion->geometry().right() + 10;
  FLblBuild->move(BuildLeft, 270);
  auto* Ok = new QPushButton(QStringLiteral("OK"), this);
  Ok->setObjectName(QStringLiteral("btnOK"));
  // 442 - 88 = 354, so the 75-wide button ends at 429, leaving a 13 px margin.
  Ok->setGeometry(width() - 88, 262, 75, 25);
  Ok->setDefault(true);
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  if (const QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->geometry().center() - rect().center());
}

void ShowAbout() {
  if (OpenAbout != nullptr) {
    OpenAbout->raise();
    OpenAbout->activateWindow();
    return;
  }
  TfrmAbout Window(ProgramVersion(), ProgramBuild());
  OpenAbout = &Window;
  // exec runs its own event loop, so a re-entrant ShowAbout call meanwhile takes the early return.
  Window.exec();
}

}  // namespace quillon
