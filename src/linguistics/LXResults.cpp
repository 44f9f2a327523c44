/*
 * Moves the language, results and identified text out of a finished analysis into a result set,
 * then destroys the analysis. AnalyzeForms runs create, SetInput and Analyze, then hands the
 * analysis to that constructor.
 */
#include "linguistics/LXResults.h"

namespace quillon {

TLXResults::TLXResults(std::unique_ptr<TLinguistX>& Analysis)
    : FLanguage(Analysis->Language()),
      FResults(Analysis->TakeResults()),
      FIdentifiedText(Analysis->IdentifiedText()) {
  // Leaves the caller's pointer null.
  Analysis.reset();
}

TLXResults TLXResults::CreateEmpty(const TLxLanguage& Language) { return TLXResults(Language); }

TLXResults AnalyzeForms(const TLxLanguage& Language, const std::string& LinguistXFolder,
                        const AnsiString& Word, const AnsiString& Context, std::int32_t Position,
                        TLinguisticKit& Kit) {
  auto Analysis = TLinguistX::CreateAnalysis(Language, LinguistXFolder, Kit);
  Analysis->SetInput(Word, Context, Position);
  Analysis->Analyze();
  return TLXResults(Analysis);
}

}  // namespace quillon
