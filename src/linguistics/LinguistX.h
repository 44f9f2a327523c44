#pragma once
// The linguistic analysis of one word (and the sentence it stands in) in one language:
// the forms worth looking up, ranked. One TLinguistX serves one lookup in one language:
// CreateAnalysis, SetInput, Analyze, then TLXResults takes the results and frees it.
//
// The work is done by the units beside this one: TLxConfiguration (the ini files),
// TLxLanguageKit (the kit and the language's data files), TPhraseAnalysis (the word in
// its sentence) and the decoding of the analyser's answers (AnalysisDecoding.h). The kit
// sees UTF-8; the analysis's own text is in the program's code page.
//
// Failures raise EqlLinguistXException 22500 (the phrase analysis failed), 22501 (the
// kit's library failed to start), 22502 (a data file is missing), 22503 (the analyzer
// file is unusable), and EQuillonException 22504 (a lookup failed); each carries the
// language's name as Argument and the places it passed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linguistics/LinguistXResult.h"
#include "linguistics/LxConfiguration.h"
#include "linguistics/LxLanguageKit.h"
#include "linguistics/kit/LinguisticKit.h"
#include "platform/Text.h"
#include "storage/MemIniStream.h"

namespace quillon {

class TLinguistX final {
 public:
  // Reads Default.ini and the language's ini file (a missing file reads as empty). The
  // kit is not owned and must outlive the analysis. Raises what reading an existing ini
  // file raises.
  static std::unique_ptr<TLinguistX> CreateAnalysis(const TLxLanguage& Language,
                                                    const std::string& LinguistXFolder,
                                                    TLinguisticKit& Kit);
  // Over ini files already read; a null one reads as empty.
  TLinguistX(const TLxLanguage& Language, const std::string& LinguistXFolder, TLinguisticKit& Kit,
             std::unique_ptr<TMemIniStream> DefaultIni, std::unique_ptr<TMemIniStream> LanguageIni);
  TLinguistX(TLxLanguage Language, const std::string& LinguistXFolder, TLinguisticKit& Kit,
             TLxConfiguration Configuration);
  TLinguistX(const TLinguistX&) = delete;
  TLinguistX& operator=(const TLinguistX&) = delete;

  // Clears the results. Position: the byte offset of Word in Context, negative when
  // unknown (then only the word is analysed).
  void SetInput(const AnsiString& Word, const AnsiString& Context, std::int32_t Position);
  // The number of results, sorted by group, then rank. Raises the codes above. A sentence
  // the phrase analysis cannot use (no tokens, fewer than MinTokens) falls back to the
  // word alone, the sentence's token at the cursor in place of Word.
  int Analyze();

  const TLxLanguage& Language() const { return FLanguage; }
  const AnsiString& IdentifiedText() const { return FIdentifiedText; }
  const std::vector<TLinguistXResult>& Results() const { return FResults; }
  std::vector<TLinguistXResult> TakeResults() { return std::move(FResults); }
  const TLxConfiguration& Configuration() const { return FConfiguration; }
  bool SubGroups() const { return FConfiguration.SubGroups(); }
  bool MWT() const { return FConfiguration.MWT(); }
  std::int32_t MinTokens() const { return FConfiguration.MinTokens(); }
  const std::string& LanguageFolder() const { return FKit.Folder(); }

 private:
  TLxLanguage FLanguage;
  TLxConfiguration FConfiguration;
  TLxLanguageKit FKit;
  std::int32_t FPosition = -1;
  std::vector<TLinguistXResult> FResults;
  AnsiString FContext;
  AnsiString FWord;
  AnsiString FIdentifiedText;
};

}  // namespace quillon
