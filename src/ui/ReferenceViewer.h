#pragma once
// TReferenceViewer: the result panel of one dictionary: its logo, the buttons that step
// to the previous and next article, one row per hit in the order of the dictionary's
// hits, and under them a line saying how many hits were left out, when the MaxHits
// setting let fewer through than there were. Rows sit at left 40, one pixel apart; the
// panel is as high as its rows and that line.
//
// Rows are made only where the stack shows the panel (ShowRows): a word with 20,000
// hits makes the article views of about one screen, not 20,000 of them. The panel
// knows every row's height without its view (a collapsed row's height depends on the
// text size only). A row far off the screen is freed again unless it is expanded.
//
// The panel reads its hits and articles only through the dictionary of a results view
// (engine/LookupResults.h), which must outlive it.

#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "engine/LookupResults.h"
#include "ui/qlHTMLViewer.h"

class QLabel;
class QToolButton;

namespace quillon {

class TReferenceViewerItem;

class TReferenceViewer : public QWidget {
 public:
  // The most rows a panel holds (their height must fit a widget's); the hits beyond
  // them are counted with those the lookup left out.
  static constexpr std::int32_t MaxRows = 100000;

  // Errors (not owned; may be nullptr) hears of articles that cannot be read.
  TReferenceViewer(QWidget* Parent, TResultDictionary& Dictionary, TErrorHandler* Errors);
  ~TReferenceViewer() override;
  TReferenceViewer(const TReferenceViewer&) = delete;
  TReferenceViewer& operator=(const TReferenceViewer&) = delete;

  TResultDictionary& Dictionary() const { return FDictionary; }

  // Takes the dictionary's current hits as the panel's rows (their views are made by
  // ShowRows), says how many were left out and shows the logo.
  void LoadArticles();
  // Replaces the rows with one that says what went wrong (the dictionary failed).
  void ShowFailure(const std::exception& Error);
  // The step buttons: the article after (Next) or before the last row's article
  // replaces every row; nothing when there is none.
  void ShowNeighbour(bool Next);
  // Makes the views of the rows that lie in or near Top .. Bottom (panel coordinates:
  // the part of the panel the stack shows) and frees those far outside, expanded ones
  // excepted.
  void ShowRows(int Top, int Bottom);

  // The rows whose views exist, top to bottom.
  const std::vector<TReferenceViewerItem*>& Items() const { return FItems; }
  // Every row of the panel, with or without a view.
  std::int32_t RowCount() const { return static_cast<std::int32_t>(FRows.size()); }
  // The hits not shown: those the lookup left out and those beyond MaxRows.
  std::int32_t LeftOut() const { return FLeftOut; }
  // The line that says how many hits were left out; hidden when none were.
  QLabel* LeftOutLine() const { return FLeftOutLine; }
  // The sum of (row height + 1), and the left-out line.
  int ContentHeight();
  // Width of the panel; the rows get Width - 38 (at least 1).
  void SetPanelWidth(int Width);
  // Stacks the rows from the top and sets the panel's height to ContentHeight.
  void StackRows();

  std::uint32_t BackgroundColor = 0x00FFFFFF;  // 0x00BBGGRR
  std::int32_t TextSize = 10;
  bool FLast = false;
  // Set by the stack.
  std::function<void(int Delta)> OnWheel;
  std::function<void()> OnResize;
  std::function<void()> OnMoreClick;
  std::function<void(TReferenceViewerItem&)> OnSelect;
  std::function<void(const std::string& RefId, const std::string& Word)> OnWord;
  // Handed to every row's view: its context menu.
  std::function<void(TqlHTMLViewer& View, const QPoint& Pos)> OnArticleMenu;
  // Handed to every row's view: how internal addresses are resolved.
  std::function<std::optional<TResolvedResource>(const std::string& Url)> Resolve;

  QToolButton* PrevButton() const { return FPrevButton; }
  QToolButton* NextButton() const { return FNextButton; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  // One row: a hit of the dictionary, or the article a step button went to.
  struct TRow {
    std::int32_t Hit = -1;  // -1: not a hit
    std::int32_t Number = 0;
    bool Expanded = false;
    // The row says why the dictionary failed: its view is never freed or made again.
    bool Failure = false;
    int ExpandedHeight = 0;  // while it has no view
    TReferenceViewerItem* Item = nullptr;
  };

  void ClearRows();
  // The view of row Index, showing Article (empty: read it now).
  TReferenceViewerItem* MakeItem(std::size_t Index, TResultArticle Article);
  void FreeItem(TRow& Row);
  int RowHeight(const TRow& Row) const;
  // FTops from the rows' heights.
  void Measure();
  void CollectItems();
  void ShowLeftOut();
  void ShowLogo();

  TResultDictionary& FDictionary;
  TErrorHandler* FErrors;
  std::vector<TRow> FRows;
  // FTops[I]: the top of row I; FTops.back(): the rows' height.
  std::vector<int> FTops;
  std::vector<TReferenceViewerItem*> FItems;
  std::int32_t FLeftOut = 0;
  QLabel* FLogo;
  QLabel* FLeftOutLine;
  QToolButton* FPrevButton;
  QToolButton* FNextButton;
};

}  // namespace quillon
