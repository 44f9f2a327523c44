/*
 * Exercises TRegistryStore against real files in a temporary folder. Writes reach the file at once
 * and other stores see them, TSnapshot limits file checks during a run of reads, and each change
 * replaces the file while failures leave it untouched. Child processes created with fork test a
 * write that hits a file-size limit and two writers racing on one file. Further tests cover
 * damaged files moved aside, a named pipe at the settings path, read-only mode and default paths
 * taken from the environment.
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

// Sorted names let a test compare the whole folder, including the lock file a store keeps beside
// its settings file, against an exact list.
std::vector<std::string> FolderEntries(const std::filesystem::path& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Folder))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST(RegistryStoreTest, WritesGoThroughAtOnceAndOtherStoresSeeThem) {
  TTempDir Dir;
  // Neither folder exists yet, so the first write has to create both.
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
  // A fixed comment header and a blank line come first; the value keeps the spelling MaxHits from
  // its first write, though the last write spelled it MAXHITS.
  EXPECT_EQ(ReadFileBytes(File),
            "; Quillon settings\n\n[Software\\Quillon\\Settings\\Default]\n\"MaxHits\"=\"130\"\n");
  EXPECT_EQ(std::filesystem::status(File).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A snapshot checks the file once: another store's write shows after the snapshot, a
// write through the store itself at once, and the first read of a snapshot still sees
// what changed before it began.
TEST(RegistryStoreTest, SnapshotChecksTheFileOnceForARunOfReads) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  TRegistryStore Writer(File);
  TRegistryStore Reader(File);
  Writer.WriteDWord(Key, "MaxHits", 1);
  EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 1u);
  // Reader last saw 1, so the snapshot below must look at the file once more to see 2.
  Writer.WriteDWord(Key, "MaxHits", 2);
  {
    const TRegistryStore::TSnapshot Outer(Reader);
    EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 2u);
    Writer.WriteDWord(Key, "MaxHits", 3);
    {
      const TRegistryStore::TSnapshot Inner(Reader);
      // A nested snapshot does not check the file again, so the write of 3 stays unseen.
      EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 2u);
    }
    EXPECT_TRUE(Reader.KeyExists(Key));
    EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 2u);
    Reader.WriteDWord(Key, "Other", 7);  // a write reads the file anew
    EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 3u);
    EXPECT_EQ(Reader.ReadValue(Key, "Other")->DWord, 7u);
    Writer.WriteDWord(Key, "MaxHits", 4);
    // After its own write the snapshot holds once more, so the write of 4 by the other store shows
    // only when Outer ends.
    EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 3u);
  }
  EXPECT_EQ(Reader.ReadValue(Key, "MaxHits")->DWord, 4u);
}

TEST(RegistryStoreTest, ReplacesTheFileAtomicallyAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  TRegistryStore Store(File);
  for (int I = 0; I < 20; ++I) Store.WriteDWord(Key, "N" + std::to_string(I), I);
  // Twenty writes leave only the settings file and its lock file behind.
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));

  // Every write puts a new file in place: a reader holding the old one keeps it whole.
  struct stat Before {};
  ASSERT_EQ(::stat(File.c_str(), &Before), 0);
  Store.WriteDWord(Key, "N0", 99);
  struct stat After {};
  ASSERT_EQ(::stat(File.c_str(), &After), 0);
  // A different inode shows the file was replaced by rename, not rewritten in place.
  EXPECT_NE(Before.st_ino, After.st_ino);

  // A write that changes nothing leaves the file alone.
  Store.WriteDWord(Key, "n0", 99);
  struct stat Same {};
  ASSERT_EQ(::stat(File.c_str(), &Same), 0);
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
  // Ignoring SIGXFSZ turns a write past the 4096-byte limit into an error return instead of a
  // fatal signal, and a 10000-byte value cannot fit under it.
  if (Pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit Limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    // Status 2 stays if nothing was thrown and 3 marks the wrong exception; _exit leaves the child
    // without running the parent's atexit handlers.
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
  // The old bytes must survive and no temporary file may remain.
  EXPECT_EQ(ReadFileBytes(File), Before);
  EXPECT_EQ(FolderEntries(Dir.Path()),
            (std::vector<std::string>{"settings.reg", "settings.reg.lock"}));
}

TEST(RegistryStoreTest, TwoProcessesWritingAtOnceLoseNothing) {
  TTempDir Dir;
  const auto File = Dir / "settings.reg";
  // Each child writes 200 names of its own at once; if their read-and-replace cycles overlapped,
  // one replacement could drop the other's values, and the count below would catch it.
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
      // Values are Child * 1000 + I, so a value from the wrong child counts as missing too.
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

  // Once moved, the settings path is empty and reads find nothing.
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
  // With the pipe moved aside, this write creates a regular file in its place.
  Store.WriteDWord(Key, "B", 1);
  EXPECT_EQ(Store.ReadValue(Key, "B")->DWord, 1u);
  // The pipe is gone from its place, so its helper has nothing left to release.
  std::filesystem::rename(*Aside, Pipe.Path().string() + ".pipe");
}

TEST(RegistryStoreTest, ReadOnlyStoreReadsAndRefusesWrites) {
  TTempDir Dir;
  // A read-only store on a missing file reads as empty and creates no folder.
  TRegistryStore Missing(Dir / "none" / "settings.reg", TRegistryStore::TMode::ReadOnly);
  EXPECT_FALSE(Missing.ReadValue("Software\\Quillon", "DataPath"));
  EXPECT_FALSE(std::filesystem::exists(Dir / "none"));

  WriteFileBytes(Dir / "settings.reg", "[Software\\Quillon]\n\"DataPath\"=\"/srv/data\"\n");
  TRegistryStore Store(Dir / "settings.reg", TRegistryStore::TMode::ReadOnly);
  // Leading and trailing backslashes in the key path are dropped on lookup.
  EXPECT_EQ(Store.ReadValue("\\Software\\Quillon\\", "DataPath")->Text, "/srv/data");
  EXPECT_THROW(Store.WriteString("Software\\Quillon", "DataPath", "/x"), ERegistryError);
  EXPECT_THROW(Store.SetDamagedFileAside(), ERegistryError);
}

TEST(RegistryStoreTest, DefaultFilesFollowTheEnvironment) {
  test::TScopedEnvironment Environment{{"XDG_CONFIG_HOME", "/x/config"}, {"HOME", "/home/u"}};
  // The user file is quillon/settings.reg under XDG_CONFIG_HOME when that is absolute, and
  // otherwise under HOME/.config.
  EXPECT_EQ(TRegistryStore::DefaultUserFile(), "/x/config/quillon/settings.reg");
  Environment.Set("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
  EXPECT_EQ(TRegistryStore::DefaultUserFile(), "/home/u/.config/quillon/settings.reg");
  Environment.Unset("XDG_CONFIG_HOME");
  EXPECT_EQ(TRegistryStore::DefaultUserFile(), "/home/u/.config/quillon/settings.reg");

  Environment.Unset("QUILLON_SYSCONF_DIR");
  // QUILLON_SYSCONF_DIR replaces the whole /etc/quillon folder, so settings.reg sits directly
  // inside it.
  EXPECT_EQ(TRegistryStore::DefaultMachineFile(), "/etc/quillon/settings.reg");
  Environment.Set("QUILLON_SYSCONF_DIR", "/opt/etc");
  EXPECT_EQ(TRegistryStore::DefaultMachineFile(), "/opt/etc/settings.reg");
}

}  // namespace
}  // namespace quillon
