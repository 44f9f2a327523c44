#pragma once
// TfrmKolofon: the colophon of a dictionary (its "Kolofon.htm") in an article view, in
// a small stay-on-top tool window centred in the work area. The page comes through the
// engine's resolver at "mk:@Quillon::" DictionaryID "/KOLOFON/", which is also the base
// of its links and pictures; a dictionary without colophon gives an empty window.
//
// Interface thread only.

#include <QDialog>
#include <string>

#include "ui/qlHTMLViewer.h"

class QScrollArea;

namespace quillon {

class TfrmKolofon final : public QDialog {
 public:
  explicit TfrmKolofon(QWidget* Parent = nullptr);
  // Loads the colophon of DictionaryID through Resolve; false when there is none.
  bool Load(const TqlHTMLViewer::TResolve& Resolve, const std::string& DictionaryID);
  TqlHTMLViewer* View() const { return FView; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FitView();

  QScrollArea* FScroll;
  TqlHTMLViewer* FView;
};

// Fills a colophon window for DictionaryID and shows it modally.
void ShowColophon(const TqlHTMLViewer::TResolve& Resolve, const std::string& DictionaryID);

}  // namespace quillon
