#pragma once
// Add-ons: small ini files (".qla") that each put a button on the viewer's add-on
// toolbar and send the search field's word somewhere else (a translation page, an
// encyclopaedia, an address template, the speech service). The list is read from
// machine-wide folders, which are only ever read, and from the user's own folder,
// where the user's add-ons and every changed choice are written.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

enum class TAddonKind : std::uint8_t {
  WebTranslation = 0,
  Encyclopaedia = 1,
  AddressTemplate = 2,
  AddressTemplate2 = 3,
  Speech = 4,
};

// One name=value line of a Settings or Config section, split at its first '='.
struct TAddonPair {
  std::string Name;
  std::string Value;
};

// One add-on file. Texts are UTF-8 (a file that is not valid UTF-8 is read in the ANSI
// code page).
struct TAddonItem {
  std::string Name;
  std::int32_t ID = -1;
  std::int32_t Kind = 0;  // only the low byte counts (KindByte)
  std::filesystem::path FileName;
  bool Active = true;
  std::string Description;
  std::string Logo;
  std::string Url;
  std::int32_t ImageIndex = -1;
  std::vector<TAddonPair> Config;
  std::vector<TAddonPair> Settings;

  std::uint8_t KindByte() const { return static_cast<std::uint8_t>(Kind & 0xFF); }
  // The file as read, and Active and Config as read, so that write-back only happens
  // when a choice changed.
  std::string Original;
  bool ActiveAsRead = true;
  std::vector<TAddonPair> ConfigAsRead;
};

class TAddonList {
 public:
  // ReadOnlyFolders are searched in order (machine-wide, never written); UserFolder holds
  // the user's own add-ons, and an add-on there replaces one of the same file name in
  // a read-only folder.
  TAddonList(std::vector<std::filesystem::path> ReadOnlyFolders, std::filesystem::path UserFolder);
  // Writes back (WriteBack) and frees the items. Failures to write are swallowed here:
  // call WriteBack first to see them.
  ~TAddonList();
  TAddonList(const TAddonList&) = delete;
  TAddonList& operator=(const TAddonList&) = delete;

  // The user's folder: $XDG_DATA_HOME/quillon/addons, or ~/.local/share/quillon/addons
  // when XDG_DATA_HOME is unset or not absolute.
  static std::filesystem::path DefaultUserFolder();
  // "/usr/share/quillon/addons" and ProgramFolder/"addons".
  static std::vector<std::filesystem::path> DefaultReadOnlyFolders(
      const std::filesystem::path& ProgramFolder);

  // Lists every "*.qla" file of the folders (regular files only) and returns how many
  // items there are; a missing folder adds none.
  int Load();
  // Reads every listed file. A file that vanished keeps its defaults. Raises EFileError
  // (platform/Exceptions.h) for a file that exists but cannot be read.
  void ReadAll();
  // Writes General/Active and the Config section of every item whose choices changed,
  // atomically, into the user's folder (under the item's file name). Raises EFileError.
  void WriteBack();

  int Count() const { return static_cast<int>(FItems.size()); }
  // nullptr when Index is out of range.
  TAddonItem* Items(int Index) const;
  // The first item with ID, nullptr when none.
  TAddonItem* Find(std::int32_t ID) const;

 private:
  std::vector<std::filesystem::path> FReadOnlyFolders;
  std::filesystem::path FUserFolder;
  std::vector<std::unique_ptr<TAddonItem>> FItems;
};

// Reads one add-on file into Item (FileName set by the caller). Returns false when the
// file does not exist.
bool ReadAddonFile(TAddonItem& Item);
// Item's file text with General/Active and the Config section replaced by Item's; the
// other lines stay as they were.
std::string AddonFileText(const TAddonItem& Item);

}  // namespace quillon
