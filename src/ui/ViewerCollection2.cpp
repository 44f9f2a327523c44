/*
 * Stacks one TReferenceViewer panel per dictionary of a search result in a column, capped at
 * MaxHeight and scrolled by its own bar. Rebuild replaces all panels from Results. UpdateLayout
 * fits the height, sets the panel widths and the scroll range, then places the panels.
 * ApplyScrollPosition moves each panel to its offset and loads only the rows that show. Panels
 * call back into the collection for wheel scrolls, resizes, selections and link clicks. A link
 * click reloads that one panel after the click has been handled.
 */
#include "ui/ViewerCollection2.h"

#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>

#include "ui/GuardedCall.h"
#include "ui/ReferenceViewer.h"
#include "ui/ReferenceViewerItem.h"

namespace quillon {

namespace {

// Width in pixels taken from the panels while the bar shows.
constexpr int ScrollBarWidth = 14;
// Pixels moved per wheel event, whatever the size of its delta.
constexpr int WheelStep = 30;

}  // namespace

TViewerCollection2::TViewerCollection2(QWidget* Parent, TErrorHandler* Errors,
                                       TQuillonSettings* Settings)
    : QWidget(Parent), FErrors(Errors), FSettings(Settings), FScrollBar(new QScrollBar(this)) {
  FScrollBar->setOrientation(Qt::Vertical);
  FScrollBar->setSingleStep(15);
  FScrollBar->setPageStep(30);
  FScrollBar->setFixedWidth(ScrollBarWidth);
  // The bar stays hidden until the content is taller than MaxHeight.
  FScrollBar->hide();
  connect(FScrollBar, &QScrollBar::valueChanged, this, [this] { ApplyScrollPosition(); });
}

TViewerCollection2::~TViewerCollection2() { ClearPanels(); }

std::uint32_t TViewerCollection2::BackgroundColor() const {
  return FSettings != nullptr ? static_cast<std::uint32_t>(FSettings->Get(Setting::BackgroundColor))
                              : 0x00FFFFFF;
}

void TViewerCollection2::ClearPanels() {
  for (TReferenceViewer* Panel : FPanels) delete Panel;
  FPanels.clear();
  // FShown is dropped with the panels, so a failing Rebuild leaves nothing stale shown.
  FShown.reset();
}

void TViewerCollection2::Rebuild() {
  ClearPanels();
  // A new result starts at the top.
  FScrollBar->setValue(0);
  FShown = Results;
  if (FShown != nullptr) {
    const std::int32_t Count = FShown->DictionaryCount();
    for (std::int32_t I = 0; I < Count; ++I) {
      auto* Panel = new TReferenceViewer(this, FShown->Dictionary(I), FErrors);
      Panel->BackgroundColor = BackgroundColor();
      if (FSettings != nullptr) Panel->TextSize = FSettings->Get(Setting::TextSize);
      Panel->OnWheel = [this](int Delta) { WheelScroll(Delta); };
      Panel->OnResize = [this] { UpdateLayout(); };
      Panel->OnMoreClick = [this] {
        if (OnMoreClick) OnMoreClick();
      };
      Panel->OnSelect = [this](TReferenceViewerItem& Item) { ClearOtherSelections(Item); };
      // The link's view is inside the panel that reloads: the reload waits until the
      // click has been handled.
      Panel->OnWord = [this](const std::string& RefId, const std::string& Word) {
        QTimer::singleShot(0, this, [this, RefId, Word] {
          // When Guarded returns false, the layout is still redone so the sizes match whatever the
          // panel holds.
          if (!Guarded([&] { ReloadReference(RefId, Word); })) UpdateLayout();
        });
      };
      // Only the last dictionary's panel is marked as last.
      Panel->FLast = I == Count - 1;
      // Panels start 3 pixels narrower than the collection. UpdateScrollState narrows them further
      // when the bar shows.
      Panel->SetPanelWidth(std::max(1, width() - 3));
      Panel->Resolve = Resolve;
      Panel->OnArticleMenu = OnArticleMenu;
      FPanels.push_back(Panel);
      try {
        Panel->LoadArticles();
      } catch (const std::exception& Error) {
        // One dictionary that fails shows why in its own panel; the others show theirs.
        Panel->ShowFailure(Error);
      }
      Panel->show();
    }
  }
  FitHeight();
  UpdateScrollState();
  if (OnViewerResize) OnViewerResize();
}

int TViewerCollection2::ContentHeight() const {
  int Height = 0;
  for (TReferenceViewer* Panel : FPanels) Height += Panel->ContentHeight();
  return Height;
}

bool TViewerCollection2::ScrollBarShown() const { return !FScrollBar->isHidden(); }

// For example, content of 900 with a MaxHeight of 600 gives a height of 600.
void TViewerCollection2::FitHeight() { resize(width(), std::min(MaxHeight, ContentHeight())); }

void TViewerCollection2::UpdateScrollState() {
  const int Content = ContentHeight();
  const bool Shown = Content > MaxHeight;
  // A collection 400 pixels wide gives panels 383 pixels wide with the bar and 397 without.
  const int PanelWidth = std::max(1, width() - (Shown ? ScrollBarWidth + 3 : 3));
  for (TReferenceViewer* Panel : FPanels) {
    Panel->SetPanelWidth(PanelWidth);
    Panel->StackRows();
  }
  if (Shown) {
    PlaceScrollBar();
    // The range is the hidden part: 900 of content in a 600 view scrolls from 0 to 300.
    FScrollBar->setRange(0, std::max(0, Content - height()));
    FScrollBar->setPageStep(std::max(1, height()));
    FScrollBar->show();
  } else {
    // Resetting the value while the bar hides keeps ApplyScrollPosition from using a stale offset
    // later.
    FScrollBar->setValue(0);
    FScrollBar->hide();
  }
  ApplyScrollPosition();
}

void TViewerCollection2::PlaceScrollBar() {
  FScrollBar->setGeometry(width() - ScrollBarWidth, 0, ScrollBarWidth, std::max(1, height() - 1));
}

void TViewerCollection2::UpdateLayout() {
  // Panels' OnResize calls come back here while the layout itself resizes them. The flag turns
  // those nested calls away.
  if (FLayingOut) return;
  FLayingOut = true;
  PlaceScrollBar();
  FitHeight();
  UpdateScrollState();
  FLayingOut = false;
  // OnViewerResize is called after the flag is cleared, so it may start a new layout.
  if (OnViewerResize) OnViewerResize();
}

void TViewerCollection2::ApplyScrollPosition() {
  // Making a row loads its article, and a row that loaded asks for this again.
  if (FPlacing) return;
  FPlacing = true;
  // For example, at value 100 with a first panel 250 high, that panel goes to -100 and shows its
  // rows 100 to height()+100. The next panel goes to 151, after a 1-pixel gap.
  int Top = ScrollBarShown() ? -FScrollBar->value() : 0;
  for (TReferenceViewer* Panel : FPanels) {
    Panel->move(0, Top);
    Panel->ShowRows(-Top, height() - Top);
    for (TReferenceViewerItem* Item : Panel->Items()) Item->ScrollArticle(0);
    Top += Panel->height() + 1;
  }
  // Panels created after the bar would otherwise cover it.
  FScrollBar->raise();
  FPlacing = false;
}

void TViewerCollection2::WheelScroll(int Delta) {
  if (!ScrollBarShown() || Delta == 0) return;
  // A positive delta (wheel turned away from the user) scrolls up.
  FScrollBar->setValue(FScrollBar->value() + (Delta > 0 ? -WheelStep : WheelStep));
  ApplyScrollPosition();
}

void TViewerCollection2::ReloadReference(const std::string& RefId, const std::string& Word) {
  const auto Found = std::find_if(FPanels.begin(), FPanels.end(), [&](TReferenceViewer* Panel) {
    // Panels are matched by their dictionary id's bytes, after converting RefId from UTF-8. When
    // no panel matches, nothing happens.
    return Panel->Dictionary().Id().Bytes() == Utf8ToAnsi(RefId).Bytes();
  });
  if (Found == FPanels.end()) return;
  TReferenceViewer& Panel = **Found;
  Panel.Dictionary().FollowLink(Utf8ToWide(Word));
  Panel.LoadArticles();
  bool Relayout = true;
  // OnLinkClicked may clear Relayout to keep the current size and only place the rows again.
  if (OnLinkClicked) OnLinkClicked(Relayout);
  if (Relayout) {
    UpdateLayout();
  } else {
    ApplyScrollPosition();  // the panel's rows are made where they show
  }
}

void TViewerCollection2::ClearOtherSelections(const QWidget& Keep) {
  for (TReferenceViewer* Panel : FPanels)
    for (TReferenceViewerItem* Item : Panel->Items()) {
      if (Item == &Keep) continue;
      // textCursor returns a copy, so the cleared cursor must be set back for the change to take
      // effect.
      QTextCursor Cursor = Item->View()->textCursor();
      if (!Cursor.hasSelection()) continue;
      Cursor.clearSelection();
      Item->View()->setTextCursor(Cursor);
    }
}

void TViewerCollection2::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Only the bar is placed here. Panel widths and the scroll range follow from UpdateLayout.
  PlaceScrollBar();
}

void TViewerCollection2::wheelEvent(QWheelEvent* Event) {
  WheelScroll(Event->angleDelta().y());
  // The event is accepted so the wheel does not also scroll a parent.
  Event->accept();
}

void TViewerCollection2::paintEvent(QPaintEvent* /*Event*/) {
  const std::uint32_t Color = BackgroundColor();
  // The low byte is red and the third byte is blue. 0x000000FF paints red.
  QPainter(this).fillRect(
      rect(), QColor(static_cast<int>(Color & 0xFF), static_cast<int>((Color >> 8) & 0xFF),
                     static_cast<int>((Color >> 16) & 0xFF)));
}

}  // namespace quillon
