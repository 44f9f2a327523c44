#pragma once
// The kit's lexical analysis: a word form to its analyses "lemma[Tag][Tag]…". Forms the
// lexicon holds are read from it; in a language with compounds (German) a capitalised
// word the lexicon lacks is split into parts it knows ("Haus[Noun]#Tür[Noun]"; a part
// with an ending or a linking element as written, its lemma after the compound:
// "Arbeits[Noun]#Zimmer[Noun]", "Arbeit[Noun]"), the last part never one of the file's
// suffixes ("Student" + "Innen"); a
// multi-word text that is not a term of the lexicon is read as a verb with a separated
// particle ("kommt morgen an": the term "kommt an").

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linguistics/kit/LxDataFile.h"

namespace quillon {

inline constexpr std::uint32_t LxAnalyzerKind = LxFourCC("LEXI");
// Tables of the analyzer file: word forms to analyses ("\n" between them), properties.
inline constexpr std::uint32_t LxFormTable = LxFourCC("FORM");
inline constexpr std::uint32_t LxPropertyTable = LxFourCC("PROP");

class TLxAnalyzer final {
 public:
  // Raises EqlFileException 22003 when Data has no form table.
  explicit TLxAnalyzer(std::shared_ptr<const TLxDataFile> Data);

  // The analyses of Word, best first; empty when the kit does not know it. Raises
  // EqlFileException 22101 when the file is damaged where the lookup reads.
  std::vector<std::string> Analyze(std::string_view Word) const;

 private:
  std::vector<std::string_view> Forms(std::string_view Word) const;
  // Lemmas: the lemmas of parts that stand as written (an inflected form, a linking
  // element), each a reading after the compound's.
  bool SplitCompound(std::string_view Word, int Depth, std::vector<std::string>& Parts,
                     std::vector<std::string>& Lemmas) const;
  bool HeadParts(std::string_view Head, int Depth, std::vector<std::string>& Parts,
                 std::vector<std::string>& Lemmas) const;

  std::shared_ptr<const TLxDataFile> FData;
  const TLxDataFile::TTable* FForms;
  bool FCompounds = false;
  std::size_t FMinPart = 3;
  std::vector<std::string> FLinks;
  std::vector<std::string> FSuffixes;
};

}  // namespace quillon
