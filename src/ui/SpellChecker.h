#pragma once
// TSpellChecker: what the viewer asks of a spelling dictionary (is this word known,
// what could have been meant), kept apart from the library that answers (Hunspell), so
// that the windows never see its types.
//
// Dictionaries are the system's Hunspell pairs (NAME.aff and NAME.dic) in the usual
// folders. The configured name may be an old main-dictionary name ("american.adm");
// names that match no installed pair fall back to American English, then to the first
// pair found.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

class TSpellChecker {
 public:
  virtual ~TSpellChecker() = default;
  // Words are UTF-8. An empty word is correct.
  virtual bool Check(const std::string& Word) const = 0;
  // Suggestions, best first; empty when there are none.
  virtual std::vector<std::string> Suggest(const std::string& Word) const = 0;
  // The dictionary's name (its file name without extension).
  virtual const std::string& Name() const = 0;
};

// Opens the dictionary Name (see above) from Folders (the system's Hunspell folders
// when empty). nullptr when no dictionary is installed or it cannot be read.
std::unique_ptr<TSpellChecker> OpenSpellChecker(
    const std::string& Name, const std::vector<std::filesystem::path>& Folders = {});

// The name of the dictionary OpenSpellChecker would open for Name; empty when none.
std::string SpellCheckerName(const std::string& Name,
                             const std::vector<std::filesystem::path>& Folders = {});

// The dictionaries installed in Folders (the system's Hunspell folders when empty):
// their names ("en_US"), sorted, each once.
std::vector<std::string> InstalledSpellCheckers(
    const std::vector<std::filesystem::path>& Folders = {});

}  // namespace quillon
