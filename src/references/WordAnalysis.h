#pragma once
// What the reference collection asks of the linguistic analysis: for a word (and the
// sentence it stands in) in one language, the forms worth looking up. The linguistic
// layer implements it above this one; the engine wires it in. Without it the
// collection runs TNoAnalysis, and only the literal word is looked up.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "references/Language.h"

namespace quillon {

// One analysed form. Results come sorted by Group, then Rank.
struct TAnalysedForm {
  AnsiString Form;
  // Category flags of the search item (16 NOUN ... 32768 VERB).
  std::uint16_t Category = 0;
  // False for a proper name: then every wanted category is not required.
  bool CommonFlag = true;
  std::int32_t Group = 0;
  std::int32_t Rank = 0;
};

struct TAnalysisResult {
  std::vector<TAnalysedForm> Forms;
  // The word or phrase the analysis settled on; may be empty.
  AnsiString IdentifiedText;
};

class TWordAnalysis {
 public:
  virtual ~TWordAnalysis() = default;
  // Analyses Word at CursorPos (0-based, in characters) of Context in Language, with
  // the linguistic data below LinguistXPath. Raises EQuillonException when the
  // analysis fails (the collection reports it and goes on with the literal word);
  // std::bad_alloc and anything else propagate.
  virtual TAnalysisResult Analyze(const TLanguage& Language, const std::string& LinguistXPath,
                                  const AnsiString& Word, const AnsiString& Context,
                                  std::int32_t CursorPos) = 0;
};

// Yields no forms.
class TNoAnalysis final : public TWordAnalysis {
 public:
  TAnalysisResult Analyze(const TLanguage& /*Language*/, const std::string& /*LinguistXPath*/,
                          const AnsiString& /*Word*/, const AnsiString& /*Context*/,
                          std::int32_t /*CursorPos*/) override {
    return {};
  }
};

}  // namespace quillon
