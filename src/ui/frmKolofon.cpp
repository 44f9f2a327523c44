/*
 * Shows a stay-on-top tool dialog with one dictionary page, fetched through a resolver callback,
 * in an HTML viewer inside a scroll area. Load builds a base address from the percent-encoded
 * dictionary ID and asks the resolver for it. On success it hands the text to the view and sizes
 * the view. The view is always as tall as its document, so the scroll area does the scrolling, and
 * wheel moves over the view are passed on to that scroll bar. FitView runs after loading and again
 * on every resize.
 */
#include "ui/frmKolofon.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "references/QuillonMoniker.h"

namespace quillon {

TfrmKolofon::TfrmKolofon(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("frmKolofon"));
  setWindowTitle(QStringLiteral("About"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  resize(300, 396);
  QPalette Colour = palette();
  // 0xDFFFFF as the form stores it (blue, green, red): a pale yellow.
  Colour.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xDF));
  setPalette(Colour);
  FScroll = new QScrollArea(this);
  FScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FScroll->setWidgetResizable(false);
  FView = new TqlHTMLViewer;
  FView->setObjectName(QStringLiteral("qlHTMLViewer"));
  FScroll->setWidget(FView);
  // The view itself never scrolls; the wheel moves the window's scroll bar.
  FView->OnWheel = [this](int Delta) {
    QScrollBar* Bar = FScroll->verticalScrollBar();
    // Halving the delta and subtracting it means one standard wheel step of 120 moves the bar 60
    // pixels, towards the top when the wheel turns forward.
    Bar->setValue(Bar->value() - Delta / 2);
  };
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect Area = Screen->availableGeometry();
    move(Area.center() - rect().center());
  }
}

bool TfrmKolofon::Load(const TqlHTMLViewer::TResolve& Resolve, const std::string& DictionaryID) {
  // Percent-encoding keeps a ':' or '/' in the ID from splitting the address, so an ID "a/b" gives
  // "mk:@Quillon::a%2Fb/KOLOFON/".
  const std::string Base =
      "mk:@Quillon::" +
      QUrl::toPercentEncoding(QString::fromStdString(DictionaryID)).toStdString() + "/KOLOFON/";
  // The view takes the resolver before the checks below, so it holds the same callback even when
  // loading fails.
  FView->Resolve = Resolve;
  if (!Resolve) return false;
  const std::optional<TResolvedResource> Page = Resolve(Base);
  if (!Page.has_value() || Page->Bytes.empty()) return false;
  FView->SetBase(Base);
  // The colophon is stored as code-page text.
  FView->LoadHtml(AnsiToWide(AnsiString(Page->Bytes)));
  FitView();
  return true;
}

void TfrmKolofon::FitView() {
  const int Width = FScroll->viewport()->width();
  // The height is set small first, so the height measured next comes from the document at this
  // width and not from the view's previous size.
  FView->resize(Width, 10);
  // A page shorter than the visible area is stretched to fill it.
  FView->resize(Width, std::max(FView->DocumentHeight(), FScroll->viewport()->height()));
}

void TfrmKolofon::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  // The scroll area is inset 4 px left, right and bottom and 24 px from the top, so a 300-px-wide
  // dialog gives it 292 px.
  FScroll->setGeometry(4, 24, width() - 8, height() - 28);
  FitView();
}

void ShowColophon(const TqlHTMLViewer::TResolve& Resolve, const std::string& DictionaryID) {
  TfrmKolofon Window;
  // The result of Load is not checked, so a dictionary without this page still opens a window,
  // which stays empty.
  Window.Load(Resolve, DictionaryID);
  Window.exec();
}

}  // namespace quillon
