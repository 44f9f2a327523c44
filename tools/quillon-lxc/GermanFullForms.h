#pragma once
// Readers of the German full-form lexicons that scripts/setup unpacks (JSON data
// packages derived from the German POS dictionary): nouns with every case and number,
// verbs with every finite and non-finite form (a separable verb's finite forms as stem
// and particle), and adjectives with every declined form of the positive.
//
// Each raises EqlFileException naming the file: 22105 (FileNotFound) when it is missing
// or not a regular file, 22003 (InvalidFormat) when it is not JSON of the expected
// shape (with the byte or the entry where it failed), when it passes MaxFullFormFile, or
// when a form is longer than MaxFullFormBytes or holds a control character or one of the
// marks of the analysis format ("[", "]", "#", "<", ">", "|", "+", "_").

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::lxc {

inline constexpr std::uint64_t MaxFullFormFile = 256ULL << 20;
inline constexpr std::size_t MaxFullFormBytes = 100;

struct TGermanNoun {
  std::string Lemma;
  // Forms[Case][Number]: case 0 to 3 nominative, genitive, dative, accusative; number 0
  // singular, 1 plural; empty where the lexicon has no form.
  std::array<std::array<std::string, 2>, 4> Forms;
};

struct TGermanVerbForm {
  std::string Form;      // "stehe"
  std::string Particle;  // the separated particle of a finite form ("auf"), else empty
  // "Inf", "Zu" (infinitive with zu), "Part1", "Part2", "Pres", "Past", "Subj1", "Subj2",
  // "Imp".
  std::string Feature;
};

struct TGermanVerb {
  std::string Lemma;
  std::vector<TGermanVerbForm> Forms;
  bool Separable = false;
};

struct TGermanAdjective {
  std::string Lemma;
  // The distinct declined forms of the positive, the lemma not among them.
  std::vector<std::string> Forms;
};

std::vector<TGermanNoun> ReadGermanNouns(const std::string& Path);
std::vector<TGermanVerb> ReadGermanVerbs(const std::string& Path);
std::vector<TGermanAdjective> ReadGermanAdjectives(const std::string& Path);

}  // namespace quillon::lxc
