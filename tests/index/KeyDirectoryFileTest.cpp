/*
 * Exercises the on-disk key directory that lets a local headword index answer lookups without
 * scanning its key list. The fixture writes a small publication's headword streams, adds an
 * upper-case key that leads to a second group, and records the articles a plain scan finds for
 * each query. Every run that goes through a directory must give exactly those sets. The tests
 * cover: building on first use and reuse afterwards; naming the file after the resolved
 * publication file; rebuilding when the file or its streams change; ignoring damaged or misplaced
 * files; builders racing in forked processes; removal when a headword is added; and picking the
 * cache folder from the environment.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "index/HeadwordIndex.h"
#include "index/KeyDirectoryFile.h"
#include "index/LocalHeadwordIndex.h"
#include "platform/Endian.h"
#include "storage/PublicationFormat.h"
#include "support/ScopedEnvironment.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Counts what the index asked of the directory.
class TWatchedDirectory final : public TKeyDirectory {
 public:
  // Forwards every call to a real directory file. It counts the Find calls that returned an
  // answer, and every Build, in counters owned by the fixture, so the counts survive each index.
  TWatchedDirectory(TKeyDirectoryFile& File, int& FAnswers, int& FBuilds)
      : FFile(File), FAnswers(FAnswers), FBuilds(FBuilds) {}
  std::optional<std::vector<std::int32_t>> Find(const WideString& Lower,
                                                const TKeyStreamSizes& Sizes) override {
    auto Found = FFile.Find(Lower, Sizes);
    // Only found answers are counted, so a miss that falls back to the scan leaves FAnswers
    // unchanged.
    if (Found) ++FAnswers;
    return Found;
  }
  void Build(const TKeyList& Keys, const TKeyStreamSizes& Sizes) override {
    ++FBuilds;
    FFile.Build(Keys, Sizes);
  }
  void Drop(bool RemoveFile) override { FFile.Drop(RemoveFile); }

 private:
  TKeyDirectoryFile& FFile;
  int& FAnswers;
  int& FBuilds;
};

// Rewinds before reading, so the whole stream comes back wherever the position was left after
// writing.
std::string Bytes(TStream& Stream) {
  Stream.SetPosition(0);
  return Stream.ReadToEnd();
}

// headword.dat and headword.idx of Words, written by the index itself.
std::pair<std::string, std::string> Written(
    const std::vector<std::pair<const char16_t*, std::int32_t>>& Words) {
  TFixedIndexOwner Owner(FormatVersion22);
  TMemoryStream Data;
  TMemoryStream Index;
  TLocalHeadwordIndex Writer(Owner, &Data, &Index);
  Writer.BeginLoad(true);
  for (const auto& [Text, Article] : Words) Writer.AddHeadword(Text, Article, 0);
  Writer.EndLoad();
  return {Bytes(Data), Bytes(Index)};
}

// Capitals and accents, keys that only folding reaches, a key whose stored forms in
// several cases lead to several groups, and keys nobody filed.
const char16_t* const Queries[] = {
    u"haus",          u"Haus",         u"HAUS",        u"Hausboot", u"\u00E9cole",
    u"ecole",         u"ECOLE",        u"h\u00E4user", u"hauser",   u"\u00C6r\u00F8",
    u"\u00E6r\u00F8", u"l'\u00E9cole", u"new york",    u"a",        u"I",
    u"zzzz",          u"qu",           u"\u00E9lan",   u"elan",
};

class KeyDirectoryFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The publication file only gives the directory its identity.
    test::WriteFileBytes(PublicationPath(), "publication");
    const auto [Data, Index] = Written({{u"\u00E9cole", 1},
                                        {u"H\u00E4user", 2},
                                        {u"Haus", 3},
                                        {u"haus", 4},
                                        {u"\u00C6r\u00F8", 5},
                                        {u"l'\u00E9cole", 6},
                                        {u"New York", 7},
                                        {u"a", 8},
                                        {u"I", 9},
                                        {u"Hausboot", 11},
                                        {u"\u00E9lan", 12},
                                        {u"Elan", 13}});
    // A stored key with capitals files under its lower-cased form beside the key
    // itself: "HAUS" leads to a second group of "haus", behind the others.
    const auto [MoreData, MoreIndex] = Written({{u"Haus", 21}});
    // The extra group is appended after the first data, so its offset in the joined stream is
    // Data.size(). That is the offset the extra HAUS entry points at.
    FData = Data + MoreData;
    // Copies every entry of the written index into a new filer list, so the extra key can go in
    // before the list end.
    TFilerIndexReader Reader(Index);
    AppendFilerStart(FIndex);
    while (auto Entry = Reader.Next()) AppendFilerEntry(FIndex, Entry->BaseWord, Entry->WordOffset);
    AppendFilerEntry(FIndex, u"HAUS", static_cast<std::int32_t>(Data.size()));
    AppendFilerEnd(FIndex);
  }

  fs::path PublicationPath() const { return FTemp / "pub.qld"; }
  fs::path Folder() const { return FTemp / "cache" / "keys"; }

  // The articles each query finds, in one new index over the streams ("a process"),
  // with a directory of Folder when given.
  std::vector<std::set<std::int32_t>> Lookups(const std::optional<fs::path>& Keys,
                                              const std::string& Data = {}) {
    TFixedIndexOwner Owner(FormatVersion22);
    // An empty Data argument means the fixture's streams. Callers pass other bytes to present
    // changed streams under the same publication file.
    TMemoryStream DataStream(Data.empty() ? FData : Data);
    TMemoryStream IndexStream(FIndex);
    TLocalHeadwordIndex Index(Owner, &DataStream, &IndexStream);
    // Kept here so that its path can be read after the searches.
    std::optional<TKeyDirectoryFile> File;
    if (Keys) {
      // The directory is always identified through the link, which SetUpScan points at the
      // publication file.
      File.emplace(*Keys, (FTemp / "link.qld").string(), FormatVersion22);
      Index.SetKeyDirectory(std::make_unique<TWatchedDirectory>(*File, FAnswers, FBuilds));
    }
    std::vector<std::set<std::int32_t>> Found;
    for (const char16_t* Query : Queries) {
      TSearchItem20 Item(Query);
      Index.Search(Item);
      std::set<std::int32_t> Articles;
      for (const auto& Hit : Index.Hits()) Articles.insert(Hit.ArticleNumber);
      Found.push_back(std::move(Articles));
    }
    // Records the file this run used, so tests can inspect, damage or remove it.
    if (File) FFilePath = File->FilePath();
    return Found;
  }

  void ExpectScanAnswers(const std::string& Why) {
    SCOPED_TRACE(Why);
    // The comparison is against the scan's answers, so no directory state may change a result.
    EXPECT_EQ(Lookups(Folder()), FScan);
  }

  test::TTempDir FTemp;
  std::string FData;
  std::string FIndex;
  std::vector<std::set<std::int32_t>> FScan;
  fs::path FFilePath;
  int FAnswers = 0;
  int FBuilds = 0;

  void SetUpScan() {
    // The link must exist before any lookup, because Lookups opens every directory through it.
    fs::create_symlink(PublicationPath(), FTemp / "link.qld");
    FScan = Lookups(std::nullopt);
    // Guards the fixture: haus gathers articles 3 and 4 plus 21 from the extra group, and the
    // accented école finds 1.
    ASSERT_EQ(FScan.front(), (std::set<std::int32_t>{3, 4, 21}));
    ASSERT_EQ(FScan[4], (std::set<std::int32_t>{1}));
  }
};

TEST_F(KeyDirectoryFileTest, LookupsThroughTheDirectoryFindWhatTheScanFinds) {
  SetUpScan();
  // The first process finds none, builds it from the keys and answers from them.
  ExpectScanAnswers("first process");
  // The first run finds no file. Every answer comes from the scan, and a single build writes the
  // directory.
  EXPECT_EQ(FBuilds, 1);
  EXPECT_EQ(FAnswers, 0);
  ASSERT_TRUE(fs::is_regular_file(FFilePath));
  // The cache folder must be created with owner-only permissions.
  EXPECT_EQ(fs::status(Folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  // The next answers every lookup from it, the later ones from memory.
  ExpectScanAnswers("next process");
  EXPECT_EQ(FBuilds, 1);
  // More found answers than LookupsBeforeLoad means the directory went on answering after that
  // count was passed.
  EXPECT_GT(FAnswers, TKeyDirectoryFile::LookupsBeforeLoad);
  // Named after the file the link leads to, so every way to the file shares it.
  fs::create_symlink("pub.qld", FTemp / "relative.qld");
  fs::create_symlink(FTemp / "relative.qld", FTemp / "chain.qld");
  fs::create_directory_symlink(FTemp.Path(), FTemp / "folder");
  fs::create_directory(FTemp / "sub");
  // An absolute path, a relative link, a chain of links, a path through a linked folder and a path
  // with ".." all resolve to pub.qld. Each must find the same file.
  for (const fs::path& Way : {PublicationPath(), FTemp / "relative.qld", FTemp / "chain.qld",
                              FTemp / "folder" / "chain.qld", FTemp / "sub" / ".." / "pub.qld"}) {
    TKeyDirectoryFile Direct(Folder(), Way.string(), FormatVersion22);
    // The sizes are the index stream length and then the data stream length, the pair the stored
    // directory was built for.
    EXPECT_TRUE(Direct.Find(u"haus", {static_cast<std::int64_t>(FIndex.size()),
                                      static_cast<std::int64_t>(FData.size())}))
        << Way;
    EXPECT_EQ(Direct.FilePath(), FFilePath) << Way;
  }
}

TEST_F(KeyDirectoryFileTest, DirectoryOfAnotherStateOfThePublicationIsRebuilt) {
  SetUpScan();
  // This first run builds the directory for the file's current state.
  Lookups(Folder());
  struct TChange {
    const char* Name;
    std::function<void()> Apply;
  };
  const TChange Changes[] = {
      {"file grew", [this] { test::WriteFileBytes(PublicationPath(), "publication 2"); }},
      {"same size, other time",
       [this] {
         // Sets the access and modification times while the file size stays the same.
         const timespec Times[2] = {{1, 0}, {100000, 7}};
         ASSERT_EQ(::utimensat(AT_FDCWD, PublicationPath().c_str(), Times, 0), 0);
       }},
      {"file replaced",
       [this] {
         test::WriteFileBytes(FTemp / "new.qld", "publication 3");
         // The rename puts a different file at the same path.
         fs::rename(FTemp / "new.qld", PublicationPath());
       }},
  };
  for (const auto& Change : Changes) {
    Change.Apply();
    // The count is reset for each change, so each change must cause its own rebuild.
    FBuilds = 0;
    ExpectScanAnswers(Change.Name);
    EXPECT_EQ(FBuilds, 1) << Change.Name;
  }
  // Other headword streams under the same file: headword.dat one byte longer.
  FBuilds = 0;
  FAnswers = 0;
  // The publication file is unchanged, so only the stream sizes recorded in the directory can tell
  // the two states apart.
  EXPECT_EQ(Lookups(Folder(), FData + std::string(1, '\0')), FScan);
  EXPECT_EQ(FBuilds, 1);
  EXPECT_EQ(FAnswers, 0);
  // A file replaced after it was identified (under an open publication, whose streams
  // are still the old file's) gets no directory.
  fs::remove_all(Folder());
  TKeyDirectoryFile Pinned(Folder(), PublicationPath().string(), FormatVersion22);
  // Identify takes the file's state now; the write below changes the file after that.
  ASSERT_TRUE(Pinned.Identify());
  test::WriteFileBytes(PublicationPath(), "publication 4, replaced");
  const TKeyStreamSizes Sizes{static_cast<std::int64_t>(FIndex.size()),
                              static_cast<std::int64_t>(FData.size())};
  // Once the file no longer matches what was identified, Find gives no answer and Build writes
  // nothing.
  EXPECT_FALSE(Pinned.Find(u"haus", Sizes));
  Pinned.Build({{u"haus", {0}}}, Sizes);
  EXPECT_FALSE(fs::exists(Pinned.FilePath()));
}

TEST_F(KeyDirectoryFileTest, DamagedDirectoryIsIgnoredAndRebuilt) {
  SetUpScan();
  Lookups(Folder());
  const std::string Good = test::ReadFileBytes(FFilePath);
  // The header is 80 fixed bytes followed by the canonical publication path. Offsets past the
  // header are therefore computed here, not fixed.
  const std::size_t HeaderSize = 80 + fs::canonical(PublicationPath()).string().size();
  // The slot count is read from the good file. Its table of 12-byte slots follows the header, and
  // the records follow the table.
  const std::uint32_t Slots = ReadLE32(Good.data() + 52);
  constexpr std::size_t SlotSize = 12;
  const std::size_t Records = HeaderSize + std::size_t{Slots} * SlotSize;
  auto Patched = [&](std::size_t At, std::uint32_t Value) {
    std::string Bytes = Good;
    WriteLE32(Bytes.data() + At, Value);
    return Bytes;
  };
  auto Patched16 = [&](std::size_t At, std::uint16_t Value) {
    std::string Bytes = Good;
    WriteLE16(Bytes.data() + At, Value);
    return Bytes;
  };
  auto Flipped = [&](std::size_t At) {
    std::string Bytes = Good;
    // XOR with 0x10 changes one bit of the chosen byte.
    Bytes[At] = static_cast<char>(Bytes[At] ^ 0x10);
    return Bytes;
  };
  // The first record's first offset, patched with the record's check made to fit, so
  // that only the offset is wrong.
  const std::size_t Units = ReadLE16(Good.data() + Records);
  const std::size_t Count = ReadLE16(Good.data() + Records + 2);
  const std::size_t FirstOffset = Records + 4 + (2 * Units);
  const std::size_t Check = FirstOffset + (4 * Count);
  auto Offset = [&](std::uint32_t Value) {
    std::string Bytes = Patched(FirstOffset, Value);
    // Recomputes the check as the 32-bit FNV-1a hash of every byte from the record start up to the
    // check. The patched record still passes it, so only the offset itself is wrong.
    std::uint32_t Hash = 2166136261U;
    for (std::size_t At = Records; At < Check; ++At)
      Hash = (Hash ^ static_cast<unsigned char>(Bytes[At])) * 16777619U;
    WriteLE32(Bytes.data() + Check, Hash);
    return Bytes;
  };
  // One bit of every key's slot hash changed: probes pass the keys by, which without a
  // check on each slot answered "no such key".
  auto SlotHashesFlipped = [&] {
    std::string Bytes = Good;
    for (std::size_t Slot = 0; Slot < Slots; ++Slot) {
      char* Hash = Bytes.data() + HeaderSize + Slot * SlotSize;
      // Slots with a zero hash are left alone; only the other slots get a bit flipped.
      if (ReadLE32(Hash) != 0) Hash[0] = static_cast<char>(Hash[0] ^ 0x01);
    }
    return Bytes;
  };
  const struct {
    const char* Name;
    std::string Bytes;
  } Cases[] = {
      {"empty", ""},
      {"cut inside the header", Good.substr(0, 40)},
      {"cut inside the records", Good.substr(0, Good.size() - 3)},
      {"magic", Flipped(0)},
      {"layout version", Flipped(8)},
      {"device", Flipped(17)},
      {"modification time", Flipped(40)},
      {"path", Flipped(HeaderSize - 1)},
      {"huge slot count", Patched(52, 0x40000000)},
      {"slot count not a power of two", Patched(52, Slots - 1)},
      {"records size", Patched(76, 0xFFFFFFF0)},
      {"slots zeroed", Good.substr(0, HeaderSize) +
                           std::string(std::size_t{Slots} * SlotSize, '\0') + Good.substr(Records)},
      {"slot hashes flipped", SlotHashesFlipped()},
      {"huge key length", Patched16(Records, 0xFFFF)},
      {"record changed, its check not", Patched(FirstOffset, 0)},
      {"offset outside headword.dat", Offset(0x7FFFFFFF)},
      {"negative offset", Offset(0x80000000)},
      // Inside headword.dat, but no group can start there.
      {"offset where no group is", Offset(static_cast<std::uint32_t>(FData.size() - 2))},
  };
  // Each case overwrites the directory file and expects the scan's answers. The runs after it must
  // rebuild a file that answers again.
  for (const auto& Case : Cases) {
    test::WriteFileBytes(FFilePath, Case.Bytes);
    ExpectScanAnswers(Case.Name);
    // A directory whose offset led nowhere is removed; the next process builds it.
    Lookups(Folder());
    // Counts answers only from the third run, which must use the rebuilt directory.
    FAnswers = 0;
    ExpectScanAnswers(std::string(Case.Name) + ", next process");
    EXPECT_GT(FAnswers, 0) << Case.Name;
  }
}

TEST_F(KeyDirectoryFileTest, NoFileInItsPlaceOrNoFolderStopsNoLookup) {
  SetUpScan();
  Lookups(Folder());
  {
    fs::remove(FFilePath);
    // A named pipe in the file's place must neither be read as a directory nor stop the lookups.
    test::TFifo Fifo(FFilePath);
    ExpectScanAnswers("named pipe");
  }
  fs::remove(FFilePath);
  // A folder in the file's place stays there, so the second run must also answer correctly.
  fs::create_directory(FFilePath);
  ExpectScanAnswers("folder");
  ExpectScanAnswers("folder, next process");
  // A cache folder that cannot be made (a file on its way; the tests may run as root,
  // for whom modes do not stop a write).
  test::WriteFileBytes(FTemp / "plain", "x");
  FBuilds = 0;
  SCOPED_TRACE("no cache folder");
  // A folder below a plain file cannot be created, and an empty path names no folder. Build is
  // still called in each run, hence two builds.
  EXPECT_EQ(Lookups(FTemp / "plain" / "keys"), FScan);
  EXPECT_EQ(Lookups(fs::path()), FScan);
  EXPECT_EQ(FBuilds, 2);
}

TEST_F(KeyDirectoryFileTest, ProcessesBuildingAtOnceLeaveOneWholeDirectory) {
  SetUpScan();
  // Every builder and reader passes the same sizes, so any finished directory matches what the
  // readers ask for.
  const TKeyStreamSizes Sizes{1 << 20, 1 << 20};
  TKeyList Keys;
  for (int I = 0; I < 3000; ++I) Keys.push_back({Utf8ToWide("k" + std::to_string(I)), {I}});
  std::vector<pid_t> Children;
  for (int Child = 0; Child < 3; ++Child) {
    // Three forked children: two rebuild the same directory 30 times each, while the third keeps
    // looking up one key.
    const pid_t Pid = ::fork();
    ASSERT_GE(Pid, 0);
    if (Pid == 0) {
      bool Right = true;
      for (int Round = 0; Round < 30; ++Round) {
        if (Child < 2) {
          TKeyDirectoryFile(Folder(), PublicationPath().string(), FormatVersion22)
              .Build(Keys, Sizes);
        } else {
          // A reader meanwhile gets the right answer or none.
          TKeyDirectoryFile Reader(Folder(), PublicationPath().string(), FormatVersion22);
          const auto Found = Reader.Find(u"k1234", Sizes);
          // A missing answer is accepted while builders race; a wrong one fails the child.
          Right = Right && (!Found || *Found == std::vector<std::int32_t>{1234});
        }
      }
      ::_exit(Right ? 0 : 1);
    }
    Children.push_back(Pid);
  }
  for (const pid_t Pid : Children) {
    int Status = 0;
    ASSERT_EQ(::waitpid(Pid, &Status, 0), Pid);
    // Every child must exit normally with status 0. A crash or a wrong answer fails the test here.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
  }
  TKeyDirectoryFile Reader(Folder(), PublicationPath().string(), FormatVersion22);
  EXPECT_EQ(Reader.Find(u"k2999", Sizes), std::vector<std::int32_t>{2999});
  // k3000 was never built, so the answer is an empty list rather than no answer. That shows the
  // finished directory is complete and valid.
  EXPECT_EQ(Reader.Find(u"k3000", Sizes), std::vector<std::int32_t>{});
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

TEST_F(KeyDirectoryFileTest, AddingAHeadwordRemovesTheDirectory) {
  SetUpScan();
  Lookups(Folder());
  ASSERT_TRUE(fs::exists(FFilePath));
  TFixedIndexOwner Owner(FormatVersion22);
  TMemoryStream Data(FData);
  TMemoryStream Index(FIndex);
  TLocalHeadwordIndex Headwords(Owner, &Data, &Index);
  // The index gets a directory file directly, with no counting wrapper.
  Headwords.SetKeyDirectory(
      std::make_unique<TKeyDirectoryFile>(Folder(), PublicationPath().string(), FormatVersion22));
  Headwords.BeginLoad(false);
  // Adding a headword to the loaded index removes the directory file at once and detaches the
  // directory from the index.
  Headwords.AddHeadword(u"Zebra", 20, 0);
  EXPECT_FALSE(fs::exists(FFilePath));
  EXPECT_FALSE(Headwords.HasKeyDirectory());
  Headwords.EndLoad();
  TSearchItem20 Item(u"zebra");
  EXPECT_EQ(Headwords.Search(Item), 1);
  // A search after the reload must not write a new directory.
  EXPECT_FALSE(fs::exists(FFilePath));
}

TEST(KeyDirectoryFolderTest, CacheFolderFollowsTheEnvironment) {
  const struct {
    const char* Own;
    const char* Xdg;
    const char* Home;
    const char* Expected;
  } Cases[] = {
      {"/own", "/xdg", "/home/u", "/own/keys"},
      {nullptr, "/xdg", "/home/u", "/xdg/quillon/keys"},
      {nullptr, "relative", "/home/u", "/home/u/.cache/quillon/keys"},
      {"", nullptr, "/home/u", "/home/u/.cache/quillon/keys"},
      {nullptr, nullptr, nullptr, ""},
  };
  // The cache-directory variable wins. XDG_CACHE_HOME is used only when it is an absolute path. An
  // empty own value falls through to HOME/.cache. With none of them set, the folder path is empty.
  for (const auto& Case : Cases) {
    test::TScopedEnvironment Environment;
    for (const auto& [Name, Value] :
         {std::pair{"QUILLON_CACHE_DIR", Case.Own}, std::pair{"XDG_CACHE_HOME", Case.Xdg},
          std::pair{"HOME", Case.Home}}) {
      if (Value != nullptr)
        Environment.Set(Name, Value);
      else
        Environment.Unset(Name);
    }
    EXPECT_EQ(DefaultKeyDirectoryFolder(), fs::path(Case.Expected)) << Case.Expected;
  }
}

}  // namespace
}  // namespace quillon
