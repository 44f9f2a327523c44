#pragma once
// TViewerCollection2: the stack of result panels under the search bar, one panel per
// dictionary with hits, in the order of the results view it shows. The stack is as high as its
// panels up to MaxHeight; above that a 14-pixel scroll bar appears, the panels narrow
// by its width and the bar (and the wheel, 30 pixels a notch) moves them.
//
// A link to a headword (the "WORD" command of an internal address) reloads the panel
// of that dictionary with the linked headword's articles (ReloadReference).
//
// After every layout and scroll the panels make the rows they show and free those far
// off (TReferenceViewer::ShowRows).

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/LookupResults.h"
#include "ui/qlHTMLViewer.h"

class QScrollBar;

namespace quillon {

class TReferenceViewer;

class TViewerCollection2 : public QWidget {
 public:
  // Errors and Settings are not owned and may be nullptr (defaults then).
  TViewerCollection2(QWidget* Parent, TErrorHandler* Errors, TQuillonSettings* Settings);
  ~TViewerCollection2() override;
  TViewerCollection2(const TViewerCollection2&) = delete;
  TViewerCollection2& operator=(const TViewerCollection2&) = delete;

  int MaxHeight = 413;
  // What the next Rebuild shows; nullptr: nothing.
  std::shared_ptr<TLookupResults> Results;
  // How article views resolve internal addresses (the engine's resolver).
  TqlHTMLViewer::TResolve Resolve;
  // The context menu of every article view.
  std::function<void(TqlHTMLViewer& View, const QPoint& Pos)> OnArticleMenu;
  // Raised after every re-layout.
  std::function<void()> OnViewerResize;
  // Raised after a row (re)loaded its article.
  std::function<void()> OnMoreClick;
  // Raised after a panel reloaded for a link; answering false skips the re-layout.
  std::function<void(bool& Relayout)> OnLinkClicked;

  // Panels from Results (kept while they are shown), then fit height, scroll state,
  // OnViewerResize.
  void Rebuild();
  // Places the scroll bar, fits the height, updates the scroll state, raises
  // OnViewerResize.
  void UpdateLayout();
  // Stacks the panels at the scroll bar's position and every view at its top, and lets
  // each panel make the rows it shows.
  void ApplyScrollPosition();
  // One wheel step: 30 pixels back (Delta > 0) or forward.
  void WheelScroll(int Delta);
  // The panel of RefId follows the link to Word (UTF-8).
  void ReloadReference(const std::string& RefId, const std::string& Word);

  const std::vector<TReferenceViewer*>& Panels() const { return FPanels; }
  QScrollBar* ScrollBar() const { return FScrollBar; }
  int ContentHeight() const;
  bool ScrollBarShown() const;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  void ClearPanels();
  void FitHeight();
  void UpdateScrollState();
  void PlaceScrollBar();
  void ClearOtherSelections(const QWidget& Keep);
  std::uint32_t BackgroundColor() const;

  TErrorHandler* FErrors;
  TQuillonSettings* FSettings;
  std::vector<TReferenceViewer*> FPanels;
  // The results the panels show.
  std::shared_ptr<TLookupResults> FShown;
  QScrollBar* FScrollBar;
  bool FLayingOut = false;
  bool FPlacing = false;
};

}  // namespace quillon
