#pragma once
// TCustomMenu: the user's own menu, read once at start-up from "CustomMenu.ini" in the
// program folder and shown in the viewer's menu (and later the tray menu) when defined.
//
//   [MenuItem]       MenuText=caption of the submenu ("Custom Menu")
//   [SubMenuItem1]   MenuText=item caption ("Menu1"), MenuAction=what the item opens
//   [SubMenuItem2]   ... numbered from 1; the list ends at the first missing number.
//
// Lines that are neither blank, a comment (';' or '#'), a [section] nor name=value are
// skipped and listed in Problems with their line numbers, the first MaxProblemsListed of
// them and then one line counting the rest (a binary file gives thousands). Names and
// sections are matched without regard to case; names and values are trimmed.
//
// Opening an item's action is the program's business (OpenCustomMenuAction): only this
// file, which the user writes, ever names what is opened.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {

struct TCustomMenuItem {
  std::string Caption;
  std::string Action;
};

class TCustomMenu {
 public:
  inline static const char* const FileName = "CustomMenu.ini";
  static constexpr std::size_t MaxProblemsListed = 20;
  // Items beyond this many are left out and counted in Problems: more make no menu a
  // person can use, and a menu takes time quadratic in its items to build.
  static constexpr std::int32_t MaxItems = 1000;

  // Reads Folder/CustomMenu.ini. Defined() is true when the file exists and has the
  // section MenuItem. A file that cannot be read, is no plain file (a named pipe, a
  // device, a folder) or holds more than MaxTextSize bytes is listed in Problems and
  // defines no menu; nothing of it is read.
  void Load(const std::filesystem::path& Folder);
  // The same over the text of the file (Path names it in Problems).
  void LoadFromText(const std::string& Text, const std::string& Path = FileName);

  const std::string& Caption() const { return FCaption; }
  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  // nullptr when Index is out of range.
  const TCustomMenuItem* Items(std::int32_t Index) const;
  bool Defined() const { return FDefined; }
  // "CustomMenu.ini line 3: ..." for each line skipped.
  const std::vector<std::string>& Problems() const { return FProblems; }

 private:
  std::string FCaption = "Custom Menu";
  std::vector<TCustomMenuItem> FItems;
  bool FDefined = false;
  std::vector<std::string> FProblems;
};

}  // namespace quillon
