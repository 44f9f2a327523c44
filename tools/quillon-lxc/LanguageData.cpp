/*
 * Collects a language's lexical data in memory maps: form analyses with weights, terms, word and
 * unknown-word tags, transitions, roles, properties, abbreviations and notices. Write turns them
 * into six data files and the text notices. Add, Remove and AddTerm maintain the form and term
 * maps, and Write writes whatever has been collected at that point.
 */
#include "LanguageData.h"

#include <algorithm>
#include <filesystem>

#include "linguistics/kit/LxAnalyzer.h"
#include "linguistics/kit/LxDataWriter.h"
#include "linguistics/kit/LxGrouper.h"
#include "linguistics/kit/LxTagger.h"
#include "linguistics/kit/LxTokenizer.h"
#include "platform/AtomicFile.h"

namespace quillon::lxc {

// An empty form or analysis is ignored, and a repeated analysis of the same form keeps its first
// weight.
void TLanguageData::Add(const std::string& Form, const std::string& Analysis, double Weight) {
  if (Form.empty() || Analysis.empty()) return;
  auto& List = FForms[Form];
  for (const auto& A : List) {
    if (A.Text == Analysis) return;
  }
  List.push_back({Analysis, Weight});
}

// A form whose last analysis goes is erased, so no form keeps an empty list.
void TLanguageData::Remove(const std::string& Form, const std::string& Analysis) {
  const auto It = FForms.find(Form);
  if (It == FForms.end()) return;
  std::erase_if(It->second, [&](const TAnalysis& A) { return A.Text == Analysis; });
  if (It->second.empty()) FForms.erase(It);
}

// Kinds accumulate in one string, and the check is a substring search, so a Kind already contained
// anywhere ("V" in "NV") is not appended again.
void TLanguageData::AddTerm(const std::string& Key, const std::string& Kind) {
  auto& Kinds = FTerms[Key];
  if (Kinds.find(Kind) == std::string::npos) Kinds += Kind;
}

// Analyses come back in insertion order, not by weight; an unknown form gives an empty list.
std::vector<std::string> TLanguageData::Analyses(const std::string& Form) const {
  std::vector<std::string> Out;
  if (const auto It = FForms.find(Form); It != FForms.end()) {
    for (const auto& A : It->second) Out.push_back(A.Text);
  }
  return Out;
}

// Each block writes one file, Folder/Name plus its extension, and its writer goes out of scope
// before the next block starts.
void TLanguageData::Write(const std::string& Folder, const std::string& Name) const {
  const std::string Base = Folder + "/" + Name;
  {
    TLxDataWriter Writer(LxAnalyzerKind);
    Writer.AddTable(LxFormTable);
    for (const auto& [Form, List] : FForms) {
      // A copy is sorted by descending weight, stable so that ties keep insertion order: a 0.2, b
      // 0.5 and c 0.2 give "b\na\nc".
      auto Sorted = List;
      std::stable_sort(Sorted.begin(), Sorted.end(),
                       [](const TAnalysis& A, const TAnalysis& B) { return A.Weight > B.Weight; });
      std::string Value;
      for (const auto& A : Sorted) {
        if (!Value.empty()) Value += '\n';
        Value += A.Text;
      }
      Writer.Set(LxFormTable, Form, std::move(Value));
    }
    for (const auto& [Key, Value] : FProperties) Writer.Set(LxPropertyTable, Key, Value);
    Writer.Save(Base + ".ia");
  }
  {
    TLxDataWriter Writer(LxTokenizerKind);
    Writer.AddTable(LxAbbreviationTable);
    // Abbreviations are stored as keys with empty values.
    for (const auto& A : FAbbreviations) Writer.Set(LxAbbreviationTable, A, "");
    Writer.Save(Base + ".tok");
  }
  {
    TLxDataWriter Writer(LxLexiconKind);
    Writer.AddTable(LxWordTable);
    Writer.AddTable(LxUnknownTable);
    for (const auto& [Key, Value] : FWordTags) Writer.Set(LxWordTable, Key, Value);
    for (const auto& [Key, Value] : FUnknownTags) Writer.Set(LxUnknownTable, Key, Value);
    Writer.Save(Base + ".clg");
  }
  {
    TLxDataWriter Writer(LxModelKind);
    Writer.AddTable(LxTransitionTable);
    for (const auto& [Key, Value] : FTransitions) Writer.Set(LxTransitionTable, Key, Value);
    for (const auto& [Key, Value] : FModelProperties) Writer.Set(LxFourCC("PROP"), Key, Value);
    Writer.Save(Base + ".hmm");
  }
  {
    TLxDataWriter Writer(LxDictionaryKind);
    Writer.AddTable(LxTermTable);
    for (const auto& [Key, Value] : FTerms) Writer.Set(LxTermTable, Key, Value);
    Writer.Save(Base + ".dct");
  }
  {
    TLxDataWriter Writer(LxGrouperKind);
    Writer.AddTable(LxRoleTable);
    for (const auto& [Key, Value] : FRoles) Writer.Set(LxRoleTable, Key, Value);
    Writer.Save(Base + ".npr");
  }
  // Each notice is written atomically under its own file name in Folder.
  for (const auto& [FileName, Text] : FNotices) {
    WriteFileAtomically(std::filesystem::path(Folder) / FileName, Text);
  }
}

}  // namespace quillon::lxc
