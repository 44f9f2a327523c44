#pragma once
// The data of one language as the compiler gathers it, and the writing of the kit's
// files from it: NAME.ia (forms to analyses), NAME.tok (abbreviations), NAME.clg and
// NAME.hmm (tagger lexicon and model), NAME.dct (multi-word terms), NAME.npr (group
// roles of the tagger's tags).

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon::lxc {

class TLanguageData {
 public:
  // Adds Analysis ("lemma[Tag]") to Form unless it is there already. Weight orders a
  // form's analyses (higher first; equal weights keep the order of adding).
  void Add(const std::string& Form, const std::string& Analysis, double Weight = 0);
  void Remove(const std::string& Form, const std::string& Analysis);
  bool Has(const std::string& Form) const { return FForms.count(Form) != 0; }
  // The analyses of Form so far.
  std::vector<std::string> Analyses(const std::string& Form) const;
  std::size_t FormCount() const { return FForms.size(); }

  // A multi-word term in lower case and a kind of it ("N", "C" or "V"; a term of several
  // kinds keeps each).
  void AddTerm(const std::string& Key, const std::string& Kind);
  void AddAbbreviation(const std::string& Word) { FAbbreviations.push_back(Word); }
  // Tagger lexicon: a word's tag counts ("TAG n TAG n"), an unknown word class's.
  void SetWordTags(const std::string& Word, const std::string& Counts) { FWordTags[Word] = Counts; }
  void SetUnknownTags(const std::string& Class, const std::string& Counts) {
    FUnknownTags[Class] = Counts;
  }
  // Tagger model: the next-tag probabilities after Tag ("TAG p TAG p").
  void SetTransitions(const std::string& Tag, const std::string& Next) { FTransitions[Tag] = Next; }
  void SetModelProperty(const std::string& Key, const std::string& Value) {
    FModelProperties[Key] = Value;
  }
  void SetRole(const std::string& Tag, const std::string& Role) { FRoles[Tag] = Role; }
  void SetProperty(const std::string& Key, const std::string& Value) { FProperties[Key] = Value; }
  // A text file written beside the data files (the licence of a source), as FileName.
  void AddNotice(const std::string& FileName, std::string Text) {
    FNotices[FileName] = std::move(Text);
  }

  // Writes the six files into Folder as Name plus extension, and the notices.
  void Write(const std::string& Folder, const std::string& Name) const;

 private:
  struct TAnalysis {
    std::string Text;
    double Weight;
  };
  std::unordered_map<std::string, std::vector<TAnalysis>> FForms;
  std::map<std::string, std::string> FTerms, FWordTags, FUnknownTags, FTransitions,
      FModelProperties, FRoles, FProperties, FNotices;
  std::vector<std::string> FAbbreviations;
};

}  // namespace quillon::lxc
