#include "app/ProgramHeadwords.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/Engine.h"
#include "references/HwIndex.h"
#include "references/Language.h"
#include "ui/BrowseHeadwordsDialog.h"
#include "ui/GuardedCall.h"
#include "ui/SimpleMessageFrm.h"
#include "ui/frmViewer.h"

namespace quillon {

namespace {

EQuillonException Own(const std::exception& Error) {
  if (const auto* Ours = dynamic_cast<const EQuillonException*>(&Error)) return *Ours;
  return EQuillonException(ErrorCode::InvalidFormat, {}, 0, "THwIndex", Error.what());
}

void Report(TEngine& Engine, const std::exception& Error) {
  Engine.Errors().HandleError(Own(Error), true);
}

}  // namespace

TProgramHeadwords::TProgramHeadwords(TEngine& Engine, TfrmViewer& Viewer, TMessagePresenter* Ask)
    : FEngine(Engine),
      FViewer(Viewer),
      FAsk(Ask),
      FFolder(DefaultHeadwordFolder()),
      FPassword(Engine.Settings() != nullptr ? Engine.Settings()->Get(Setting::WordListPassword)
                                             : std::string(DefaultWordListPassword)),
      FIndex(std::make_shared<THwIndex>(FFolder, FPassword)) {
  FViewer.SetAlphaSearch([this] { OpenBrowser(); });
}

TProgramHeadwords::~TProgramHeadwords() {
  delete FDialog.data();
  delete FProgress.data();
  if (FWorker.joinable()) FWorker.join();
}

void TProgramHeadwords::Start() {
  if (FFolder.empty() || FEngine.References() == nullptr) return;
  bool Known = false;
  try {
    Known = FIndex->Load();
  } catch (const std::exception& Error) {
    // A damaged record is reported and rebuilt: every list is out of date then.
    Report(FEngine, Error);
  }
  FCaptions.clear();
  const TLanguageCollection* Languages = FEngine.Languages();
  const auto CaptionOf = [&](std::int32_t Id) {
    const TLanguage* Language = Languages != nullptr && Id > 0 && Id < 256
                                    ? Languages->FindById(static_cast<std::uint8_t>(Id))
                                    : nullptr;
    AnsiString Caption = Language != nullptr ? Language->Name() : AnsiString();
    FCaptions[Id] = Caption;
    return Caption;
  };
  FSources = HwSources(*FEngine.References());
  bool OutOfDate = false;
  try {
    OutOfDate = FIndex->NeedsUpdate(FSources, CaptionOf);
  } catch (const std::exception& Error) {
    Report(FEngine, Error);
    return;
  }
  if (!OutOfDate) return;
  // The first start has no lists to keep, and without publications there is nothing to
  // merge: the lists are made (or dropped) without a question.
  if (!Known || FAsk == nullptr || FSources.empty()) {
    // Unseen: a window would show in starts that show nothing else (to the tray, for
    // automation, the configuration window alone).
    StartRebuild(false);
    return;
  }
  // A modal question here would hold the start-up, and every start handed over
  // meanwhile, until it is answered: it waits for the event loop.
  QMetaObject::invokeMethod(
      &FContext, [this] { Guarded([this] { AskThenRebuild(); }); }, Qt::QueuedConnection);
}

void TProgramHeadwords::AskThenRebuild() {
  bool DontAsk = false;
  // A "/quit" served while the question is open ends its loop too: the answer is Cancel.
  if (FAsk->ShowMessageDialog(
          "Quillon needs to index the installed reference files. This might take several "
          "minutes depending on your pc",
          DialogButton::OK | DialogButton::Cancel, false, {}, false, DontAsk) == ModalResult::Ok)
    StartRebuild(true);
}

void TProgramHeadwords::StartRebuild(bool ShowProgress) {
  if (FWorker.joinable()) return;
  if (ShowProgress) {
    FProgress = ShowProgressMessage(
        nullptr, QStringLiteral("Please wait while Quillon updates the index files..."));
    SetProgressMax(*FProgress,
                   static_cast<int>(std::max<std::size_t>(FIndex->Languages().size(), 1)));
  }
  // The worker builds an index of its own from the same sources; the captions were taken
  // at Start, where the language collection may be read.
  FWorker = std::thread([this] {
    auto Fresh = std::make_shared<THwIndex>(FFolder, FPassword);
    std::vector<EQuillonException> Problems;
    const auto Progress = [this](int Done, int Total) {
      QMetaObject::invokeMethod(
          &FContext,
          [this, Done, Total] {
            if (FProgress == nullptr) return;
            SetProgressMax(*FProgress, Total);
            SetProgress(*FProgress, Done);
          },
          Qt::QueuedConnection);
    };
    try {
      try {
        Fresh->Load();
      } catch (const std::exception& Error) {
        Problems.push_back(Own(Error));
      }
      Fresh->NeedsUpdate(FSources, [this](std::int32_t Id) {
        const auto Found = FCaptions.find(Id);
        return Found != FCaptions.end() ? Found->second : AnsiString();
      });
      Fresh->Rebuild(false, Progress,
                     [&Problems](const std::exception& Error) { Problems.push_back(Own(Error)); });
    } catch (const std::exception& Error) {
      Problems.push_back(Own(Error));
      Fresh.reset();
    }
    QMetaObject::invokeMethod(
        &FContext,
        [this, Fresh, Problems] {
          FRebuilt = true;
          CloseProgress();
          for (const EQuillonException& Problem : Problems)
            FEngine.Errors().HandleError(Problem, true);
          if (Fresh == nullptr) return;
          // The open browser reads the old index: it goes first.
          delete FDialog.data();
          FIndex = Fresh;
        },
        Qt::QueuedConnection);
  });
}

void TProgramHeadwords::CloseProgress() {
  if (FProgress == nullptr) return;
  if (OnProgressClosing) OnProgressClosing(*FProgress);
  FProgress->close();
  delete FProgress.data();
}

void TProgramHeadwords::OpenBrowser() {
  if (FDialog != nullptr) {
    FDialog->raise();
    FDialog->activateWindow();
    return;
  }
  auto* Dialog = new TBrowseHeadwordsDialog(*FIndex);
  Dialog->OnLookup = [this](const WideString& Word) { FViewer.LookupText(Word, true); };
  FDialog = Dialog;
  Dialog->PlaceBesideViewer(FViewer);
  Dialog->show();
  Dialog->raise();
}

}  // namespace quillon
