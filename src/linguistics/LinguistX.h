#pragma once
// The linguistic analysis of one word (and the sentence it stands in) in one language:
// the forms worth looking up, ranked. One TLinguistX serves one lookup in one language:
// CreateAnalysis, SetInput, Analyze, then TLXResults takes the results and frees it.
//
// Files: the language's data folder is the linguistic folder joined with the language's
// LinguistXName; the data files are NAME.tok, .clg, .hmm, .dct, .ia (or .is), .npr in
// it, and NAME.ini beside them. Default.ini in the linguistic folder holds what every
// language shares. The kit reads them (TLinguisticKit; all kit text is UTF-8, the
// analysis's own text is in the program's code page).
//
// Failures raise EqlLinguistXException 22500 (the phrase analysis failed), 22501 (the
// kit's library failed to start), 22502 (a data file is missing), 22503 (the analyzer
// file is unusable), and EQuillonException 22504 (a lookup failed); each carries the
// language's name as Argument and the places it passed.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linguistics/LinguistXResult.h"
#include "linguistics/kit/LinguisticKit.h"
#include "platform/Text.h"
#include "storage/MemIniStream.h"

namespace quillon {

// What the analysis needs of a configured language.
struct TLxLanguage {
  AnsiString Name;           // display name, the Argument of failures
  AnsiString LinguistXName;  // name of the linguistic data
};

class TLinguistX final {
 public:
  // The item of a lookup: an analysis string, its bonus (0 to 15) and whether it is a
  // non-final part of a compound.
  struct TItem {
    AnsiString Text;
    int Bonus = 0;
    bool CompoundPart = false;
  };

  // Reads Default.ini and the language's ini file (a missing file reads as empty) and
  // the settings SubGroups, MWT and MinTokens. The kit is not owned and must outlive the
  // analysis. Raises what reading an existing ini file raises.
  static std::unique_ptr<TLinguistX> CreateAnalysis(const TLxLanguage& Language,
                                                    const std::string& LinguistXFolder,
                                                    TLinguisticKit& Kit);
  TLinguistX(TLxLanguage Language, const std::string& LinguistXFolder, TLinguisticKit& Kit,
             std::unique_ptr<TMemIniStream> DefaultIni, std::unique_ptr<TMemIniStream> LanguageIni);
  ~TLinguistX();
  TLinguistX(const TLinguistX&) = delete;
  TLinguistX& operator=(const TLinguistX&) = delete;

  // Clears the results. Position: the byte offset of Word in Context, negative when
  // unknown (then only the word is analysed).
  void SetInput(const AnsiString& Word, const AnsiString& Context, std::int32_t Position);
  // The number of results, sorted by group, then rank. Raises the codes above.
  int Analyze();

  const TLxLanguage& Language() const { return FLanguage; }
  const AnsiString& IdentifiedText() const { return FIdentifiedText; }
  const std::vector<TLinguistXResult>& Results() const { return FResults; }
  std::vector<TLinguistXResult> TakeResults() { return std::move(FResults); }
  bool SubGroups() const { return FSubGroups; }
  bool MWT() const { return FMWT; }
  std::int32_t MinTokens() const { return FMinTokens; }
  const std::string& LanguageFolder() const { return FLanguageFolder; }

  // The steps of the analysis, public for their tests.
  std::vector<TItem> Lookup(const AnsiString& Word, bool RetryLower);
  int WordAnalysis(const AnsiString& Word);
  AnsiString AnalyzeWithTag(const AnsiString& Surface, const std::string& TaggerTag,
                            bool RetryLower);
  bool TagsMatch(const std::string& TaggerTag, const AnsiString& Tags) const;
  AnsiString TaggerMapping(const std::string& TaggerTag) const;
  std::uint16_t TagCategory(const AnsiString& Item, const std::string& TaggerTag);
  void AddForm(AnsiString Form, std::uint16_t Category, std::int32_t Rank, std::int32_t Group);
  void AddResult(const AnsiString& Item, const std::string& TaggerTag, std::int32_t Rank,
                 std::int32_t Group);

 private:
  struct TToken {
    std::size_t Offset;
    std::size_t Length;
    std::uint32_t Kind;
  };
  struct TPhrase;

  std::string DataFile(const char* Extension) const;
  void InitLibrary();
  void InitAnalyzer();
  int SetUpPhrase(std::string& Message);
  int PhraseAnalysis();
  void ReleaseKit();
  void BuildTagTable();
  bool LanguageBool(const AnsiString& Section, const std::string& Key, bool Default) const;
  std::vector<AnsiString> Rules(const std::string& TaggerTag) const;

  TLxLanguage FLanguage;
  std::int32_t FPosition = -1;
  std::vector<TLinguistXResult> FResults;
  std::string FLanguageFolder;
  TLinguisticKit& FKit;
  bool FLibraryInitialized = false;
  TLxHandle FTokenizerAutomaton = 0, FTokenizer = 0, FLexicon = 0, FTagger = 0,
            FTaggerDictionary = 0, FAnalyzer = 0, FGrouperAutomaton = 0, FGrouper = 0;
  std::map<std::string, std::uint16_t> FTagTable;
  bool FTagTableBuilt = false;
  std::unique_ptr<TMemIniStream> FDefaultIni;
  std::unique_ptr<TMemIniStream> FLanguageIni;
  bool FSubGroups = true;
  bool FMWT = true;
  std::int32_t FMinTokens = 4;
  AnsiString FContext;
  AnsiString FWord;
  AnsiString FIdentifiedText;
};

}  // namespace quillon
