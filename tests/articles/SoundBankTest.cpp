/*
 * Checks TSoundBank, which opens a bank folder holding Soundbank.ini. Its RootFolder names the
 * folder of recordings, and its FILES lines map headwords to files under that folder. A first open
 * without FILES scans the recordings and writes the index, and later opens only read it. Play
 * hands the resolved path to a TSoundFilePlayer; here that player only records the paths it gets.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <vector>

#include "articles/SoundBank.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::ReadFileBytes;
using test::TTempDir;
using test::WriteFileBytes;

// Records each path it is asked to play, so tests can see which file a headword led to, or that
// none was played.
class TRecordingPlayer : public TSoundFilePlayer {
 public:
  void PlayFile(const std::filesystem::path& Path) override { Played.push_back(Path); }
  std::vector<std::filesystem::path> Played;
};

// A sounds tree that mixes recordings with a text file, a file named only .wav, an upper-case
// extension and a hidden folder, so the scan's choices show in the index.
struct TBank {
  TTempDir Temp;
  std::filesystem::path Sounds = Temp / "sounds";
  TBank() {
    std::filesystem::create_directories(Sounds / "sub");
    std::filesystem::create_directories(Sounds / ".hidden");
    WriteFileBytes(Sounds / "hus.wav", "RIFF");
    WriteFileBytes(Sounds / "sub" / "house#2.mp3", "ID3");
    WriteFileBytes(Sounds / "sub" / "Blå.WAV", "RIFF");
    WriteFileBytes(Sounds / ".wav", "RIFF");
    WriteFileBytes(Sounds / "notes.txt", "x");
    WriteFileBytes(Sounds / ".hidden" / "secret.wav", "RIFF");
  }
};

// The first start on a bank without FILES lists its recordings, writes them into the
// index, and finds them by exact headword.
TEST(SoundBankTest, BuildsTheIndexOnTheFirstStart) {
  TBank Bank;
  // RootFolder may end in a backslash.
  WriteFileBytes(Bank.Temp / "Soundbank.ini", "[GENERAL]\r\nRootFolder=sounds\\\r\n");
  TRecordingPlayer Player;
  TSoundBank Sounds;
  ASSERT_TRUE(Sounds.Open(Bank.Temp.Path(), &Player));
  const std::string Index = ReadFileBytes(Bank.Temp / "Soundbank.ini");
  // A headword is the file name without its extension and without a #N suffix. .wav and .mp3 count
  // in any case, and subfolder paths are written with '/'. notes.txt, the file .wav and the hidden
  // folder are left out.
  EXPECT_NE(Index.find("[FILES]\nhus=hus.wav\nBlå=sub/Blå.WAV\nhouse=sub/house#2.mp3\n"),
            std::string::npos)
      << Index;
  struct TCase {
    const char* Headword;
    bool Has;
  };
  const TCase Cases[] = {{"hus", true},    {"Hus", false},    {"house", true}, {"Blå", true},
                         {"notes", false}, {"secret", false}, {"", false}};
  // Lookup is by exact headword: case counts, and an empty headword finds nothing.
  for (const auto& Case : Cases)
    EXPECT_EQ(Sounds.HasSound(Case.Headword), Case.Has) << Case.Headword;
  EXPECT_TRUE(Sounds.Play("house"));
  ASSERT_EQ(Player.Played.size(), 1U);
  EXPECT_EQ(Player.Played[0], Bank.Sounds / "sub" / "house#2.mp3");

  // A second start only reads the index.
  TSoundBank Again;
  ASSERT_TRUE(Again.Open(Bank.Temp.Path(), &Player));
  // The index stays byte for byte as the first open wrote it.
  EXPECT_EQ(ReadFileBytes(Bank.Temp / "Soundbank.ini"), Index);
}

TEST(SoundBankTest, FilesLinesAsTheyStand) {
  TBank Bank;
  // Lines without '=', with an empty name or with an empty path add nothing, and backslashes in
  // paths work as separators.
  WriteFileBytes(Bank.Temp / "Soundbank.ini",
                 "[GENERAL]\nRootFolder=sounds/\n[FILES]\nhus=hus.wav\nno equals sign\n=x.wav\n"
                 "empty=\ngone=gone.wav\nescape=../../etc/passwd\nabsolute=/etc/passwd\n"
                 "[OTHER]\nlater=sub\\house#2.mp3\nhus=sub\\Blå.WAV\n");
  TRecordingPlayer Player;
  TSoundBank Sounds;
  ASSERT_TRUE(Sounds.Open(Bank.Temp.Path(), &Player));
  EXPECT_TRUE(Sounds.HasSound("later"));  // lines after FILES count, whatever section
  EXPECT_FALSE(Sounds.HasSound("no equals sign"));
  EXPECT_FALSE(Sounds.HasSound("empty"));
  EXPECT_TRUE(Sounds.Play("hus"));  // the later line replaced the earlier
  EXPECT_EQ(Player.Played.back(), Bank.Sounds / "sub" / "Blå.WAV");
  // A listed file that is missing, a path that climbs out of the sound folder with .., and an
  // absolute path are each refused without calling the player.
  EXPECT_FALSE(Sounds.Play("gone"));
  EXPECT_FALSE(Sounds.Play("escape"));
  EXPECT_FALSE(Sounds.Play("absolute"));
  // Only the one play of hus reached the player.
  EXPECT_EQ(Player.Played.size(), 1U);
}

TEST(SoundBankTest, EmptyBanks) {
  struct TCase {
    const char* Name;
    const char* Index;  // nullptr: no index file
  };
  // None of these banks opens: one has no index, one names a root folder that does not exist, and
  // one has a FILES section with no lines.
  const TCase Cases[] = {
      {"no index", nullptr},
      {"sound folder missing", "[GENERAL]\nRootFolder=nowhere/\n[FILES]\nhus=hus.wav\n"},
      {"no recordings listed", "[GENERAL]\nRootFolder=sounds/\n[FILES]\n"},
  };
  for (const auto& Case : Cases) {
    TBank Bank;
    if (Case.Index != nullptr) WriteFileBytes(Bank.Temp / "Soundbank.ini", Case.Index);
    TSoundBank Sounds;
    EXPECT_FALSE(Sounds.Open(Bank.Temp.Path(), nullptr)) << Case.Name;
    // After a failed Open, Play returns false.
    EXPECT_FALSE(Sounds.Play("hus")) << Case.Name;
  }
}

// A bank installed where this user cannot write is indexed in memory for the run.
TEST(SoundBankTest, AReadOnlyBankIsIndexedInMemory) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes anywhere";
  TBank Bank;
  const std::string Index = "[GENERAL]\nRootFolder=sounds/\n";
  WriteFileBytes(Bank.Temp / "Soundbank.ini", Index);
  ::chmod(Bank.Temp.Path().c_str(), 0555);
  TSoundBank Sounds;
  const bool Loaded = Sounds.Open(Bank.Temp.Path(), nullptr);
  ::chmod(Bank.Temp.Path().c_str(), 0755);
  EXPECT_TRUE(Loaded);
  // hus is found even though the index has no FILES section, so the scan's result is kept in
  // memory.
  EXPECT_TRUE(Sounds.HasSound("hus"));
  // The index file is left as it was.
  EXPECT_EQ(ReadFileBytes(Bank.Temp / "Soundbank.ini"), Index);
}

}  // namespace
}  // namespace quillon
