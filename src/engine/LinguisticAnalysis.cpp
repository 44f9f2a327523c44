/*
 * Adapts the linguistic layer to the collection's word-analysis interface. Each Analyze call
 * builds the library's language pair, picks a folder and runs AnalyzeForms once on the kit. It
 * then copies the results into a plain TAnalysisResult. The kit is either owned (first
 * constructor) or borrowed (second), and FKit refers to the one in use in both cases.
 */
#include "engine/LinguisticAnalysis.h"

#include "linguistics/LXResults.h"
#include "linguistics/kit/LxKit.h"

namespace quillon {

// FOwnedKit is declared before FKit, so it already exists when FKit binds to it.
TLinguisticAnalysis::TLinguisticAnalysis(std::string DefaultFolder)
    : FDefaultFolder(std::move(DefaultFolder)),
      FOwnedKit(std::make_unique<TLxKit>()),
      FKit(*FOwnedKit) {}

TLinguisticAnalysis::TLinguisticAnalysis(std::string DefaultFolder, TLinguisticKit& Kit)
    : FDefaultFolder(std::move(DefaultFolder)), FKit(Kit) {}

TLinguisticAnalysis::~TLinguisticAnalysis() = default;

TAnalysisResult TLinguisticAnalysis::Analyze(const TLanguage& Language,
                                             const std::string& LinguistXPath,
                                             const AnsiString& Word, const AnsiString& Context,
                                             std::int32_t CursorPos) {
  const TLxLanguage LxLanguage{Language.Name(), Language.LinguistXName()};
  // An empty LinguistXPath falls back to the folder given at construction.
  const std::string& Folder = LinguistXPath.empty() ? FDefaultFolder : LinguistXPath;
  // Without a context there is nothing for a cursor to point into, so -1 is passed in place of
  // CursorPos.
  const TLXResults Results =
      AnalyzeForms(LxLanguage, Folder, Word, Context, Context.empty() ? -1 : CursorPos, FKit);
  TAnalysisResult Result;
  Result.IdentifiedText = Results.IdentifiedText();
  Result.Forms.reserve(static_cast<std::size_t>(Results.Count()));
  // Results are copied in the library's order, and a nonzero CommonFlag becomes true.
  for (int I = 0; I < Results.Count(); ++I) {
    const TLinguistXResult& Item = Results.Items(I);
    Result.Forms.push_back({Item.Form, Item.Category, Item.CommonFlag != 0, Item.Group, Item.Rank});
  }
  return Result;
}

}  // namespace quillon
