/*
 * Loads a sound bank's index, finds the sound folder it names and maps headwords to recordings.
 * Open stores the folder and player, then calls Load. Load reads the index once for
 * GENERAL/RootFolder and checks for a FILES section. When FILES is missing, Load builds one with
 * BuildFilesSection, which walks the sound folder recursively in sorted order, and tries to write
 * the index back. Load then reads each line after "[FILES]" into FSounds. SoundFile and Play look
 * a headword up in FSounds, keep the path inside the sound folder and hand it to the player.
 */
#include "articles/SoundBank.h"

#include <algorithm>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/IniText.h"
#include "platform/Text.h"

namespace quillon {

namespace {

constexpr const char* IndexName = "Soundbank.ini";
// Upper bound handed to ReadWholeFile: 64 << 20 = 67,108,864 bytes.
constexpr std::int64_t MaxIndexSize = std::int64_t{64} << 20;

// Bytes that already validate as UTF-8 are kept; anything else is taken as code-page text and
// converted, so section names, keys and FSounds entries are always UTF-8.
std::string Utf8Text(std::string Bytes) {
  if (IsValidUtf8(Bytes)) return Bytes;
  return AnsiToUtf8(AnsiString(Bytes));
}

// Index paths were written with '\' between folders.
std::string PortablePath(std::string Path) {
  std::replace(Path.begin(), Path.end(), '\\', '/');
  return Path;
}

// The index lines in the order first found, and where each headword's line is.
struct TIndexLines {
  std::vector<std::pair<std::string, std::string>> Lines;
  std::unordered_map<std::string, std::size_t> At;
};

// Sub is the path below Root walked so far, ending in "/" unless empty; it becomes the prefix of
// each recorded path. An iteration error ends the listing silently with the entries read so far.
// Sorting makes the index order, and which duplicate wins, independent of the file system's
// listing order.
void Walk(const std::filesystem::path& Root, const std::string& Sub, TIndexLines& Index) {
  std::error_code Error;
  std::vector<std::filesystem::directory_entry> Entries;
  for (std::filesystem::directory_iterator It(Root / Sub, Error), End; !Error && It != End;
       It.increment(Error)) {
    Entries.push_back(*It);
  }
  std::sort(Entries.begin(), Entries.end());
  for (const auto& Entry : Entries) {
    const std::string Name = Entry.path().filename().string();
    if (Name.empty() || Name[0] == '.') continue;
    std::error_code Kind;
    // Links are not followed: a link to a parent folder would walk for ever.
    if (Entry.is_directory(Kind) && !Entry.is_symlink(Kind)) {
      Walk(Root, Sub + Name + "/", Index);
      continue;
    }
    if (!Entry.is_regular_file(Kind)) continue;
    const std::string Extension = AsciiLower(Entry.path().extension().string());
    if (Extension != ".wav" && Extension != ".mp3") continue;
    // Examples: "apple#2.wav" gives "apple", "apple.wav" gives "apple", and "#1.wav" gives "#1",
    // because a '#' at position 0 is not taken as a separator.
    const std::size_t Hash = Name.find('#');
    std::string Headword = Hash != std::string::npos && Hash >= 1
                               ? Name.substr(0, Hash)
                               : Name.substr(0, Name.size() - Extension.size());
    if (Headword.empty()) continue;
    // A later recording of the same word replaces the earlier line.
    const auto [Same, Inserted] = Index.At.try_emplace(Headword, Index.Lines.size());
    if (Inserted) {
      Index.Lines.emplace_back(Headword, Sub + Name);
    } else {
      Index.Lines[Same->second].second = Sub + Name;
    }
  }
}

}  // namespace

bool TSoundBank::Open(const std::filesystem::path& Folder, TSoundFilePlayer* Player) {
  FFolder = Folder;
  FPlayer = Player;
  FLoaded = Load();
  return FLoaded;
}

// Produces text such as "[FILES]\napple=sub/apple#2.wav\n", with paths relative to FSoundFolder
// and joined by '/'.
std::string TSoundBank::BuildFilesSection() const {
  TIndexLines Index;
  Walk(FSoundFolder, "", Index);
  std::string Out = "[FILES]\n";
  for (const auto& [Headword, Path] : Index.Lines)
    Out.append(Headword).append("=").append(Path).append("\n");
  return Out;
}

// Returns false when the index cannot be read, the sound folder is not a directory, or no usable
// FILES line exists.
bool TSoundBank::Load() {
  const std::filesystem::path Index = FFolder / IndexName;
  std::string Bytes;
  if (!ReadWholeFile(Index, Bytes, MaxIndexSize)) return false;
  std::string Text = Utf8Text(std::move(Bytes));
  std::string Section;
  std::string Root;
  bool HasFiles = false;
  // Section names are upper-cased, so "[general]" and "[Files]" also match. A later RootFolder
  // line overwrites an earlier one.
  ReadIniText(Text, TIniLayout::Trimmed, [&](const TIniLine& Line) {
    if (Line.Kind == TIniLine::TKind::Section) {
      Section = AsciiUpper(Line.Name);
      HasFiles = HasFiles || Section == "FILES";
    } else if (Section == "GENERAL" && Line.Kind == TIniLine::TKind::Value &&
               SameTextAscii(Line.Name, std::string_view("RootFolder"))) {
      Root = PortablePath(std::string(Line.Value));
    }
  });
  // relative_path drops any root, so "/snd" also resolves to FFolder/snd. An empty or missing
  // RootFolder means the resource folder itself.
  FSoundFolder = FFolder / std::filesystem::path(Root).relative_path();
  std::error_code Error;
  if (!std::filesystem::is_directory(FSoundFolder, Error)) return false;
  if (!HasFiles) {
    // Without this newline, "[FILES]" would be joined to the index's last line and not be found by
    // the scan below.
    if (!Text.empty() && Text.back() != '\n') Text += '\n';
    Text += BuildFilesSection();
    try {
      WriteFileAtomically(Index, Text);
    } catch (const EFileError&) {
      // A bank installed read-only: the index lives in memory for this run.
    }
  }
  // Lines are split on '\r' or '\n' separately, so "\r\n" yields an empty line, which the '='
  // check then skips. Lines are not trimmed here, so "[FILES]" must match exactly apart from
  // letter case.
  bool InFiles = false;
  std::size_t At = 0;
  while (At < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", At);
    if (End == std::string::npos) End = Text.size();
    const std::string_view Line(Text.data() + At, End - At);
    At = End + 1;
    // From "[FILES]" on every line is a sound, whatever section follows.
    if (!InFiles) {
      InFiles = SameTextAscii(Line, std::string_view("[FILES]"));
      continue;
    }
    const std::size_t Equals = Line.find('=');
    // Lines with no '=', an empty headword or an empty path are skipped.
    if (Equals == std::string_view::npos || Equals == 0 || Equals + 1 == Line.size()) continue;
    FSounds.SetValue(AnsiString(Line.substr(0, Equals)),
                     AnsiString(PortablePath(std::string(Line.substr(Equals + 1)))));
  }
  return FSounds.ItemCount() > 0;
}

bool TSoundBank::HasSound(std::string_view Headword) const {
  return FSounds.Exists(AnsiString(Headword));
}

// The check rejects any ".." part, even one that would stay inside, such as "a/../b.wav".
std::filesystem::path TSoundBank::SoundFile(std::string_view Headword) const {
  const AnsiString* Relative = FSounds.Find(AnsiString(Headword));
  if (Relative == nullptr) return {};
  const std::filesystem::path Path(Relative->View());
  // An index line must not reach outside the sound folder.
  if (Path.is_absolute()) return {};
  for (const auto& Part : Path) {
    if (Part == "..") return {};
  }
  return FSoundFolder / Path;
}

// The file's existence is checked on each call, so a recording deleted after loading returns false
// instead of reaching the player.
bool TSoundBank::Play(std::string_view Headword) {
  if (FPlayer == nullptr) return false;
  const std::filesystem::path Path = SoundFile(Headword);
  std::error_code Error;
  if (Path.empty() || !std::filesystem::is_regular_file(Path, Error)) return false;
  FPlayer->PlayFile(Path);
  return true;
}

}  // namespace quillon
