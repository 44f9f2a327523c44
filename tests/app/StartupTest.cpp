/*
 * Tests program start-up over a temporary program folder. The cases cover choosing and creating
 * the data folder, clearing a busy flag left in shared memory, finding the resource and spellcheck
 * folders, creating settings and notifying their listeners, and applying the code-page setting.
 * The StartupTest fixture installs a recording presenter, so error texts and details are captured
 * rather than shown. It also names a shared-memory block that is removed again in the destructor.
 * MakeStartup gives each start-up its own settings file and a fixed data-path source. The two
 * program-folder tests need no fixture.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/ProgramFolder.h"
#include "app/Startup.h"
#include "base/ErrorHandler.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TRecordingPresenter;

namespace fs = std::filesystem;

// A program folder in a temporary folder, a private shared block and settings of
// its own.
class StartupTest : public ::testing::Test {
 protected:
  StartupTest() {
    // The presenter is set before any start-up is made, so every reported error reaches
    // FPresenter; the destructor clears it because FPresenter dies with the fixture.
    TErrorHandler::SetPresenter(&FPresenter);
    // The process ID and a random number keep the block name apart from other test processes and
    // from earlier fixtures in the same process.
    FBlock = "/quillon-test-startup-" + std::to_string(getpid()) + "-" +
             std::to_string(std::random_device{}());
  }
  ~StartupTest() override {
    TErrorHandler::SetPresenter(nullptr);
    // The block is removed even when the test failed, so no shared memory is left under this name.
    TSharedMemory::Remove(FBlock);
  }

  // An empty DataPath stands for a machine with no configured data path; the lambda captures it by
  // value, so the source can run after this call returns.
  std::unique_ptr<TStartup> MakeStartup(std::optional<std::string> DataPath = std::nullopt) {
    auto Startup = std::make_unique<TStartup>(TCommandLine{}, FTemp / "quillon");
    Startup->SetSharedDataName(FBlock);
    Startup->SetDataPathSource([DataPath] { return DataPath; });
    // The settings are backed by a file under FTemp/config, so no start-up made here reads or
    // writes settings outside the temporary folder.
    Startup->UseSettings(std::make_unique<TQuillonSettings>(
        "Software\\Quillon\\Settings\\",
        std::make_unique<TRegistryStore>(FTemp / "config" / "settings.reg"), FTemp / "quillon"));
    return Startup;
  }

  test::TTempDir FTemp;
  TRecordingPresenter FPresenter;
  std::string FBlock;
};

TEST_F(StartupTest, DataFolderIsChosenAndCreatedOneLevel) {
  struct TCase {
    const char* Name;
    std::optional<std::string> Configured;
    fs::path Expected;  // relative to the temporary folder
  };
  // An absolute value is used as it is, a relative one is joined to the program folder, and no
  // value gives Data in the program folder.
  const TCase Cases[] = {
      {"no machine value: Data in the program folder", std::nullopt, "Data"},
      {"absolute value without trailing slash", (FTemp / "shared").string(), "shared"},
      {"relative value is below the program folder", std::string("mine"), "mine"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    auto Startup = MakeStartup(C.Configured);
    ASSERT_TRUE(Startup->StartEngine());
    // A slash is always appended: for the relative case, "mine" gives FTemp/mine/.
    EXPECT_EQ(Startup->DataPath(), (FTemp / C.Expected).string() + "/");
    EXPECT_TRUE(fs::is_directory(FTemp / C.Expected));
  }
  // None of the three starts reports anything.
  EXPECT_TRUE(FPresenter.Texts.empty());
}

TEST_F(StartupTest, DataFolderThatCannotBeCreatedStopsTheStartWithItsError) {
  // Two values that cannot be made: one whose parent folders do not exist, and one that names an
  // existing file.
  for (const std::string& Configured :
       {(FTemp / "no" / "such" / "parent").string(), (FTemp / "a-file").string()}) {
    SCOPED_TRACE(Configured);
    // The file is rewritten before each case, so the second value always names a file.
    test::WriteFileBytes(FTemp / "a-file", "x");
    FPresenter.Texts.clear();
    FPresenter.Details.clear();
    auto Startup = MakeStartup(Configured);
    EXPECT_FALSE(Startup->StartEngine());
    ASSERT_EQ(FPresenter.Texts.size(), 1U);
    EXPECT_EQ(FPresenter.Texts[0], ErrorText(ErrorCode::DataFolder));
    // Besides the general DataFolder text, the detail names the failed path with a trailing slash
    // and the place CreateRefCollection.
    EXPECT_NE(FPresenter.Details[0].find("Create '" + Configured + "/' failed"), std::string::npos);
    EXPECT_NE(FPresenter.Details[0].find("CreateRefCollection"), std::string::npos);
    // Only the last level is ever created, so the missing parents of the first value are not made
    // either.
    EXPECT_FALSE(fs::exists(FTemp / "no"));
  }
}

TEST_F(StartupTest, StartEngineClearsBusyAndSetsTheProgramFolders) {
  TSharedData Other(FBlock);  // another process of the user left Busy set
  Other.SetBusy(true);
  fs::create_directory(FTemp / "Spellcheck");
  // Only the two .adm files are expected, whatever their case, in name order; readme.txt is left
  // out.
  test::WriteFileBytes(FTemp / "Spellcheck" / "british.adm", "");
  test::WriteFileBytes(FTemp / "Spellcheck" / "american.ADM", "");
  test::WriteFileBytes(FTemp / "Spellcheck" / "readme.txt", "");

  auto Startup = MakeStartup();
  ASSERT_TRUE(Startup->StartEngine());
  EXPECT_FALSE(Other.Busy());
  // The resource folder and the spellcheck folder are both reported below the temporary folder and
  // end in a slash.
  EXPECT_EQ(Startup->ResourcePath(), (FTemp / "resource").string() + "/");
  EXPECT_EQ(Startup->SpellcheckPath(), (FTemp / "Spellcheck").string() + "/");
  EXPECT_EQ(Startup->SpellcheckFiles(), (std::vector<std::string>{"american.ADM", "british.adm"}));
  // With no language set in the settings, the interface language is EN.
  EXPECT_EQ(Startup->InterfaceLanguage(), "EN");

  // StopEngine releases the settings, and calling it again still returns true.
  EXPECT_TRUE(Startup->StopEngine());
  EXPECT_EQ(Startup->Settings(), nullptr);
  EXPECT_TRUE(Startup->StopEngine());  // a second stop is harmless
}

TEST_F(StartupTest, SettingsNotifyListenersOnceAndNorwegianIsNO) {
  auto Startup = MakeStartup();
  // The language is set before the listener is added, so that change is not counted; the single
  // notification comes during StartEngine.
  Startup->Settings()->SetInt(snGUILanguage, 1044);
  int Notified = 0;
  Startup->Settings()->AddListener([&](TQuillonSettings&) { ++Notified; });
  ASSERT_TRUE(Startup->StartEngine());
  EXPECT_EQ(Notified, 1);
  // Language 1044 maps to NO.
  EXPECT_EQ(Startup->InterfaceLanguage(), "NO");
}

TEST_F(StartupTest, MachineWideDataPathComesFromTheMachineStore) {
  // The variable is saved here and restored at the end, so later tests see the value they started
  // with.
  const char* Saved = std::getenv("QUILLON_SYSCONF_DIR");
  const std::string Keep = Saved != nullptr ? Saved : "";
  // Pointing QUILLON_SYSCONF_DIR at FTemp/etc makes DefaultMachineFile a file there, into which
  // DataPath is written before the start.
  setenv("QUILLON_SYSCONF_DIR", (FTemp / "etc").c_str(), 1);
  TRegistryStore Machine(TRegistryStore::DefaultMachineFile());
  Machine.WriteString("\\Software\\Quillon\\", "DataPath", (FTemp / "site").string());

  // Unlike MakeStartup, this sets no data-path source, so the start takes the path from the
  // machine store written above.
  auto Startup = std::make_unique<TStartup>(TCommandLine{}, FTemp / "quillon");
  Startup->SetSharedDataName(FBlock);
  EXPECT_TRUE(Startup->StartEngine());
  EXPECT_EQ(Startup->DataPath(), (FTemp / "site").string() + "/");
  if (Saved != nullptr) {
    setenv("QUILLON_SYSCONF_DIR", Keep.c_str(), 1);
  } else {
    unsetenv("QUILLON_SYSCONF_DIR");
  }
}

TEST_F(StartupTest, SettingsThatCannotBeCreatedFailSilently) {
  const char* Saved = std::getenv("XDG_CONFIG_HOME");
  const std::string Keep = Saved != nullptr ? Saved : "";
  // A settings "file" that is a folder cannot be read.
  fs::create_directories(FTemp / "config" / "quillon" / "settings.reg");
  // XDG_CONFIG_HOME puts the settings file under FTemp/config/quillon, where a folder of that name
  // already exists.
  setenv("XDG_CONFIG_HOME", (FTemp / "config").c_str(), 1);
  // Built without MakeStartup, so CreateSettings looks for its file through the environment
  // instead of being given settings.
  TStartup Startup(TCommandLine{}, FTemp / "quillon");
  EXPECT_FALSE(Startup.CreateSettings());
  EXPECT_EQ(Startup.Settings(), nullptr);
  EXPECT_TRUE(FPresenter.Texts.empty());  // recorded, not shown
  if (Saved != nullptr) {
    setenv("XDG_CONFIG_HOME", Keep.c_str(), 1);
  } else {
    unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(ProgramFolderTest, ObsoletePluginIsRemovedWhateverTheFolderCase) {
  for (const char* Folder : {"plugins", "Plugins", "PLUGINS"}) {
    SCOPED_TRACE(Folder);
    test::TTempDir Temp;
    fs::create_directory(Temp / Folder);
    test::WriteFileBytes(Temp / Folder / "ie.qlp", "old");
    test::WriteFileBytes(Temp / Folder / "other.qlp", "keep");
    // ie.qlp is removed from the plugins folder, whatever the folder's case, and other files stay;
    // the second call returns false because nothing is left to remove.
    EXPECT_TRUE(RemoveObsoletePlugin(Temp.Path()));
    EXPECT_FALSE(fs::exists(Temp / Folder / "ie.qlp"));
    EXPECT_TRUE(fs::exists(Temp / Folder / "other.qlp"));
    EXPECT_FALSE(RemoveObsoletePlugin(Temp.Path()));
  }
}

TEST(ProgramFolderTest, ProgramFolderIsTheExecutablesFolder) {
  // ProgramFile is compared with the resolved link to the running executable.
  EXPECT_EQ(ProgramFile(), fs::canonical("/proc/self/exe"));
  // WithTrailingSlash adds a slash only when one is missing.
  EXPECT_EQ(WithTrailingSlash("/a/b"), "/a/b/");
  EXPECT_EQ(WithTrailingSlash("/a/b/"), "/a/b/");
}

TEST_F(StartupTest, TheCodePageSettingChoosesTheAnsiCodePage) {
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
    // The value is written to the settings file before MakeStartup, so the code page is already
    // applied once the start-up is built.
    TRegistryStore(FTemp / "config" / "settings.reg")
        .WriteString("Software\\Quillon\\Settings\\Default", "CodePage", C.Value);
    auto Startup = MakeStartup();
    // An unknown name is reported once and leaves windows-1252 in force.
    EXPECT_EQ(AnsiCodePage(), C.InForce);
    EXPECT_EQ(FPresenter.Texts.size(), C.Reports);
    // The code page is put back after each case, because the unknown-name case expects
    // windows-1252 to be the one in force.
    SetAnsiCodePage("windows-1252");
  }
}

}  // namespace
}  // namespace quillon
