#include "app/ProgramHeadwords.h"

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
  std::map<std::int32_t, AnsiString> Captions;
  const TLanguageCollection* Languages = FEngine.Languages();
  const auto CaptionOf = [&](std::int32_t Id) {
    const TLanguage* Language = Languages != nullptr && Id > 0 && Id < 256
                                    ? Languages->FindById(static_cast<std::uint8_t>(Id))
                                    : nullptr;
    AnsiString Caption = Language != nullptr ? Language->Name() : AnsiString();
    Captions[Id] = Caption;
    return Caption;
  };
  std::vector<THwSource> Sources = HwSources(*FEngine.References());
  bool OutOfDate = false;
  try {
    OutOfDate = FIndex->NeedsUpdate(Sources, CaptionOf);
  } catch (const std::exception& Error) {
    Report(FEngine, Error);
    return;
  }
  if (!OutOfDate) return;
  // The first start has no lists to keep, and without publications there is nothing to
  // merge: the lists are made (or dropped) without a question.
  if (Known && FAsk != nullptr && !Sources.empty()) {
    bool DontAsk = false;
    if (FAsk->ShowMessageDialog(
            "The list of headwords is out of date. Rebuild it now (this may take a while)?",
            DialogButton::OK | DialogButton::Cancel, false, {}, false, DontAsk) != ModalResult::Ok)
      return;
  }
  // The worker builds an index of its own from the same sources; the captions were taken
  // here, where the language collection may be read.
  FWorker = std::thread([this, Sources = std::move(Sources), Captions = std::move(Captions)] {
    auto Fresh = std::make_shared<THwIndex>(FFolder, FPassword);
    std::vector<EQuillonException> Problems;
    try {
      try {
        Fresh->Load();
      } catch (const std::exception& Error) {
        Problems.push_back(Own(Error));
      }
      Fresh->NeedsUpdate(Sources, [&Captions](std::int32_t Id) {
        const auto Found = Captions.find(Id);
        return Found != Captions.end() ? Found->second : AnsiString();
      });
      Fresh->Rebuild(false, {},
                     [&Problems](const std::exception& Error) { Problems.push_back(Own(Error)); });
    } catch (const std::exception& Error) {
      Problems.push_back(Own(Error));
      Fresh.reset();
    }
    QMetaObject::invokeMethod(
        &FContext,
        [this, Fresh, Problems] {
          FRebuilt = true;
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
