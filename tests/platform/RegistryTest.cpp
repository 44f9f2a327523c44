/*
 * Tests the registry text format and the in-memory TRegistryData tree, then TRegistryStore on real
 * files and TRegistryIniFile on top of a store. A tree is built with SetValue and CreateKey,
 * turned into text by FormatRegistryText and read back by ParseRegistryText. Reading back must
 * give an equal tree or throw ERegistryFormatError naming the file and line. Key and value names
 * compare without case yet keep their first spelling. The store tests cover atomic replacement,
 * locking across processes, damaged files, read-only mode and default paths, and the INI tests
 * cover integer and boolean storage.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/RegistryData.h"
#include "platform/RegistryIniFile.h"
#include "platform/RegistryStore.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;
using ::testing::HasSubstr;

constexpr const char* Key = "Software\\Quillon\\Settings\\Default";

// A sorted listing lets a test assert that only the settings file and its lock file remain.
std::vector<std::string> FolderEntries(const std::filesystem::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST(RegistryDataTest, TextRoundTripsEveryCharacterAndBothKinds) {
  TRegistryData Data;
  Data.SetValue(Key, TRegistryValue::MakeDWord("MaxHits", 125));
  // The text holds a backslash, quotes, CR, LF, tab and the bytes 0x01 and 0x7f, each of which the
  // format has to write as an escape.
  Data.SetValue(Key, TRegistryValue::MakeString("UserRefDir", "C:\\dicts \"mine\"\r\n\t\x01\x7f"));
  // An empty value name is the key's default value, written as @.
  Data.SetValue(Key, TRegistryValue::MakeString("", "default"));
  Data.SetValue(Key, TRegistryValue::MakeString("Caf\xC3\xA9", "na\xC3\xAFve"));  // UTF-8
  Data.SetValue("Software\\Quillon\\Settings\\LogError", TRegistryValue::MakeString("22105", "0"));
  // CreateKey adds a key with no values, and it is still written as its own [key] line.
  Data.CreateKey("Software\\Quillon\\Empty");

  const std::string Text = FormatRegistryText(Data);
  EXPECT_THAT(Text, HasSubstr("[Software\\Quillon\\Settings\\Default]\n"));
  // DWORDs are written as eight lowercase hex digits: 125 is 0x7d, padded to 0000007d.
  EXPECT_THAT(Text, HasSubstr("\"MaxHits\"=dword:0000007d\n"));
  // Backslash and quote take a backslash, CR, LF and tab their letter escapes, and other control
  // bytes a two-digit hex escape.
  EXPECT_THAT(Text, HasSubstr("\"UserRefDir\"=\"C:\\\\dicts \\\"mine\\\"\\r\\n\\t\\x01\\x7f\"\n"));
  EXPECT_THAT(Text, HasSubstr("@=\"default\"\n"));
  EXPECT_THAT(Text, HasSubstr("\"Caf\xC3\xA9\"=\"na\xC3\xAFve\"\n"));  // UTF-8 in the file
  EXPECT_THAT(Text, HasSubstr("[Software\\Quillon\\Empty]\n"));
  // Parsing the formatted text gives back an equal tree, so every escape is undone exactly.
  EXPECT_TRUE(ParseRegistryText(Text, "x") == Data);
}

TEST(RegistryDataTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  TRegistryData Data;
  // Outer backslashes are dropped, leaving the key path Software\Quillon.
  Data.SetValue("\\Software\\Quillon\\", TRegistryValue::MakeString("DataPath", "/a"));
  // SetValue reports a change: the text goes from /a to /b, while the name keeps its first
  // spelling DataPath.
  EXPECT_TRUE(Data.SetValue("SOFTWARE\\quillon", TRegistryValue::MakeString("DATAPATH", "/b")));
  // The same text under other spellings of key and name changes nothing, so false.
  EXPECT_FALSE(Data.SetValue("software\\QUILLON", TRegistryValue::MakeString("datapath", "/b")));

  const TRegistryValue* Value = Data.FindValue("software\\quillon", "datapath");
  ASSERT_NE(Value, nullptr);
  EXPECT_EQ(Value->Name, "DataPath");
  EXPECT_EQ(Value->Text, "/b");
  EXPECT_EQ(Data.Keys().size(), 1u);
  EXPECT_EQ(Data.Keys()[0]->Path, "Software\\Quillon");
  // KeyExists matches whole path parts only, so a parent of a stored key counts but a prefix cut
  // inside a part does not.
  EXPECT_TRUE(Data.KeyExists("software"));  // a parent of a key exists
  EXPECT_FALSE(Data.KeyExists("Software\\Quill"));
  // No default value was set, so the empty name finds nothing.
  EXPECT_EQ(Data.FindValue("Software\\Quillon", ""), nullptr);
}

TEST(RegistryDataTest, DefaultValueIsTheEmptyName) {
  const TRegistryData Data =
      ParseRegistryText("[Software\\Quillon\\Settings\\LinguistX]\n@=\"/opt/lx\"\n", "f");
  const TRegistryValue* Value = Data.FindValue("Software\\Quillon\\Settings\\LinguistX", "");
  ASSERT_NE(Value, nullptr);
  EXPECT_EQ(Value->Text, "/opt/lx");
}

TEST(RegistryDataTest, HandWrittenFilesAreAccepted) {
  // The text mixes CRLF and LF line ends, pads lines and the = with spaces, spells the DWORD type
  // in capitals and lacks a final newline, and all of it is accepted.
  const TRegistryData Data = ParseRegistryText(
      "\xEF\xBB\xBF; comment\r\n\r\n  [Software\\Q]  \r\n"
      "  \"A\" = \"x\"  \r\n\"B\"=DWORD:FFFFFFFF\n[software\\q]\n\"C\"=\"\ttab\"",
      "f");
  // Value names are looked up without case, so a finds A.
  EXPECT_EQ(Data.FindValue("Software\\Q", "a")->Text, "x");
  EXPECT_EQ(Data.FindValue("Software\\Q", "b")->DWord, 0xFFFFFFFFu);
  EXPECT_EQ(Data.FindValue("Software\\Q", "c")->Text, "\ttab");  // merged into one key
}

TEST(RegistryDataTest, MalformedAndTruncatedTextNamesFileAndLine) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::size_t Line;
    const char* Reason;
  };
  // Each case gives the line the error must carry and part of its reason; text cut off without a
  // final newline still reports its last line, and a repeat is reported on the line of its second
  // occurrence.
  const TCase Cases[] = {
      {"value before any key", "; x\n\"a\"=\"b\"\n", 2, "before the first [key]"},
      {"unterminated string", "[k]\n\"a\"=\"b\n", 2, "unterminated"},
      {"unterminated name", "[k]\n\"a\n", 2, "unterminated"},
      {"escape cut off", "[k]\n\"a\"=\"b\\", 2, "unterminated"},
      {"dword cut short", "[k]\n\"a\"=dword:0000\n", 2, "exactly 8"},
      {"dword too long", "[k]\n\"a\"=dword:000000001\n", 2, "exactly 8"},
      {"dword not hex", "[k]\n\"a\"=dword:0000007g\n", 2, "exactly 8"},
      {"key line cut short", "[k]\n[Software\\Qu", 2, "closing ']'"},
      {"empty key", "[]\n", 1, "empty key"},
      {"empty key part", "[a\\\\b]\n", 1, "empty part"},
      {"stray text", "[k]\nhello\n", 2, "not a [key] line"},
      {"value without =", "[k]\n\"a\" \"b\"\n", 2, "'=' missing"},
      {"value missing", "[k]\n\"a\"=\n", 2, "unknown value type"},
      {"unsupported type", "[k]\n\"a\"=hex:00\n", 2, "unknown value type"},
      {"unknown escape", "[k]\n\"a\"=\"\\q\"\n", 2, "unknown escape"},
      {"escape of a printable byte", "[k]\n\"a\"=\"\\x41\"\n", 2, "only control"},
      {"text after the value", "[k]\n\"a\"=\"b\" c\n", 2, "unexpected text"},
      {"value given twice", "[k]\n\"a\"=\"1\"\n\"A\"=dword:00000001\n", 3, "given twice"},
      {"default given twice", "[k]\n@=\"1\"\n\"\"=\"2\"\n", 3, "given twice"},
      {"raw control character", "[k]\n\"a\"=\"x\x01y\"\n", 2, "control character"},
      {"NUL byte", std::string("[k]\n\"a\"=\"x\0y\"\n", 14), 2, "control character"},
      {"invalid UTF-8", "[k]\n\"a\"=\"\xFF\"\n", 2, "UTF-8"},
      {"UTF-8 cut inside a character", "[k]\n\"a\"=\"\xC3", 2, "UTF-8"},
      {"control character in a key", "[a\x01]\n", 1, "control character"},
  };
  // Every error must name the file handed to the parser, and what() must hold file:line: ahead of
  // the reason.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      ParseRegistryText(C.Text, "/cfg/settings.reg");
      ADD_FAILURE() << "no error";
    } catch (const ERegistryFormatError& E) {
      EXPECT_EQ(E.File(), "/cfg/settings.reg");
      EXPECT_EQ(E.Line(), C.Line);
      EXPECT_THAT(E.Reason(), HasSubstr(C.Reason));
      EXPECT_THAT(E.what(), HasSubstr("/cfg/settings.reg:" + std::to_string(C.Line) + ": "));
    }
  }
}

// A scan of the key's values per line made a key with many values cost the square
// of their number (80,000 values, a 1.2 MB file: 29 seconds).
TEST(RegistryDataTest, KeyWithAHundredThousandValuesIsParsedInLinearTime) {
  constexpr int Count = 100000;
  std::string Text = "[Software\\Quillon\\Settings]\n";
  for (int I = 0; I < Count; ++I)
    Text += "\"Value" + std::to_string(I) + "\"=\"" + std::to_string(I) + "\"\n";
  const TRegistryData Data = ParseRegistryText(Text, "big.reg");
  ASSERT_EQ(Data.Keys().size(), 1U);
  ASSERT_EQ(Data.Keys()[0]->Values.size(), static_cast<std::size_t>(Count));
  // Lookups use other cases than the file, so each of the values passes through the
  // case-insensitive match.
  for (int I = 0; I < Count; ++I) {
    const TRegistryValue* Value =
        Data.FindValue("software\\quillon\\settings", "VALUE" + std::to_string(I));
    ASSERT_NE(Value, nullptr) << I;
    ASSERT_EQ(Value->Text, std::to_string(I));
  }
  // Formatting the large tree and parsing it again must give an equal tree.
  EXPECT_EQ(ParseRegistryText(FormatRegistryText(Data), "again.reg"), Data);
  // A repeated name is still found, at the end of the long key.
  try {
    ParseRegistryText(Text + "\"value5\"=\"again\"\n", "twice.reg");
    ADD_FAILURE() << "a repeated value name passed";
  } catch (const ERegistryFormatError& E) {
    EXPECT_EQ(E.Line(), static_cast<std::size_t>(Count + 2));
  }
}

TEST(RegistryDataTest, KeyNamesTheFileCannotHoldAreRefused) {
  TRegistryData Data;
  // An empty key path and one holding a line break cannot be written as a [key] line, so SetValue
  // throws and the tree stays empty.
  EXPECT_THROW(Data.SetValue("", TRegistryValue::MakeString("a", "b")), ERegistryError);
  EXPECT_THROW(Data.SetValue("a\nb", TRegistryValue::MakeString("a", "b")), ERegistryError);
  EXPECT_TRUE(Data.Empty());
}

TEST(RegistryStoreTest, WritesGoThroughAtOnceAndOtherStoresSeeThem) {
  TTempDir Dir;
  // Neither folder exists yet, so the first write must create both.
  const auto File = Dir / "new" / "folder" / "settings.reg";
  TRegistryStore Writer(File);
  TRegistryStore Reader(File);
  EXPECT_FALSE(Reader.ReadValue(Key, "MaxHits"));  // no file yet: empty

  Writer.WriteDWord(Key, "MaxHits", 125);
  EXPECT_EQ(Reader.ReadValue(Key, "maxhits")->DWord, 125u);
  Writer.WriteString(Key, "MAXHITS", "130");  // a string replaces the DWORD, name kept
  const auto Value = Reader.ReadValue(Key, "MaxHits");
  EXPECT_EQ(Value->Kind, TRegistryValueKind::String);
  EXPECT_EQ(Value->Text, "130");
  EXPECT_EQ(ReadFileBytes(File),
            "; Quillon settings\n\n[Software\\Quillon\\Settings\\Default]\n\"MaxHits\"=\"130\"\n");
  // Permissions are 0600: only the owner may read or write.
  EXPECT_EQ(std::filesystem::status(File).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(RegistryStoreTest, ReplacesTheFileAtomicallyAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  TRegistryStore Store(File);
  // Twenty writes, each replacing the whole file, must still leave just the file and its lock.
  for (int I = 0; I < 20; ++I) Store.WriteDWord(Key, "N" + std::to_string(I), I);
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));

  // Every write puts a new file in place: a reader holding the old one keeps it whole.
  struct stat Before {};
  ASSERT_EQ(::stat(File.c_str(), &Before), 0);
  Store.WriteDWord(Key, "N0", 99);
  struct stat After {};
  ASSERT_EQ(::stat(File.c_str(), &After), 0);
  // A new inode proves the file was renamed into place rather than rewritten.
  EXPECT_NE(Before.st_ino, After.st_ino);

  // A write that changes nothing leaves the file alone.
  Store.WriteDWord(Key, "n0", 99);
  struct stat Same {};
  ASSERT_EQ(::stat(File.c_str(), &Same), 0);
  // N0 already holds 99 and n0 names the same value, so nothing is written and the inode stays.
  EXPECT_EQ(Same.st_ino, After.st_ino);
}

TEST(RegistryStoreTest, FailedWriteLeavesTheFileAndNoTemporaryFile) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  // A valid file is written first so its bytes can be compared after the failed write.
  TRegistryStore(File).WriteDWord(Key, "A", 1);
  const std::string Before = ReadFileBytes(File);
  // A child whose files may not grow past 4 KiB fails to write the temporary file.
  const pid_t Pid = ::fork();
  ASSERT_GE(Pid, 0);
  // In the child, ignoring SIGXFSZ turns a write past the 4096-byte limit into an error return
  // instead of a fatal signal; the 10000-byte string cannot fit.
  if (Pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    // 2 stays if no exception came and 3 marks the wrong kind; _exit leaves the child without
    // running the parent's atexit handlers.
    int Status = 2;
    try {
      TRegistryStore(File).WriteString(Key, "Big", std::string(10000, 'x'));
    } catch (const ERegistryError&) {
      Status = 0;
    } catch (...) {
      Status = 3;
    }
    ::_exit(Status);
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
  EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Status;
  EXPECT_EQ(ReadFileBytes(File), Before);
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));
}

TEST(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  // Both children write 200 names of their own at the same time; if their read-and-replace cycles
  // overlapped, one replacement could drop values the other had just written.
  constexpr int Writes = 200;
  std::vector<pid_t> Children;
  for (int Child = 0; Child < 2; ++Child) {
    const pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
      int Status = 0;
      try {
        TRegistryStore Store(File);
        for (int I = 0; I < Writes; ++I)
          Store.WriteDWord(Key, "P" + std::to_string(Child) + "-" + std::to_string(I),
                           static_cast<std::uint32_t>(Child * 1000 + I));
      } catch (...) {
        Status = 1;
      }
      ::_exit(Status);
    }
    Children.push_back(Pid);
  }
  for (const pid_t Pid : Children) {
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
  TRegistryStore Store(File);
  int Missing = 0;
  for (int Child = 0; Child < 2; ++Child) {
    for (int I = 0; I < Writes; ++I) {
      const auto Value =
          Store.ReadValue(Key, "P" + std::to_string(Child) + "-" + std::to_string(I));
      // Values are Child * 1000 + I, so a value from the wrong child also counts as missing.
      if (!Value || Value->DWord != static_cast<std::uint32_t>(Child * 1000 + I)) ++Missing;
    }
  }
  EXPECT_EQ(Missing, 0);
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));
}

TEST(RegistryStoreTest, DamagedFileRaisesAndIsSetAsideUnderAFreshName) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  const std::string Damaged = "[Software\\Quillon]\n\"A\"=dword:12";
  WriteFileBytes(File, Damaged);
  TRegistryStore Store(File);
  try {
    Store.ReadValue("Software\\Quillon", "A");
    ADD_FAILURE() << "no error";
  } catch (const ERegistryFormatError& E) {
    EXPECT_EQ(E.File(), File.string());
    EXPECT_EQ(E.Line(), 2u);
  }
  EXPECT_THROW(Store.WriteDWord(Key, "B", 1), ERegistryFormatError);  // never overwritten
  EXPECT_EQ(ReadFileBytes(File), Damaged);

  // SetDamagedFileAside returns the new path; afterwards the settings path is empty and reads find
  // nothing.
  const auto First = Store.SetDamagedFileAside();
  ASSERT_TRUE(First);
  EXPECT_THAT(First->filename().string(), ::testing::StartsWith("settings.reg.damaged-"));
  EXPECT_EQ(ReadFileBytes(*First), Damaged);
  EXPECT_FALSE(std::filesystem::exists(File));
  EXPECT_FALSE(Store.ReadValue("Software\\Quillon", "A"));

  // Damaged again within the same second: the first copy is kept.
  WriteFileBytes(File, "garbage");
  const auto Second = Store.SetDamagedFileAside();
  ASSERT_TRUE(Second);
  EXPECT_NE(*Second, *First);
  EXPECT_EQ(ReadFileBytes(*First), Damaged);
  EXPECT_EQ(ReadFileBytes(*Second), "garbage");

  // A file that reads well by now is loaded, not moved.
  WriteFileBytes(File, "[k]\n\"A\"=\"1\"\n");
  EXPECT_FALSE(Store.SetDamagedFileAside());
  EXPECT_EQ(Store.ReadValue("k", "A")->Text, "1");
}

TEST(RegistryStoreTest, NamedPipeAsSettingsFileIsDamagedInsteadOfAWait) {
  TTempDir Dir;
  const test::TFifo Pipe(Dir / "settings.reg");
  for (const auto Mode : {TRegistryStore::TMode::ReadWrite, TRegistryStore::TMode::ReadOnly}) {
    TRegistryStore Store(Pipe.Path(), Mode);
    try {
      Store.Refresh();
      ADD_FAILURE() << "read a named pipe as a settings file";
    } catch (const ERegistryFormatError& E) {
      EXPECT_EQ(E.File(), Pipe.Path().string());
      EXPECT_EQ(E.Line(), 0u);
      EXPECT_THAT(E.Reason(), HasSubstr("named pipe"));
    }
  }
  TRegistryStore Store(Pipe.Path());
  const auto Aside = Store.SetDamagedFileAside();
  ASSERT_TRUE(Aside);
  EXPECT_FALSE(std::filesystem::exists(Pipe.Path()));
  // The pipe has been moved aside, so this write creates a regular file in its place.
  Store.WriteDWord(Key, "B", 1);
  EXPECT_EQ(Store.ReadValue(Key, "B")->DWord, 1u);
  // The pipe is gone from its place, so its helper has nothing left to release.
  std::filesystem::rename(*Aside, Pipe.Path().string() + ".pipe");
}

TEST(RegistryStoreTest, ReadOnlyStoreReadsAndRefusesWrites) {
  TTempDir Dir;
  // Read-only mode on a missing file reads as empty and does not create the folder.
  TRegistryStore Missing(Dir / "none" / "settings.reg", TRegistryStore::TMode::ReadOnly);
  EXPECT_FALSE(Missing.ReadValue("Software\\Quillon", "DataPath"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "none"));

  WriteFileBytes(Dir / "settings.reg", "[Software\\Quillon]\n\"DataPath\"=\"/srv/data\"\n");
  TRegistryStore Store(Dir / "settings.reg", TRegistryStore::TMode::ReadOnly);
  // The key path with outer backslashes still finds Software\Quillon.
  EXPECT_EQ(Store.ReadValue("\\Software\\Quillon\\", "DataPath")->Text, "/srv/data");
  EXPECT_THROW(Store.WriteString("Software\\Quillon", "DataPath", "/x"), ERegistryError);
  EXPECT_THROW(Store.SetDamagedFileAside(), ERegistryError);
}

TEST(RegistryStoreTest, DefaultFilesFollowTheEnvironment) {
  // The user file is quillon/settings.reg under XDG_CONFIG_HOME when that is absolute, else under
  // HOME/.config.
  test::TScopedEnvironment Environment{{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/home/u"}};
  EXPECT_EQ(TRegistryStore::DefaultUserFile(), "/x/config/quillon/settings.reg");
  Environment.Set("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
  EXPECT_EQ(TRegistryStore::DefaultUserFile(), "/home/u/.config/quillon/settings.reg");
  Environment.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(TRegistryStore::DefaultUserFile(), "/home/u/.config/quillon/settings.reg");

  Environment.Unset("QUILLON_SYSCONF_DIR");
  // The machine file falls back to /etc/quillon, and QUILLON_SYSCONF_DIR replaces that whole
  // folder.
  EXPECT_EQ(TRegistryStore::DefaultMachineFile(), "/etc/quillon/settings.reg");
  Environment.Set("QUILLON_SYSCONF_DIR", "/opt/etc");
  EXPECT_EQ(TRegistryStore::DefaultMachineFile(), "/opt/etc/settings.reg");
}

TEST(RegistryIniFileTest, StorageFormsOfIntegersAndBooleans) {
  TTempDir Dir;
  TRegistryStore Store(Dir / "settings.reg");
  // The base key ends in a backslash, so section Default maps to Key and the empty section to the
  // base key itself.
  TRegistryIniFile Ini(Store, "Software\\Quillon\\Settings\\");

  Ini.WriteInteger("Default", "MaxHits", 50);  // new: a DWORD
  EXPECT_EQ(Store.ReadValue(Key, "MaxHits")->Kind, TRegistryValueKind::DWord);
  Store.WriteString(Key, "TextSize", "12");
  Ini.WriteInteger("Default", "textsize", -3);  // a string stays a string
  EXPECT_EQ(Store.ReadValue(Key, "TextSize")->Text, "-3");
  // The name textsize matched TextSize without case, and the read parses the stored string back to
  // -3.
  EXPECT_EQ(Ini.ReadInteger("Default", "TextSize", 10), -3);

  Store.WriteString(Key, "Bad", "12abc");
  EXPECT_EQ(Ini.ReadInteger("Default", "Bad", 7), 7);
  // ReadString turns a DWORD into its decimal text.
  EXPECT_EQ(Ini.ReadString("Default", "MaxHits", ""), "50");

  Ini.WriteBool("Default", "Sleep", true);
  // WriteBool stores the string 1, not a DWORD.
  EXPECT_EQ(Store.ReadValue(Key, "Sleep")->Text, "1");
  EXPECT_TRUE(Ini.ReadBool("Default", "Sleep", false));
  Store.WriteDWord(Key, "Sleep", 2);  // any non-zero integer is true
  EXPECT_TRUE(Ini.ReadBool("Default", "Sleep", false));
  Store.WriteString(Key, "Sleep", "yes");  // not a number: the default
  EXPECT_FALSE(Ini.ReadBool("Default", "Sleep", false));

  Store.WriteString("Software\\Quillon\\Settings", "SpellcheckLang", "x.adm");
  EXPECT_EQ(Ini.ReadString("", "SpellcheckLang", ""), "x.adm");  // the key itself
  EXPECT_TRUE(Ini.SectionExists("default"));
  EXPECT_FALSE(Ini.SectionExists("Dictionary:X"));
}

TEST(RegistryIniFileTest, ParseInteger) {
  struct TCase {
    const char* Text;
    std::optional<std::int32_t> Value;
  };
  // Hex forms take $ or 0x and wrap at 32 bits, so $FFFFFFFF is -1. Decimal outside the int32
  // range and hex of more than eight digits give nullopt, as do empty text, trailing junk and
  // inner spaces, though outer spaces are trimmed.
  const TCase Cases[] = {
      {"125", 125},
      {" -7 ", -7},
      {"+3", 3},
      {"$FF", 255},
      {"0x10", 16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"12abc", std::nullopt},
      {"$", std::nullopt},
      {"0x123456789", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(ParseInteger(C.Text), C.Value);
  }
}

}  // namespace
}  // namespace quillon
