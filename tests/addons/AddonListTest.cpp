/*
 * Checks that TAddonList finds .qla files in machine-wide folders and a user folder, reads every
 * key of their sections, and keeps changes out of shared files. A list is built from the folders,
 * Load counts the add-ons found, ReadAll parses them, and Find or Items then give the parsed
 * items. Changed fields are expected on disk once the list is destroyed. Each test works in its
 * own temporary folder except the last, which reads the add-ons shipped beside the built program.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "addons/AddonList.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;

// An add-on with CRLF line ends and a bare key. [Settings] holds six keys, so Settings[3] is
// Bokmål. [Config] holds three, and the last, Flag, has no '=' and so an empty value. The copy
// written back is expected with LF ends and Flag=.
constexpr const char* Lexin =
    "[General]\r\n"
    "Name=Lexin\r\n"
    "ID=7\r\n"
    "Type=2\r\n"
    "Description=Lexin dictionaries\r\n"
    "Active=1\r\n"
    "[Generic]\r\n"
    "Url=https://lexin.test/?q=%SEARCH%&dict=%DICT%\r\n"
    "[Settings]\r\n"
    "Controls=2\r\n"
    "Caption1=From\r\n"
    "Caption2=To\r\n"
    "Bokmål=nb\r\n"
    "English=en\r\n"
    "Somali=so\r\n"
    "[Config]\r\n"
    "Dict=nb\r\n"
    "Target=en\r\n"
    "Flag\r\n";

// Only the machine folder is created, because the user folder should appear only when something is
// written to it.
struct TFolders {
  TTempDir Temp;
  std::filesystem::path Machine = Temp / "machine";
  std::filesystem::path User = Temp / "user";
  TFolders() { std::filesystem::create_directories(Machine); }
};

TEST(AddonListTest, ReadsEveryKeyAndSection) {
  TFolders Folders;
  WriteFileBytes(Folders.Machine / "lexin.qla", Lexin);
  WriteFileBytes(Folders.Machine / "notes.txt", "[General]\nID=9\n");
  std::filesystem::create_directories(Folders.Machine / "folder.qla");
  TAddonList List({Folders.Machine}, Folders.User);
  // notes.txt lacks the .qla suffix and folder.qla is a directory, so of three entries only
  // lexin.qla counts.
  ASSERT_EQ(List.Load(), 1);
  List.ReadAll();
  const TAddonItem* Item = List.Find(7);
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->Name, "Lexin");
  EXPECT_EQ(Item->KindByte(), 2);
  EXPECT_EQ(Item->Description, "Lexin dictionaries");
  EXPECT_EQ(Item->Url, "https://lexin.test/?q=%SEARCH%&dict=%DICT%");
  ASSERT_EQ(Item->Settings.size(), 6U);
  EXPECT_EQ(Item->Settings[3].Name, "Bokmål");
  ASSERT_EQ(Item->Config.size(), 3U);
  EXPECT_EQ(Item->Config[2].Name, "Flag");
  EXPECT_EQ(Item->Config[2].Value, "");
  EXPECT_EQ(List.Find(8), nullptr);
  // With one add-on, index 1 is past the end and -1 before the start, and both give nullptr.
  EXPECT_EQ(List.Items(1), nullptr);
  EXPECT_EQ(List.Items(-1), nullptr);
}

TEST(AddonListTest, MissingFoldersMeanNoAddons) {
  TTempDir Temp;
  TAddonList List({Temp / "none"}, Temp / "also-none");
  EXPECT_EQ(List.Load(), 0);
  // ReadAll with nothing loaded must not throw.
  List.ReadAll();
}

// A machine-wide add-on is shared by every user of the machine: a changed choice must
// land in the user's own folder, in the same key order, and the shared file stay as it was.
TEST(AddonListTest, ChangedChoicesGoToTheUsersFolderOnly) {
  TFolders Folders;
  WriteFileBytes(Folders.Machine / "lexin.qla", Lexin);
  ::chmod(Folders.Machine.c_str(), 0555);
  {
    // The machine folder was made read-only above. Leaving this block destroys List, and after
    // that the changed Dict value and Active flag are expected in the user's folder.
    TAddonList List({Folders.Machine}, Folders.User);
    List.Load();
    List.ReadAll();
    List.Find(7)->Config[0].Value = "so";
    List.Find(7)->Active = false;
  }
  ::chmod(Folders.Machine.c_str(), 0755);
  EXPECT_EQ(ReadFileBytes(Folders.Machine / "lexin.qla"), Lexin);
  const std::string Written = ReadFileBytes(Folders.User / "lexin.qla");
  EXPECT_NE(Written.find("Active=0\n"), std::string::npos) << Written;
  // Keys keep the file's order, the bare key comes back as Flag=, and lines end in LF.
  EXPECT_NE(Written.find("[Config]\nDict=so\nTarget=en\nFlag=\n"), std::string::npos) << Written;
  EXPECT_NE(Written.find("Caption2=To\n"), std::string::npos) << Written;

  // The user's copy now wins over the machine-wide one of the same name.
  TAddonList Again({Folders.Machine}, Folders.User);
  // The same file name in both folders counts once, and the values read are the user's.
  ASSERT_EQ(Again.Load(), 1);
  Again.ReadAll();
  EXPECT_EQ(Again.Find(7)->Config[0].Value, "so");
  EXPECT_FALSE(Again.Find(7)->Active);
}

TEST(AddonListTest, UnchangedChoicesWriteNothing) {
  TFolders Folders;
  WriteFileBytes(Folders.Machine / "lexin.qla", Lexin);
  {
    TAddonList List({Folders.Machine}, Folders.User);
    List.Load();
    List.ReadAll();
  }
  // Nothing changed, so not even the user folder was created.
  EXPECT_FALSE(std::filesystem::exists(Folders.User));
}

TEST(AddonListTest, DefaultUserFolderFollowsXdgDataHome) {
  test::TScopedEnvironment Environment({{"XDG_DATA_HOME", "/data/home"}, {"HOME", "/home/u"}});
  EXPECT_EQ(TAddonList::DefaultUserFolder(), "/data/home/quillon/addons");
  Environment.Set("XDG_DATA_HOME", "relative");
  // A relative XDG_DATA_HOME is ignored, and the folder falls back to HOME/.local/share.
  EXPECT_EQ(TAddonList::DefaultUserFolder(), "/home/u/.local/share/quillon/addons");
}

TEST(AddonListTest, FifoAndHugeFilesAreRefusedClearly) {
  TFolders Folders;
  test::TFifo Fifo(Folders.Machine / "pipe.qla", std::chrono::milliseconds(0));
  TAddonList List({Folders.Machine}, Folders.User);
  EXPECT_EQ(List.Load(), 0);  // not a regular file: not an add-on
  // 2 << 20 is 2,097,152 bytes. Load still lists the file, and the refusal comes from ReadAll as
  // EFileError.
  WriteFileBytes(Folders.Machine / "huge.qla", std::string(2 << 20, 'x'));
  ASSERT_EQ(List.Load(), 1);
  EXPECT_THROW(List.ReadAll(), EFileError);
}

// The add-ons shipped beside the program: a translation, an encyclopaedia and a speech
// add-on whose empty service address leaves the computer's voice.
TEST(AddonListTest, TheShippedAddonsLoad) {
  TTempDir Temp;
  // QUILLON_BIN_DIR names the build's output folder. The user folder is an empty temporary one, so
  // only the shipped add-ons load.
  TAddonList List({std::filesystem::path(QUILLON_BIN_DIR) / "addons"}, Temp / "user");
  ASSERT_EQ(List.Load(), 3);
  List.ReadAll();
  std::vector<int> Kinds;
  Kinds.reserve(static_cast<std::size_t>(List.Count()));
  for (int I = 0; I < List.Count(); ++I) Kinds.push_back(List.Items(I)->KindByte());
  std::sort(Kinds.begin(), Kinds.end());
  EXPECT_EQ(Kinds, (std::vector<int>{0, 1, 4}));
  const TAddonItem* Speech = List.Find(3);
  ASSERT_NE(Speech, nullptr);
  ASSERT_GE(Speech->Config.size(), 3U);
  EXPECT_EQ(Speech->Config[0].Name, "URL1");
  EXPECT_EQ(Speech->Config[0].Value, "");
  EXPECT_EQ(Speech->Config[1].Name, "Default0");
}

}  // namespace
}  // namespace quillon
