#pragma once
// The headword language index of the running program and its browser: the index is
// loaded at start-up from the user's cache folder; when it is out of date the user is
// asked (OK/Cancel; not on the first start, when there is no index yet, nor without
// publications) and the lists are rebuilt
// on a thread of their own, the files replaced atomically, and the index the browser reads swapped
// in on the interface thread once the rebuild is done. The viewer's "Alpha Search..." and F2 open
// the browser (one at a time) beside the viewer; its lookups go to the viewer.
//
// Interface thread only. The engine and the viewer are not owned and outlive the
// object; Ask may be nullptr (no question: the lists are rebuilt).

#include <QObject>
#include <QPointer>
#include <memory>
#include <thread>

namespace quillon {

class TBrowseHeadwordsDialog;
class TEngine;
class TfrmViewer;
class THwIndex;
class TMessagePresenter;

class TProgramHeadwords {
 public:
  TProgramHeadwords(TEngine& Engine, TfrmViewer& Viewer, TMessagePresenter* Ask);
  // Closes the browser and waits for a rebuild under way.
  ~TProgramHeadwords();
  TProgramHeadwords(const TProgramHeadwords&) = delete;
  TProgramHeadwords& operator=(const TProgramHeadwords&) = delete;

  // Loads the index and, when it is out of date and the user agrees, starts the rebuild.
  // Problems (a damaged record, an unreadable list) are reported, never raised.
  void Start();
  // Opens the browser, or brings the open one to the front.
  void OpenBrowser();
  bool Rebuilding() const { return FWorker.joinable() && !FRebuilt; }

 private:
  TEngine& FEngine;
  TfrmViewer& FViewer;
  TMessagePresenter* FAsk;
  std::string FFolder;
  std::string FPassword;
  std::shared_ptr<THwIndex> FIndex;
  QPointer<TBrowseHeadwordsDialog> FDialog;
  // Receives the finished rebuild; what is posted to it goes with it.
  QObject FContext;
  std::thread FWorker;
  bool FRebuilt = false;
};

}  // namespace quillon
