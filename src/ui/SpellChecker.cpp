/*
 * Opens Hunspell dictionary pairs behind the TSpellChecker interface and finds which pair a
 * configured name stands for. FindPair is the one search shared by opening, naming and the
 * setting. It tries the plain name, its legacy mapping and en_US in each folder, then falls back
 * to the alphabetically first installed pair. InstalledSpellCheckers lists every pair the same
 * folders hold.
 */
#include "ui/SpellChecker.h"

#include <algorithm>
#include <hunspell.hxx>
#include <optional>
#include <system_error>

namespace quillon {

namespace {

namespace fs = std::filesystem;

class THunspellChecker final : public TSpellChecker {
 public:
  THunspellChecker(const fs::path& Aff, const fs::path& Dic, std::string Name)
      : FHunspell(Aff.c_str(), Dic.c_str()), FName(std::move(Name)) {}

  bool Check(const std::string& Word) const override {
    // An empty word counts as known without asking Hunspell.
    return Word.empty() || FHunspell.spell(Word);
  }
  std::vector<std::string> Suggest(const std::string& Word) const override {
    if (Word.empty()) return {};
    return FHunspell.suggest(Word);
  }
  const std::string& Name() const override { return FName; }

 private:
  // Hunspell's look-ups are not const, though they change nothing we can see.
  mutable Hunspell FHunspell;
  std::string FName;
};

// The error_code overloads make a missing folder or file give false instead of throwing.
bool HasPair(const fs::path& Folder, const std::string& Name) {
  std::error_code Error;
  return fs::is_regular_file(Folder / (Name + ".aff"), Error) &&
         fs::is_regular_file(Folder / (Name + ".dic"), Error);
}

// The main dictionaries the older checker was configured with, by file name.
std::string HunspellName(std::string Name) {
  // The cast to unsigned char keeps bytes above 127 valid for tolower. For example, "American.ADM"
  // becomes "american.adm" and maps to "en_US".
  std::transform(Name.begin(), Name.end(), Name.begin(),
                 [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
  static const std::pair<const char*, const char*> Legacy[] = {
      {"american.adm", "en_US"}, {"british.adm", "en_GB"},  {"deutsch.adm", "de_DE"},
      {"german.adm", "de_DE"},   {"francais.adm", "fr_FR"}, {"french.adm", "fr_FR"},
      {"espanol.adm", "es_ES"},  {"spanish.adm", "es_ES"},  {"italian.adm", "it_IT"},
      {"dutch.adm", "nl_NL"},    {"swedish.adm", "sv_SE"},  {"danish.adm", "da_DK"},
      {"norsk.adm", "nb_NO"}};
  for (const auto& [Old, New] : Legacy)
    if (Name == Old) return New;
  // A name with no legacy entry gives an empty string, which FindPair skips.
  return {};
}

}  // namespace

namespace {

// The folder and name of the pair Name stands for (see OpenSpellChecker); nullopt when
// none is installed.
std::optional<std::pair<fs::path, std::string>> FindPair(const std::string& Name,
                                                         const std::vector<fs::path>& Folders) {
  std::vector<fs::path> Search = Folders;
  if (Search.empty()) Search = {"/usr/share/hunspell", "/usr/share/myspell/dicts"};
  std::vector<std::string> Wanted;
  // Only a plain name: a path from the settings must not reach outside the folders.
  if (!Name.empty() && Name.find_first_of("/\\") == std::string::npos) {
    // The stem drops any extension. "en_GB.dic" gives "en_GB", and "american.adm" gives
    // "american", which the mapping below then covers.
    Wanted.push_back(fs::path(Name).stem().string());
    if (std::string Mapped = HunspellName(Name); !Mapped.empty()) Wanted.push_back(Mapped);
  }
  Wanted.emplace_back("en_US");
  // Each candidate is tried in every folder before the next candidate is tried, so a name found in
  // any folder beats en_US found in the first.
  for (const std::string& Candidate : Wanted)
    for (const fs::path& Folder : Search)
      if (HasPair(Folder, Candidate)) return std::pair{Folder, Candidate};
  std::error_code Error;
  // Folders are tried in order, and the first folder holding any pair wins, even if a later folder
  // has an alphabetically earlier name. A folder that cannot be read yields no names.
  for (const fs::path& Folder : Search) {
    std::vector<std::string> Names;
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
      if (It->path().extension() == ".dic" && HasPair(Folder, It->path().stem().string()))
        Names.push_back(It->path().stem().string());
    std::sort(Names.begin(), Names.end());
    if (!Names.empty()) return std::pair{Folder, Names.front()};
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<TSpellChecker> OpenSpellChecker(const std::string& Name,
                                                const std::vector<fs::path>& Folders) {
  const auto Found = FindPair(Name, Folders);
  if (!Found) return nullptr;
  const auto& [Folder, Pair] = *Found;
  // The dictionary's name is the pair's file stem, such as "en_US", not the name that was asked
  // for.
  return std::make_unique<THunspellChecker>(Folder / (Pair + ".aff"), Folder / (Pair + ".dic"),
                                            Pair);
}

std::string SpellCheckerName(const std::string& Name, const std::vector<fs::path>& Folders) {
  // This runs the same search as OpenSpellChecker without loading the dictionary.
  const auto Found = FindPair(Name, Folders);
  return Found ? Found->second : std::string();
}

std::vector<std::string> InstalledSpellCheckers(const std::vector<fs::path>& Folders) {
  std::vector<fs::path> Search = Folders;
  if (Search.empty()) Search = {"/usr/share/hunspell", "/usr/share/myspell/dicts"};
  std::vector<std::string> Names;
  std::error_code Error;
  for (const fs::path& Folder : Search)
    for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
      if (It->path().extension() == ".dic" && HasPair(Folder, It->path().stem().string()))
        Names.push_back(It->path().stem().string());
  std::sort(Names.begin(), Names.end());
  // A pair installed in both folders appears once after sorting and removing repeats.
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  return Names;
}

}  // namespace quillon
