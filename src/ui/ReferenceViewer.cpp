/*
 * Builds one dictionary's result panel as a list of TRow records, each with a row view made only
 * when needed. LoadArticles, ShowFailure and ShowNeighbour replace FRows wholesale, and ShowRows
 * then makes views for rows near the visible range and frees distant ones. Measure recomputes
 * FTops from each row's height: a live view's own height, the height saved when an expanded view
 * was freed, or the collapsed height for the text size. CollectItems refreshes FItems after views
 * change, StackRows places every live view from FTops and sizes the panel, and paintEvent draws
 * separators from FItems.
 */
#include "ui/ReferenceViewer.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <algorithm>

#include "platform/Exceptions.h"
#include "ui/GuardedCall.h"
#include "ui/ReferenceViewerItem.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {

namespace {

// Every row view's x position; the logo and step buttons sit in the strip to its left.
constexpr int RowLeft = 40;
// A row view's width is the panel width less this, never under 1: a 500-pixel panel gives
// 462-pixel rows.
constexpr int RowMargin = 38;
// Height of the left-out line, added under the rows only while FLeftOut is positive.
constexpr int LeftOutHeight = 20;
const QColor LineColor(114, 128, 147);

// Unpacks 0x00BBGGRR with red in the low byte: 0x00336699 gives red 0x99, green 0x66, blue 0x33.
QColor ColorOf(std::uint32_t Value) {
  return {static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
          static_cast<int>((Value >> 16) & 0xFF)};
}

}  // namespace

TReferenceViewer::TReferenceViewer(QWidget* Parent, TResultDictionary& Dictionary,
                                   TErrorHandler* Errors)
    : QWidget(Parent),
      FDictionary(Dictionary),
      FErrors(Errors),
      FLogo(new QLabel(this)),
      FLeftOutLine(new QLabel(this)),
      FPrevButton(new QToolButton(this)),
      FNextButton(new QToolButton(this)) {
  FLogo->setGeometry(3, 5, 42 - 8, 32);
  FLogo->setScaledContents(true);
  FLogo->setAlignment(Qt::AlignCenter);
  FLeftOutLine->setObjectName(QStringLiteral("LeftOutLine"));
  FLeftOutLine->hide();
  // Both step buttons share look and size, and with NoFocus a click leaves keyboard focus where it
  // was.
  for (QToolButton* Button : {FPrevButton, FNextButton}) {
    Button->setAutoRaise(true);
    Button->setFixedSize(14, 16);
    Button->setFocusPolicy(Qt::NoFocus);
  }
  FPrevButton->setArrowType(Qt::LeftArrow);
  FPrevButton->setToolTip(QStringLiteral("Previous article"));
  FNextButton->setArrowType(Qt::RightArrow);
  FNextButton->setToolTip(QStringLiteral("Next article"));
  FPrevButton->move(4, 49);
  // The next button sits directly beside the previous one, 14 pixels being a button's width.
  FNextButton->move(4 + 14, 49);
  // Each click goes through Guarded, the program's boundary for calls from Qt, so an exception
  // while stepping does not reach Qt's event loop.
  connect(FPrevButton, &QToolButton::clicked, this,
          [this] { Guarded([this] { ShowNeighbour(false); }); });
  connect(FNextButton, &QToolButton::clicked, this,
          [this] { Guarded([this] { ShowNeighbour(true); }); });
}

// Row views are deleted here through FreeItem, before the QWidget base deletes its remaining
// children.
TReferenceViewer::~TReferenceViewer() { ClearRows(); }

// Deletes each live view and drops all rows, tops and the FItems list; callers rebuild FRows
// afterwards.
void TReferenceViewer::ClearRows() {
  for (TRow& Row : FRows) FreeItem(Row);
  FRows.clear();
  FTops.clear();
  FItems.clear();
}

void TReferenceViewer::FreeItem(TRow& Row) {
  // A row without a view is left alone, so a second call does nothing.
  if (Row.Item == nullptr) return;
  // Before its view goes, an expanded row keeps its height in ExpandedHeight, so Measure can still
  // place the rows under it without making the view again.
  if (Row.Expanded) Row.ExpandedHeight = Row.Item->RowHeight();
  delete Row.Item;
  Row.Item = nullptr;
}

// Makes row Index's view, configures it from the panel's settings, loads its article and stores it
// in the row; the caller must position it and refresh FItems.
TReferenceViewerItem* TReferenceViewer::MakeItem(std::size_t Index, TResultArticle Article) {
  TRow& Row = FRows[Index];
  auto* Item = new TReferenceViewerItem(this);
  Item->FBackground = BackgroundColor;
  Item->FReferenceId = FDictionary.Id();
  Item->FLanguage = FDictionary.Language();
  // A non-positive TextSize keeps the item's own default of 10.
  if (TextSize > 0) Item->FTextSize = TextSize;
  Item->View()->BackgroundColor = BackgroundColor;
  Item->View()->Resolve = Resolve;
  Item->View()->OnArticleMenu = OnArticleMenu;
  Item->SetRowWidth(std::max(1, width() - RowMargin));
  try {
    // An empty Article is read here: by hit index for a hit row, otherwise by article number for a
    // row reached through the step buttons.
    if (!Article) {
      Article =
          Row.Hit >= 0 ? FDictionary.Article(Row.Hit) : FDictionary.ArticleNumbered(Row.Number);
    }
    Item->SetArticle(Article);
    // A row that was expanded before its view was freed loads its full page through SetExpanded;
    // every other row loads the short page.
    if (Row.Expanded) {
      Item->SetExpanded(true);
    } else {
      Item->LoadArticle();
    }
  } catch (const std::exception& Error) {
    // A damaged article costs its row's text, not the lookup: the row says why.
    if (FErrors != nullptr) FErrors->HandleError(Error, false);
    // The article is dropped so the failure page is the row's only content; with no article the
    // item also hides its expand button.
    Item->SetArticle({});
    Item->ShowFailure(Error);
  }
  // Clears the flag the initial load set, so OnReload fires in ExpandClick only when that click
  // itself loaded a page.
  Item->FLoadedPending = false;
  // Wired after the first load: a row that says it loaded makes the stack lay out
  // again, which is for later loads (expanding), not for each row being made.
  Item->View()->OnWheel = [this](int Delta) {
    if (OnWheel) OnWheel(Delta);
  };
  Item->View()->OnSelect = [this, Item] {
    if (OnSelect) OnSelect(*Item);
  };
  Item->View()->OnWord = [this](const std::string& RefId, const std::string& Word) {
    if (OnWord) OnWord(RefId, Word);
  };
  Item->OnMoreClick = [this] {
    if (OnMoreClick) OnMoreClick();
  };
  // After an expand or collapse the view's state is copied back to its TRow, which keeps it once
  // the view is freed and made again; then the stack lays out.
  Item->OnReload = [this, Item] {
    for (TRow& Each : FRows)
      if (Each.Item == Item) Each.Expanded = Item->Expanded();
    if (OnResize) OnResize();
  };
  Row.Item = Item;
  Item->show();
  return Item;
}

// Rebuilds the rows from the dictionary's hits; each row records its hit index and that hit's
// article number, which ShowNeighbour steps from. No views are made here.
void TReferenceViewer::LoadArticles() {
  ClearRows();
  const std::int32_t Hits = FDictionary.HitCount();
  // Hits beyond MaxRows get no row: with 100,005 hits and 3 left out by the lookup, 100,000 rows
  // are kept and FLeftOut becomes 8.
  const std::int32_t Kept = std::min(Hits, MaxRows);
  FRows.resize(static_cast<std::size_t>(Kept));
  for (std::int32_t I = 0; I < Kept; ++I) {
    FRows[static_cast<std::size_t>(I)].Hit = I;
    FRows[static_cast<std::size_t>(I)].Number = FDictionary.Hit(I).Article;
  }
  FLeftOut = FDictionary.LeftOut() + (Hits - Kept);
  ShowLeftOut();
  ShowLogo();
  // With no views yet, StackRows sizes the panel from collapsed heights only; ShowRows makes the
  // visible views later.
  StackRows();
}

// Replaces every row with a single Failure row showing Error; ShowRows never frees or remakes it,
// and ShowNeighbour does nothing while it is the last row.
void TReferenceViewer::ShowFailure(const std::exception& Error) {
  if (FErrors != nullptr) FErrors->HandleError(Error, false);
  ClearRows();
  FLeftOut = 0;
  ShowLeftOut();
  // The view is built here rather than by MakeItem, which would read an article from the
  // dictionary.
  auto* Item = new TReferenceViewerItem(this);
  Item->FBackground = BackgroundColor;
  Item->View()->BackgroundColor = BackgroundColor;
  Item->SetRowWidth(std::max(1, width() - RowMargin));
  Item->ShowFailure(Error);
  TRow Row;
  Row.Failure = true;
  Row.Item = Item;
  FRows.push_back(Row);
  Item->show();
  // paintEvent draws from FItems, so the new view must be listed there.
  CollectItems();
  // ShowLogo reads the dictionary that just failed; Guarded keeps a second failure there from
  // skipping StackRows.
  Guarded([this] { ShowLogo(); });
  StackRows();
}

void TReferenceViewer::ShowLeftOut() {
  // Zero or less hides the line; one hit gets the singular sentence, and 5 gives "5 more hits are
  // not shown."
  if (FLeftOut <= 0) {
    FLeftOutLine->hide();
    return;
  }
  FLeftOutLine->setText(FLeftOut == 1
                            ? QStringLiteral("1 more hit is not shown.")
                            : QStringLiteral("%1 more hits are not shown.").arg(FLeftOut));
  FLeftOutLine->show();
}

void TReferenceViewer::ShowLogo() {
  // The tooltip carries the description and the publisher on two lines, with the dictionary's ANSI
  // text converted to UTF-8 for Qt.
  QString Hint = QString::fromStdString(AnsiToUtf8(FDictionary.Description()));
  QPixmap Logo;
  // An absent or undecodable logo leaves Logo null, so the text fallback below is used.
  if (const auto& Bytes = FDictionary.Logo())
    Logo.loadFromData(reinterpret_cast<const uchar*>(Bytes->data()),
                      static_cast<uint>(Bytes->size()));
  const AnsiString Publisher = FDictionary.Publisher();
  Hint += "\r\n" + QString::fromStdString(AnsiToUtf8(Publisher));
  if (!Logo.isNull()) {
    FLogo->setPixmap(Logo);
  } else {
    // No picture: the first letters of the description stand in.
    FLogo->setScaledContents(false);
    // Up to the first three characters of the description: "General English" gives "Gen".
    FLogo->setText(QString::fromStdString(AnsiToUtf8(FDictionary.Description())).left(3));
  }
  FLogo->setToolTip(Hint);
}

// Steps from the last row's article number. Only an EQuillonException from the lookup is handled
// here; anything else goes on to the button's Guarded call.
void TReferenceViewer::ShowNeighbour(bool Next) {
  // With no rows, or a Failure row, there is no article number to step from.
  if (FRows.empty() || FRows.back().Failure) return;
  TResultArticle Article;
  try {
    Article = FDictionary.Neighbour(FRows.back().Number, Next);
  } catch (const EQuillonException& Error) {
    if (FErrors != nullptr) FErrors->HandleError(Error, false);
    return;
  }
  // An empty result means there is no neighbour in that direction, and the rows stay as they were.
  if (!Article) return;
  ClearRows();
  FLeftOut = 0;
  ShowLeftOut();
  // The new row has Hit -1, so a view made for it later reads its article by number.
  FRows.push_back({-1, Article.Number()});
  // The article already read is handed over, so MakeItem does not read it a second time.
  MakeItem(0, std::move(Article));
  CollectItems();
  StackRows();
  // The panel's height may have changed, so the stack is asked to lay out again.
  if (OnResize) OnResize();
}

// Gives the height without making a view: the live view's own, the saved height of an expanded row
// whose view was freed, or the collapsed height for TextSize (10 when TextSize is not positive).
int TReferenceViewer::RowHeight(const TRow& Row) const {
  if (Row.Item != nullptr) return Row.Item->RowHeight();
  if (Row.Expanded) return Row.ExpandedHeight;
  return TReferenceViewerItem::CollapsedHeight(TextSize > 0 ? TextSize : 10);
}

void TReferenceViewer::Measure() {
  // One entry per row plus the total; each row takes its height plus a one-pixel gap. Rows of 68,
  // 68 and 200 give tops 0, 69, 138 and a total of 339.
  FTops.resize(FRows.size() + 1);
  int Top = 0;
  for (std::size_t I = 0; I < FRows.size(); ++I) {
    FTops[I] = Top;
    Top += RowHeight(FRows[I]) + 1;
  }
  FTops[FRows.size()] = Top;
}

void TReferenceViewer::CollectItems() {
  FItems.clear();
  for (const TRow& Row : FRows)
    if (Row.Item != nullptr) FItems.push_back(Row.Item);
}

void TReferenceViewer::ShowRows(int Top, int Bottom) {
  Measure();
  // At least 1, so an empty or inverted range still reaches past Top and Bottom.
  const int Screen = std::max(1, Bottom - Top);
  // Rows are made a screen ahead, so a wheel step finds them there, and freed only
  // three screens away, so scrolling to and fro does not make them again and again.
  const int MakeTop = Top - Screen;
  const int MakeBottom = Bottom + Screen;
  // For Top 1000 and Bottom 1500, views are made for rows touching 500 .. 2000 and kept while they
  // touch -500 .. 3000.
  const int KeepTop = Top - 3 * Screen;
  const int KeepBottom = Bottom + 3 * Screen;
  bool Changed = false;
  for (std::size_t I = 0; I < FRows.size(); ++I) {
    TRow& Row = FRows[I];
    const int RowTop = FTops[I];
    const int RowBottom = FTops[I + 1];
    // Only views of collapsed, non-failure rows lying wholly outside the keep range are freed.
    if (Row.Item != nullptr && !Row.Expanded && !Row.Failure &&
        (RowBottom < KeepTop || RowTop > KeepBottom)) {
      FreeItem(Row);
      Changed = true;
    }
  }
  // The first row that reaches into the range, by the tops, then those after it.
  auto First = std::upper_bound(FTops.begin(), FTops.end() - 1, MakeTop);
  // A negative MakeTop lies above every row, so the walk starts at row 0.
  std::size_t I = First == FTops.begin() ? 0 : static_cast<std::size_t>(First - FTops.begin()) - 1;
  for (; I < FRows.size() && FTops[I] < MakeBottom; ++I) {
    // Rows that already have a view, and the Failure row, are skipped.
    if (FRows[I].Item != nullptr || FRows[I].Failure) continue;
    TReferenceViewerItem* Item = MakeItem(I, {});
    Item->move(RowLeft, FTops[I]);
    Changed = true;
  }
  // When nothing was made or freed, FItems and the layout are still current.
  if (!Changed) return;
  CollectItems();
  StackRows();
}

// Matches the height StackRows gives the panel.
int TReferenceViewer::ContentHeight() {
  Measure();
  return FTops.back() + (FLeftOut > 0 ? LeftOutHeight : 0);
}

// Only live views are resized; rows made later take the width in MakeItem.
void TReferenceViewer::SetPanelWidth(int Width) {
  resize(Width, height());
  for (TReferenceViewerItem* Item : FItems) Item->SetRowWidth(std::max(1, Width - RowMargin));
}

// Places each live view at its row's top and sizes it to its row height. The HTML view is resized
// as well, since SetRowWidth sized it to the item's height from before the resize.
void TReferenceViewer::StackRows() {
  Measure();
  for (std::size_t I = 0; I < FRows.size(); ++I) {
    TReferenceViewerItem* Item = FRows[I].Item;
    if (Item == nullptr) continue;
    Item->move(RowLeft, FTops[I]);
    Item->SetRowWidth(std::max(1, width() - RowMargin));
    const int Height = Item->RowHeight();
    Item->resize(Item->width(), Height);
    Item->View()->resize(Item->View()->width(), Height);
  }
  // The left-out line sits directly under the last row's gap.
  int Bottom = FTops.back();
  if (FLeftOut > 0) {
    FLeftOutLine->setGeometry(RowLeft, Bottom, std::max(1, width() - RowMargin), LeftOutHeight);
    Bottom += LeftOutHeight;
  }
  resize(width(), Bottom);
  update();
}

// Fills the painted area with the background colour, then draws a separator under each live view
// that reaches into it.
void TReferenceViewer::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  Painter.fillRect(Event->rect(), ColorOf(BackgroundColor));
  Painter.setPen(LineColor);
  // Only the rows in the part being painted: a panel may hold thousands.
  const QRect Area = Event->rect();
  for (const TReferenceViewerItem* Item : FItems) {
    const QRect Row = Item->geometry();
    if (Row.bottom() + 1 < Area.top() || Row.top() > Area.bottom()) continue;
    // The panel's last row gets no separator when its view is the last one listed.
    if (Item == FItems.back() && FRows.back().Item == Item) continue;
    Painter.drawLine(Row.left(), Row.bottom() + 1, Row.right() - 5, Row.bottom() + 1);
  }
  // Unless the panel is marked as the last, a line across its full width closes it at the bottom.
  if (!FLast) Painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace quillon
