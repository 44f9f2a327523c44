#include "ui/CustomMenu.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace quillon {

namespace {

std::string Trim(const std::string& Text) {
  const auto First = Text.find_first_not_of(" \t\r");
  if (First == std::string::npos) return {};
  return Text.substr(First, Text.find_last_not_of(" \t\r") - First + 1);
}

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  return Text;
}

}  // namespace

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
    FProblems = {Path.string() + ": cannot be read (" + Error.what() + ")"};
    return;
  }
  LoadFromText(Text, Path.string());
}

void TCustomMenu::LoadFromText(const std::string& Text, const std::string& Path) {
  FCaption = "Custom Menu";
  FItems.clear();
  FDefined = false;
  FProblems.clear();
  // Section (lower case) to its keys (lower case); the first of a repeated key counts.
  std::map<std::string, std::map<std::string, std::string>> Sections;
  std::map<std::string, std::string>* Current = nullptr;
  std::istringstream Lines(Text);
  std::string Line;
  std::size_t Unlisted = 0;
  for (int Number = 1; std::getline(Lines, Line); ++Number) {
    if (Number == 1 && Line.rfind("\xEF\xBB\xBF", 0) == 0) Line.erase(0, 3);
    const std::string Trimmed = Trim(Line);
    if (Trimmed.empty() || Trimmed.front() == ';' || Trimmed.front() == '#') continue;
    const auto Problem = [&](const char* What) {
      if (FProblems.size() < MaxProblemsListed)
        FProblems.push_back(Path + " line " + std::to_string(Number) + ": " + What);
      else
        ++Unlisted;
    };
    if (Trimmed.front() == '[') {
      if (Trimmed.back() != ']' || Trim(Trimmed.substr(1, Trimmed.size() - 2)).empty()) {
        Problem("a section name must stand in brackets");
        Current = nullptr;
        continue;
      }
      Current = &Sections[Lower(Trim(Trimmed.substr(1, Trimmed.size() - 2)))];
      continue;
    }
    const auto Equals = Trimmed.find('=');
    if (Equals == std::string::npos || Trim(Trimmed.substr(0, Equals)).empty()) {
      Problem("expected Name=Value");
      continue;
    }
    if (Current == nullptr) {
      Problem("a value outside any section");
      continue;
    }
    Current->emplace(Lower(Trim(Trimmed.substr(0, Equals))), Trim(Trimmed.substr(Equals + 1)));
  }
  if (Unlisted > 0)
    FProblems.push_back(Path + ": " + std::to_string(Unlisted) + " more lines skipped");

  const auto Menu = Sections.find("menuitem");
  if (Menu == Sections.end()) return;
  if (const auto Caption = Menu->second.find("menutext"); Caption != Menu->second.end())
    FCaption = Caption->second;
  for (int N = 1;; ++N) {
    const auto Item = Sections.find("submenuitem" + std::to_string(N));
    if (Item == Sections.end()) break;
    if (N > MaxItems) {
      int More = 1;
      while (Sections.contains("submenuitem" + std::to_string(N + More))) ++More;
      FProblems.push_back(Path + ": " + std::to_string(More) + " more items left out (at most " +
                          std::to_string(MaxItems) + ")");
      break;
    }
    TCustomMenuItem Entry;
    const auto Caption = Item->second.find("menutext");
    Entry.Caption = Caption != Item->second.end() ? Caption->second : "Menu" + std::to_string(N);
    if (const auto Action = Item->second.find("menuaction"); Action != Item->second.end())
      Entry.Action = Action->second;
    FItems.push_back(std::move(Entry));
  }
  FDefined = true;
}

const TCustomMenuItem* TCustomMenu::Items(std::int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return &FItems[static_cast<std::size_t>(Index)];
}

}  // namespace quillon
