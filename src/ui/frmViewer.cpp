/*
 * Runs the program's search bar window: a grip, a search button, a search field and a setup button
 * above a collection of result panels, a panel for searches that find nothing, and an add-on
 * toolbar. Lookups go to an attached lookup service, and each completion comes back through
 * SearchComplete. SearchComplete hands the results to the panel collection and to FDisplay, a
 * state object with its own deadlines that decides what is shown. ViewerResized then makes the
 * window as tall as the caption, panels, no-hit panel and toolbar need. While the grey placeholder
 * fills the search field, FPlaceholderShown is set, and every read of the field checks that flag
 * first. Settings changes arrive through a listener and drive docking and stay-on-top, and
 * commands supplied by the program are connected to their menu items by the setter methods.
 */
#include "ui/frmViewer.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <algorithm>
#include <iterator>

#include "addons/AddonUrl.h"
#include "ui/AppendixFiles.h"
#include "ui/BarSurface.h"
#include "ui/CustomMenuView.h"
#include "ui/GuardedCall.h"
#include "ui/HistoryMenu.h"
#include "ui/ReferenceViewer.h"
#include "ui/SearchSpelling.h"
#include "ui/ViewerCollection2.h"
#include "ui/frmAbout.h"
#include "ui/frmClaroTTS.h"

namespace quillon {

namespace {

// The lowest width for the stored width, the window minimum and drags of the left edge: a stored
// width of 200 gives 253.
constexpr int MinimumWidth = 253;
// Pixels added to the window's target height while the no-hit panel shows.
constexpr int NoHitHeight = 51;
// Also the start of the suggestion text, and the text restored once the no-hit state ends.
const char* const NoHitText = "Your search did not match any result";

// Hot chooses the orange pen; SetSearchGlyph swaps the icon whenever the display asks for the
// other look.
QIcon SearchGlyph(bool Hot) {
  // Drawn rather than loaded: a magnifier, orange while results wait behind it.
  QPixmap Pixmap(16, 16);
  Pixmap.fill(Qt::transparent);
  QPainter Painter(&Pixmap);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QPen(Hot ? QColor(230, 120, 0) : QColor(40, 60, 90), 2));
  Painter.drawEllipse(QRectF(2, 2, 8, 8));
  Painter.drawLine(QPointF(9, 9), QPointF(14, 14));
  return QIcon(Pixmap);
}

// A shade of Base for the grip's marks: each channel moved by Step, by a larger step when
// a channel lies near the end it moves to, so that the marks show on any colour.
QColor GripShade(const QColor& Base, bool Light) {
  const int Channels[] = {Base.red(), Base.green(), Base.blue()};
  const bool NearEnd = std::any_of(std::begin(Channels), std::end(Channels),
                                   [Light](int C) { return Light ? C >= 230 : C <= 25; });
  // For Base (240,240,240), the light shade finds 240 ≥ 230 and so uses a step of 65, clamping to
  // 255 in every channel; the dark shade finds no channel ≤ 25 and gives 215. For Base
  // (20,100,100), the dark shade has 20 ≤ 25, so the step is 65 and gives (0,35,35).
  const int Step = NearEnd ? 65 : 25;
  const auto Shade = [&](int C) { return std::clamp(Light ? C + Step : C - Step, 0, 255); };
  return {Shade(Base.red()), Shade(Base.green()), Shade(Base.blue())};
}

QPixmap GripPixmap(int Height, const QColor& Base) {
  // Three short marks, light over dark offset one pixel up and left.
  QPixmap Pixmap(12, Height);
  Pixmap.fill(Base);
  QPainter Painter(&Pixmap);
  // The marks start at least 6 px down: a height of 20 gives Top 6, and a height of 30 gives 11.
  // They span Top to Top+7.
  const int Top = std::max(6, Height / 2 - 4);
  for (int I = 0; I < 3; ++I) {
    Painter.setPen(GripShade(Base, false));
    // Each dark mark lies one pixel right of and below its light mark, so the light edge reads as
    // a highlight at the top left.
    Painter.drawLine(4, Top + I * 3 + 1, 9, Top + I * 3 + 1);
    Painter.setPen(GripShade(Base, true));
    Painter.drawLine(3, Top + I * 3, 8, Top + I * 3);
  }
  return Pixmap;
}

// The strip along the left edge of the result area: dragging it moves the window's left
// edge, so the width changes and the right edge stays.
class TLeftEdge final : public QWidget {
 public:
  TLeftEdge(QWidget& Window, TBarSurface& Surface)
      : QWidget(&Window), FWindow(Window), FSurface(Surface) {
    setCursor(Qt::SizeHorCursor);
  }

 protected:
  void mousePressEvent(QMouseEvent* Event) override {
    // Each move is measured against the press position and the geometry taken here, not against
    // the previous move.
    FStart = Event->globalPosition().toPoint().x();
    FGeometry = FWindow.geometry();
  }
  void mouseMoveEvent(QMouseEvent* Event) override {
    if ((Event->buttons() & Qt::LeftButton) == 0) return;
    // Starting from a width of 400, a pointer moved 50 px left widens the window to 450; moved 200
    // px right, it gives 200, which is raised to 253.
    const int Width = std::max(
        MinimumWidth, FGeometry.width() - (Event->globalPosition().toPoint().x() - FStart));
    // QRect::right() is left + width − 1, so right() + 1 − Width keeps the right edge fixed: x=100
    // and w=400 give right 499, and a width of 450 then starts at 50.
    FSurface.SetGeometry(
        FWindow, QRect(FGeometry.right() + 1 - Width, FGeometry.top(), Width, FGeometry.height()));
  }

 private:
  QWidget& FWindow;
  TBarSurface& FSurface;
  int FStart = 0;
  QRect FGeometry;
};

}  // namespace

TfrmViewer::TfrmViewer(TQuillonSettings* Settings, TSharedData* Shared, TErrorHandler* Errors,
                       const TDisplayClock* Clock, TWindowWatcher* Watcher)
    : THookForm(nullptr, Watcher),
      FSettings(Settings),
      FErrors(Errors),
      FShared(Shared),
      FDisplay(*this, Clock != nullptr ? *Clock : FSteadyClock) {
  setWindowTitle(QStringLiteral("Quillon"));
  setObjectName(QStringLiteral("frmViewer"));
  // This setting is read once; showEvent applies it at each show, and the window skips the taskbar
  // only when the setting is false.
  FSkipTaskbar = !Flag(Setting::TaskBar, true);
  BuildSearchBar();
  FPnlNoHit = new QFrame(this);
  FPnlNoHit->setObjectName(QStringLiteral("pnlNoHit"));
  FPnlNoHit->setAutoFillBackground(true);
  QPalette White = FPnlNoHit->palette();
  White.setColor(QPalette::Window, Qt::white);
  FPnlNoHit->setPalette(White);
  FLblNoHit = new QLabel(QString::fromLatin1(NoHitText), FPnlNoHit);
  FLblNoHit->setWordWrap(true);
  connect(FLblNoHit, &QLabel::linkActivated, this, [this](const QString& Link) {
    Guarded([&] {
      // mid(8) removes the "suggest:" prefix that OfferSuggestions writes, and decoding restores
      // the word, so "suggest:caf%C3%A9" looks up "café".
      LookupText(QUrl::fromPercentEncoding(Link.mid(8).toUtf8()).toStdU16String(), true);
    });
  });
  FLblNoHit->setMargin(6);
  auto* NoHitLayout = new QHBoxLayout(FPnlNoHit);
  NoHitLayout->setContentsMargins(0, 0, 0, 0);
  NoHitLayout->addWidget(FLblNoHit);
  FPnlNoHit->hide();

  FViewerCollection = new TViewerCollection2(this, Errors, Settings);
  // The window's height follows every size change of the collection.
  FViewerCollection->OnViewerResize = [this] { ViewerResized(); };
  FViewerCollection->OnMoreClick = [this] { FViewerCollection->ApplyScrollPosition(); };

  FLeftEdge = new TLeftEdge(*this, FBarSurface);

  FDockAddons = new QToolBar(this);
  FDockAddons->setObjectName(QStringLiteral("dockAddons"));
  FDockAddons->setMovable(false);
  FDockAddons->setIconSize(QSize(16, 16));
  // The pin writes its state to the settings, where Settings and WantsLookups read it back.
  FTbKeepArticleOpen = FDockAddons->addAction(QStringLiteral("Pin"));
  FTbKeepArticleOpen->setToolTip(QStringLiteral("Keep article open"));
  FTbKeepArticleOpen->setCheckable(true);
  connect(FTbKeepArticleOpen, &QAction::toggled, this, [this](bool Checked) {
    if (FSettings != nullptr) FSettings->SetArticlePinned(Checked);
  });
  FDockAddons->addSeparator();
  FWebSiteItem = FDockAddons->addAction(QStringLiteral("Quillon"));
  FWebSiteItem->setObjectName(QStringLiteral("TBXItem1"));
  FWebSiteItem->setToolTip(QStringLiteral("Go to Quillon web site"));
  // Stays disabled until SetWebSiteAction supplies a command.
  FWebSiteItem->setEnabled(false);
  // Stays hidden until ViewerResized finds that the display wants the toolbar.
  FDockAddons->hide();

  // This order is needed: BuildMenus uses FEditSearch from BuildSearchBar, and BuildDockItem
  // inserts its item before FConfigureItem, which BuildMenus creates.
  BuildMenus();
  BuildDockItem();
  BuildArticlePopup();
  FViewerCollection->OnArticleMenu = [this](TqlHTMLViewer& View, const QPoint& Pos) {
    ShowArticlePopup(View, Pos);
  };

  FDisplayTimer = new QTimer(this);
  FDisplayTimer->setSingleShot(true);
  FDisplayTimer->setTimerType(Qt::PreciseTimer);
  // The one timer for all of the display's deadlines; TimersChanged arms it, and each tick runs
  // inside Guarded like the other handlers.
  connect(FDisplayTimer, &QTimer::timeout, this, [this] { Guarded([this] { FDisplay.Tick(); }); });

  connect(qApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState State) {
            Guarded([this, State] { ApplicationStateChanged(State == Qt::ApplicationActive); });
          });
  // The article menu's keys act on the article view that has (or last had) the focus.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*Old*/, QWidget* Now) {
    // Focus moving outside this window leaves the last article view in place.
    if (Now == nullptr || !isAncestorOf(Now)) return;
    // The walk goes up from the focused widget to the window, so focus on a child of a view still
    // picks that view.
    for (QWidget* Widget = Now; Widget != this; Widget = Widget->parentWidget()) {
      if (auto* View = dynamic_cast<TqlHTMLViewer*>(Widget)) {
        FArticleView = View;
        return;
      }
    }
  });

  // Without settings the width is 0, which is raised to 253.
  const int Width =
      std::max(MinimumWidth, FSettings != nullptr ? FSettings->Get(Setting::ViewerWidth) : 0);
  setMinimumWidth(MinimumWidth);
  // At first the window is only the bar, and the collection starts with a height of 0.
  resize(Width, CaptionHeight() - 2);
  FViewerCollection->setGeometry(2, CaptionHeight() - 2, Width - 4, 0);
  // Goes through StoreSetting so that a failing write is reported and not thrown out of the
  // constructor.
  if (FSettings != nullptr) StoreSetting([this] { FSettings->Set(Setting::Active, true); });
  // FCreating is still true here, so SettingsChanged shows nothing and DockingChanged skips the
  // dock offsets.
  StartDocking();
  FDisplay.ResetNoHitState();
  // This shows the placeholder only while FPlaceholderMode is set, and that mode ends for good at
  // the first real input.
  ShowPlaceholder(true);
  // Cleared before ViewerResized so that the add-on toolbar may be shown from now on.
  FCreating = false;
  ViewerResized();
  PlaceOn(0);
  FBarSurface.Prepare(*this);
}

TfrmViewer::~TfrmViewer() {
  // Marks the window as going, so the Destroying check in showEvent skips the taskbar hint.
  BeginDestroy();
  // The listener is removed first, so no SettingsChanged reaches a window that is being destroyed.
  if (FSettingsListener) FSettings->RemoveListener(*FSettingsListener);
  // Clears the completion callback on the service and drops the panels' results, so no
  // SearchComplete reaches this window afterwards.
  AttachLookups(nullptr);
}

void TfrmViewer::BuildSearchBar() {
  FPnlSearchBar = new QFrame(this);
  FPnlSearchBar->setObjectName(QStringLiteral("pnlSearchBar"));
  FPnlSearchBar->setAutoFillBackground(true);
  auto* Bar = new QHBoxLayout(FPnlSearchBar);
  Bar->setContentsMargins(0, 0, 0, 0);
  Bar->setSpacing(0);
  // Two pixels less than the caption height; the grip and both buttons take this height.
  const int BarHeight = CaptionHeight() - 2;

  FImgMove = new QLabel(FPnlSearchBar);
  FImgMove->setObjectName(QStringLiteral("imgMove"));
  FImgMove->setFixedSize(12, BarHeight);
  // Needs FImgMove, which now exists; the grip is painted again whenever docking or placement
  // changes.
  PaintGrip();
  FImgMove->setCursor(Qt::OpenHandCursor);
  // Moves without a button reach the grip too: they end a drag whose release went elsewhere.
  FImgMove->setMouseTracking(true);
  // Presses, moves and releases on the grip go to eventFilter, which turns them into window moves.
  FImgMove->installEventFilter(this);
  FImgMove->setContextMenuPolicy(Qt::CustomContextMenu);
  Bar->addWidget(FImgMove);

  FBtnSearch = new QToolButton(FPnlSearchBar);
  FBtnSearch->setObjectName(QStringLiteral("btnSearch"));
  FBtnSearch->setAutoRaise(true);
  FBtnSearch->setFixedSize(BarHeight, BarHeight);
  FBtnSearch->setIcon(SearchGlyph(false));
  FBtnSearch->setToolTip(QStringLiteral("Search"));
  FBtnSearch->setFocusPolicy(Qt::NoFocus);
  connect(FBtnSearch, &QToolButton::clicked, this, [this] { Guarded([this] { SearchClick(); }); });
  Bar->addWidget(FBtnSearch);

  FPnlEditField = new QFrame(FPnlSearchBar);
  FPnlEditField->setObjectName(QStringLiteral("pnlEditField"));
  FPnlEditField->setAutoFillBackground(true);
  QPalette White = FPnlEditField->palette();
  White.setColor(QPalette::Window, Qt::white);
  FPnlEditField->setPalette(White);
  auto* Field = new QHBoxLayout(FPnlEditField);
  Field->setContentsMargins(2, 0, 2, 0);
  FEditSearch = new QLineEdit(FPnlEditField);
  FEditSearch->setObjectName(QStringLiteral("EditSearch"));
  FEditSearch->setFrame(false);
  QFont Font(QStringLiteral("Verdana"));
  Font.setPixelSize(11);
  FEditSearch->setFont(Font);
  // eventFilter handles drops, the window's keys and the removal of the placeholder for this
  // field.
  FEditSearch->installEventFilter(this);
  FEditSearch->setAcceptDrops(true);
  FEditSearch->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(FEditSearch, &QLineEdit::textEdited, this, [this] {
    // Only edits of real text reset the no-hit state.
    if (!FPlaceholderShown) FDisplay.ResetNoHitState();
  });
  Field->addWidget(FEditSearch);
  Bar->addWidget(FPnlEditField, 1);

  // A 4-px gap between the field and the setup button.
  auto* Panel1 = new QWidget(FPnlSearchBar);
  Panel1->setFixedWidth(4);
  Bar->addWidget(Panel1);

  FBtnSetup = new QToolButton(FPnlSearchBar);
  FBtnSetup->setObjectName(QStringLiteral("btnSetup"));
  FBtnSetup->setAutoRaise(true);
  FBtnSetup->setFixedSize(BarHeight, BarHeight);
  FBtnSetup->setArrowType(Qt::DownArrow);
  FBtnSetup->setToolTip(QStringLiteral("Configure"));
  FBtnSetup->setFocusPolicy(Qt::NoFocus);
  connect(FBtnSetup, &QToolButton::clicked, this,
          [this] { FTbPopup->popup(FBtnSetup->mapToGlobal(QPoint(0, FBtnSetup->height()))); });
  Bar->addWidget(FBtnSetup);
}

void TfrmViewer::BuildMenus() {
  FTbPopup = new QMenu(this);
  FTbPopup->setObjectName(QStringLiteral("tbPopup"));
  QAction* Search = FTbPopup->addAction(QStringLiteral("Search"));
  QFont Bold = Search->font();
  Bold.setBold(true);
  Search->setFont(Bold);
  Search->setShortcut(Qt::Key_F3);
  connect(Search, &QAction::triggered, this, [this] { Guarded([this] { SearchClick(); }); });
  QMenu* Spellcheck = FTbPopup->addMenu(QStringLiteral("Spellcheck"));
  // Opens the spell checker for the language in the settings, or for an empty language name when
  // there are no settings.
  FSpelling = new TSearchSpelling(
      *FEditSearch, *Spellcheck,
      OpenSpellChecker(FSettings != nullptr ? FSettings->Get(Setting::SpellcheckLang)
                                            : std::string()));
  // A suggestion is looked up as it stands; the field keeps what was typed.
  FSpelling->OnChoose = [this](const QString& Word) {
    Guarded([&] { LookupText(Word.toStdU16String(), false); });
  };
  // The spelling submenu is filled again each time the menu opens.
  connect(FTbPopup, &QMenu::aboutToShow, FSpelling, &TSearchSpelling::FillMenu);
  FAlphaItem = FTbPopup->addAction(QStringLiteral("Alpha Search..."));
  FAlphaItem->setShortcut(Qt::Key_F2);
  FAlphaItem->setEnabled(false);
  // The window carries the key too: a menu that is not open belongs to no window.
  FAlphaItem->setShortcutContext(Qt::WindowShortcut);
  // Added to the window, this action's F2 works while the menu is closed.
  addAction(FAlphaItem);

  QMenu* Edit = FTbPopup->addMenu(QStringLiteral("Edit"));
  QAction* Undo = Edit->addAction(QStringLiteral("Undo"), FEditSearch, &QLineEdit::undo);
  QAction* Cut = Edit->addAction(QStringLiteral("Cut"), FEditSearch, &QLineEdit::cut);
  QAction* Copy = Edit->addAction(QStringLiteral("Copy"), FEditSearch, &QLineEdit::copy);
  // The placeholder is removed first, so pasted text does not join the grey text.
  QAction* Paste = Edit->addAction(QStringLiteral("Paste"), this, [this] {
    ShowPlaceholder(false);
    FEditSearch->paste();
  });
  QAction* Delete = Edit->addAction(QStringLiteral("Delete"), FEditSearch, &QLineEdit::del);
  QAction* SelectAll =
      Edit->addAction(QStringLiteral("Select All"), FEditSearch, &QLineEdit::selectAll);
  connect(FTbPopup, &QMenu::aboutToShow, this, [this, Undo, Cut, Copy, Paste, Delete, SelectAll] {
    // While the placeholder shows, the field holds no text of the user's, so Cut, Copy, Delete and
    // Select All are greyed.
    const bool HasText = !FPlaceholderShown && !FEditSearch->text().isEmpty();
    Undo->setEnabled(FEditSearch->isUndoAvailable());
    for (QAction* Item : {Cut, Copy, Delete, SelectAll}) Item->setEnabled(HasText);
    const QClipboard* Clipboard = QApplication::clipboard();
    // Paste is enabled only when the clipboard holds text.
    Paste->setEnabled(Clipboard != nullptr && !Clipboard->text().isEmpty());
  });

  FHistoryMenu = new THistoryMenu(*FTbPopup->addMenu(QStringLiteral("&History")), *this);
  FTbPopup->addSeparator();
  // About is always enabled and has its own handler. Configure, Help and Restart stay disabled
  // until SetProgramActions, and Help carries F1.
  for (const char* Name : {"Configure", "Help", "About", "Restart"}) {
    QAction* Item = FTbPopup->addAction(QString::fromLatin1(Name));
    if (QLatin1String(Name) == QLatin1String("Configure")) FConfigureItem = Item;
    if (QLatin1String(Name) == QLatin1String("About")) {
      connect(Item, &QAction::triggered, this, [] { ShowAbout(); });
      continue;
    }
    // Enabled once the program gives the command (SetProgramActions).
    Item->setEnabled(false);
    if (QLatin1String(Name) == QLatin1String("Help")) {
      Item->setShortcut(Qt::Key_F1);
      FHelpItem = Item;
    }
    if (QLatin1String(Name) == QLatin1String("Restart")) FRestartItem = Item;
  }
  // Exit quits the whole application and not only this window.
  FTbPopup->addAction(QStringLiteral("Exit"), qApp, &QApplication::quit);
  QMenu* Sizes = FTbPopup->addMenu(QStringLiteral("Text Size"));
  auto* Group = new QActionGroup(Sizes);
  // Each size item stores its point size (10, 12 or 14) as data, and choosing one goes through
  // ChooseTextSize.
  for (const auto& [Name, Size] : {std::pair{"Normal", 10}, {"Medium", 12}, {"Large", 14}}) {
    QAction* Item = Sizes->addAction(QString::fromLatin1(Name));
    Item->setCheckable(true);
    Item->setData(Size);
    Group->addAction(Item);
    connect(Item, &QAction::triggered, this,
            [this, Size = Size] { Guarded([this, Size] { ChooseTextSize(Size); }); });
  }
  connect(Sizes, &QMenu::aboutToShow, this, [this, Sizes] {
    Guarded([this, Sizes] {
      const std::int32_t Current = FSettings != nullptr ? FSettings->Get(Setting::TextSize) : 10;
      // A stored size other than 10, 12 or 14 leaves every item unchecked; without settings,
      // Normal is checked.
      for (QAction* Item : Sizes->actions()) Item->setChecked(Item->data().toInt() == Current);
    });
  });
  // The shortcuts work while the menu is closed.
  addActions(FTbPopup->actions());

  // The search field and the grip both open the same menu at the clicked point.
  for (QWidget* Owner : {static_cast<QWidget*>(FEditSearch), static_cast<QWidget*>(FImgMove)})
    connect(Owner, &QWidget::customContextMenuRequested, this,
            [this, Owner](const QPoint& At) { FTbPopup->popup(Owner->mapToGlobal(At)); });
}

void TfrmViewer::BuildArticlePopup() {
  // PrintArticle asks through this member; it answers true only when the dialog is accepted.
  AskPrinter = [this](QPrinter& Printer) {
    QPrintDialog Dialog(&Printer, this);
    return Dialog.exec() == QDialog::Accepted;
  };
  FArticlePopup = new QMenu(this);
  FArticlePopup->setObjectName(QStringLiteral("ArticlePopup"));
  // Pasting into the window the word came from needs the docking of a later version.
  FArticleReplace = FArticlePopup->addAction(QStringLiteral("&Replace with"));
  // Stays disabled, since no handler is connected to it.
  FArticleReplace->setEnabled(false);
  FArticleCopy = FArticlePopup->addAction(QStringLiteral("&Copy"), this,
                                          [this] { Guarded([this] { CopyArticleSelection(); }); });
  FArticleCopy->setShortcut(QKeySequence::Copy);
  FArticleLookup = FArticlePopup->addAction(QStringLiteral("&Look-up"), this, [this] {
    Guarded([this] {
      // SelectedText is UTF-8 and is converted to a wide string for the lookup.
      if (FArticleView != nullptr) LookupText(Utf8ToWide(FArticleView->SelectedText()), true);
    });
  });
  FArticlePrint = FArticlePopup->addAction(QStringLiteral("&Print"), this,
                                           [this] { Guarded([this] { PrintArticle(); }); });
  FArticlePrint->setShortcut(QKeySequence::Print);
  FAppendixMenu = FArticlePopup->addMenu(QStringLiteral("Appendix"));
  // Hidden until BuildAppendixMenu finds at least one file.
  FAppendixMenu->menuAction()->setVisible(false);
  // The appendix items open their files through this member.
  OpenDocument = [](const QUrl& File) { return QDesktopServices::openUrl(File); };
  // A menu that is not open belongs to no window, so its shortcuts would never fire:
  // the window carries them too. The search field keeps Ctrl+C for its own text.
  for (QAction* Item : {FArticleCopy, FArticlePrint}) {
    Item->setShortcutContext(Qt::WindowShortcut);
    addAction(Item);
  }
  // Greyed only while the menu shows; the keys check for themselves.
  connect(FArticlePopup, &QMenu::aboutToHide, this, [this] {
    // The keys need these actions enabled after the menu has greyed them. Both handlers return at
    // once without a view, and Copy also returns without a selection.
    FArticleCopy->setEnabled(true);
    FArticleLookup->setEnabled(true);
  });
}

void TfrmViewer::CopyArticleSelection() {
  if (FArticleView == nullptr) return;
  const std::string Text = FArticleView->SelectedText();
  // With an empty selection, the clipboard keeps what it held.
  if (!Text.empty()) QApplication::clipboard()->setText(QString::fromStdString(Text));
}

void TfrmViewer::PrintArticle() {
  if (FArticleView == nullptr) return;
  QPrinter Printer;
  // Nothing prints unless the dialog is accepted.
  if (AskPrinter(Printer) && FArticleView != nullptr) FArticleView->print(&Printer);
}

void TfrmViewer::ShowArticlePopup(TqlHTMLViewer& View, const QPoint& Pos) {
  // A right-click makes the clicked view the target, even when the focus stays elsewhere.
  FArticleView = &View;
  const bool Selected = !View.SelectedText().empty();
  FArticleCopy->setEnabled(Selected);
  FArticleLookup->setEnabled(Selected);
  BuildAppendixMenu(View);
  FArticlePopup->popup(View.mapToGlobal(Pos));
}

void TfrmViewer::BuildAppendixMenu(const TqlHTMLViewer& View) {
  FAppendixMenu->clear();
  FAppendixFiles.clear();
  std::int32_t Number = 0;
  // The dictionary comes from the nearest TReferenceViewer above the view; with none, the number
  // stays 0 and the menu gets no files.
  for (const QWidget* Widget = &View; Widget != nullptr; Widget = Widget->parentWidget()) {
    if (const auto* Panel = dynamic_cast<const TReferenceViewer*>(Widget)) {
      Number = Panel->Dictionary().ProductNumber();
      break;
    }
  }
  const std::vector<TAppendixFile> Files =
      Number > 0 && FSettings != nullptr
          ? ListAppendixFiles(FSettings->ProgramFile().parent_path() / "resource", Number)
          : std::vector<TAppendixFile>();
  for (const TAppendixFile& File : Files) {
    // FAppendixFiles is rebuilt together with the menu each time the popup opens.
    FAppendixFiles.push_back(File.Path);
    FAppendixMenu->addAction(QString::fromStdString(File.Caption), this, [this, Path = File.Path] {
      // A document removed since the menu opened is passed over.
      std::error_code Error;
      // The error_code overload makes a failing check return here instead of throwing.
      if (!std::filesystem::exists(Path, Error)) return;
      if (!OpenDocument(QUrl::fromLocalFile(QString::fromStdString(Path.string()))))
        QApplication::beep();
    });
  }
  FAppendixMenu->menuAction()->setVisible(!Files.empty());
}

void TfrmViewer::AttachLookups(TLookupService* Lookups) {
  // Attaching the same service again does nothing, so its callback is never set twice.
  if (Lookups == FLookups) return;
  // Clears the old service's callback, so its completions no longer reach this window.
  if (FLookups != nullptr) FLookups->SetOnComplete({});
  FLookups = Lookups;
  // Views point into the publications: none is kept beyond the service.
  FViewerCollection->Results.reset();
  // Only on detaching are the panels rebuilt at once, from results that are now empty.
  if (Lookups == nullptr) FViewerCollection->Rebuild();
  FHistoryMenu->SetLookups(Lookups);
  if (Lookups != nullptr) {
    Lookups->SetOnComplete(
        [this](const std::shared_ptr<TLookupResults>& Results) { SearchComplete(Results); });
  }
  // The no-dictionaries state needs a service that reports 0 installed; having no service does not
  // count.
  FDisplay.SetNoDictionaries(Lookups != nullptr && Lookups->InstalledCount() == 0);
  if (FDisplay.NoDictionaries()) ShowNoDictionaries();
  ViewerResized();
}

void TfrmViewer::SetProgramActions(const std::function<void()>& Configure,
                                   const std::function<void()>& Help,
                                   const std::function<void()>& Restart) {
  // Each item is paired with its command; an empty command is skipped, so its item stays disabled.
  const std::pair<QAction*, const std::function<void()>*> Items[] = {
      {FConfigureItem, &Configure}, {FHelpItem, &Help}, {FRestartItem, &Restart}};
  for (const auto& Entry : Items) {
    if (!*Entry.second) continue;
    Entry.first->setEnabled(true);
    // A second call with a command connects another handler beside the first.
    connect(Entry.first, &QAction::triggered, this,
            [Command = *Entry.second] { Guarded(Command); });
  }
}

void TfrmViewer::SetWebSiteAction(const std::function<void()>& WebSite) {
  // An enabled item means a command is already connected, so later calls are ignored.
  if (!WebSite || FWebSiteItem->isEnabled()) return;
  FWebSiteItem->setEnabled(true);
  connect(FWebSiteItem, &QAction::triggered, this, [WebSite] { Guarded(WebSite); });
}

void TfrmViewer::SetAlphaSearch(const std::function<void()>& Open) {
  if (!Open || FAlphaItem->isEnabled()) return;
  FAlphaItem->setEnabled(true);
  connect(FAlphaItem, &QAction::triggered, this, [Open] { Guarded(Open); });
}

void TfrmViewer::SetCustomMenu(const TCustomMenu& Menu) {
  // The custom menu is added once, before Configure; later calls do nothing.
  if (FCustomMenuItem != nullptr) return;
  FCustomMenuItem = AddCustomMenu(*FTbPopup, FConfigureItem, Menu);
}

void TfrmViewer::SetAddons(const TAddonList& Addons,
                           std::function<void(const std::string& Url)> Open) {
  if (!Open) {
    // The default opener parses the address in strict mode.
    Open = [](const std::string& Url) {
      // A failure to open an address is not the user's business here.
      QDesktopServices::openUrl(QUrl(QString::fromStdString(Url), QUrl::StrictMode));
    };
  }
  std::vector<const TAddonItem*> Items;
  for (int I = 0; I < Addons.Count(); ++I) {
    const TAddonItem* Item = Addons.Items(I);
    // Inactive add-ons get no button.
    if (Item->Active) Items.push_back(Item);
  }
  // The stable sort puts IDs up to 198 before larger ones and keeps the order within each group:
  // 300, 5, 199, 7 become 5, 7, 300, 199.
  std::stable_sort(Items.begin(), Items.end(), [](const TAddonItem* A, const TAddonItem* B) {
    return (A->ID > 198) < (B->ID > 198);
  });
  for (const TAddonItem* Item : Items) {
    QAction* Action = FDockAddons->addAction(QString::fromStdString(Item->Name));
    Action->setData(Item->ID);
    Action->setToolTip(QString::fromStdString(Item->Description));
    // The action keeps a pointer into Addons, so the list must outlive these toolbar entries.
    connect(Action, &QAction::triggered, this, [this, Item, Open] {
      // The grey placeholder is no word of the user's.
      if (Item->KindByte() == static_cast<std::uint8_t>(TAddonKind::Speech)) {
        OpenSpeechWindow(*Item);
        return;
      }
      // Speech add-ons open their window even while the placeholder shows; the others send nothing
      // then.
      if (FPlaceholderShown) return;
      const std::string Url = BuildUrl(*Item, FEditSearch->text().toStdString());
      // When BuildUrl gives an empty address, nothing is opened.
      if (!Url.empty()) Open(Url);
    });
  }
}

void TfrmViewer::SetSpeech(std::function<void(const std::string& Text)> Speak) {
  FSpeak = std::move(Speak);
}

QPoint TfrmViewer::AddonWindowPos() const {
  const QRect Frame = frameGeometry();
  const int Bottom = Frame.top() + Frame.height();
  // The window goes at the frame's left edge. A bottom edge at 100 places it at y 100, and a
  // bottom edge at 800 places it at y 498, 302 px higher.
  return {Frame.left(), Bottom < 303 ? Bottom : Bottom - 302};
}

void TfrmViewer::OpenSpeechWindow(const TAddonItem& Item) {
  // Only one speech window exists at a time, and none without a speech function.
  if (!FSpeak || FSpeechWindow != nullptr) return;
  auto* Window = new TfrmClaroTTS(this, FSpeak);
  // The window deletes itself on close, and its destroyed signal clears FSpeechWindow, so another
  // can open.
  Window->setAttribute(Qt::WA_DeleteOnClose);
  Window->setWindowModality(Qt::ApplicationModal);
  // While the placeholder shows, the speech window starts with empty text.
  Window->SetText(FPlaceholderShown ? std::string() : FEditSearch->text().toStdString());
  Window->SetAddon(&Item);
  Window->move(AddonWindowPos());
  FSpeechWindow = Window;
  connect(Window, &QObject::destroyed, this, [this] { FSpeechWindow = nullptr; });
  Window->show();
}

void TfrmViewer::SetResolver(TqlHTMLViewer::TResolve Resolve) {
  // The panels' article views use this resolver.
  FViewerCollection->Resolve = std::move(Resolve);
}

void TfrmViewer::ShowNoDictionaries() {
  QString Text = QStringLiteral("No dictionaries installed.");
  // The folder is named only when the service reports a non-empty data path.
  if (FLookups != nullptr && !FLookups->DataPath().empty())
    Text += QStringLiteral(" Quillon looks for them in %1.")
                .arg(QString::fromStdString(FLookups->DataPath()));
  FLblNoHit->setText(Text);
}

// Without shared data the window is never busy.
bool TfrmViewer::Busy() const { return FShared != nullptr && FShared->Busy(); }

// Gives the setting's value, or Default when the window has no settings.
bool TfrmViewer::Flag(TSetting<bool> Which, bool Default) const {
  return FSettings != nullptr ? FSettings->Get(Which) : Default;
}

void TfrmViewer::LookupText(const WideString& Text, bool SetEdit) {
  Lookup(TLookupRequest::Typed(Text), SetEdit);
}

std::int32_t TfrmViewer::Lookup(const TLookupRequest& Request, bool SetEdit) {
  // SearchComplete reads this flag, so a completion delivered during this call leaves the field as
  // it is.
  FOwnLookup = true;
  if (Busy()) return -1;
  FDisplay.ResetNoHitState();
  if (SetEdit) {
    ShowPlaceholder(false);
    FEditSearch->setText(QString::fromStdU16String(Request.Word));
  }
  // This guard clears the flag at every return below.
  struct TClearOwn {
    bool& Flag;
    ~TClearOwn() { Flag = false; }
  } Clear{FOwnLookup};
  // Having no service gives 0, while a busy program or a lookup that never returns leaves −1.
  if (FLookups == nullptr) return 0;
  std::int32_t Id = -1;
  Guarded([&] { Id = FLookups->Lookup(Request)->LookupId(); });
  return Id;
}

void TfrmViewer::SearchComplete(const std::shared_ptr<TLookupResults>& Results) {
  const WideString& Text = Results->Word();
  // A completion started elsewhere writes its word into the field.
  if (!FOwnLookup) {
    ShowPlaceholder(false);
    FEditSearch->setText(QString::fromStdU16String(Text));
  }
  // The whole word is selected, so typing replaces it.
  if (!FPlaceholderShown) FEditSearch->selectAll();
  TCompletion Lookup;
  Lookup.Hits = Results->DictionaryCount();
  Lookup.EmptyWord = Text.empty();
  // The lookup counts as captured when its origin names a focus window, that is, a non-zero one.
  Lookup.Captured = Results->Request().Origin.FocusWindow != 0;
  Lookup.OwnLookup = FOwnLookup;
  Lookup.Replaying = Results->Request().Caller == TLookupCaller::History;
  Lookup.LookupId = Results->LookupId();
  // The panels show these results whenever the display shows them, now or once a
  // pending result is asked for.
  FViewerCollection->Results = Results;
  // The display decides, from these facts, what shows now and which deadlines run.
  FDisplay.Complete(Lookup);
  if (FDisplay.NoHit()) {
    // Suggestions are offered only when the display ends in a no-hit state, and the window then
    // grows to fit the panel.
    Guarded([&] { OfferSuggestions(Text); });
    ViewerResized();
  }
  // Only plug-in lookups move the window to where they came from.
  if (Results->Request().Caller == TLookupCaller::PlugIn) ShowAtPointer(Results->Request().Origin);
}

void TfrmViewer::ShowAtPointer(const TLookupOrigin& Origin) {
  // A floating Wayland window is placed by the compositor alone.
  switch (FBarSurface.Kind(*this)) {
    case TBarSurfaceKind::X11:
    case TBarSurfaceKind::Other:
      // On X11 and other surfaces, the window moves to the screen position that the origin
      // carries.
      PlaceAtPointer({Origin.X, Origin.Y});
      break;
    case TBarSurfaceKind::WaylandLayer:
      // A Wayland client knows no pointer position on the desktop.
      FBarSurface.CentreAtTop(*this, true);
      break;
    case TBarSurfaceKind::WaylandFloating:
      break;
  }
}

void TfrmViewer::OfferSuggestions(const WideString& Text) {
  QStringList Words = FSpelling->Suggestions(QString::fromStdU16String(Text));
  if (Words.isEmpty()) return;
  // Words the dictionaries have come first: a link that finds nothing helps nobody.
  if (FLookups != nullptr) {
    // Each suggestion costs one lookup. The stable partition keeps the order within each group: a
    // (unknown), b (known), c (known) become b, c, a.
    std::stable_partition(Words.begin(), Words.end(), [this](const QString& Word) {
      TLookupRequest Request;
      Request.Word = Word.toStdU16String();
      Request.Context = Request.Word;
      // The request has the same shape as QuickCheck's: the word is its own context, with the
      // cursor at 1.
      Request.CursorPos = 1;
      Request.Scope = TLookupScope::AnyDictionary;
      return FLookups->Lookup(Request)->Known() > 0;
    });
  }
  QStringList Links;
  // At most five suggestions become links.
  for (const QString& Word : Words.mid(0, 5))
    Links.append(
        QStringLiteral("<a href=\"suggest:%1\">%2</a>")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(Word)), Word.toHtmlEscaped()));
  FLblNoHit->setText(QString::fromLatin1(NoHitText) + QStringLiteral(". Did you mean: ") +
                     Links.join(QStringLiteral(", ")) + QStringLiteral("?"));
}

void TfrmViewer::PressFocusHotKey() { FDisplay.TakeFocus(); }

bool TfrmViewer::WantsLookups() const {
  const TDisplaySettings Current = Settings();
  // Lookups are wanted unless the program sleeps or the article is pinned.
  return !Current.Sleep && !Current.Pinned;
}

bool TfrmViewer::CloseResults() {
  // When the display does not close, the window keeps its keyboard request.
  if (!FDisplay.CloseResults()) return false;
  FBarSurface.WantKeyboard(*this, false);
  return true;
}

void TfrmViewer::StopCloseTimer() { FDisplay.StopCloseTimer(); }

void TfrmViewer::SearchClick() {
  // When the display takes the click itself, no lookup runs; otherwise the field's text is looked
  // up, and with the placeholder that text is empty.
  if (FDisplay.SearchClick()) return;
  LookupText(FPlaceholderShown ? WideString() : FEditSearch->text().toStdU16String(), true);
}

TDisplaySettings TfrmViewer::Settings() const {
  TDisplaySettings Result;
  Result.Sleep = Flag(Setting::Sleep, false);
  Result.Docking = Flag(Setting::Docking, true);
  Result.AutoPopup = Flag(Setting::AutoPopup, false);
  // Without settings, the article never counts as pinned.
  Result.Pinned = FSettings != nullptr && FSettings->ArticlePinned();
  return Result;
}

bool TfrmViewer::Visible() const { return isVisible(); }

bool TfrmViewer::Foreground() const { return isActiveWindow(); }

bool TfrmViewer::CursorInside() const { return geometry().contains(QCursor::pos()); }

bool TfrmViewer::BarDocked() const { return Docked(); }

bool TfrmViewer::MayClose() const { return !FLaunching && !Busy(); }

void TfrmViewer::ShowWithFocus() {
  // The activation this show brings is no change of look; one that never comes must not
  // keep the flag set.
  FHotKeyShow = true;
  // Clears the flag after 500 ms if no activation change comes to clear it first.
  QTimer::singleShot(500, this, [this] { FHotKeyShow = false; });
  // The keyboard is asked for before the window shows.
  FBarSurface.WantKeyboard(*this, true);
  show();
  raise();
  activateWindow();
  if (!FPlaceholderShown) FEditSearch->selectAll();
  FEditSearch->setFocus(Qt::ActiveWindowFocusReason);
}

void TfrmViewer::ShowWithoutFocus() {
  FBarSurface.WantKeyboard(*this, false);
  // The attribute is set for this show only, so later shows activate the window as usual.
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

void TfrmViewer::Show() { show(); }

void TfrmViewer::BringToFront() {
  raise();
  activateWindow();
}

void TfrmViewer::Hide() {
  FBarSurface.WantKeyboard(*this, false);
  // Hiding drops the pointer placement and sends the bar back to the top centre.
  LeavePointer();
  FBarSurface.CentreAtTop(*this, false);
  hide();
}

void TfrmViewer::ShowPanels() {
  // Each panel catches what its own dictionary raises; this is for what lies between.
  Guarded([this] { FViewerCollection->Rebuild(); });
}

void TfrmViewer::EmptyResults() {
  if (FLookups != nullptr) {
    // An empty typed lookup clears the results through the service, and the completion arrives as
    // usual. Without a service, the panels are rebuilt directly.
    Guarded([this] { FLookups->Lookup(TLookupRequest::Typed({})); });
  } else {
    ShowPanels();
  }
  // The results that came to the pointer are gone; the bar goes back.
  LeavePointer();
  FBarSurface.CentreAtTop(*this, false);
}

void TfrmViewer::SetSearchGlyph(bool Hot) { FBtnSearch->setIcon(SearchGlyph(Hot)); }

void TfrmViewer::NoHitEnded() { ViewerResized(); }

void TfrmViewer::TimersChanged() {
  // The display may report changes before the constructor has made the timer.
  if (FDisplayTimer == nullptr) return;
  const std::optional<std::int64_t> Due = FDisplay.NextDue();
  if (!Due) {
    FDisplayTimer->stop();
    return;
  }
  // A due time already past gives 0 ms; the wait is capped at 60 s, so one due 90 s away arms the
  // timer for 60 s.
  const std::int64_t Wait = std::max<std::int64_t>(0, *Due - FDisplay.Now());
  FDisplayTimer->start(static_cast<int>(std::min<std::int64_t>(Wait, 60000)));
}

void TfrmViewer::ShowPlaceholder(bool Show) {
  if (Show) {
    // Once the user has left the placeholder, FPlaceholderMode is off, so the placeholder never
    // comes back.
    if (!FPlaceholderMode) return;
    FPlaceholderShown = true;
    FEditSearch->setText(QStringLiteral("Quillon Search"));
    FEditSearch->setStyleSheet(QStringLiteral("color: grey"));
    return;
  }
  if (!FPlaceholderShown) return;
  FPlaceholderShown = false;
  FPlaceholderMode = false;
  // A field that already holds other text keeps it.
  if (FEditSearch->text() == QStringLiteral("Quillon Search")) FEditSearch->clear();
  FEditSearch->setStyleSheet({});
  // Live spell checking follows the setting only once real text is in the field.
  FSpelling->SetLive(Flag(Setting::UseSpellCheck, false));
}

void TfrmViewer::ViewerResized() {
  // FResizing blocks re-entry: the resize below runs resizeEvent, which checks the same flag.
  if (FResizing) return;
  const int Caption = CaptionHeight();
  FViewerCollection->move(2, Caption - 2);
  const bool DockShown =
      !FCreating && FDisplay.ShowsAddonDock(FPlaceholderShown || FEditSearch->text().isEmpty());
  const int DockHeight = DockShown ? FDockAddons->sizeHint().height() : 0;
  // A caption of 24, panels of 300 and a toolbar of 26 give a target height of 348.
  int Target = Caption + FViewerCollection->height() + DockHeight - 2;
  const bool ShowNoHit = FDisplay.ShowsNoHitPanel(FViewerCollection->Panels().empty());
  // When nothing would change, the window is not resized at all.
  if (FPnlNoHit->isHidden() && !ShowNoHit && height() == Target &&
      FDockAddons->isVisible() == DockShown)
    return;
  FResizing = true;
  // Leaving the no-hit state hides the panel and removes any suggestion links.
  if (!FDisplay.NoHit() && !FDisplay.NoDictionaries()) {
    FPnlNoHit->hide();
    FLblNoHit->setText(QString::fromLatin1(NoHitText));
  }
  if (ShowNoHit) {
    if (FDisplay.NoDictionaries()) ShowNoDictionaries();
    // The panel lies just under the search bar, inset 1 px on each side.
    FPnlNoHit->setGeometry(1, FPnlSearchBar->height() + 1, width() - 2, NoHitHeight);
    FPnlNoHit->show();
    FPnlNoHit->raise();
    // A bar-only target of 22 becomes 73 with the panel.
    Target += NoHitHeight;
  }
  FBarSurface.Resize(*this, QSize(width(), Target));
  FDockAddons->setVisible(DockShown);
  // The toolbar sits at the bottom of the new height.
  if (DockShown) FDockAddons->setGeometry(0, Target - DockHeight, width(), DockHeight);
  FResizing = false;
}

void TfrmViewer::ApplicationStateChanged(bool Active) {
  if (Active) {
    FDisplay.Activated();
  } else {
    // A menu or dialog of our own takes the focus without the program going behind.
    FDisplay.Deactivated(QApplication::activePopupWidget() != nullptr ||
                         QApplication::activeModalWidget() != nullptr);
  }
  // The activation brought by ShowWithFocus does not change the window's active look.
  if (!FHotKeyShow) ActiveLookUpdate();
}

void TfrmViewer::StoreSetting(const std::function<void()>& Write) {
  try {
    Write();
  } catch (const EQuillonException& Error) {
    // Raised out of a Qt event handler it would end the program.
    if (FErrors != nullptr) FErrors->HandleError(Error, !FStoreFailureShown);
    FStoreFailureShown = true;
  }
}

void TfrmViewer::ChooseTextSize(std::int32_t Size) {
  // Choosing the current size does nothing; a new size is stored, and the search runs again so the
  // panels use it.
  if (FSettings == nullptr || FSettings->Get(Setting::TextSize) == Size) return;
  StoreSetting([this, Size] { FSettings->Set(Setting::TextSize, Size); });
  SearchClick();
}

void TfrmViewer::QuickCheck() {
  if (FLookups == nullptr || FPlaceholderShown) return;
  TLookupRequest Request;
  Request.Context = FEditSearch->text().toStdU16String();
  Request.CursorPos = 1;
  Request.Scope = TLookupScope::AnyDictionary;
  // F5 only beeps when any dictionary knows the text.
  if (FLookups->Lookup(Request)->Known() > 0) QApplication::beep();
}

void TfrmViewer::LookupDropped(const QString& Dropped) {
  ShowPlaceholder(false);
  FEditSearch->setText(Dropped);
  // What the field holds (it cuts a long text), so that the field shows the word looked up.
  const QString Text = FEditSearch->text();
  // The drag may come from an article view, and the lookup replaces the panels with that
  // view in them: it runs once the drag has ended and the view's handlers have returned.
  QTimer::singleShot(0, this, [this, Text] {
    Guarded([this, &Text] {
      LookupText(Text.toStdU16String(), true);
      // After the lookup the window takes the focus, as with the focus hot key.
      PressFocusHotKey();
    });
  });
}

void TfrmViewer::keyPressEvent(QKeyEvent* Event) {
  Guarded([this, Event] {
    switch (Event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Return and Enter look up the field, or an empty word while the placeholder shows.
        LookupText(FPlaceholderShown ? WideString() : FEditSearch->text().toStdU16String(), true);
        return;
      case Qt::Key_Escape:
        CloseResults();
        return;
      case Qt::Key_F5:
        QuickCheck();
        return;
      default:
        // Any other key goes to the base form.
        THookForm::keyPressEvent(Event);
    }
  });
}

bool TfrmViewer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEditSearch) {
    // Text dropped on the field is looked up.
    if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
      auto* Drag = static_cast<QDropEvent*>(Event);
      // Returning true keeps the field from taking the dragged text itself; only text is accepted.
      if (Drag->mimeData()->hasText()) Drag->acceptProposedAction();
      return true;
    }
    if (Event->type() == QEvent::Drop) {
      auto* Drop = static_cast<QDropEvent*>(Event);
      if (!Drop->mimeData()->hasText()) return true;
      Drop->acceptProposedAction();
      // Surrounding spaces and line breaks are cut before the lookup.
      LookupDropped(Drop->mimeData()->text().trimmed());
      return true;
    }
    // The first key or click in the field removes the placeholder.
    if (Event->type() == QEvent::KeyPress || Event->type() == QEvent::MouseButtonPress)
      ShowPlaceholder(false);
    if (Event->type() == QEvent::KeyPress) {
      // The window's keys come before the field's own handling.
      const int Key = static_cast<QKeyEvent*>(Event)->key();
      // These keys are handled by the window and never reach the field.
      if (Key == Qt::Key_Return || Key == Qt::Key_Enter || Key == Qt::Key_Escape ||
          Key == Qt::Key_F5) {
        keyPressEvent(static_cast<QKeyEvent*>(Event));
        return true;
      }
    }
  } else if (Watched == FImgMove) {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
        // When the surface cannot move the window itself, the grip drives the move by hand.
        if (static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton &&
            !FBarSurface.StartMove(*this))
          GripMouseDown(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
        break;
      case QEvent::MouseMove:
        GripMouseMove(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint(),
                      (static_cast<QMouseEvent*>(Event)->buttons() & Qt::LeftButton) != 0);
        break;
      case QEvent::MouseButtonRelease:
        GripMouseUp();
        break;
      default:
        break;
    }
  }
  // Events not consumed above go on to the base form's filter.
  return THookForm::eventFilter(Watched, Event);
}

void TfrmViewer::resizeEvent(QResizeEvent* Event) {
  THookForm::resizeEvent(Event);
  FPnlSearchBar->setGeometry(1, 0, width() - 2, CaptionHeight() - 2);
  // The collection follows the width and keeps its own height.
  FViewerCollection->resize(width() - 4, FViewerCollection->height());
  // Over the results only: the bar's own left end is the grip.
  FLeftEdge->setGeometry(0, CaptionHeight() - 2, 9, std::max(0, height() - CaptionHeight() + 2));
  FLeftEdge->raise();
  // The layout is redone only when the width changes outside ViewerResized.
  if (!FResizing && Event->oldSize().width() != width()) FViewerCollection->UpdateLayout();
  // The width is stored whenever it differs from the setting, but not during construction.
  if (!FCreating && FSettings != nullptr && FSettings->Get(Setting::ViewerWidth) != width())
    StoreSetting(
        [this] { FSettings->Set(Setting::ViewerWidth, static_cast<std::int32_t>(width())); });
  // The dock offsets depend on the width, so they follow every resize.
  UpdateDockOffsets();
}

void TfrmViewer::BuildDockItem() {
  FDockItem = new QAction(QStringLiteral("Dock to &Title Bar"), FTbPopup);
  FDockItem->setObjectName(QStringLiteral("DockItem"));
  FDockItem->setCheckable(true);
  FTbPopup->insertAction(FConfigureItem, FDockItem);
  // Without docking the item stays greyed, and the menu shows tooltips so that the reason is seen.
  if (!DockingAvailable()) {
    FDockItem->setEnabled(false);
    FDockItem->setToolTip(
        QStringLiteral("Docking onto title bars needs an X11 desktop with a window manager"));
    FTbPopup->setToolTipsVisible(true);
    return;
  }
  // The setting is written and the settings listener applies it, as when another
  // window of the program changes it.
  connect(FDockItem, &QAction::triggered, this, [this](bool Checked) {
    Guarded([this, Checked] {
      if (FSettings == nullptr) {
        SetDocked(Checked);
        return;
      }
      StoreSetting([this, Checked] { FSettings->Set(Setting::Docking, Checked); });
    });
  });
  // The check mark is set from the real docking state each time the menu opens.
  connect(FTbPopup, &QMenu::aboutToShow, this, [this] { FDockItem->setChecked(Docked()); });
}

void TfrmViewer::StartDocking() {
  UpdateDockOffsets();
  if (FSettings != nullptr) {
    // The listener handle is kept so the destructor can remove it.
    FSettingsListener = FSettings->AddListener(
        [this](TQuillonSettings&) { Guarded([this] { SettingsChanged(); }); });
  }
  // Applies the current settings once now, since the listener only reacts to later changes.
  SettingsChanged();
  SetDocked(Flag(Setting::Docking, true));
  PaintGrip();
}

void TfrmViewer::SettingsChanged() {
  // DockingChanged sets this flag while it writes the setting itself, so its own write is not
  // applied back.
  if (FIgnoreSettingsChange) return;
  const bool Docking = Flag(Setting::Docking, true);
  if (Docking != Docked()) {
    SetDocked(Docking);
    // A window still being made is shown by the program when it is ready.
    if (Docked() && !isVisible() && !FCreating) show();
  }
  // The window stays on top exactly while it is docked.
  SetStayOnTop(Docked());
}

void TfrmViewer::PaintGrip() {
  const QPalette& Palette = QApplication::palette();
  // The grip takes the active highlight colour while docked and the inactive window colour
  // otherwise.
  const QColor Base = Docked() ? Palette.color(QPalette::Active, QPalette::Highlight)
                               : Palette.color(QPalette::Inactive, QPalette::Window);
  FImgMove->setPixmap(GripPixmap(CaptionHeight() - 2, Base));
}

void TfrmViewer::UpdateDockOffsets() {
  SetDockOffsets(
      DockOffsetsFor(DockFrame(), width(), style()->pixelMetric(QStyle::PM_DefaultFrameWidth)));
  // The collection is placed again under the caption, whose height may have changed.
  if (FViewerCollection != nullptr) FViewerCollection->move(2, CaptionHeight() - 2);
  PaintGrip();
}

void TfrmViewer::DockedWindowChanged(TWindowId /*Window*/) { update(); }

void TfrmViewer::Placed(bool /*IsDocked*/, int /*X*/) {
  PaintGrip();
  update();
}

void TfrmViewer::DockingChanged(int Kind, bool Value) {
  // Only kinds 0 and 1 are handled, and only kind 0 writes the setting.
  if (Kind > 1) return;
  if (!FCreating) UpdateDockOffsets();
  if (Kind == 0 && FSettings != nullptr) {
    FIgnoreSettingsChange = true;
    StoreSetting([this, Value] { FSettings->Set(Setting::Docking, Value); });
    FIgnoreSettingsChange = false;
  }
  FDockItem->setChecked(Value);
  PaintGrip();
  if (isVisible()) update();
}

void TfrmViewer::ActiveLookUpdate() {
  // The active look is not updated while the window is being constructed.
  if (!FCreating) THookForm::ActiveLookUpdate();
}

void TfrmViewer::showEvent(QShowEvent* Event) {
  // The window exists and is not mapped yet. A window manager forgets the state of a
  // window that was hidden, so it is given again at every show. Wayland has no such hint
  // (the compositor alone decides what its taskbar lists), and there is no watcher there.
  if (FSkipTaskbar && Watcher() != nullptr && !Event->spontaneous() && !Destroying())
    Watcher()->SetSkipTaskbar(static_cast<TWindowId>(winId()), true);
  THookForm::showEvent(Event);
}

void TfrmViewer::changeEvent(QEvent* Event) {
  THookForm::changeEvent(Event);
  // Any activation change ends the hot-key show, so the 500-ms timer only covers one that never
  // comes.
  if (Event->type() == QEvent::ActivationChange) FHotKeyShow = false;
}

}  // namespace quillon
