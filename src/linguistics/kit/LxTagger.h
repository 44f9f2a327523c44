#pragma once
// The kit's part-of-speech tagger: a bigram hidden Markov model decoded by Viterbi over
// the tags a lexicon gives each word (tag counts; unknown words by their shape), and a
// client dictionary of multi-word terms that joins them: contiguous terms ("ice
// cream"), and a verb with a particle that closes its clause ("looked the word up",
// "kommt morgen an"). A verb term is joined only where its first word is tagged as a
// verb ("fenced in the garden", not "the fences in the field").

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "linguistics/kit/LinguisticKit.h"
#include "linguistics/kit/LxDataFile.h"

namespace quillon {

inline constexpr std::uint32_t LxLexiconKind = LxFourCC("TAGL");
inline constexpr std::uint32_t LxModelKind = LxFourCC("HMMM");
inline constexpr std::uint32_t LxDictionaryKind = LxFourCC("DICT");
// Lexicon: word to "TAG count TAG count…"; word-shape class to the same.
inline constexpr std::uint32_t LxWordTable = LxFourCC("WORD");
inline constexpr std::uint32_t LxUnknownTable = LxFourCC("UNKN");
// Model: previous tag to "TAG probability…"; properties "start" (the tag before a
// sentence), "default" (the tag of a word nothing else tags) and "capfirst" ("1": a
// capitalised first word the lexicon lacks is classed as capitalised), "particlefinal"
// ("1": see FParticleFinal), "verbtags" (the blank-separated beginnings of the verb tags;
// "V" when absent).
inline constexpr std::uint32_t LxTransitionTable = LxFourCC("TRAN");
// Dictionary: a term in lower case (words joined by blanks) to the letters of its kinds:
// "N" (a noun or other term, joined where its words stand together), "C" (a verb term
// joined where its words stand together: "go home"), "V" (a verb whose particle may also
// stand at the end of its clause).
inline constexpr std::uint32_t LxTermTable = LxFourCC("TERM");

class TLxTagger final {
 public:
  // Dictionary may be null. Raises EqlFileException 22003 when a file lacks its table.
  TLxTagger(std::shared_ptr<const TLxDataFile> Lexicon, std::shared_ptr<const TLxDataFile> Model,
            std::shared_ptr<const TLxDataFile> Dictionary);

  // As TLinguisticKit::Tag. Raises EqlFileException 22101 when a file is damaged where
  // it reads.
  std::vector<std::string> Tag(std::string_view Text, std::span<const TLxToken> Tokens,
                               bool JoinTerms) const;

 private:
  struct TCandidate {
    std::string Tag;
    double Weight;
  };
  std::vector<TCandidate> Candidates(std::string_view Word, bool First) const;
  // Rows of the model parsed once per Tag call: Viterbi asks for the same few rows many
  // times.
  using TRows =
      std::map<std::string, std::vector<std::pair<std::string_view, double>>, std::less<>>;
  double Transition(TRows& Rows, const std::string& From, const std::string& To) const;
  void JoinTerms(std::string_view Text, std::span<const TLxToken> Tokens,
                 std::vector<std::string>& Tags) const;
  bool IsVerbTag(std::string_view Tag) const;

  std::shared_ptr<const TLxDataFile> FLexicon;
  std::shared_ptr<const TLxDataFile> FModel;
  std::shared_ptr<const TLxDataFile> FDictionary;
  const TLxDataFile::TTable* FWords;
  const TLxDataFile::TTable* FUnknown;
  const TLxDataFile::TTable* FTransitions;
  const TLxDataFile::TTable* FTerms = nullptr;
  std::string FStart = "PP";
  std::string FDefault = "NN";
  // A capitalised first word is read by its shape like any other, and a capitalised
  // word inside the sentence never as its lower-case form (German nouns).
  bool FCapitalFirst = false;
  // A particle is joined to its verb only at the end of its clause, also right after it
  // (German "ging nach Hause" is no "nachgehen").
  bool FParticleFinal = false;
  std::vector<std::string> FVerbTags{"V"};
};

}  // namespace quillon
