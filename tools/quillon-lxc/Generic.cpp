#include "Hunspell.h"
#include "Languages.h"

namespace quillon::lxc {

namespace {
// Enough for every inflected form of a verb. Continuation suffixes and prefixes are left
// out: in Italian and Spanish they stack clitics and elisions ("dell'") on every form,
// millions of forms that are rarely looked up.
constexpr std::size_t MaxFormsPerStem = 100;
}  // namespace

void BuildGeneric(const std::string& Share, const std::string& Dictionary, TLanguageData& Data) {
  // Without part-of-speech data every analysis and every tag is "Word": the tagger
  // then passes each form through, and no noun groups are made.
  Data.SetModelProperty("start", "PP");
  Data.SetModelProperty("default", "Word");
  Data.SetTransitions("PP", "Word 1");
  Data.SetTransitions("Word", "Word 1");
  if (Dictionary.empty()) return;
  THunspellDictionary Hunspell(Share + "/hunspell/" + Dictionary + ".aff",
                               Share + "/hunspell/" + Dictionary + ".dic");
  Hunspell.Expand(
      [&](const THunspellDictionary::TForm& F) {
        // Forms that only build compounds end in a hyphen; they are no words of their own.
        if (F.Form.ends_with("-") || F.Stem.ends_with("-")) return;
        Data.Add(F.Form, F.Stem + "[Word]");
      },
      THunspellDictionary::TLimits{MaxFormsPerStem, false, false});
}

}  // namespace quillon::lxc
