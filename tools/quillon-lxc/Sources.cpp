/*
 * Loads the source files the language builders read. ReadTextFile takes each file whole as text,
 * and the two readers then parse that text line by line. ReadWordNet merges the four parts of
 * speech into one lemma table of bit sets and one list of irregular forms. ReadFlowYaml turns each
 * one-line mapping into an ordered list of name and number pairs. A missing file stops either
 * reader through ReadTextFile's exception.
 */
#include "Sources.h"

#include <fstream>
#include <sstream>

#include "platform/Exceptions.h"

namespace quillon::lxc {

// Binary mode keeps the bytes unchanged, line endings included, and the whole file is held in
// memory.
std::string ReadTextFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    Raise<EqlFileException>(ErrorCode::FileNotFound, "quillon-lxc", "cannot read '" + Path + "'");
  }
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Buffer.str();
}

namespace {
// WordNet joins the words of a lemma with underscores, so "ice_cream" becomes "ice cream", the
// form the lemma table is keyed by.
std::string Spaced(std::string Text) {
  for (char& C : Text) {
    if (C == '_') C = ' ';
  }
  return Text;
}
}  // namespace

TWordNet ReadWordNet(const std::string& Folder) {
  TWordNet Net;
  const std::pair<const char*, std::uint8_t> Parts[] = {{"noun", WordNetPos::Noun},
                                                        {"verb", WordNetPos::Verb},
                                                        {"adj", WordNetPos::Adj},
                                                        {"adv", WordNetPos::Adv}};
  for (const auto& [Name, Pos] : Parts) {
    std::istringstream Index(ReadTextFile(Folder + "/index." + Name));
    std::string Line;
    while (std::getline(Index, Line)) {
      // Skips empty lines and lines that begin with a blank. The lemma is the first field, up to
      // the first blank.
      if (Line.empty() || Line[0] == ' ') continue;
      // OR-ing collects a lemma's parts across the four index files: a lemma in both index.noun
      // and index.verb ends with 1 | 2 = 3.
      Net.Lemmas[Spaced(Line.substr(0, Line.find(' ')))] |= Pos;
    }
    std::istringstream Exceptions(ReadTextFile(Folder + "/" + Name + ".exc"));
    while (std::getline(Exceptions, Line)) {
      std::istringstream Fields(Line);
      std::string Form, Lemma;
      // A line is a form followed by one or more lemmas, and each lemma adds its own entry.
      if (!(Fields >> Form)) continue;
      while (Fields >> Lemma) Net.Exceptions.emplace_back(Spaced(Form), Spaced(Lemma), Pos);
    }
  }
  return Net;
}

std::map<std::string, std::vector<std::pair<std::string, double>>> ReadFlowYaml(
    const std::string& Path) {
  std::map<std::string, std::vector<std::pair<std::string, double>>> Out;
  std::istringstream In(ReadTextFile(Path));
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.empty() || Line.starts_with("---")) continue;
    std::string Key;
    std::size_t At = 0;
    // A quoted key ends at the next quote of the same kind and may contain ": "; an unquoted key
    // ends at the first ": ".
    if (Line[0] == '"' || Line[0] == '\'') {
      const auto End = Line.find(Line[0], 1);
      if (End == std::string::npos) continue;
      Key = Line.substr(1, End - 1);
      At = End + 1;
    } else {
      At = Line.find(": ");
      if (At == std::string::npos) continue;
      Key = Line.substr(0, At);
    }
    const auto Open = Line.find('{', At);
    const auto Close = Line.rfind('}');
    // The body is what lies between the first "{" after the key and the last "}"; a line missing
    // either is skipped.
    if (Open == std::string::npos || Close == std::string::npos || Close < Open) continue;
    std::istringstream Body(Line.substr(Open + 1, Close - Open - 1));
    std::string Item;
    // Taken before the items, so a key with an empty body still appears with no pairs, and a
    // repeated key appends to its earlier pairs.
    auto& Pairs = Out[Key];
    while (std::getline(Body, Item, ',')) {
      const auto Colon = Item.find(':');
      if (Colon == std::string::npos) continue;
      std::string Name = Item.substr(0, Colon);
      Name.erase(0, Name.find_first_not_of(' '));
      Name.erase(Name.find_last_not_of(' ') + 1);
      // Each item is split at its first colon and the name is trimmed of blanks; atof gives 0
      // where no number can be read, and " NN: 0.25" gives ("NN", 0.25).
      Pairs.emplace_back(Name, std::atof(Item.c_str() + Colon + 1));
    }
  }
  return Out;
}

}  // namespace quillon::lxc
