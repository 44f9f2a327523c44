#pragma once
// The builders of each language's data. Share is the root of the installed Debian data
// ("/usr/share"). Each raises EqlFileException when a source file is missing.

#include <string>

#include "LanguageData.h"

namespace quillon::lxc {

// WordNet lemmas, irregular forms and multi-word lemmas; Hunspell en_US inflection;
// the Lingua::EN::Tagger lexicon and tag transitions.
void BuildEnglish(const std::string& Share, TLanguageData& Data);
// The German full-form lexicons (see GermanFullForms.h) as the authority on the forms
// they hold; Hunspell de_DE, our strong-verb and separable-prefix tables and compound
// splitting for the rest. Raises as ReadGerman* when a lexicon is missing or damaged.
struct TGermanFullFormFiles {
  std::string Nouns, Verbs, Adjectives;
};
void BuildGerman(const std::string& Share, const TGermanFullFormFiles& FullForms,
                 TLanguageData& Data);
// The base forms of a Hunspell dictionary (Dictionary: "fr", "es_ES", …); with an empty
// name the literal-only set (no forms).
void BuildGeneric(const std::string& Share, const std::string& Dictionary, TLanguageData& Data);

// English regular inflection: the candidate forms of a lemma (to be checked against
// words the sources attest).
std::vector<std::string> EnglishVerbForms(const std::string& Verb);
std::vector<std::string> EnglishNounForms(const std::string& Noun);
std::vector<std::string> EnglishAdjectiveForms(const std::string& Adjective);

}  // namespace quillon::lxc
