#pragma once
// TReferenceViewer: the result panel of one reference: its logo, the buttons that step
// to the previous and next article, and one row per hit in the order of the
// reference's hits. Rows sit at left 40, one pixel apart; the panel is as high as its
// rows.

#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "references/Reference.h"
#include "ui/ArticleSource.h"
#include "ui/qlHTMLViewer.h"

class QLabel;
class QToolButton;

namespace quillon {

class TReferenceViewerItem;

class TReferenceViewer : public QWidget {
 public:
  // Errors (not owned; may be nullptr) hears of articles that cannot be read.
  TReferenceViewer(QWidget* Parent, TReference& Dictionary, TErrorHandler* Errors);
  ~TReferenceViewer() override;
  TReferenceViewer(const TReferenceViewer&) = delete;
  TReferenceViewer& operator=(const TReferenceViewer&) = delete;

  TReference& Dictionary() const { return FDictionary; }

  // A row for article ArticleNo (Step This) or its neighbour; nullptr when there is no
  // such article. Keep: the row is added to the panel's rows; otherwise the caller
  // owns it.
  TReferenceViewerItem* AddArticle(std::int32_t ArticleNo, TArticleStep Step,
                                   const AnsiString& Headword, bool Keep);
  // Rebuilds the rows from the reference's current hits and shows the logo.
  void LoadArticles();
  // Replaces the rows with one that says what went wrong (the dictionary failed).
  void ShowFailure(const std::exception& Error);
  // The step buttons: replaces every row with the article after (Next) or before the
  // last row's article; nothing when there is none.
  void ShowNeighbour(bool Next);

  const std::vector<TReferenceViewerItem*>& Items() const { return FItems; }
  // The sum of (row height + 1).
  int ContentHeight();
  // Width of the panel; the rows get Width - 38 (at least 1).
  void SetPanelWidth(int Width);
  // Stacks the rows from the top and sets the panel's height to ContentHeight.
  void StackRows();

  std::uint32_t BackgroundColor = 0x00FFFFFF;  // 0x00BBGGRR
  std::int32_t MaxHits = 0;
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
  void ClearItems();
  void ShowLogo();

  TReference& FDictionary;
  TErrorHandler* FErrors;
  std::vector<TReferenceViewerItem*> FItems;
  QLabel* FLogo;
  QToolButton* FPrevButton;
  QToolButton* FNextButton;
};

}  // namespace quillon
