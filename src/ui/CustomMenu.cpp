/*
 * Reads the custom menu file into a caption, an item list and a problem list. Load reads the whole
 * file and passes its text to LoadFromText. LoadFromText first gathers every section's keys into
 * maps keyed in lower case, and only then picks the MenuItem section and the numbered SubMenuItem
 * sections out of them, so sections may stand in any order in the file.
 */
#include "ui/CustomMenu.h"

#include <map>
#include <string_view>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/IniText.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {

void TCustomMenu::Load(const std::filesystem::path& Folder) {
  const std::filesystem::path Path = Folder / FileName;
  std::string Text;
  try {
    // A named pipe or a device in the file's place would hold the start-up, and a
    // huge file would be read whole: both are refused before any byte is read.
    if (!ReadWholeFile(Path, Text, MaxTextSize)) {
      LoadFromText({});
      return;
    }
  } catch (const EQuillonException& Error) {
    LoadFromText({});
    // LoadFromText has just cleared the problems, so this entry is set after it; the menu stays
    // undefined.
    FProblems = {Path.string() + ": cannot be read (" + Error.what() + ")"};
    return;
  }
  LoadFromText(Text, Path.string());
}

void TCustomMenu::LoadFromText(const std::string& Text, const std::string& Path) {
  // Every field is reset first, so a second load keeps nothing of the first.
  FCaption = "Custom Menu";
  FItems.clear();
  FDefined = false;
  FProblems.clear();
  // Section (lower case) to its keys (lower case); the first of a repeated key counts.
  std::map<std::string, std::map<std::string, std::string>> Sections;
  std::map<std::string, std::string>* Current = nullptr;
  std::size_t Unlisted = 0;
  std::string_view Body = Text;
  // A byte-order mark is what some editors put at the start of UTF-8 text.
  if (Body.starts_with("\xEF\xBB\xBF")) Body.remove_prefix(3);
  ReadIniText(
      Body, TIniLayout::Trimmed,
      [&](const TIniLine& Line) {
        // Only the first MaxProblemsListed problems get a line of their own; the rest are only
        // counted in Unlisted.
        const auto Problem = [&](const char* What) {
          if (FProblems.size() < MaxProblemsListed)
            FProblems.push_back(Path + " line " + std::to_string(Line.Number) + ": " + What);
          else
            ++Unlisted;
        };
        // "[Name" and "[Name]=x" are sections gone wrong, not values.
        if (Line.Text.front() == '[' &&
            (Line.Kind != TIniLine::TKind::Section || Line.Name.empty())) {
          Problem("a section name must stand in brackets");
          // Values that follow, up to the next good section, then belong to no section and are
          // reported.
          Current = nullptr;
          return;
        }
        switch (Line.Kind) {
          case TIniLine::TKind::Section:
            // A section named again, in any case, reopens the same map, so with [MenuItem]
            // MenuText=A and a later [menuitem] MenuText=B the caption stays A.
            Current = &Sections[AsciiLower(Line.Name)];
            return;
          case TIniLine::TKind::Value:
            if (Line.Name.empty()) {
              Problem("expected Name=Value");
            } else if (Current == nullptr) {
              Problem("a value outside any section");
            } else {
              Current->emplace(AsciiLower(Line.Name), std::string(Line.Value));
            }
            return;
          case TIniLine::TKind::Other:
            Problem("expected Name=Value");
            return;
        }
      },
      ";#");
  // With 25 bad lines, 20 are listed and then one line reads "5 more lines skipped".
  if (Unlisted > 0)
    FProblems.push_back(Path + ": " + std::to_string(Unlisted) + " more lines skipped");

  const auto Menu = Sections.find("menuitem");
  if (Menu == Sections.end()) return;
  if (const auto Caption = Menu->second.find("menutext"); Caption != Menu->second.end())
    FCaption = Caption->second;
  // Items are taken from 1 upward while the numbered section exists, so SubMenuItem1, 2 and 4 give
  // two items.
  for (int N = 1;; ++N) {
    const auto Item = Sections.find("submenuitem" + std::to_string(N));
    if (Item == Sections.end()) break;
    if (N > MaxItems) {
      // More counts section N and the unbroken run after it: with 1003 items, N is 1001 and More
      // ends at 3.
      int More = 1;
      while (Sections.contains("submenuitem" + std::to_string(N + More))) ++More;
      FProblems.push_back(Path + ": " + std::to_string(More) + " more items left out (at most " +
                          std::to_string(MaxItems) + ")");
      break;
    }
    TCustomMenuItem Entry;
    const auto Caption = Item->second.find("menutext");
    // A missing MenuText gives "Menu" and the number, as in Menu3; a missing MenuAction leaves
    // Action empty.
    Entry.Caption = Caption != Item->second.end() ? Caption->second : "Menu" + std::to_string(N);
    if (const auto Action = Item->second.find("menuaction"); Action != Item->second.end())
      Entry.Action = Action->second;
    FItems.push_back(std::move(Entry));
  }
  // A MenuItem section alone, with no numbered sections, still defines a menu with no items.
  FDefined = true;
}

const TCustomMenuItem* TCustomMenu::Items(std::int32_t Index) const {
  // Count is the size of the item vector, so valid indices run from 0 to Count() - 1.
  if (Index < 0 || Index >= Count()) return nullptr;
  return &FItems[static_cast<std::size_t>(Index)];
}

}  // namespace quillon
