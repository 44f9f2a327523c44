#pragma once
// The analysis the reference collection asks for the forms of a word, over the
// linguistic layer: one TLinguistX run per word and language (AnalyzeForms) on a kit
// that this object owns or is given.

#include <memory>
#include <string>

#include "linguistics/kit/LinguisticKit.h"
#include "references/WordAnalysis.h"

namespace quillon {

class TLinguisticAnalysis final : public TWordAnalysis {
 public:
  // The real kit (TLxKit), owned. DefaultFolder: the linguistic folder used when a
  // lookup names none (an empty LinguistXPath).
  explicit TLinguisticAnalysis(std::string DefaultFolder);
  // Kit is not owned and must outlive the analysis (tests give a scripted kit).
  TLinguisticAnalysis(std::string DefaultFolder, TLinguisticKit& Kit);
  ~TLinguisticAnalysis() override;
  TLinguisticAnalysis(const TLinguisticAnalysis&) = delete;
  TLinguisticAnalysis& operator=(const TLinguisticAnalysis&) = delete;

  // CursorPos counts code-page characters, which are the analysis's bytes. Raises what
  // AnalyzeForms raises (the EQuillonException family for failures of the analysis).
  TAnalysisResult Analyze(const TLanguage& Language, const std::string& LinguistXPath,
                          const AnsiString& Word, const AnsiString& Context,
                          std::int32_t CursorPos) override;

 private:
  std::string FDefaultFolder;
  std::unique_ptr<TLinguisticKit> FOwnedKit;
  TLinguisticKit& FKit;
};

}  // namespace quillon
