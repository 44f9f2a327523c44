#pragma once
// "Search Headwords": the merged, sorted word list of one language of the headword
// language index, with a button per language that has headwords, a search field that
// scrolls the list to the first word starting with the typed text (200 ms after the last
// key), and Enter, a double click or "Lookup" handing the selected word to the viewer.
//
// The list is a model over the loaded words, so a million rows cost one vector, not a
// widget per row. The index is not owned and must outlive the window; the window reads
// it from the interface thread only. Closing deletes the window.

#include <QAbstractListModel>
#include <QWidget>
#include <functional>

#include "platform/Text.h"
#include "storage/WordList.h"

class QLineEdit;
class QListView;
class QMenu;
class QTimer;
class QToolBar;

namespace quillon {

class THwIndex;
class TLangIndex;

// The loaded words as rows of one column.
class THeadwordListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  void SetWords(TWordList Words);
  const TWordList& Words() const { return FWords; }

 private:
  TWordList FWords;
};

class TBrowseHeadwordsDialog : public QWidget {
 public:
  explicit TBrowseHeadwordsDialog(THwIndex& Index, QWidget* Parent = nullptr);

  // Called with the selected word by LookupSelected (the viewer's LookupText, SetEdit on).
  std::function<void(const WideString&)> OnLookup;

  // Puts the window just left of Viewer, at the top of the screen below a caption.
  void PlaceBesideViewer(const QWidget& Viewer);
  // Fills the list with the current language's words; a damaged list raises what the
  // index raises (the list is left empty).
  void LoadWords();
  void LookupSelected();
  void SelectRow(int Row);
  int Selected() const { return FSelected; }
  int TopRow() const;

  QLineEdit* SearchEdit() const { return FEdSearch; }
  QListView* Grid() const { return FGrid; }
  QToolBar* Languages() const { return FTbLanguages; }
  QMenu* SearchPopup() const { return FPopup; }

 protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void LanguageClick(std::int32_t Id);
  void TimerTick();
  void SetTextRed(bool Red);

  THwIndex& FIndex;
  THeadwordListModel* FModel;
  QToolBar* FTbLanguages;
  QLineEdit* FEdSearch;
  QListView* FGrid;
  QTimer* FSWTimer;
  QMenu* FPopup;
  const TLangIndex* FLanguage = nullptr;
  int FSelected = 0;
  bool FFirstRun = false;
};

}  // namespace quillon
