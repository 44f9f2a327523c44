/*
 * Wraps the linguistic kit for one language. It holds kit handles for the analyzer and, set by
 * OpenPhrase, the tokenizer, lexicon, tagger dictionary, tagger and grouper, each read from a file
 * NAME.ext in the language folder. Lookup loads the analyzer on first use and raises exceptions
 * naming the language, while OpenPhrase reports failure through TLxSetUp. A handle above 0 is
 * live; Release, also run by the destructor, frees the live ones and finalises the library if this
 * object initialised it.
 */
#include "linguistics/LxLanguageKit.h"

#include <unistd.h>

#include <algorithm>

#include "linguistics/kit/LxText.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {

// Retries of a lookup whose output buffer was too small, each with twice the room.
constexpr int LookupRetries = 5;

bool FileExists(const std::string& Path) { return ::access(Path.c_str(), F_OK) == 0; }

// "%s" substitutions of the set-up messages, in order.
std::string Format3(std::string_view Template, const std::string& A, const std::string& B,
                    const std::string& C) {
  // Each FormatOne fills the next "%s", so A, B and C land in template order.
  return FormatOne(FormatOne(FormatOne(Template, A), B), C);
}

}  // namespace

TLxLanguageKit::TLxLanguageKit(TLinguisticKit& Kit, TLxLanguage Language,
                               std::string LanguageFolder)
    : FKit(Kit), FLanguage(std::move(Language)), FFolder(std::move(LanguageFolder)) {}

TLxLanguageKit::~TLxLanguageKit() { Release(); }

std::string TLxLanguageKit::DataFile(const char* Extension) const {
  return FFolder + "/" + AnsiToUtf8(FLanguage.LinguistXName) + Extension;
}

void TLxLanguageKit::Release() {
  // Handles at 0 or below are not live and are skipped; each handle is zeroed, so a second Release
  // frees nothing again.
  for (TLxHandle* Handle : {&FGrouper, &FGrouperAutomaton, &FTagger, &FTaggerDictionary, &FLexicon,
                            &FTokenizer, &FTokenizerAutomaton, &FAnalyzer}) {
    if (*Handle > 0) FKit.Free(*Handle);
    *Handle = 0;
  }
  // The flag is cleared so a later InitLibrary initialises the library again.
  if (FLibraryInitialized) FKit.Finalize();
  FLibraryInitialized = false;
}

void TLxLanguageKit::InitLibrary() {
  if (FLibraryInitialized) return;
  const int Result = FKit.Initialize();
  // A negative result is the kit's error code; it goes into the exception with its text.
  if (Result < 0) {
    throw EqlLinguistXException(ErrorCode::LanguageInit, AnsiToUtf8(FLanguage.Name), 0,
                                "TLinguistX.InitLibrary",
                                "Failed to initialize library: " + FKit.ErrorText(Result), Result);
  }
  FLibraryInitialized = true;
}

void TLxLanguageKit::InitAnalyzer() {
  try {
    InitLibrary();
    if (FAnalyzer > 0) return;
    const std::string Path = DataFile(".ia");
    if (!FileExists(Path)) {
      Raise<EqlLinguistXException>(ErrorCode::LanguageFilesMissing, "",
                                   "File doesn't exist (" + Path + ").",
                                   AnsiToUtf8(FLanguage.Name));
    }
    // A negative handle is the kit's error code, which ErrorText turns into the message.
    const TLxHandle Handle = FKit.ReadAutomaton(Path);
    if (Handle < 0) {
      Raise<EqlLinguistXException>(
          ErrorCode::LanguageSupport2, "",
          FormatOne(FormatOne("Failed to read analyzer fsm from file %s: %s", Path),
                    FKit.ErrorText(Handle)),
          AnsiToUtf8(FLanguage.Name));
    }
    FAnalyzer = Handle;
  } catch (EQuillonException& E) {
    E.AddPlace("TLinguistX.InitAnalyzer");
    throw;
  }
}

std::vector<AnsiString> TLxLanguageKit::LookupOnce(const std::string& Word) {
  // Starts at ten bytes per input byte, at least one; each too-small answer doubles it, up to five
  // times. A 4-byte word tries 40, 80, 160, 320, 640 and 1280 bytes.
  std::vector<char> Buffer(std::max<std::size_t>(10 * Word.size(), 1));
  int Count = FKit.Lookup(FAnalyzer, Word, Buffer);
  for (int Retry = 0; Count == LxBufferTooSmall && Retry < LookupRetries; ++Retry) {
    Buffer.resize(Buffer.size() * 2);
    Count = FKit.Lookup(FAnalyzer, Word, Buffer);
  }
  // A negative count raises the lookup error with the kit's message.
  if (Count < 0) Raise(ErrorCode::Analysis, "", FKit.ErrorText(Count));
  // The answers are NUL-terminated, one after the other; a count beyond what the
  // buffer holds is cut to it.
  std::vector<AnsiString> Analyses;
  std::size_t At = 0;
  for (int I = 0; I < Count && At < Buffer.size(); ++I) {
    // With no NUL left, the last answer runs to the buffer's end; At then passes the end and the
    // loop stops.
    const auto End =
        std::find(Buffer.begin() + static_cast<std::ptrdiff_t>(At), Buffer.end(), '\0');
    const auto Stop = static_cast<std::size_t>(End - Buffer.begin());
    Analyses.push_back(Utf8ToAnsi(std::string_view(Buffer.data() + At, Stop - At)));
    At = Stop + 1;
  }
  return Analyses;
}

std::vector<AnsiString> TLxLanguageKit::Lookup(const AnsiString& Word, bool RetryLower) {
  try {
    if (FAnalyzer <= 0) InitAnalyzer();
    const std::string Current = AnsiToUtf8(Word);
    std::vector<AnsiString> Analyses = LookupOnce(Current);
    if (RetryLower) {
      // The second pass runs only when LxLowerFirst changes the word, and its answers come after
      // the first pass's.
      if (const std::string Lower = LxLowerFirst(Current); Lower != Current) {
        for (auto& A : LookupOnce(Lower)) Analyses.push_back(std::move(A));
      }
    }
    return Analyses;
  } catch (EQuillonException& E) {
    // The argument is set here, over any an inner raise gave, so every lookup failure names the
    // language.
    E.SetArgument(AnsiToUtf8(FLanguage.Name));
    E.AddPlace("TLinguistX.AnalyzeWord");
    throw;
  }
}

TLxSetUp TLxLanguageKit::OpenPhrase() {
  TLxSetUp SetUp;
  std::string& Message = SetUp.Message;
  // Failed records the result and message in SetUp and returns a copy, so each early return
  // reports the first failing step.
  const auto Failed = [&](TLxSetUp::TResult Result, std::string Text) {
    SetUp.Result = Result;
    Message = std::move(Text);
    return SetUp;
  };
  const auto Missing = [&](const std::string& Path) {
    return Failed(TLxSetUp::FileMissing, "File doesn't exist (" + Path + ").");
  };
  const int Init = FKit.Initialize();
  if (Init < 0)
    return Failed(TLxSetUp::KitFailed, "Failed to initialize library: " + FKit.ErrorText(Init));
  FLibraryInitialized = true;

  const std::string Tok = DataFile(".tok");
  // Each file is checked before it is read, so a missing one reports FileMissing rather than a kit
  // error.
  if (!FileExists(Tok)) return Missing(Tok);
  FTokenizerAutomaton = FKit.ReadAutomaton(Tok);
  if (FTokenizerAutomaton < 0) {
    return Failed(TLxSetUp::KitFailed, Format3("%sFailed to read fsm from file %s: %s", Message,
                                               Tok, FKit.ErrorText(FTokenizerAutomaton)));
  }
  FTokenizer = FKit.MakeTokenizer(FTokenizerAutomaton);
  if (FTokenizer < 0) {
    return Failed(TLxSetUp::KitFailed, "Failed to make tokenizer: " + FKit.ErrorText(FTokenizer));
  }

  const std::string Hmm = DataFile(".hmm");
  const std::string Clg = DataFile(".clg");
  const std::string Dct = DataFile(".dct");
  for (const auto* Path : {&Hmm, &Clg, &Dct}) {
    if (!FileExists(*Path)) return Missing(*Path);
  }
  std::string Analyzer = DataFile(".ia");
  // Without .ia the .is file is tried; with neither, the analyzer step below is skipped.
  if (!FileExists(Analyzer)) Analyzer = DataFile(".is");
  FLexicon = FKit.ReadAutomaton(Clg);
  if (FLexicon < 0) {
    return Failed(TLxSetUp::KitFailed, Format3("%sFailed to read lexicon fsm from file %s: %s",
                                               Message, Clg, FKit.ErrorText(FLexicon)));
  }
  // The tagger is made with its dictionary, so the dictionary is loaded first.
  FTaggerDictionary = FKit.MakeDictionary();
  // A failed MakeDictionary skips the load, and its negative handle serves as the error code.
  const int Entries =
      FTaggerDictionary < 0 ? FTaggerDictionary : FKit.LoadDictionary(FTaggerDictionary, Dct);
  if (Entries < 0) {
    return Failed(TLxSetUp::KitFailed,
                  Format3("%sFailed to create and load tagger dict from file %s: %s", Message, Dct,
                          FKit.ErrorText(Entries)));
  }
  FTagger = FKit.MakeTagger(FLexicon, Hmm, FTaggerDictionary);
  if (FTagger < 0) {
    return Failed(TLxSetUp::KitFailed, Format3("%sFailed to read hmm from file %s: %s", Message,
                                               Hmm, FKit.ErrorText(FTagger)));
  }
  // Without an analyzer file the set-up still succeeds; the lookups then fail on their own.
  if (FAnalyzer <= 0 && FileExists(Analyzer)) {
    FAnalyzer = FKit.ReadAutomaton(Analyzer);
    if (FAnalyzer < 0) {
      const int Code = FAnalyzer;
      // Reset to 0 so a later Lookup calls InitAnalyzer, which reads only the .ia file.
      FAnalyzer = 0;
      return Failed(TLxSetUp::KitFailed, Format3("%sFailed to read lemmatizer fsm from file %s: %s",
                                                 Message, Analyzer, FKit.ErrorText(Code)));
    }
  }

  const std::string Npr = DataFile(".npr");
  if (!FileExists(Npr)) return Missing(Npr);
  FGrouperAutomaton = FKit.ReadAutomaton(Npr);
  if (FGrouperAutomaton < 0) {
    return Failed(TLxSetUp::KitFailed, Format3("%sFailed to read gropuer fsm from file %s: %s",
                                               Message, Npr, FKit.ErrorText(FGrouperAutomaton)));
  }
  FGrouper = FKit.MakeGrouper(FGrouperAutomaton);
  if (FGrouper < 0) {
    return Failed(
        TLxSetUp::KitFailed,
        FormatOne(FormatOne("%sFailed to create grouper: %s", Message), FKit.ErrorText(FGrouper)));
  }
  // Every step succeeded; SetUp is returned with its Result as constructed.
  return SetUp;
}

}  // namespace quillon
