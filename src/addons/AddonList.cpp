/*
 * Gathers add-on files ending in ".qla" from the read-only folders and then the user folder, reads
 * each one's INI text into an item, and writes changed choices back into the user folder. Load
 * only collects file names, and an item's other fields stay at their defaults until ReadAll reads
 * the files. WriteBack compares each item's Active and Config against the snapshots taken when it
 * was read, and rebuilds the file from the kept original text. The destructor runs WriteBack and
 * swallows std::exception, so a failed write at exit is silent.
 */
#include "addons/AddonList.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/IniText.h"
#include "platform/Text.h"

namespace quillon {

namespace {

// Add-on files are a few hundred bytes; anything near this is not one.
constexpr std::int64_t MaxAddonFileSize = 1 << 20;

// The error_code overload makes an entry whose status cannot be read count as not an add-on
// instead of throwing; the extension is compared ignoring ASCII case.
bool IsAddonFile(const std::filesystem::directory_entry& Entry) {
  std::error_code Error;
  return Entry.is_regular_file(Error) &&
         SameTextAscii(Entry.path().extension().string(), std::string(".qla"));
}

// std::stol reads leading digits only: "12abc" gives 12, while "abc" or an out-of-range number
// throws and yields Default.
std::int32_t ToInt(std::string_view Text, std::int32_t Default) {
  try {
    std::size_t Used = 0;
    const long Value = std::stol(std::string(Text), &Used);
    return Used == 0 ? Default : static_cast<std::int32_t>(Value);
  } catch (const std::exception&) {
    return Default;
  }
}

// Any other word, such as "on" or an empty value, falls back to Default.
bool ToBool(std::string_view Text, bool Default) {
  const std::string Lower = AsciiLower(Text);
  if (Lower == "1" || Lower == "true" || Lower == "yes") return true;
  if (Lower == "0" || Lower == "false" || Lower == "no") return false;
  return Default;
}

// Bytes that are not valid UTF-8 are treated as 8-bit ANSI text and converted.
std::string Utf8Text(std::string Bytes) {
  if (IsValidUtf8(Bytes)) return Bytes;
  return AnsiToUtf8(AnsiString(Bytes));
}

}  // namespace

TAddonList::TAddonList(std::vector<std::filesystem::path> ReadOnlyFolders,
                       std::filesystem::path UserFolder)
    : FReadOnlyFolders(std::move(ReadOnlyFolders)), FUserFolder(std::move(UserFolder)) {}

TAddonList::~TAddonList() {
  try {
    WriteBack();
  } catch (const std::exception&) {
    // The program is ending; the choices are lost but nothing else is.
  }
}

// XDG_DATA_HOME is used only when it is an absolute path; otherwise the path is built under HOME,
// or under "/" when HOME is unset.
std::filesystem::path TAddonList::DefaultUserFolder() {
  const char* Data = std::getenv("XDG_DATA_HOME");
  if (Data != nullptr && Data[0] == '/') return std::filesystem::path(Data) / "quillon" / "addons";
  const char* Home = std::getenv("HOME");
  return std::filesystem::path(Home != nullptr ? Home : "/") / ".local" / "share" / "quillon" /
         "addons";
}

std::vector<std::filesystem::path> TAddonList::DefaultReadOnlyFolders(
    const std::filesystem::path& ProgramFolder) {
  return {"/usr/share/quillon/addons", ProgramFolder / "addons"};
}

// An unreadable or missing folder ends that folder's scan without an error. Files are sorted by
// full path within each folder, and the user folder is scanned last so its copies win.
int TAddonList::Load() {
  FItems.clear();
  std::vector<std::filesystem::path> Folders = FReadOnlyFolders;
  Folders.push_back(FUserFolder);
  for (const auto& Folder : Folders) {
    std::error_code Error;
    std::vector<std::filesystem::path> Files;
    for (std::filesystem::directory_iterator It(Folder, Error), End; !Error && It != End;
         It.increment(Error)) {
      if (IsAddonFile(*It)) Files.push_back(It->path());
    }
    std::sort(Files.begin(), Files.end());
    for (auto& File : Files) {
      // A later folder's add-on of the same file name replaces the earlier one: the
      // user's copy holds the user's choices.
      auto Same = std::find_if(FItems.begin(), FItems.end(), [&](const auto& Item) {
        return Item->FileName.filename() == File.filename();
      });
      // The replacement keeps the earlier item's position in the list, so indexes follow the first
      // folder that had the name.
      auto Item = std::make_unique<TAddonItem>();
      Item->FileName = File;
      if (Same != FItems.end()) {
        *Same = std::move(Item);
      } else {
        FItems.push_back(std::move(Item));
      }
    }
  }
  return Count();
}

// Answers false when the file cannot be read within MaxAddonFileSize. Section names ignore case,
// and Settings and Config keep every line in order, with a non-value line stored as a Name with an
// empty Value.
bool ReadAddonFile(TAddonItem& Item) {
  std::string Bytes;
  if (!ReadWholeFile(Item.FileName, Bytes, MaxAddonFileSize)) return false;
  Item.Original = Utf8Text(std::move(Bytes));
  std::string Section;
  ReadIniText(Item.Original, TIniLayout::Trimmed, [&](const TIniLine& Line) {
    if (Line.Kind == TIniLine::TKind::Section) {
      Section = AsciiLower(Line.Name);
      return;
    }
    if (Section == "settings" || Section == "config") {
      TAddonPair Pair;
      if (Line.Kind == TIniLine::TKind::Value) {
        Pair = {std::string(Line.Name), std::string(Line.Value)};
      } else {
        Pair.Name = std::string(Line.Text);
      }
      (Section == "config" ? Item.Config : Item.Settings).push_back(std::move(Pair));
      return;
    }
    if (Line.Kind != TIniLine::TKind::Value) return;
    const std::string Key = AsciiLower(Line.Name);
    if (Section == "general") {
      if (Key == "name") Item.Name = Line.Value;
      if (Key == "id") Item.ID = ToInt(Line.Value, -1);
      if (Key == "type") Item.Kind = ToInt(Line.Value, 0);
      if (Key == "description") Item.Description = Line.Value;
      if (Key == "logo") Item.Logo = Line.Value;
      if (Key == "active") Item.Active = ToBool(Line.Value, true);
    } else if (Section == "generic" && Key == "url") {
      Item.Url = Line.Value;
    }
  });
  // These snapshots are what WriteBack compares against to decide whether an item changed.
  Item.ActiveAsRead = Item.Active;
  Item.ConfigAsRead = Item.Config;
  return true;
}

// Copies the original line by line, turning CRLF into LF. It replaces the Config section's body at
// its header with the current Config and rewrites each Active line in General.
std::string AddonFileText(const TAddonItem& Item) {
  std::string Out;
  std::string Section;
  bool ActiveWritten = false;
  bool ConfigWritten = false;
  const auto WriteConfig = [&] {
    Out += "[Config]\n";
    for (const auto& Pair : Item.Config) Out += Pair.Name + "=" + Pair.Value + "\n";
    ConfigWritten = true;
  };
  const auto EndSection = [&] {
    // When General had no Active line, one is added at the end of that section, before the next
    // header.
    if (Section == "general" && !ActiveWritten) {
      Out += std::string("Active=") + (Item.Active ? "1" : "0") + "\n";
      ActiveWritten = true;
    }
  };
  std::size_t At = 0;
  while (At < Item.Original.size()) {
    std::size_t End = Item.Original.find('\n', At);
    if (End == std::string::npos) End = Item.Original.size();
    std::string Line = Item.Original.substr(At, End - At);
    At = End + 1;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const TIniLine Kind = ClassifyIniLine(Line, TIniLayout::Trimmed);
    if (Kind.Kind == TIniLine::TKind::Section) {
      EndSection();
      Section = AsciiLower(Kind.Name);
      if (Section == "config") {
        WriteConfig();
        continue;
      }
    } else if (Section == "config") {
      continue;
    } else if (Section == "general" && Kind.Kind == TIniLine::TKind::Value &&
               AsciiLower(Kind.Name) == "active") {
      Out += std::string("Active=") + (Item.Active ? "1" : "0") + "\n";
      ActiveWritten = true;
      continue;
    }
    Out += Line + "\n";
  }
  EndSection();
  // A file with no General section at all, e.g. only "[Generic]\nUrl=x", gets
  // "[General]\nActive=1" appended.
  if (!ActiveWritten) Out += std::string("[General]\nActive=") + (Item.Active ? "1" : "0") + "\n";
  if (!ConfigWritten && !Item.Config.empty()) WriteConfig();
  return Out;
}

void TAddonList::ReadAll() {
  for (auto& Item : FItems) ReadAddonFile(*Item);
}

void TAddonList::WriteBack() {
  for (auto It = FItems.rbegin(); It != FItems.rend(); ++It) {
    TAddonItem& Item = **It;
    const bool Changed =
        Item.Active != Item.ActiveAsRead || Item.Config.size() != Item.ConfigAsRead.size() ||
        !std::equal(
            Item.Config.begin(), Item.Config.end(), Item.ConfigAsRead.begin(),
            [](const auto& A, const auto& B) { return A.Name == B.Name && A.Value == B.Value; });
    // Items with empty Original are skipped, which covers items never read and empty files.
    if (!Changed || Item.Original.empty()) continue;
    std::filesystem::create_directories(FUserFolder);
    const std::filesystem::path Target = FUserFolder / Item.FileName.filename();
    // The file always goes to the user folder with mode 0600, even when it was read from a
    // read-only folder.
    WriteFileAtomically(Target, AddonFileText(Item), 0600);
    Item.FileName = Target;
    // Pointing FileName at the new file and resetting the snapshots makes a second WriteBack with
    // no new changes write nothing.
    Item.Original = AddonFileText(Item);
    Item.ActiveAsRead = Item.Active;
    Item.ConfigAsRead = Item.Config;
  }
}

// Answers nullptr for an index outside 0 to Count() - 1.
TAddonItem* TAddonList::Items(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(Index)].get();
}

// Answers the first item in list order with that ID; unparsable IDs are stored as -1 and all match
// -1.
TAddonItem* TAddonList::Find(std::int32_t ID) const {
  for (const auto& Item : FItems) {
    if (Item->ID == ID) return Item.get();
  }
  return nullptr;
}

}  // namespace quillon
