#pragma once
// Readers of the Debian data the compiler builds from: WordNet's index and exception
// files, and the tagged lexicon and tag transitions of Lingua::EN::Tagger (YAML of one
// mapping per line).

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon::lxc {

// WordNet parts of speech as bits.
namespace WordNetPos {
inline constexpr std::uint8_t Noun = 1, Verb = 2, Adj = 4, Adv = 8;
}

struct TWordNet {
  // Lemma (lower case, words joined by blanks) to its parts of speech.
  std::unordered_map<std::string, std::uint8_t> Lemmas;
  // Irregular form to (lemma, part of speech), in file order.
  std::vector<std::tuple<std::string, std::string, std::uint8_t>> Exceptions;
};
// Reads index.* and *.exc from Folder. Raises EqlFileException when one is missing.
TWordNet ReadWordNet(const std::string& Folder);

// One YAML line "key: { a: 1, b: 2 }" per entry: key to (name, number) pairs.
std::map<std::string, std::vector<std::pair<std::string, double>>> ReadFlowYaml(
    const std::string& Path);

// Text of a whole file. Raises EqlFileException when it cannot be read.
std::string ReadTextFile(const std::string& Path);

}  // namespace quillon::lxc
