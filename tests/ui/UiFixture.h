#pragma once
// What the viewer's tests share: the program's application object on the offscreen
// platform, and small publications written by the project's own writer into a data
// folder, with a collection, the lookup service over it, settings and an error handler
// (also the one the interface's guards report to while the fixture lives).

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/LookupService.h"
#include "platform/RegistryStore.h"
#include "publishing/PublicationWriter.h"
#include "references/Language.h"
#include "references/ReferenceCollection.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"
#include "ui/GuardedCall.h"
#include "ui/QuillonApplication.h"

namespace quillon::test {

inline QApplication& Application() {
  static int Argc = 1;
  static char Name[] = "ui_tests";
  static char* Argv[] = {Name, nullptr};
  static QApplication* App = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return new TQuillonApplication(Argc, Argv);
  }();
  return *App;
}

struct TFixtureArticle {
  std::vector<std::u16string> Headwords;
  std::u16string Html;
};

// A 2.2 publication folder at Path with the articles in order (numbers from 1) and the
// further streams given (templates, pictures).
inline void WriteArticles(const std::filesystem::path& Path, const char* ID,
                          const char* Description, const std::vector<TFixtureArticle>& Articles,
                          const std::vector<std::pair<AnsiString, std::string>>& Streams = {},
                          std::int32_t ProductNumber = 0) {
  TPublicationOptions Options;
  Options.Container = TPublicationContainer::Folder;
  TPublicationWriter Writer(Path.string(), Options);
  Writer.Header().SetDictionaryID(AnsiString(std::string_view(ID)));
  Writer.Header().SetDescription(AnsiString(std::string_view(Description)));
  Writer.Header().SetLanguage(9);
  if (ProductNumber != 0) Writer.Header().SetIntegerValue("ProductNumber", ProductNumber);
  for (const auto& Article : Articles) {
    const std::int32_t Number = Writer.AddArticle(Article.Html);
    for (const auto& Headword : Article.Headwords) Writer.AddHeadword(Headword, Number);
  }
  for (const auto& [Name, Bytes] : Streams) Writer.AddStream(Name, Bytes);
  Writer.Commit();
}

// A data folder, settings in a file of the test, and a collection over the folder
// (loaded by Load once the publications are written).
class TViewerFixture {
 public:
  TViewerFixture() {
    Application();
    Errors.SetPresenter(Lend(Presenter));
    SetGuardErrorHandler(&Errors);
    std::filesystem::create_directories(Data);
    Settings = std::make_unique<TQuillonSettings>(
        "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(Temp / "settings.reg"),
        Temp / "quillon", Errors);
    Languages.LoadFromText("[Languages]\r\n09=English\r\n");
  }

  ~TViewerFixture() { SetGuardErrorHandler(nullptr); }
  TViewerFixture(const TViewerFixture&) = delete;
  TViewerFixture& operator=(const TViewerFixture&) = delete;

  TReferenceCollection& Load() {
    Lookups.reset();
    Collection = std::make_unique<TReferenceCollection>(Errors, Settings.get(), nullptr);
    Collection->SetDataPath(Data.string() + "/");
    Collection->SetLanguages(&Languages);
    Collection->Load();
    Collection->ApplySettings();
    Lookups = std::make_unique<TLookupService>(*Collection, Settings.get(), Errors);
    return *Collection;
  }

  // A lookup of Word as Caller asks it, from Origin; the viewer hears of it when it is
  // attached.
  std::shared_ptr<TLookupResults> LookUp(std::u16string Word,
                                         TLookupCaller Caller = TLookupCaller::Typed,
                                         TLookupOrigin Origin = {}) {
    TLookupRequest Request = TLookupRequest::Typed(std::move(Word));
    Request.Caller = Caller;
    Request.Origin = Origin;
    return Lookups->Lookup(Request);
  }

  TTempDir Temp;
  std::filesystem::path Data = Temp / "Data";
  TRecordingPresenter Presenter;
  TErrorHandler Errors;
  std::unique_ptr<TQuillonSettings> Settings;
  TLanguageCollection Languages;
  std::unique_ptr<TReferenceCollection> Collection;
  // Over Collection, which it must not outlive.
  std::unique_ptr<TLookupService> Lookups;
};

}  // namespace quillon::test
