#pragma once
// The result set of one analysis, and the one call that runs an analysis from start to
// end.

#include <memory>
#include <optional>
#include <vector>

#include "linguistics/LinguistX.h"

namespace quillon {

class TLXResults final {
 public:
  // Takes the analysis's language and results and frees the analysis.
  explicit TLXResults(std::unique_ptr<TLinguistX>& Analysis);
  // No result list.
  static TLXResults CreateEmpty(const TLxLanguage& Language);

  int Count() const { return FResults ? static_cast<int>(FResults->size()) : 0; }
  // Index < Count().
  const TLinguistXResult& Items(int Index) const {
    return (*FResults)[static_cast<std::size_t>(Index)];
  }
  const TLxLanguage& Language() const { return FLanguage; }
  const AnsiString& IdentifiedText() const { return FIdentifiedText; }

 private:
  explicit TLXResults(TLxLanguage Language) : FLanguage(std::move(Language)) {}
  TLxLanguage FLanguage;
  std::optional<std::vector<TLinguistXResult>> FResults;
  AnsiString FIdentifiedText;
};

// Word (in Context at byte Position, or alone with an empty context or a negative
// position) analysed in Language with the data below LinguistXFolder. Raises what
// TLinguistX raises.
TLXResults AnalyzeForms(const TLxLanguage& Language, const std::string& LinguistXFolder,
                        const AnsiString& Word, const AnsiString& Context, std::int32_t Position,
                        TLinguisticKit& Kit);

}  // namespace quillon
