#pragma once
// One language's data opened in the linguistic kit, for one analysis. The kit objects
// are made when first needed: the analyzer on the first lookup, the tokenizer, tagger
// and grouper by OpenPhrase. Release frees every object and ends the library; a later
// lookup starts it again. Not copyable; one thread at a time.
//
// The data files are NAME.tok, .clg, .hmm, .dct, .ia (or .is), .npr in the language's
// folder (NAME the language's LinguistXName).

#include <string>
#include <vector>

#include "linguistics/LxConfiguration.h"
#include "linguistics/kit/LinguisticKit.h"
#include "platform/Text.h"

namespace quillon {

// The outcome of opening the phrase analysis's objects.
struct TLxSetUp {
  enum TResult { Ready = 0, KitFailed = 3, FileMissing = 4 };
  TResult Result = Ready;
  std::string Message;  // what failed, naming the file
};

class TLxLanguageKit final {
 public:
  // Kit is not owned and must outlive this; LanguageFolder holds the data files.
  TLxLanguageKit(TLinguisticKit& Kit, TLxLanguage Language, std::string LanguageFolder);
  ~TLxLanguageKit();
  TLxLanguageKit(const TLxLanguageKit&) = delete;
  TLxLanguageKit& operator=(const TLxLanguageKit&) = delete;

  TLinguisticKit& Kit() const { return FKit; }
  const TLxLanguage& Language() const { return FLanguage; }
  const std::string& Folder() const { return FFolder; }

  // The analyser's answers for Word, in the code page; with RetryLower and a first
  // letter that changes in lower case, the answers for the lower-case word follow.
  // Starts the library and reads NAME.ia when not yet done. Raises, with the language's
  // name as Argument and the place "TLinguistX.AnalyzeWord":
  //   EqlLinguistXException 22501 (the library did not start; SystemCode its code),
  //   22502 (no NAME.ia), 22503 (NAME.ia unreadable), each also placed in
  //   "TLinguistX.InitAnalyzer";
  //   EQuillonException 22504 (the lookup failed, or its answer never fit).
  std::vector<AnsiString> Lookup(const AnsiString& Word, bool RetryLower);

  // Starts the library and makes the tokenizer, the tagger (with its dictionary and, when
  // there is one, the analyzer) and the grouper, in that order, stopping at the first
  // missing file or kit failure. Raises nothing; the handles below are usable when the
  // result is Ready.
  TLxSetUp OpenPhrase();
  TLxHandle Tokenizer() const { return FTokenizer; }
  TLxHandle Tagger() const { return FTagger; }
  TLxHandle Grouper() const { return FGrouper; }

  // Frees every kit object and ends the library.
  void Release();

 private:
  std::string DataFile(const char* Extension) const;
  void InitLibrary();
  void InitAnalyzer();
  std::vector<AnsiString> LookupOnce(const std::string& Word);

  TLinguisticKit& FKit;
  TLxLanguage FLanguage;
  std::string FFolder;
  bool FLibraryInitialized = false;
  TLxHandle FTokenizerAutomaton = 0, FTokenizer = 0, FLexicon = 0, FTagger = 0,
            FTaggerDictionary = 0, FAnalyzer = 0, FGrouperAutomaton = 0, FGrouper = 0;
};

}  // namespace quillon
