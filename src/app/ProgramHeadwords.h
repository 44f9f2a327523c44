#pragma once
// The headword language index of the running program and its browser: the index is
// loaded at start-up from the user's cache folder; when it is out of date the user is
// asked (OK/Cancel; not on the first start, when there is no index yet, nor without
// publications) once the event loop runs, so that the commands of further starts
// ("/quit", lookups) are served while the question is open. Cancel keeps the old lists.
// The lists are rebuilt on a thread of their own, the files replaced atomically; a
// rebuild the user agreed to shows a progress window of one step per language (one not
// asked about runs unseen). The index the browser reads is swapped
// in on the interface thread once the rebuild is done. The viewer's "Alpha Search..."
// and F2 open the browser (one at a time) beside the viewer; its lookups go to the
// viewer.
//
// Interface thread only. The engine and the viewer are not owned and outlive the
// object; Ask may be nullptr (no question: the lists are rebuilt).

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "platform/Text.h"
#include "references/HwIndex.h"

namespace quillon {

class TBrowseHeadwordsDialog;
class TEngine;
class TfrmViewer;
class TMessagePresenter;
class TSimpleMessageFrm;

class TProgramHeadwords {
 public:
  TProgramHeadwords(TEngine& Engine, TfrmViewer& Viewer, TMessagePresenter* Ask);
  // Closes the browser and the progress window and waits for a rebuild under way.
  ~TProgramHeadwords();
  TProgramHeadwords(const TProgramHeadwords&) = delete;
  TProgramHeadwords& operator=(const TProgramHeadwords&) = delete;

  // Loads the index; when it is out of date, asks from the event loop (a question not
  // reached before the object goes is dropped) or, with nothing to ask, starts the
  // rebuild at once. Problems (a damaged record, an unreadable list) are reported,
  // never raised.
  void Start();
  // Opens the browser, or brings the open one to the front.
  void OpenBrowser();
  bool Rebuilding() const { return FWorker.joinable() && !FRebuilt; }
  const THwIndex& Index() const { return *FIndex; }

  // Called with the progress window just before it closes (tests look at it there).
  std::function<void(TSimpleMessageFrm&)> OnProgressClosing;

 private:
  void AskThenRebuild();
  void StartRebuild(bool ShowProgress);
  void CloseProgress();

  TEngine& FEngine;
  TfrmViewer& FViewer;
  TMessagePresenter* FAsk;
  std::string FFolder;
  std::string FPassword;
  std::shared_ptr<THwIndex> FIndex;
  QPointer<TBrowseHeadwordsDialog> FDialog;
  QPointer<TSimpleMessageFrm> FProgress;
  // What the rebuild merges, taken at Start, where the collections may be read.
  std::vector<THwSource> FSources;
  std::map<std::int32_t, AnsiString> FCaptions;
  // Receives the questions and the rebuild's progress and end; what is posted to it
  // goes with it.
  QObject FContext;
  std::thread FWorker;
  bool FRebuilt = false;
};

}  // namespace quillon
