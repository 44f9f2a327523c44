/*
 * Shows a language's headwords in a list view backed by THeadwordListModel. Toolbar buttons pick
 * the language, and LoadWords replaces the whole word list. Typing in the search box restarts a
 * single-shot timer, and TimerTick jumps the list to the first headword that starts with the
 * accent-folded, lowercased text, turning the text red when no headword can match. The first tick
 * after each show loads the words instead of searching. Enter, a double click or the Lookup menu
 * item hands the selected word to OnLookup.
 */
#include "ui/BrowseHeadwordsDialog.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "index/AccentTranslator.h"
#include "references/HwIndex.h"
#include "ui/GuardedCall.h"

namespace quillon {

int THeadwordListModel::rowCount(const QModelIndex& Parent) const {
  // The list is flat: a valid parent has no children.
  return Parent.isValid() ? 0 : static_cast<int>(FWords.Count());
}

QVariant THeadwordListModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::DisplayRole || !Index.isValid() || Index.row() < 0 ||
      static_cast<std::size_t>(Index.row()) >= FWords.Count())
    return {};
  const std::u16string_view Word = FWords[static_cast<std::size_t>(Index.row())];
  // Each char16_t is read as a QChar, both being 16-bit UTF-16 units, and the QString is built
  // from them.
  return QString(reinterpret_cast<const QChar*>(Word.data()), static_cast<qsizetype>(Word.size()));
}

void THeadwordListModel::SetWords(TWordList Words) {
  // The list is replaced as a whole, so the view is reset rather than told of single rows.
  beginResetModel();
  FWords = std::move(Words);
  endResetModel();
}

TBrowseHeadwordsDialog::TBrowseHeadwordsDialog(THwIndex& Index, QWidget* Parent)
    : QWidget(Parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FIndex(Index),
      FModel(new THeadwordListModel(this)),
      FTbLanguages(new QToolBar(this)),
      FEdSearch(new QLineEdit(this)),
      FGrid(new QListView(this)),
      FSWTimer(new QTimer(this)),
      FPopup(new QMenu(this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName(QStringLiteral("BrowseHeadwordsDialog"));
  setWindowTitle(QStringLiteral("Search Headwords"));
  resize(248, 461);

  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(0);
  Layout->addWidget(FTbLanguages);
  Layout->addWidget(FEdSearch);
  Layout->addWidget(FGrid, 1);

  FTbLanguages->setObjectName(QStringLiteral("tbLanguages"));
  auto* Group = new QActionGroup(this);
  Group->setExclusive(true);
  // Only languages with headwords get a button. Its data holds the language Id, which
  // LanguageClick and TimerTick match to check the right button.
  for (const auto& Language : FIndex.Languages()) {
    if (Language->HeadwordCount <= 0) continue;
    QString Caption = QString::fromStdString(AnsiToUtf8(Language->Caption));
    // A language without a caption is shown by its Id.
    if (Caption.isEmpty()) Caption = QString::number(Language->Id);
    QAction* Button = FTbLanguages->addAction(Caption);
    Button->setCheckable(true);
    Button->setToolTip(Caption);
    Button->setData(Language->Id);
    Group->addAction(Button);
    const std::int32_t Id = Language->Id;
    connect(Button, &QAction::triggered, this, [this, Id] { Guarded([&] { LanguageClick(Id); }); });
  }

  FEdSearch->setObjectName(QStringLiteral("edSearch"));
  // The box stays disabled until LoadWords has filled the list.
  FEdSearch->setEnabled(false);
  // The filter also receives the list's keys (see below), for Enter, Down and the release that
  // restarts the timer.
  FEdSearch->installEventFilter(this);
  FEdSearch->setContextMenuPolicy(Qt::CustomContextMenu);

  FGrid->setObjectName(QStringLiteral("EntitiesGrid"));
  // Uniform rows let the view lay out a million rows without asking each one its size.
  FGrid->setUniformItemSizes(true);
  FGrid->setModel(FModel);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FGrid->installEventFilter(this);
  QPalette GridColours = FGrid->palette();
  GridColours.setColor(QPalette::Base, Qt::white);
  GridColours.setColor(QPalette::Highlight, QColor(0xC0, 0xC0, 0xC0));
  GridColours.setColor(QPalette::HighlightedText, Qt::black);
  FGrid->setPalette(GridColours);
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current) {
            // FSelected follows the list's current row, and an invalid index leaves it as it was.
            if (Current.isValid()) FSelected = Current.row();
          });
  connect(FGrid, &QListView::doubleClicked, this,
          [this] { Guarded([this] { LookupSelected(); }); });

  // The first tick after show waits 800 ms and loads the words. TimerTick then cuts the interval
  // to 200 ms for searches after typing.
  FSWTimer->setSingleShot(true);
  FSWTimer->setInterval(800);
  connect(FSWTimer, &QTimer::timeout, this, [this] { Guarded([this] { TimerTick(); }); });

  FPopup->addAction(QStringLiteral("Lookup"), this,
                    [this] { Guarded([this] { LookupSelected(); }); });
  FPopup->addSeparator();
  QAction* Cut = FPopup->addAction(QStringLiteral("Cut"), FEdSearch, &QLineEdit::cut);
  QAction* Copy = FPopup->addAction(QStringLiteral("Copy"), FEdSearch, &QLineEdit::copy);
  FPopup->addAction(QStringLiteral("Paste"), this, [this] {
    FEdSearch->paste();
    // A paste sends no key through the filter, so the search is started here.
    FSWTimer->start();
  });
  FPopup->addAction(QStringLiteral("Delete"), FEdSearch, &QLineEdit::clear);
  connect(FPopup, &QMenu::aboutToShow, this, [this, Cut, Copy] {
    const bool HasText = !FEdSearch->text().isEmpty();
    Cut->setEnabled(HasText);
    Copy->setEnabled(HasText);
  });
  connect(FEdSearch, &QLineEdit::customContextMenuRequested, this,
          [this](const QPoint& At) { FPopup->popup(FEdSearch->mapToGlobal(At)); });
}

void TBrowseHeadwordsDialog::PlaceBesideViewer(const QWidget& Viewer) {
  const int Top = style()->pixelMetric(QStyle::PM_TitleBarHeight);
  // The window sits just left of the viewer, near the top. For example, a viewer whose left edge
  // is at 900 and a window 250 wide give x = 650.
  move(Viewer.frameGeometry().left() - frameGeometry().width(), Top);
}

void TBrowseHeadwordsDialog::LoadWords() {
  // The index's current language wins. Otherwise the language chosen last is used.
  if (const TLangIndex* Current = FIndex.CurrentLanguage()) FLanguage = Current;
  // A language without a caption cannot be found by it: the one chosen last is kept.
  const TLangIndex* Language = FLanguage;
  if (Language == nullptr) return;
  FEdSearch->setEnabled(false);
  // The list is emptied before loading, so a failed LoadWords leaves it empty rather than showing
  // the old language's words.
  SelectRow(0);
  FModel->SetWords({});
  TWordList Words;
  if (FIndex.LoadWords(*Language, Words)) FModel->SetWords(std::move(Words));
  SelectRow(0);
  FEdSearch->setEnabled(true);
  FEdSearch->clear();
  SetTextRed(false);
  FEdSearch->setFocus();
}

void TBrowseHeadwordsDialog::LookupSelected() {
  // Stopped so that a pending search cannot move the selection after the lookup.
  FSWTimer->stop();
  const auto& Words = FModel->Words();
  // An empty list or an unset row looks up nothing.
  if (FSelected < 0 || static_cast<std::size_t>(FSelected) >= Words.Count()) return;
  if (OnLookup) OnLookup(WideString(Words[static_cast<std::size_t>(FSelected)]));
}

void TBrowseHeadwordsDialog::SelectRow(int Row) {
  FSelected = Row;
  // FSelected is set even for a row the model lacks, but the view's current index changes only for
  // an existing row.
  if (Row >= 0 && Row < FModel->rowCount()) FGrid->setCurrentIndex(FModel->index(Row));
}

// Returns the row under the viewport's top-left corner, or -1 when no row is there.
int TBrowseHeadwordsDialog::TopRow() const { return FGrid->indexAt(QPoint(1, 1)).row(); }

void TBrowseHeadwordsDialog::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // Every show starts over: the next tick reloads the words after 800 ms.
  FFirstRun = true;
  FSWTimer->setInterval(800);
  FSWTimer->start();
}

bool TBrowseHeadwordsDialog::eventFilter(QObject* Watched, QEvent* Event) {
  const bool Press = Event->type() == QEvent::KeyPress;
  if (Watched == FEdSearch && (Press || Event->type() == QEvent::KeyRelease)) {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Press) {
      // Any key press cancels a pending search and clears the red text.
      FSWTimer->stop();
      SetTextRed(false);
      if (Key == Qt::Key_Down) {
        // Down moves into the list and is consumed, so the box does not see it.
        FGrid->setFocus();
        return true;
      }
      if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
        Guarded([this] { LookupSelected(); });
        return true;
      }
    } else if (!static_cast<QKeyEvent*>(Event)->isAutoRepeat() && Key != Qt::Key_Down &&
               Key != Qt::Key_Return && Key != Qt::Key_Enter) {
      // Down and Enter leave the text as it is: the list keeps the row they chose.
      if (!FEdSearch->text().isEmpty()) {
        // The search runs once the keys have been quiet for the timer's interval. An emptied box
        // goes back to the first row and cancels the search.
        FSWTimer->start();
      } else {
        FGrid->scrollToTop();
        SelectRow(0);
        FSWTimer->stop();
      }
    }
  } else if (Watched == FGrid && Press) {
    const int Key = static_cast<QKeyEvent*>(Event)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      Guarded([this] { LookupSelected(); });
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TBrowseHeadwordsDialog::LanguageClick(std::int32_t Id) {
  // Only the clicked language's button is left checked.
  for (QAction* Button : FTbLanguages->actions()) Button->setChecked(Button->data().toInt() == Id);
  const TLangIndex* Language = FIndex.FindByLanguage(Id);
  if (Language == nullptr) return;
  // The caption is stored as the last language, so the next current language is this one.
  FIndex.SetLastLang(Language->Caption);
  FLanguage = Language;
  LoadWords();
}

void TBrowseHeadwordsDialog::TimerTick() {
  FSWTimer->stop();
  const TLangIndex* Language = FIndex.CurrentLanguage();
  if (Language == nullptr && FLanguage != nullptr) Language = FLanguage;
  // With no usable language, the first language that has headwords is taken and stored as the last
  // one.
  if (Language == nullptr || Language->HeadwordCount <= 0) {
    Language = nullptr;
    for (const auto& Each : FIndex.Languages())
      if (Each->HeadwordCount > 0) {
        Language = Each.get();
        FIndex.SetLastLang(Each->Caption);
        break;
      }
  }
  if (Language == nullptr) return;
  // The first tick after show loads the words and does not search.
  if (FFirstRun) {
    FFirstRun = false;
    for (QAction* Button : FTbLanguages->actions())
      Button->setChecked(Button->data().toInt() == Language->Id);
    FSWTimer->setInterval(200);
    FLanguage = Language;
    LoadWords();
    return;
  }
  if (FEdSearch->text().isEmpty()) return;
  const WideString Folded = LowerCaseW(FoldAccentsW(FEdSearch->text().toStdU16String()));
  if (Folded.empty()) return;
  // The first folded character picks the letter's entry, whose second value is the letter's first
  // row.
  const char16_t Letter = Folded.front();
  const auto& Letters = Language->LetterIndex;
  const auto Found = std::find_if(Letters.begin(), Letters.end(),
                                  [Letter](const auto& Entry) { return Entry.first == Letter; });
  const auto& Words = FModel->Words();
  if (Found == Letters.end() || Words.Empty()) return;
  // The letter's rows run to the next letter's first word (or the last word); the list is
  // sorted, so the first word starting with the text is the first one not before it.
  const std::size_t Count = Words.Count();
  // The search covers the letter's first row up to the next letter's first row, or the last row,
  // clamped into the list. For example, with 1000 words, 'b' at 120 and 'c' at 300, rows 120 to
  // 300 are searched.
  const std::size_t Begin =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(0, Found->second)), Count - 1);
  std::size_t End = Count - 1;
  if (std::next(Found) != Letters.end())
    End = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0, std::next(Found)->second)),
                                  Begin, Count - 1);
  const std::size_t Row = Words.LowerBound(Begin, End + 1, Folded);
  // A row past End, or a word that does not start with the text, means there is no match in the
  // range.
  if (Row <= End && Words[Row].starts_with(Folded)) {
    const QModelIndex At = FModel->index(static_cast<int>(Row));
    FGrid->scrollTo(At, QAbstractItemView::PositionAtTop);
    SelectRow(static_cast<int>(Row));
    return;
  }
  // The text turns red only when the range already ends in a later letter, meaning no word could
  // start with what was typed.
  if (!Words[End].empty() && Words[End].front() > Letter) SetTextRed(true);
}

void TBrowseHeadwordsDialog::SetTextRed(bool Red) {
  QPalette Colours = FEdSearch->palette();
  Colours.setColor(QPalette::Text, Red ? Qt::red : Qt::black);
  FEdSearch->setPalette(Colours);
}

}  // namespace quillon
