/*
 * Tests the settings layer over a temporary registry-style file and a program folder. It covers
 * the table defaults, the storage form of each value kind, ini presets for dictionaries, listeners
 * and their hold, and silenced error codes. It also covers recovery from damaged or blocking
 * files. Each test opens its own TQuillonSettings on the fixture's store. A damaged file is
 * renamed aside with a "damaged-" suffix, reported as 22801 and replaced by defaults. The concept
 * checks near the end pin the typed Get and Set overloads at compile time.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "support/RecordingPresenter.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TRecordingPresenter;

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;
using ::testing::HasSubstr;

constexpr const char* Root = "Software\\Quillon\\Settings\\";
constexpr const char* DefaultKey = "Software\\Quillon\\Settings\\Default";

// Lists the renamed copies of a damaged settings file in Folder, each named settings.reg.damaged-
// followed by a suffix.
std::vector<std::filesystem::path> DamagedCopies(const std::filesystem::path& Folder) {
  std::vector<std::filesystem::path> Found;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder)) {
    if (Entry.path().filename().string().starts_with("settings.reg.damaged-"))
      Found.push_back(Entry.path());
  }
  return Found;
}

class QuillonSettingsTest : public ::testing::Test {
 protected:
  QuillonSettingsTest() { FErrors.SetPresenter(test::Lend(FPresenter)); }
  std::filesystem::path File() const { return FDir / "settings.reg"; }
  // Defaults such as LangConf.ini, lx and Help are derived from the folder of this path, which
  // need not exist.
  std::filesystem::path ProgramFile() const { return FDir / "prog" / "quillon"; }
  std::unique_ptr<TQuillonSettings> Open() {
    return std::make_unique<TQuillonSettings>(Root, FStore, ProgramFile(), FErrors);
  }

  TTempDir FDir;
  // The store's file lives in the temporary folder and is created only once something is written.
  TRegistryStore FStore{FDir / "settings.reg"};
  TRecordingPresenter FPresenter;
  TErrorHandler FErrors;
};

TEST_F(QuillonSettingsTest, EmptyStoreGivesTheDefaultsOfTheTable) {
  auto Settings = Open();
  const std::string Folder = (FDir / "prog").string();
  EXPECT_EQ(Settings->Get(Setting::MaxHits), 125);
  EXPECT_EQ(Settings->Get(Setting::DoubleClick), 1);
  EXPECT_EQ(Settings->Get(Setting::Hotkey), 16506);
  EXPECT_EQ(Settings->Get(Setting::ViewerWidth), 253);
  EXPECT_EQ(Settings->Get(Setting::TextSize), 10);
  EXPECT_EQ(Settings->Get(Setting::BackgroundColor), 0xFFFFFF);
  EXPECT_EQ(Settings->Get(Setting::LanguageLimit), 12);
  EXPECT_EQ(Settings->Get(Setting::UserRefDir), "");
  EXPECT_EQ(Settings->Get(Setting::SpellcheckLang), "american.adm");
  // Folder-based defaults join the folder holding ProgramFile with a forward slash.
  EXPECT_EQ(Settings->Get(Setting::LanguageInit), Folder + "/LangConf.ini");
  EXPECT_EQ(Settings->Get(Setting::LinguistXPath), Folder + "/lx");
  EXPECT_EQ(Settings->Get(Setting::HelpPath), Folder + "/Help");
  EXPECT_EQ(Settings->Get(Setting::WebSite), "https://quillon.org/");
  // The Booleans whose default is true are exactly 1, 7, 15, 30 and 70.
  for (const auto Which :
       {Setting::Sleep, Setting::Active, Setting::Docking, Setting::AutoPopup, Setting::TaskBar,
        Setting::UseSpellCheck, Setting::MissingLXDontAsk, Setting::HelpLocal}) {
    SCOPED_TRACE(Which.No());
    const bool DefaultTrue =
        Which.No() == 1 || Which.No() == 7 || Which.No() == 15 || Which.No() == 70;
    EXPECT_EQ(Settings->Get(Which), DefaultTrue);
  }
  // Dictionary settings take a dictionary name; with no entry for XYZ they give the table's
  // defaults.
  EXPECT_TRUE(Settings->Get("XYZ", Setting::DictActive));
  EXPECT_FALSE(Settings->Get("XYZ", Setting::DictLogActive));
  EXPECT_FALSE(std::filesystem::exists(File()));  // reading writes nothing

  Settings->Set(Setting::HelpLocal, false);
  // With local help off, the help path switches from the folder to the remote address.
  EXPECT_EQ(Settings->Get(Setting::HelpPath), RemoteHelpAddress);
}

TEST_F(QuillonSettingsTest, InterfaceLanguageDefaultComesFromTheLocale) {
  test::TScopedEnvironment Environment;
  auto Settings = Open();
  // Each LC_ALL value maps to an interface language id; "C" and an unknown locale both fall back
  // to 1033.
  for (const auto& [Locale, Id] : std::vector<std::pair<const char*, int>>{
           {"nb_NO.UTF-8", 1044}, {"en_GB.UTF-8", 2057}, {"C", 1033}, {"xx_YY", 1033}}) {
    SCOPED_TRACE(Locale);
    Environment.Set("LC_ALL", Locale);
    EXPECT_EQ(Settings->Get(Setting::GUILanguage), Id);
  }
}

TEST_F(QuillonSettingsTest, StorageForms) {
  auto Settings = Open();
  Settings->Set(Setting::MaxHits, 50);
  // A plain integer setting that has no stored value yet is written as a DWORD.
  EXPECT_EQ(FStore.ReadValue(DefaultKey, "MaxHits")->Kind, TRegistryValueKind::DWord);
  EXPECT_EQ(Settings->Get(Setting::MaxHits), 50);

  // An integer that exists as text is written back as text.
  FStore.WriteString(DefaultKey, "ViewerWidth", "300");
  EXPECT_EQ(Settings->Get(Setting::ViewerWidth), 300);
  Settings->Set(Setting::ViewerWidth, 310);
  EXPECT_EQ(FStore.ReadValue(DefaultKey, "ViewerWidth")->Text, "310");

  // Text that is not a number reads as the default.
  FStore.WriteString(DefaultKey, "TextSize", "big");
  EXPECT_EQ(Settings->Get(Setting::TextSize), 10);

  // Booleans are written as "0"/"1" and read as integers.
  Settings->Set(Setting::Docking, false);
  EXPECT_EQ(FStore.ReadValue(DefaultKey, "Docking")->Text, "0");
  EXPECT_FALSE(Settings->Get(Setting::Docking));
  FStore.WriteDWord(DefaultKey, "Docking", 5);
  // Any nonzero integer reads as true, so the DWORD 5 gives true.
  EXPECT_TRUE(Settings->Get(Setting::Docking));

  // Flags are integers 0/1.
  Settings->Set(Setting::DoubleClick, false);
  EXPECT_EQ(FStore.ReadValue(DefaultKey, "DoubleClick")->Kind, TRegistryValueKind::DWord);
  EXPECT_EQ(Settings->Get(Setting::DoubleClick), 0);

  // Names compare without case; numbers 30-39 live on the settings key itself.
  FStore.WriteString("software\\quillon\\settings", "spellchecklang", "norsk.adm");
  EXPECT_EQ(Settings->Get(Setting::SpellcheckLang), "norsk.adm");
  // UserRefDir, unlike SpellcheckLang, is written under the Default key.
  Settings->Set(Setting::UserRefDir, "/home/u/dicts");
  EXPECT_EQ(FStore.ReadValue(DefaultKey, "UserRefDir")->Text, "/home/u/dicts");
}

TEST_F(QuillonSettingsTest, LinguistXFolderIsTheDefaultValueOfItsSubkey) {
  // In the registry file format "@" names the default value of a key, here of the LinguistX
  // subkey.
  WriteFileBytes(File(), "[Software\\Quillon\\Settings\\LinguistX]\n@=\"/opt/lx\"\n");
  auto Settings = Open();
  EXPECT_EQ(Settings->Get(Setting::LinguistXPath), "/opt/lx");
  Settings->Set(Setting::LinguistXPath, "/srv/lx");
  // The write goes back to the same default value of the subkey, not to a named value.
  EXPECT_THAT(ReadFileBytes(File()), HasSubstr("@=\"/srv/lx\""));
}

TEST_F(QuillonSettingsTest, DictionaryFallsBackToTheProgramIniUntilWritten) {
  std::filesystem::create_directories(FDir / "prog");
  // The ini uses CRLF lines, a comment line, spaces around "=" and an unrelated section whose
  // Order must not leak into ABC.
  WriteFileBytes(
      FDir / "prog" / "quillon.ini",
      "; presets\r\n[Dictionary:ABC]\r\nActive=0\r\nOrder = 7\r\n[Other]\r\nOrder=9\r\n");
  auto Settings = Open();
  EXPECT_FALSE(Settings->Get("ABC", Setting::DictActive));
  // The dictionary name is matched without case, so "abc" finds the [Dictionary:ABC] section.
  EXPECT_EQ(Settings->Get("abc", Setting::DictOrder), 7);
  EXPECT_TRUE(Settings->Get("XYZ", Setting::DictActive));  // in neither: the default
  EXPECT_EQ(Settings->Get("XYZ", Setting::DictOrder), 0);

  Settings->Set("ABC", Setting::DictLogActive, true);
  // The registry section exists now: the ini file is no longer consulted.
  EXPECT_TRUE(Settings->Get("ABC", Setting::DictActive));
  // Order falls back to the table default 0 rather than the ini's 7, just as Active above gives
  // true rather than the ini's 0.
  EXPECT_EQ(Settings->Get("ABC", Setting::DictOrder), 0);
  EXPECT_TRUE(Settings->Get("ABC", Setting::DictLogActive));
  // Dictionary Booleans are stored as the text "1", like the other Booleans.
  EXPECT_EQ(FStore.ReadValue("Software\\Quillon\\Settings\\Dictionary:ABC", "LogActive")->Text,
            "1");
  Settings->Set("ABC", Setting::DictOrder, 4);
  EXPECT_EQ(Settings->Get("ABC", Setting::DictOrder), 4);
}

TEST_F(QuillonSettingsTest, NotificationsAndTheirHold) {
  auto Settings = Open();
  std::vector<std::string> Calls;
  Settings->AddListener(
      [&](TQuillonSettings& S) { Calls.push_back("a" + std::to_string(S.Get(Setting::MaxHits))); });
  const auto Second = Settings->AddListener([&](TQuillonSettings&) { Calls.push_back("b"); });
  Settings->AddListener(nullptr);  // unassigned: skipped

  Settings->Set(Setting::MaxHits, 1);
  // Outside an update, listeners run once per Set, in the order they were added.
  EXPECT_EQ(Calls, (std::vector<std::string>{"a1", "b"}));

  Calls.clear();
  Settings->BeginUpdate();
  // Between BeginUpdate and EndUpdate writes only mark a change. EndUpdate then notifies once with
  // the final state, so the first listener sees 2.
  Settings->Set(Setting::MaxHits, 2);
  Settings->Set(Setting::Sleep, true);
  EXPECT_TRUE(Calls.empty());
  Settings->EndUpdate();
  EXPECT_EQ(Calls, (std::vector<std::string>{"a2", "b"}));

  Calls.clear();
  Settings->BeginUpdate();
  Settings->EndUpdate();  // nothing written: nothing to tell
  EXPECT_TRUE(Calls.empty());

  Settings->RemoveListener(Second);
  // NotifyListeners calls the remaining listeners directly, with no write needed; the removed one
  // no longer runs.
  Settings->NotifyListeners();
  EXPECT_EQ(Calls, (std::vector<std::string>{"a2"}));
}

TEST_F(QuillonSettingsTest, PinningNotifiesAndWritesNothing) {
  auto Settings = Open();
  int Calls = 0;
  Settings->AddListener([&](TQuillonSettings&) { ++Calls; });
  Settings->SetArticlePinned(true);
  EXPECT_EQ(Calls, 1);
  EXPECT_TRUE(Settings->ArticlePinned());
  // Pinning lives only in memory, so the store file is still never created.
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_EQ(Settings->PluginSearchOptions(), 0);
}

TEST_F(QuillonSettingsTest, ErrorSwitchesSilenceACodeForGood) {
  {
    auto Settings = Open();
    // The settings object serves as the handler's switch store.
    FErrors.SetSwitches(Settings.get());
    EXPECT_TRUE(Settings->GetErrorShown(22105));
    EqlFileException Error(22105, "LangConf.ini", 0, "Test", "missing");
    // Suppress stores the code as a value named by its number under the LogError key, with the
    // text "0".
    FErrors.Suppress(Error);
    EXPECT_EQ(FStore.ReadValue("Software\\Quillon\\Settings\\LogError", "22105")->Text, "0");
    // Unhooks the switches before Settings is destroyed at the end of the block, so the handler
    // keeps no pointer to it.
    FErrors.SetSwitches(nullptr);
  }
  auto Later = Open();  // a later run
  FErrors.SetSwitches(Later.get());
  // The new instance reads the stored "0", so even at severity 2 nothing is shown for 22105, while
  // the unsilenced 22108 is still shown.
  FErrors.HandleError(EqlFileException(22105, "LangConf.ini", 2, "Test", "missing"), true);
  EXPECT_TRUE(FPresenter.Texts.empty());
  FErrors.HandleError(EqlFileException(22108, "", 0, "Test", "x"), true);
  EXPECT_EQ(FPresenter.Texts.size(), 1u);
}

TEST_F(QuillonSettingsTest, DamagedFileIsReportedSetAsideAndTheDefaultsUsed) {
  struct TCase {
    const char* Name;
    std::string Text;
    // The line reported as damaged, counted from 1, with comment lines included.
    std::size_t Line;
  };
  const TCase Cases[] = {
      {"truncated in a dword", "[Software\\Quillon\\Settings\\Default]\n\"MaxHits\"=dword:00", 2},
      {"truncated in a string", "; x\n[Software\\Quillon\\Settings\\Default]\n\"U\"=\"/ho", 3},
      {"value before any key", "\"MaxHits\"=dword:00000001\n", 1},
      {"binary garbage",
       std::string("\x7F"
                   "ELF\x02\x01\x01\0\0",
                   9),
       1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTempDir Folder;
    const auto Damaged = Folder / "settings.reg";
    WriteFileBytes(Damaged, C.Text);
    // Each case gets its own folder and store, so every damaged file and its copy stay apart from
    // the others and from the fixture's file.
    TRegistryStore Own(Damaged);
    FPresenter.Texts.clear();
    FPresenter.Details.clear();

    // Construction reads the file, reports the damage once, renames the file aside and goes on
    // with defaults instead of throwing.
    TQuillonSettings Settings(Root, Own, ProgramFile(), FErrors);
    ASSERT_EQ(FPresenter.Texts.size(), 1u);
    EXPECT_EQ(FPresenter.Texts[0], "Error reading settings.");
    EXPECT_THAT(FPresenter.Details[0], HasSubstr("Error # 22801"));
    EXPECT_THAT(FPresenter.Details[0],
                HasSubstr(Damaged.string() + " is damaged at line " + std::to_string(C.Line)));
    const auto Copies = DamagedCopies(Folder.Path());
    ASSERT_EQ(Copies.size(), 1u);
    EXPECT_EQ(ReadFileBytes(Copies[0]), C.Text);
    // The details also name the copy, which holds the damaged file byte for byte.
    EXPECT_THAT(FPresenter.Details[0], HasSubstr(Copies[0].string()));

    EXPECT_EQ(Settings.Get(Setting::MaxHits), 125);
    Settings.Set(Setting::MaxHits, 99);  // a fresh file
    // A separate store can read the new file at the original path, while the copy keeps its
    // damaged bytes.
    EXPECT_EQ(TRegistryStore(Damaged).ReadValue(DefaultKey, "MaxHits")->DWord, 99u);
    EXPECT_EQ(ReadFileBytes(Copies[0]), C.Text);
  }
}

TEST_F(QuillonSettingsTest, NamedPipeAsSettingsFileStartsWithTheDefaultsInsteadOfAWait) {
  // A FIFO at the settings path would block an ordinary open until a writer appears. Here it is
  // reported as damage, moved aside, and the defaults are used.
  const test::TFifo Pipe(File());
  auto Settings = Open();
  ASSERT_EQ(FPresenter.Texts.size(), 1u);
  EXPECT_THAT(FPresenter.Details[0], HasSubstr("Error # 22801"));
  EXPECT_THAT(FPresenter.Details[0],
              HasSubstr(File().string() + " is damaged: the file is a named pipe"));
  EXPECT_EQ(DamagedCopies(FDir.Path()).size(), 1u);
  EXPECT_EQ(Settings->Get(Setting::MaxHits), 125);
  Settings->Set(Setting::MaxHits, 99);
  // With the pipe moved aside, writes go to a new regular file and read back.
  EXPECT_EQ(Settings->Get(Setting::MaxHits), 99);
}

TEST_F(QuillonSettingsTest, NamedPipeAsPresetFileIsReportedAndLeftOutInsteadOfAWait) {
  std::filesystem::create_directories(FDir / "prog");
  const test::TFifo Pipe(FDir / "prog" / "quillon.ini");
  auto Settings = Open();
  // The pipe is left out, so ABC gets the table defaults, and the report names the pipe's path.
  EXPECT_EQ(Settings->Get("ABC", Setting::DictOrder), 0);
  EXPECT_TRUE(Settings->Get("ABC", Setting::DictActive));
  ASSERT_EQ(FPresenter.Texts.size(), 1u);
  EXPECT_THAT(FPresenter.Details[0], HasSubstr("Error # 22801"));
  EXPECT_THAT(FPresenter.Details[0], HasSubstr(Pipe.Path().string()));
}

TEST_F(QuillonSettingsTest, FileDamagedWhileRunningIsRecoveredOnTheNextAccess) {
  auto Settings = Open();
  Settings->Set(Setting::MaxHits, 7);
  // The file is damaged under a live instance. The next Get rereads it, reports once, sets it
  // aside and falls back to 125.
  WriteFileBytes(File(), "[Software\\Quillon\\Settings\\Default]\n\"MaxHits\"=dword:0000");
  EXPECT_EQ(Settings->Get(Setting::MaxHits), 125);
  EXPECT_EQ(FPresenter.Texts.size(), 1u);
  EXPECT_EQ(DamagedCopies(FDir.Path()).size(), 1u);

  // A write finds the damage as well, and is not lost.
  WriteFileBytes(File(), "junk");
  // The write first recovers from the new damage, then stores 12 in a fresh file, so the value
  // reads back.
  Settings->Set(Setting::TextSize, 12);
  EXPECT_EQ(FPresenter.Texts.size(), 2u);
  EXPECT_EQ(DamagedCopies(FDir.Path()).size(), 2u);
  EXPECT_EQ(Settings->Get(Setting::TextSize), 12);
}

// A setting read or written as another type than its own does not compile.
template <class S, class V>
concept Settable = requires(TQuillonSettings& Settings, S Which, V Value) {
  // Set accepts only the value type of the TSetting given. A dictionary setting also needs the
  // dictionary name, so the two-argument form does not compile for it.
  Settings.Set(Which, Value);
};
static_assert(Settable<decltype(Setting::MaxHits), std::int32_t>);
static_assert(!Settable<decltype(Setting::MaxHits), bool>);
static_assert(!Settable<decltype(Setting::Docking), int>);
// A flag is written with a bool, even though Get returns it as an integer and it is stored as a
// DWORD.
static_assert(!Settable<decltype(Setting::DoubleClick), int>);
static_assert(Settable<decltype(Setting::HelpPath), const char*>);
static_assert(!Settable<decltype(Setting::HelpPath), int>);
static_assert(!Settable<decltype(Setting::DictActive), bool>);  // needs the dictionary
static_assert(
    std::same_as<decltype(std::declval<TQuillonSettings&>().Get(Setting::HelpLocal)), bool>);
static_assert(
    std::same_as<decltype(std::declval<TQuillonSettings&>().Get(Setting::HelpPath)), std::string>);

TEST_F(QuillonSettingsTest, UnknownNumberRaises) {
  auto Settings = Open();
  // Numbers missing from the table raise ValueNotSet from both Get and Set, rather than giving a
  // default.
  EXPECT_EQ(test::CodeRaisedBy([&] { Settings->Get(TSetting<std::int32_t>(13)); }),
            ErrorCode::ValueNotSet);
  EXPECT_EQ(test::CodeRaisedBy([&] { Settings->Set(TSetting<bool>(99), true); }),
            ErrorCode::ValueNotSet);
}

TEST_F(QuillonSettingsTest, UnreadableFileRaisesTheReadCode) {
  // Unlike damaged content, an unreadable path makes the constructor raise SettingsRead instead of
  // being reported and replaced.
  std::filesystem::create_directories(File());  // a folder where the file should be
  EXPECT_EQ(test::CodeRaisedBy([&] { Open(); }), ErrorCode::SettingsRead);
}

TEST_F(QuillonSettingsTest, FactoryUsesTheUserFileAndMachineDataPathTheMachineFile) {
  {
    const test::TScopedEnvironment Environment{{"XDG_CONFIG_HOME", (FDir / "config").string()}};
    // The factory puts the user file at $XDG_CONFIG_HOME/quillon/settings.reg.
    auto Settings = CreateQuillonSettings(ProgramFile(), FErrors);
    Settings->Set(Setting::MaxHits, 3);
  }
  EXPECT_THAT(ReadFileBytes(FDir / "config" / "quillon" / "settings.reg"),
              HasSubstr("\"MaxHits\"=dword:00000003"));
  {
    // A second engine of a process reads what the first keeps and never writes.
    const test::TScopedEnvironment Environment{{"XDG_CONFIG_HOME", (FDir / "config").string()}};
    const std::string Before = ReadFileBytes(FDir / "config" / "quillon" / "settings.reg");
    // ReadOnly mode reads the same file but raises SettingsWrite on Set, leaving the bytes
    // unchanged.
    auto Reader = CreateQuillonSettings(ProgramFile(), FErrors, TRegistryStore::TMode::ReadOnly);
    EXPECT_EQ(Reader->Get(Setting::MaxHits), 3);
    EXPECT_EQ(test::CodeRaisedBy([&] { Reader->Set(Setting::MaxHits, 4); }),
              ErrorCode::SettingsWrite);
    EXPECT_EQ(ReadFileBytes(FDir / "config" / "quillon" / "settings.reg"), Before);
  }

  const auto Machine = FDir / "etc" / "settings.reg";
  // MachineDataPath gives no value when the file is missing or the stored path is empty.
  EXPECT_FALSE(MachineDataPath(FErrors, Machine));  // no file
  std::filesystem::create_directories(FDir / "etc");
  WriteFileBytes(Machine, "[Software\\Quillon]\n\"DataPath\"=\"\"\n");
  EXPECT_FALSE(MachineDataPath(FErrors, Machine));  // empty
  // The key path and value name match without case, so SOFTWARE and datapath still find the entry.
  WriteFileBytes(Machine, "[SOFTWARE\\Quillon]\n\"datapath\"=\"/srv/quillon/Data\"\n");
  EXPECT_EQ(MachineDataPath(FErrors, Machine), "/srv/quillon/Data");
  WriteFileBytes(Machine, "[Software\\Quillon]\n\"DataPath\"=\"/srv");
  EXPECT_FALSE(MachineDataPath(FErrors, Machine));  // damaged: reported, left alone
  // The damaged machine file is reported through FErrors but, unlike the user file, it is not
  // renamed.
  EXPECT_EQ(FPresenter.Texts.size(), 1u);
  EXPECT_EQ(ReadFileBytes(Machine), "[Software\\Quillon]\n\"DataPath\"=\"/srv");
}

}  // namespace
}  // namespace quillon
