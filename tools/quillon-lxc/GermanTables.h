#pragma once
// Our own tables of German grammar that Hunspell's stems and affixes do not give: the
// strong and irregular verbs, the verb prefixes, and the closed word classes with their
// tags (STTS names) for the tagger.

#include <string_view>
#include <utility>

namespace quillon::lxc {

struct TStrongVerb {
  std::string_view Infinitive;
  std::string_view Past;        // first person singular past ("ging", "brachte")
  std::string_view Participle;  // "gegangen"
  std::string_view Present;     // stem of the 2nd/3rd person singular when it changes ("gib")
};

extern const TStrongVerb StrongVerbs[];
extern const std::size_t StrongVerbCount;

// Irregular present forms: (form, infinitive).
extern const std::pair<std::string_view, std::string_view> IrregularPresent[];
extern const std::size_t IrregularPresentCount;

extern const std::string_view SeparablePrefixes[];
extern const std::size_t SeparablePrefixCount;
extern const std::string_view InseparablePrefixes[];
extern const std::size_t InseparablePrefixCount;

// Closed-class words: (word, "TAG n TAG n").
extern const std::pair<std::string_view, std::string_view> ClosedWords[];
extern const std::size_t ClosedWordCount;

}  // namespace quillon::lxc
