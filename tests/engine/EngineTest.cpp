/*
 * Tests of TEngine, each run against a temporary program folder with its own language file, shared
 * block and settings file. The EngineTest fixture builds program options that point at FTemp.
 * MakeEngine creates the settings before Start, the order every test follows. Each test then
 * starts and stops an engine and checks the data and program folders, the shared block's lifetime,
 * the settings and listeners, the code page and the key cache folder. LanguageSupportTest adds
 * publications and linguistic data to check the start-up prompt for missing language support,
 * which a recording presenter answers.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/ErrorHandler.h"
#include "engine/Engine.h"
#include "engine/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "references/PublicationFixture.h"
#include "support/RecordingPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TRecordingPresenter;

namespace fs = std::filesystem;

// A program folder in a temporary folder, a private shared block and settings of
// its own.
class EngineTest : public ::testing::Test {
 protected:
  // Every start reads this file: removing it stops the start, and its two languages make
  // Languages()->Count() equal 2.
  EngineTest() {
    test::WriteFileBytes(FTemp / "LangConf.ini", "[Languages]\r\n09=English\r\n07=German\r\n");
  }

  // The machine data path comes from the argument instead of a machine store, and settings live in
  // a registry-format file under FTemp/config. Tests then decide both without touching the user's
  // files.
  TEngineOptions Options(const std::optional<std::string>& DataPath = std::nullopt) {
    TEngineOptions Result = TEngineOptions::ForProgram(FTemp / "quillon", FBlock);
    Result.MachineDataPath = [DataPath](TErrorHandler&) { return DataPath; };
    Result.MakeSettings = [this](TErrorHandler& Errors) {
      return std::make_unique<TQuillonSettings>(
          "Software\\Quillon\\Settings\\",
          std::make_unique<TRegistryStore>(FTemp / "config" / "settings.reg"), FTemp / "quillon",
          Errors);
    };
    return Result;
  }
  // An engine with its settings made, reporting to FPresenter.
  std::unique_ptr<TEngine> MakeEngine(const std::optional<std::string>& DataPath = std::nullopt) {
    // Settings are created here, before any Start, which the engine needs.
    auto Engine = std::make_unique<TEngine>(Options(DataPath));
    Engine->Errors().SetPresenter(test::Lend(FPresenter));
    EXPECT_TRUE(Engine->CreateSettings());
    return Engine;
  }

  test::TTempDir FTemp;
  TRecordingPresenter FPresenter;
  // The block's path lies inside the temporary folder, so its existence can be checked with
  // fs::exists and it disappears with the folder.
  std::string FBlock = TSharedData::PathIn(FTemp.Path().string());
};

// The program is FTemp/quillon, so its folder is FTemp. No value gives FTemp/Data, an absolute
// value is used as it stands, and a relative value goes below FTemp. DataPath always ends in "/",
// and only the last folder level is created.
TEST_F(EngineTest, DataFolderIsChosenAndCreatedOneLevel) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Configured;
    fs::path Expected;  // relative to the temporary folder
  };
  const TCase Cases[] = {
      {"no machine value: Data in the program folder", std::nullopt, "Data"},
      {"absolute value without trailing slash", (FTemp / "shared").string(), "shared"},
      {"relative value is below the program folder", std::string("mine"), "mine"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Engine = MakeEngine(C.Configured);
    ASSERT_TRUE(Engine->Start());
    EXPECT_EQ(Engine->DataPath(), (FTemp / C.Expected).string() + "/");
    EXPECT_TRUE(fs::is_directory(FTemp / C.Expected));
  }
  EXPECT_TRUE(FPresenter.Texts.empty());
}

// A path whose parent is missing and a path that names a file both fail. The error shows the
// DataFolder text with details naming the path (plus "/") and CreateRefCollection, and the missing
// parent is never made.
TEST_F(EngineTest, DataFolderThatCannotBeCreatedStopsTheStartWithItsError) {
  for (const std::string& Configured :
       {(FTemp / "no" / "such" / "parent").string(), (FTemp / "a-file").string()}) {
    SCOPED_TRACE(Configured);
    test::WriteFileBytes(FTemp / "a-file", "x");
    FPresenter.Texts.clear();
    FPresenter.Details.clear();
    auto Engine = MakeEngine(Configured);
    EXPECT_FALSE(Engine->Start());
    ASSERT_EQ(FPresenter.Texts.size(), 1U);
    EXPECT_EQ(FPresenter.Texts[0], ErrorText(ErrorCode::DataFolder));
    EXPECT_NE(FPresenter.Details[0].find("Create '" + Configured + "/' failed"), std::string::npos);
    EXPECT_NE(FPresenter.Details[0].find("CreateRefCollection"), std::string::npos);
    EXPECT_FALSE(fs::exists(FTemp / "no"));
  }
}

TEST_F(EngineTest, StartEngineClearsBusyAndSetsTheProgramFolders) {
  // A block left with Busy set, as by an earlier engine that ended without clearing it; Start must
  // clear it.
  TSharedData Left(FBlock);  // an engine that ended without clearing Busy
  Left.SetBusy(true);
  fs::create_directory(FTemp / "Spellcheck");
  test::WriteFileBytes(FTemp / "Spellcheck" / "british.adm", "");
  test::WriteFileBytes(FTemp / "Spellcheck" / "american.ADM", "");
  test::WriteFileBytes(FTemp / "Spellcheck" / "readme.txt", "");

  auto Engine = MakeEngine();
  ASSERT_TRUE(Engine->Start());
  EXPECT_FALSE(TSharedData(FBlock, TSharedMemory::TMode::Open).Busy());
  EXPECT_EQ(Engine->ResourcePath(), (FTemp / "resource").string() + "/");
  EXPECT_EQ(Engine->SpellcheckPath(), (FTemp / "Spellcheck").string() + "/");
  // Only .adm files are listed, whatever the case of the extension, and in name order:
  // "american.ADM" before "british.adm". readme.txt is left out.
  EXPECT_EQ(Engine->SpellcheckFiles(), (std::vector<std::string>{"american.ADM", "british.adm"}));
  EXPECT_EQ(Engine->InterfaceLanguage(), "EN");

  // Stop releases the settings and the block, and calling it twice must not fail.
  Engine->Stop();
  EXPECT_EQ(Engine->Settings(), nullptr);
  EXPECT_EQ(Engine->SharedData(), nullptr);
  Engine->Stop();  // a second stop is harmless
}

// The language is set before the listener is added, so the only notice counted is the one Start
// gives when it applies the settings. 1044 must come out as "NO".
TEST_F(EngineTest, SettingsNotifyListenersOnceAndNorwegianIsNO) {
  auto Engine = MakeEngine();
  Engine->Settings()->Set(Setting::GUILanguage, 1044);
  int Notified = 0;
  Engine->Settings()->AddListener([&](TQuillonSettings&) { ++Notified; });
  ASSERT_TRUE(Engine->Start());
  EXPECT_EQ(Notified, 1);
  EXPECT_EQ(Engine->InterfaceLanguage(), "NO");
}

TEST_F(EngineTest, MachineWideDataPathComesFromTheMachineStore) {
  const test::TScopedEnvironment Environment{{"QUILLON_SYSCONF_DIR", (FTemp / "etc").string()}};
  TRegistryStore Machine(TRegistryStore::DefaultMachineFile());
  Machine.WriteString("\\Software\\Quillon\\", "DataPath", (FTemp / "site").string());

  TEngine Engine(TEngineOptions::ForProgram(FTemp / "quillon", FBlock));
  EXPECT_TRUE(Engine.Start());
  EXPECT_EQ(Engine.DataPath(), (FTemp / "site").string() + "/");
}

// With XDG_CONFIG_HOME here, the default settings file lands on the folder made above.
// CreateSettings fails, the error is only recorded, and no settings object is left.
TEST_F(EngineTest, SettingsThatCannotBeCreatedFailSilently) {
  // A settings "file" that is a folder cannot be read.
  fs::create_directories(FTemp / "config" / "quillon" / "settings.reg");
  const test::TScopedEnvironment Environment{{"XDG_CONFIG_HOME", (FTemp / "config").string()}};
  TEngine Engine(TEngineOptions::ForProgram(FTemp / "quillon", FBlock));
  Engine.Errors().SetPresenter(test::Lend(FPresenter));
  EXPECT_FALSE(Engine.CreateSettings());
  EXPECT_EQ(Engine.Settings(), nullptr);
  EXPECT_TRUE(FPresenter.Texts.empty());  // recorded, not shown
}

bool SharedObjectExists(const std::string& Path) { return fs::exists(Path); }

// The block made before the data folder failed outlives the failed Start. It goes only when the
// engine is destroyed at the end of the scope.
TEST_F(EngineTest, FailedStartLeftTheSharedBlockBehind) {
  test::WriteFileBytes(FTemp / "a-file", "x");
  {
    auto Engine = MakeEngine((FTemp / "a-file" / "data").string());
    EXPECT_FALSE(Engine->Start());
    ASSERT_NE(Engine->SharedData(), nullptr);  // made before the data folder failed
    EXPECT_TRUE(SharedObjectExists(FBlock));
  }
  EXPECT_FALSE(SharedObjectExists(FBlock));
}

// A key cache folder that was a link to a folder others could write was used: another
// user could plant key directories that hid any headword of a publication.
TEST_F(EngineTest, KeyCacheFolderOthersCouldChangeWasUsed) {
  struct TCase {
    const char* Name;
    std::string Folder;
    bool Used;
  };
  // "open" is writable by anyone, "link" points to it and "mine" is an ordinary folder. Only the
  // path under "mine" may be accepted.
  fs::create_directory(FTemp / "open");
  fs::permissions(FTemp / "open", fs::perms::all);
  fs::create_directory_symlink(FTemp / "open", FTemp / "link");
  fs::create_directory(FTemp / "mine");
  const TCase Cases[] = {
      {"below a folder anyone may write", (FTemp / "open" / "keys").string(), false},
      {"a link to a folder anyone may write", (FTemp / "link").string(), false},
      {"below a link to a folder anyone may write", (FTemp / "link" / "keys").string(), false},
      {"the user's own folder", (FTemp / "mine" / "keys").string(), true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FPresenter.Texts.clear();
    auto Options = this->Options();
    Options.KeyDirectoryFolder = C.Folder;
    TEngine Engine(std::move(Options));
    Engine.Errors().SetPresenter(test::Lend(FPresenter));
    ASSERT_TRUE(Engine.CreateSettings());
    ASSERT_TRUE(Engine.Start());
    // An accepted folder is used exactly as given; a refused one leaves the key directory folder
    // empty.
    EXPECT_EQ(Engine.References()->KeyDirectoryFolder(), C.Used ? fs::path(C.Folder) : fs::path());
    if (C.Used) {
      EXPECT_TRUE(FPresenter.Texts.empty());
    } else {
      ASSERT_EQ(FPresenter.Texts.size(), 1U);
      // rfind(..., 0) == 0 checks that the text starts with this. The folder named is "open"
      // itself, even when the path went through the link.
      EXPECT_EQ(FPresenter.Texts[0].rfind("A folder another user can change is not used: '" +
                                              (FTemp / "open").string() + "'",
                                          0),
                0U)
          << FPresenter.Texts[0];
      EXPECT_NE(FPresenter.Texts[0].find("can be written by other users"), std::string::npos);
    }
  }
}

// The hook runs at the end of Start, when the data path is set and the block exists. After Stop
// the block is gone and the settings are freed.
TEST_F(EngineTest, StopFreesInReverseAndTheHookRunsLastInTheStartUp) {
  auto Options = this->Options();
  std::string SeenData;
  bool SawBlock = false;
  TEngine* Running = nullptr;
  Options.StartupHook = [&] {
    SeenData = Running->DataPath();
    SawBlock = Running->SharedData() != nullptr && SharedObjectExists(FBlock);
  };
  TEngine Engine(std::move(Options));
  Running = &Engine;
  ASSERT_TRUE(Engine.CreateSettings());
  ASSERT_TRUE(Engine.Start());
  EXPECT_EQ(SeenData, (FTemp / "Data").string() + "/");
  EXPECT_TRUE(SawBlock);
  Engine.Stop();
  EXPECT_FALSE(SharedObjectExists(FBlock));
  EXPECT_EQ(Engine.Settings(), nullptr);
}

// ForTool options with the fixture's settings maker. A tool engine gets settings but no shared
// block, an empty data path and no Data folder, and it has no moniker.
TEST_F(EngineTest, ToolEngineHasSettingsButNoBlockAndNoDataFolder) {
  auto Options = TEngineOptions::ForTool(FTemp / "quillon-pub");
  Options.MakeSettings = this->Options().MakeSettings;
  TEngine Engine(std::move(Options));
  ASSERT_TRUE(Engine.CreateSettings());
  ASSERT_TRUE(Engine.Start());
  EXPECT_NE(Engine.Settings(), nullptr);
  EXPECT_EQ(Engine.SharedData(), nullptr);
  EXPECT_EQ(Engine.DataPath(), "");
  EXPECT_FALSE(fs::exists(FTemp / "Data"));
  // A tool renders publications of its own with the engine's services.
  const TRenderServices Services = Engine.RenderServices();
  EXPECT_EQ(Services.Errors, &Engine.Errors());
  EXPECT_NE(Services.Downloader, nullptr);
  EXPECT_NE(Services.Settings, nullptr);
  EXPECT_EQ(Engine.Moniker(), nullptr);
}

// The code page is written to the settings file before the engine exists and checked right after
// MakeEngine. It is applied while the settings are created. An unknown name keeps windows-1252 and
// is reported once.
TEST_F(EngineTest, TheCodePageSettingChoosesTheAnsiCodePage) {
  const struct {
    const char* Name;
    const char* Value;
    const char* InForce;
    std::size_t Reports;
  } Cases[] = {
      {"another code page", "windows-1251", "windows-1251", 0},
      {"unknown name keeps the current one", "no-such-page", "windows-1252", 1},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FPresenter.Texts.clear();
    TRegistryStore(FTemp / "config" / "settings.reg")
        .WriteString("Software\\Quillon\\Settings\\Default", "CodePage", C.Value);
    auto Engine = MakeEngine();
    EXPECT_EQ(AnsiCodePage(), C.InForce);
    EXPECT_EQ(FPresenter.Texts.size(), C.Reports);
    // The code page is process-wide, so it is reset for the next case and the other tests.
    SetAnsiCodePage("windows-1252");
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// One publication in the default Data folder, and DictOrder 3 set for its ID before Start, which
// must apply it to the opened reference. Stop then clears the references, languages, moniker and
// downloader.
TEST_F(EngineTest, StartOpensTheReferencesThenTheLanguagesAndAppliesTheSettings) {
  test::TFixturePublication Pub;
  Pub.DictionaryID = "EN";
  Pub.Description = "English";
  Pub.Words = {{u"house", 7}};
  test::WriteFolderPublication(FTemp / "Data" / "en.QLD", Pub);
  auto Engine = MakeEngine();
  Engine->Settings()->Set("EN", Setting::DictOrder, 3);
  ASSERT_TRUE(Engine->Start());
  ASSERT_NE(Engine->References(), nullptr);
  ASSERT_NE(Engine->Languages(), nullptr);
  EXPECT_EQ(Engine->Languages()->Count(), 2);
  ASSERT_EQ(Engine->References()->Count(), 1);
  EXPECT_EQ((*Engine->References())[0].GetOrder(), 3);
  EXPECT_EQ(Engine->References()->Lookup(u"house"), 1);
  EXPECT_EQ(Engine->References()->Languages(), Engine->Languages());
  // The references render with the engine's one downloader and settings reader.
  EXPECT_EQ((*Engine->References())[0].RenderServices().Downloader, Engine->Downloader());
  EXPECT_NE((*Engine->References())[0].RenderServices().Settings, nullptr);
  ASSERT_NE(Engine->Moniker(), nullptr);
  // The moniker exists, but this word URL yields no stream.
  EXPECT_FALSE(Engine->Moniker()->GetStream("mk:@Quillon::EN/WORD/house"));
  Engine->Stop();
  EXPECT_EQ(Engine->References(), nullptr);
  EXPECT_EQ(Engine->Languages(), nullptr);
  EXPECT_EQ(Engine->Moniker(), nullptr);
  EXPECT_EQ(Engine->Downloader(), nullptr);
}

// Without LangConf.ini the start fails, and the presented text names the file.
TEST_F(EngineTest, AMissingLanguageFileStopsTheStartWithItsError) {
  fs::remove(FTemp / "LangConf.ini");
  auto Engine = MakeEngine();
  EXPECT_FALSE(Engine->Start());
  ASSERT_EQ(FPresenter.Texts.size(), 1U);
  EXPECT_EQ(FPresenter.Texts[0], "File not found (LangConf.ini).");
}

// Given data folders replace Data entirely: both publications load and Data is not created. A
// missing given folder stops the start and is not created either.
TEST_F(EngineTest, DataFoldersGivenReplaceTheDataFolderAndMustBeReadable) {
  test::TFixturePublication Pub;
  Pub.Words = {{u"house", 7}};
  test::WriteFolderPublication(FTemp / "one" / "a.QLD", Pub);
  test::WriteFolderPublication(FTemp / "two" / "b.QLD", Pub);
  auto Options = this->Options();
  Options.DataFolders = {(FTemp / "one").string(), (FTemp / "two").string()};
  TEngine Engine(std::move(Options));
  Engine.Errors().SetPresenter(test::Lend(FPresenter));
  ASSERT_TRUE(Engine.CreateSettings());
  ASSERT_TRUE(Engine.Start());
  EXPECT_EQ(Engine.References()->Count(), 2);
  EXPECT_FALSE(fs::exists(FTemp / "Data"));

  auto Missing = this->Options();
  Missing.DataFolders = {(FTemp / "none").string()};
  TEngine Failing(std::move(Missing));
  Failing.Errors().SetPresenter(test::Lend(FPresenter));
  ASSERT_TRUE(Failing.CreateSettings());
  EXPECT_FALSE(Failing.Start());
  EXPECT_FALSE(fs::exists(FTemp / "none"));
}

// The start-up check of the linguistic data: publications in English (twice), German
// and a language the configuration does not know; English data present in lx/.
class LanguageSupportTest : public EngineTest {
 protected:
  // LinguistX names each language's data folder. Only English data exists, in lx/english. English
  // appears in two publications, and one publication has a language absent from LangConf.ini.
  LanguageSupportTest() {
    test::WriteFileBytes(FTemp / "LangConf.ini",
                         "[Languages]\r\n09=English\r\n07=German\r\n"
                         "[09]\r\nLinguistX=english\r\n[07]\r\nLinguistX=german\r\n");
    const std::pair<const char*, std::int32_t> Pubs[] = {
        {"a-en.QLD", 9}, {"b-de.QLD", 7}, {"c-unknown.QLD", 0x33}, {"d-en.QLD", 9}};
    for (const auto& [Name, Language] : Pubs) {
      test::TFixturePublication Pub;
      Pub.DictionaryID = Utf8ToAnsi(Name);
      Pub.Language = Language;
      Pub.Words = {{u"house", 7}};
      test::WriteFolderPublication(FTemp / "Data" / Name, Pub);
    }
    Touch(FTemp / "lx" / "english" / "english.ia");
  }
  static void Touch(const fs::path& File) {
    fs::create_directories(File.parent_path());
    test::WriteFileBytes(File, "");
  }
};

// Only Ok lets the start go on. The prompt lists German alone, offers OK and Cancel with a
// don't-ask box, and the untouched box leaves MissingLXDontAsk false.
TEST_F(LanguageSupportTest, MissingDataIsListedOnceAndTheAnswerDecidesTheStart) {
  const struct {
    const char* Name;
    int Answer;
    bool Started;
  } Cases[] = {
      {"OK goes on", ModalResult::Ok, true},
      {"Cancel stops", ModalResult::Cancel, false},
      {"Enter on the box gives Yes, which is not OK", ModalResult::Yes, false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    FPresenter.Texts.clear();
    FPresenter.Buttons.clear();
    FPresenter.Answer = C.Answer;
    auto Engine = MakeEngine();
    EXPECT_EQ(Engine->Start(), C.Started);
    ASSERT_EQ(FPresenter.Texts.size(), 1U);
    EXPECT_EQ(FPresenter.Texts[0],
              "The language support files for the following languages are missing: \r\nGerman"
              "\r\nIn Quillon you need additional language support files to be installed for "
              "your Quillon products. You will need to reinstall Quillon in order to have all "
              "your products working properly.");
    EXPECT_EQ(FPresenter.Buttons[0], DialogButton::OK | DialogButton::Cancel);
    EXPECT_TRUE(FPresenter.OfferedDontAsk);
    EXPECT_FALSE(Engine->Settings()->Get(Setting::MissingLXDontAsk));
  }
}

// With German data present too, every known language is covered and nothing is shown.
TEST_F(LanguageSupportTest, EveryLanguagePresentAsksNothing) {
  Touch(FTemp / "lx" / "german" / "german.ia");
  auto Engine = MakeEngine();
  ASSERT_TRUE(Engine->Start());
  EXPECT_TRUE(FPresenter.Texts.empty());
}

// The setting redirects the search. There only German exists, so English is listed as missing.
TEST_F(LanguageSupportTest, TheLinguistXFolderSettingIsWhereTheDataIsLookedFor) {
  const fs::path Elsewhere = FTemp / "elsewhere";
  Touch(Elsewhere / "german" / "german.ia");
  auto Engine = MakeEngine();
  Engine->Settings()->Set(Setting::LinguistXPath, Elsewhere.string());
  ASSERT_TRUE(Engine->Start());
  ASSERT_EQ(FPresenter.Texts.size(), 1U);  // English is missing there
  EXPECT_NE(FPresenter.Texts[0].find("missing: \r\nEnglish\r\n"), std::string::npos);
}

// The ticked box is stored in the settings file. A second engine reading that file starts without
// asking, so the text count stays at 1.
TEST_F(LanguageSupportTest, OkWithTheBoxTickedIsStoredAndNotAskedAgain) {
  FPresenter.TickDontAsk = true;
  {
    auto Engine = MakeEngine();
    ASSERT_TRUE(Engine->Start());
    EXPECT_TRUE(Engine->Settings()->Get(Setting::MissingLXDontAsk));
  }
  ASSERT_EQ(FPresenter.Texts.size(), 1U);
  auto Again = MakeEngine();  // the same settings file
  ASSERT_TRUE(Again->Start());
  EXPECT_EQ(FPresenter.Texts.size(), 1U);
}

// The tool's CheckLanguageSupport replaces the program's, and the data folder is given explicitly.
// The publications load, and no prompt is shown.
TEST_F(LanguageSupportTest, ToolsDoNotAsk) {
  auto Options = this->Options();
  Options.CheckLanguageSupport = TEngineOptions::ForTool(FTemp / "tool").CheckLanguageSupport;
  Options.DataFolders = {(FTemp / "Data").string()};
  TEngine Engine(std::move(Options));
  Engine.Errors().SetPresenter(test::Lend(FPresenter));
  ASSERT_TRUE(Engine.CreateSettings());
  ASSERT_TRUE(Engine.Start());
  EXPECT_TRUE(FPresenter.Texts.empty());
}

}  // namespace
}  // namespace quillon
