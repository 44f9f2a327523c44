/*
 * Runs one lookup's analysis. The constructors build the configuration from the ini files and a
 * language kit over the language's data folder, and SetInput stores the word and its sentence.
 * Analyze tries the phrase analysis first and otherwise decodes the analyser's answers for the
 * word alone. Each Analyze call replaces the results and the identified text.
 */
#include "linguistics/LinguistX.h"

#include "linguistics/AnalysisDecoding.h"
#include "linguistics/PhraseAnalysis.h"

namespace quillon {

namespace {

std::string FolderOf(const std::string& LinguistXFolder, const TLxLanguage& Language) {
  // LinguistXFolder/NAME, the folder whose NAME.ini the configuration reads.
  return LinguistXFolder + "/" + AnsiToUtf8(Language.LinguistXName);
}

}  // namespace

std::unique_ptr<TLinguistX> TLinguistX::CreateAnalysis(const TLxLanguage& Language,
                                                       const std::string& LinguistXFolder,
                                                       TLinguisticKit& Kit) {
  return std::make_unique<TLinguistX>(
      Language, LinguistXFolder, Kit,
      TLxConfiguration::Load(LinguistXFolder, Language.LinguistXName));
}

TLinguistX::TLinguistX(const TLxLanguage& Language, const std::string& LinguistXFolder,
                       TLinguisticKit& Kit, std::unique_ptr<TMemIniStream> DefaultIni,
                       std::unique_ptr<TMemIniStream> LanguageIni)
    : TLinguistX(
          Language, LinguistXFolder, Kit,
          TLxConfiguration(Language.LinguistXName, std::move(DefaultIni), std::move(LanguageIni))) {
}

TLinguistX::TLinguistX(TLxLanguage Language, const std::string& LinguistXFolder,
                       TLinguisticKit& Kit, TLxConfiguration Configuration)
    : FLanguage(std::move(Language)),
      FConfiguration(std::move(Configuration)),
      FKit(Kit, FLanguage, FolderOf(LinguistXFolder, FLanguage)) {}

void TLinguistX::SetInput(const AnsiString& Word, const AnsiString& Context,
                          std::int32_t Position) {
  FResults.clear();
  FWord = Word;
  FContext = Context;
  FPosition = Position;
}

int TLinguistX::Analyze() {
  FResults.clear();
  // Without a position the sentence cannot tell which word is meant: the word alone.
  if (!FContext.empty() && FPosition >= 0) {
    TLxFormList Forms(FConfiguration.TagTable());
    TPhraseAnalysis Phrase(FKit, FConfiguration, Forms);
    const int Result = Phrase.Run(FWord, FContext, FPosition);
    if (Result >= 0) {
      FIdentifiedText = Phrase.IdentifiedText();
      FResults = Forms.TakeSorted();
      return Result;
    }
    // Only a too-short sentence swaps in the token at the cursor; any other negative result
    // analyses Word as given.
    if (Result == TPhraseAnalysis::SentenceTooShort) FWord = Phrase.WordUnderCursor();
  }
  // Lookup also retries the word through LxLowerFirst, so both passes feed the decoding.
  FResults = DecodeWordAnalysis(FWord, FKit.Lookup(FWord, true), FConfiguration.TagTable());
  FIdentifiedText = FWord;
  return static_cast<int>(FResults.size());
}

}  // namespace quillon
