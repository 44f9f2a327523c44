#include "linguistics/LinguistX.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "linguistics/WordRules.h"
#include "linguistics/kit/LxText.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"

namespace quillon {

namespace {

// Retries of a lookup whose output buffer was too small, each with twice the room.
constexpr int LookupRetries = 5;
// Retries of the tokenizer, each with twice the room; the context is at most a few
// sentences, so this is never reached in practice.
constexpr int TokenizeRetries = 16;

bool FileExists(const std::string& Path) { return ::access(Path.c_str(), F_OK) == 0; }

std::unique_ptr<TMemIniStream> OpenIni(const std::string& Path) {
  if (!FileExists(Path)) return std::make_unique<TMemIniStream>(nullptr);
  TFileStream Stream(Path, TFileMode::Read, TFileLock::Shared);
  return std::make_unique<TMemIniStream>(&Stream);
}

// "%s" substitutions of the set-up messages, in order.
std::string Format3(std::string_view Template, const std::string& A, const std::string& B,
                    const std::string& C) {
  return FormatOne(FormatOne(FormatOne(Template, A), B), C);
}

AnsiString UpTo(const AnsiString& Text, char Ch) { return Text.substr(0, Text.find(Ch)); }

AnsiString LowerFirstAnsi(const AnsiString& Text) {
  return Utf8ToAnsi(LxLowerFirst(AnsiToUtf8(Text)));
}

// The integer that Text is as a whole, else 0.
std::int32_t IntOrZero(std::string_view Text) {
  std::int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return Error == std::errc{} && End == Text.data() + Text.size() ? Value : 0;
}

std::vector<AnsiString> Split(const AnsiString& Text, char Separator) {
  std::vector<AnsiString> Parts;
  std::size_t At = 0;
  while (true) {
    const auto End = Text.find(Separator, At);
    Parts.push_back(Text.substr(At, End == AnsiString::npos ? AnsiString::npos : End - At));
    if (End == AnsiString::npos) break;
    At = End + 1;
  }
  return Parts;
}

// Blanks left where a token was removed from a group's text.
std::string Tidy(const std::string& Text) {
  std::string Out;
  for (const char C : Text) {
    if (C == ' ' && (Out.empty() || Out.back() == ' ')) continue;
    Out += C;
  }
  while (!Out.empty() && Out.back() == ' ') Out.pop_back();
  return Out;
}

const std::pair<const char*, std::uint16_t> CategoryNames[] = {
    {"ABBREVATION", LxCategory::Abbreviation},
    {"ADJECTIVE", LxCategory::Adjective},
    {"ADVERB", LxCategory::Adverb},
    {"CONJ", LxCategory::Conj},
    {"DETERMINER", LxCategory::Determiner},
    {"INTERJECTION", LxCategory::Interjection},
    {"NOUN", LxCategory::Noun},
    {"NUMBER", LxCategory::Number},
    {"PREPOSITION", LxCategory::Preposition},
    {"PRONOUN", LxCategory::Pronoun},
    {"PROPER_NAME", LxCategory::ProperName},
    {"VERB", LxCategory::Verb}};

const std::pair<const char*, std::uint16_t> BuiltInTags[] = {
    {"Abbr", 16},       {"Adj", 32},     {"Adv", 64},
    {"Aux", 32768},     {"Conj", 128},   {"Det", 256},
    {"DetPron", 8192},  {"Dig", 2048},   {"For", 0},
    {"Init", 16384},    {"Interj", 512}, {"Let", 0},
    {"Meas", 1024},     {"Noun", 1024},  {"Num", 2048},
    {"Onom", 0},        {"Prep", 4096},  {"Pron", 8192},
    {"Prop", 16384},    {"Verb", 32768}, {"tagger:Prop", 16384},
    {"tagger:Nn", 1024}};

std::uint16_t ParseCategories(const AnsiString& Value) {
  std::uint16_t Flags = 0;
  for (const auto& Part : Split(Value, '&')) {
    std::string Name = AsciiUpper(Trimmed(Part).Bytes());
    std::replace(Name.begin(), Name.end(), ' ', '_');
    for (const auto& [Known, Bits] : CategoryNames) {
      if (Name == Known) Flags |= Bits;
    }
  }
  return Flags;
}

}  // namespace

struct TLinguistX::TPhrase {
  std::string Text;  // the context in UTF-8
  std::vector<TLxToken> Tokens;
};

std::unique_ptr<TLinguistX> TLinguistX::CreateAnalysis(const TLxLanguage& Language,
                                                       const std::string& LinguistXFolder,
                                                       TLinguisticKit& Kit) {
  const std::string Name = AnsiToUtf8(Language.LinguistXName);
  auto DefaultIni = OpenIni(LinguistXFolder + "/Default.ini");
  auto LanguageIni = OpenIni(LinguistXFolder + "/" + Name + "/" + Name + ".ini");
  return std::make_unique<TLinguistX>(Language, LinguistXFolder, Kit, std::move(DefaultIni),
                                      std::move(LanguageIni));
}

TLinguistX::TLinguistX(TLxLanguage Language, const std::string& LinguistXFolder,
                       TLinguisticKit& Kit, std::unique_ptr<TMemIniStream> DefaultIni,
                       std::unique_ptr<TMemIniStream> LanguageIni)
    : FLanguage(std::move(Language)),
      FLanguageFolder(LinguistXFolder + "/" + AnsiToUtf8(FLanguage.LinguistXName)),
      FKit(Kit),
      FDefaultIni(DefaultIni ? std::move(DefaultIni) : std::make_unique<TMemIniStream>(nullptr)),
      FLanguageIni(LanguageIni ? std::move(LanguageIni)
                               : std::make_unique<TMemIniStream>(nullptr)) {
  FSubGroups = FDefaultIni->ReadBool("Default", "SubGroups", true);
  FMWT = FDefaultIni->ReadBool("Default", "MWT", true);
  FMinTokens = FDefaultIni->ReadInteger("Default", "MinTokens", 4);
  FSubGroups = FLanguageIni->ReadBool("Default", "SubGroups", FSubGroups);
  FMWT = FLanguageIni->ReadBool("Default", "MWT", FMWT);
  FMinTokens = FLanguageIni->ReadInteger("Default", "MinTokens", FMinTokens);
}

TLinguistX::~TLinguistX() { ReleaseKit(); }

void TLinguistX::SetInput(const AnsiString& Word, const AnsiString& Context,
                          std::int32_t Position) {
  FResults.clear();
  FWord = Word;
  FContext = Context;
  FPosition = Position;
}

std::string TLinguistX::DataFile(const char* Extension) const {
  return FLanguageFolder + "/" + AnsiToUtf8(FLanguage.LinguistXName) + Extension;
}

void TLinguistX::ReleaseKit() {
  for (TLxHandle* Handle : {&FGrouper, &FGrouperAutomaton, &FTagger, &FTaggerDictionary, &FLexicon,
                            &FTokenizer, &FTokenizerAutomaton, &FAnalyzer}) {
    if (*Handle > 0) FKit.Free(*Handle);
    *Handle = 0;
  }
  if (FLibraryInitialized) FKit.Finalize();
  FLibraryInitialized = false;
}

// ---- tags and results -------------------------------------------------------------

void TLinguistX::BuildTagTable() {
  FTagTableBuilt = true;
  for (const auto& [Name, Flags] : BuiltInTags) FTagTable.emplace(Name, Flags);
  for (const auto* Ini : {FDefaultIni.get(), FLanguageIni.get()}) {
    std::vector<AnsiString> Names;
    Ini->ReadSection("POSEncoding", Names);
    for (const auto& Name : Names) {
      // A name already present keeps its flags.
      FTagTable.emplace(Name.Bytes(), ParseCategories(Ini->ReadString("POSEncoding", Name, "")));
    }
  }
}

std::uint16_t TLinguistX::TagCategory(const AnsiString& Item, const std::string& TaggerTag) {
  if (!FTagTableBuilt) BuildTagTable();
  const auto Open = Item.find('[');
  const auto Close = Item.find(']');
  if (Open != AnsiString::npos && Close != AnsiString::npos && Open < Close) {
    const auto It = FTagTable.find(Item.substr(Open + 1, Close - Open - 1).Bytes());
    if (It != FTagTable.end()) return It->second;
  }
  if (!TaggerTag.empty()) {
    const auto It = FTagTable.find("tagger:" + TaggerTag.substr(0, TaggerTag.find('-')));
    if (It != FTagTable.end()) return It->second;
  }
  return 0;
}

void TLinguistX::AddForm(AnsiString Form, std::uint16_t Category, std::int32_t Rank,
                         std::int32_t Group) {
  std::replace(Form.begin(), Form.end(), '_', ' ');
  std::uint8_t Common = 1;
  if (Category & LxCategory::ProperName) {
    Common = 0;
    Category |= LxCategory::Noun;
  }
  for (const auto& R : FResults) {
    if (R.Form == Form && (R.Category == Category || Category == 0)) return;
  }
  FResults.push_back({std::move(Form), Category, Common, Group, Rank});
}

void TLinguistX::AddResult(const AnsiString& Item, const std::string& TaggerTag, std::int32_t Rank,
                           std::int32_t Group) {
  const AnsiString Form = Trimmed(UpTo(Item, '['));
  if (Form.empty()) return;
  const std::uint16_t Category = TagCategory(Item, TaggerTag);
  const auto Plus = Item.find('+');
  const std::int32_t Extra = Plus == AnsiString::npos ? 0 : IntOrZero(Item.View().substr(Plus + 1));
  AddForm(Form, Category, Rank + Extra, Group);
}

// ---- set-up -----------------------------------------------------------------------

void TLinguistX::InitLibrary() {
  if (FLibraryInitialized) return;
  const int Result = FKit.Initialize();
  if (Result < 0) {
    throw EqlLinguistXException(ErrorCode::LanguageInit, AnsiToUtf8(FLanguage.Name), 0,
                                "TLinguistX.InitLibrary",
                                "Failed to initialize library: " + FKit.ErrorText(Result), Result);
  }
  FLibraryInitialized = true;
}

void TLinguistX::InitAnalyzer() {
  try {
    InitLibrary();
    if (FAnalyzer > 0) return;
    const std::string Path = DataFile(".ia");
    if (!FileExists(Path)) {
      Raise<EqlLinguistXException>(ErrorCode::LanguageFilesMissing, "",
                                   "File doesn't exist (" + Path + ").",
                                   AnsiToUtf8(FLanguage.Name));
    }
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

int TLinguistX::SetUpPhrase(std::string& Message) {
  const int Init = FKit.Initialize();
  if (Init < 0) {
    Message = "Failed to initialize library: " + FKit.ErrorText(Init);
    return 3;
  }
  FLibraryInitialized = true;
  const auto Missing = [&](const std::string& Path) {
    Message = "File doesn't exist (" + Path + ").";
    return 4;
  };
  const std::string Tok = DataFile(".tok");
  if (!FileExists(Tok)) return Missing(Tok);
  FTokenizerAutomaton = FKit.ReadAutomaton(Tok);
  if (FTokenizerAutomaton < 0) {
    Message = Format3("%sFailed to read fsm from file %s: %s", Message, Tok,
                      FKit.ErrorText(FTokenizerAutomaton));
    return 3;
  }
  FTokenizer = FKit.MakeTokenizer(FTokenizerAutomaton);
  if (FTokenizer < 0) {
    Message = "Failed to make tokenizer: " + FKit.ErrorText(FTokenizer);
    return 3;
  }
  const std::string Hmm = DataFile(".hmm");
  const std::string Clg = DataFile(".clg");
  const std::string Dct = DataFile(".dct");
  for (const auto* Path : {&Hmm, &Clg, &Dct}) {
    if (!FileExists(*Path)) return Missing(*Path);
  }
  std::string Analyzer = DataFile(".ia");
  if (!FileExists(Analyzer)) Analyzer = DataFile(".is");
  FLexicon = FKit.ReadAutomaton(Clg);
  if (FLexicon < 0) {
    Message = Format3("%sFailed to read lexicon fsm from file %s: %s", Message, Clg,
                      FKit.ErrorText(FLexicon));
    return 3;
  }
  // The tagger is made with its dictionary, so the dictionary is loaded first.
  FTaggerDictionary = FKit.MakeDictionary();
  const int Entries =
      FTaggerDictionary < 0 ? FTaggerDictionary : FKit.LoadDictionary(FTaggerDictionary, Dct);
  if (Entries < 0) {
    Message = Format3("%sFailed to create and load tagger dict from file %s: %s", Message, Dct,
                      FKit.ErrorText(Entries));
    return 3;
  }
  FTagger = FKit.MakeTagger(FLexicon, Hmm, FTaggerDictionary);
  if (FTagger < 0) {
    Message =
        Format3("%sFailed to read hmm from file %s: %s", Message, Hmm, FKit.ErrorText(FTagger));
    return 3;
  }
  if (FAnalyzer <= 0 && FileExists(Analyzer)) {
    FAnalyzer = FKit.ReadAutomaton(Analyzer);
    if (FAnalyzer < 0) {
      Message = Format3("%sFailed to read lemmatizer fsm from file %s: %s", Message, Analyzer,
                        FKit.ErrorText(FAnalyzer));
      FAnalyzer = 0;
      return 3;
    }
  }
  const std::string Npr = DataFile(".npr");
  if (!FileExists(Npr)) return Missing(Npr);
  FGrouperAutomaton = FKit.ReadAutomaton(Npr);
  if (FGrouperAutomaton < 0) {
    Message = Format3("%sFailed to read gropuer fsm from file %s: %s", Message, Npr,
                      FKit.ErrorText(FGrouperAutomaton));
    return 3;
  }
  FGrouper = FKit.MakeGrouper(FGrouperAutomaton);
  if (FGrouper < 0) {
    Message =
        FormatOne(FormatOne("%sFailed to create grouper: %s", Message), FKit.ErrorText(FGrouper));
    return 3;
  }
  return 0;
}

// ---- lookups ----------------------------------------------------------------------

std::vector<TLinguistX::TItem> TLinguistX::Lookup(const AnsiString& Word, bool RetryLower) {
  std::vector<TItem> Items;
  try {
    if (FAnalyzer <= 0) InitAnalyzer();
    std::string Current = AnsiToUtf8(Word);
    for (int Pass = 0; Pass < 2; ++Pass) {
      std::vector<char> Buffer(std::max<std::size_t>(10 * Current.size(), 1));
      int Count = FKit.Lookup(FAnalyzer, Current, Buffer);
      for (int Retry = 0; Count == LxBufferTooSmall && Retry < LookupRetries; ++Retry) {
        Buffer.resize(Buffer.size() * 2);
        Count = FKit.Lookup(FAnalyzer, Current, Buffer);
      }
      if (Count < 0) {
        Raise(ErrorCode::Analysis, "", FKit.ErrorText(Count));
      }
      std::size_t At = 0;
      for (int I = 0; I < Count && At < Buffer.size(); ++I) {
        const auto End =
            std::find(Buffer.begin() + static_cast<std::ptrdiff_t>(At), Buffer.end(), '\0');
        const AnsiString S = Utf8ToAnsi(std::string_view(
            Buffer.data() + At, static_cast<std::size_t>(End - Buffer.begin()) - At));
        At = static_cast<std::size_t>(End - Buffer.begin()) + 1;
        if (S.find('#') != AnsiString::npos) {
          const auto Parts = Split(S, '#');
          const std::size_t N = Parts.size() - 1;
          for (std::size_t P = 0; P <= N; ++P) Items.push_back({Parts[P], 2, P < N});
          for (std::size_t K = 0; K < N; ++K) {
            AnsiString Built = UpTo(Parts[K], '[');
            for (std::size_t J = K + 1; J <= N; ++J) {
              Built += LowerFirstAnsi(J < N ? UpTo(Parts[J], '[') : Parts[J]);
            }
            const auto Position = std::min(K, Items.size());
            Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(Position),
                         {Built, K == 0 ? 0 : 1, false});
          }
        } else if (const auto D = S.find('<'); D != AnsiString::npos) {
          auto C = S.find('[');
          if (C == AnsiString::npos || C > D) C = D;
          Items.push_back({S.substr(0, C) + S.substr(D + 1), 0, false});
          Items.push_back({S.substr(D + 1), 0, false});
          Items.push_back({S.substr(0, D), 1, false});
        } else if (const auto C = S.find('>'); C == AnsiString::npos) {
          Items.push_back({S, 0, false});
        } else {
          auto F = S.find('[');
          if (F == AnsiString::npos || F > C) F = C;
          auto P = S.find('[', C);
          if (P == AnsiString::npos) P = S.size() - 1;
          Items.push_back({S.substr(0, C), 0, false});
          Items.push_back({S.substr(0, F) + S.substr(C + 1, P - C) + S.substr(F, C - F), 0, false});
          Items.push_back({S.substr(C + 1), 1, false});
        }
      }
      if (!RetryLower || Pass == 1) break;
      const std::string Lower = LxLowerFirst(Current);
      if (Lower == Current) break;
      Current = Lower;
    }
  } catch (EQuillonException& E) {
    E.SetArgument(AnsiToUtf8(FLanguage.Name));
    E.AddPlace("TLinguistX.AnalyzeWord");
    throw;
  }
  return Items;
}

int TLinguistX::WordAnalysis(const AnsiString& Word) {
  for (const auto& Item : Lookup(Word, true)) AddResult(Item.Text, {}, Item.Bonus + 1, 1);
  const bool Present = std::any_of(FResults.begin(), FResults.end(),
                                   [&](const TLinguistXResult& R) { return R.Form == Word; });
  if (!Present) AddResult(Word, {}, 0, 0);
  return static_cast<int>(FResults.size());
}

AnsiString TLinguistX::TaggerMapping(const std::string& TaggerTag) const {
  const AnsiString Section("tagger-" + FLanguage.LinguistXName.Bytes());
  AnsiString Key(TaggerTag);
  if (FLanguageIni->ValueExists(Section, Key)) return FLanguageIni->ReadString(Section, Key, "");
  if (FDefaultIni->ValueExists("tagger-default", Key)) {
    return FDefaultIni->ReadString("tagger-default", Key, "");
  }
  return Key;
}

bool TLinguistX::TagsMatch(const std::string& TaggerTag, const AnsiString& Tags) const {
  std::vector<AnsiString> Names;
  for (std::size_t At = Tags.find('['); At != AnsiString::npos; At = Tags.find('[', At + 1)) {
    const auto Close = Tags.find(']', At);
    if (Close == AnsiString::npos) break;
    Names.push_back(Tags.substr(At + 1, Close - At - 1));
  }
  for (const auto& Alternative : Split(TaggerMapping(TaggerTag), '|')) {
    if (Alternative.empty()) return true;
    bool All = true;
    for (const auto& Name : Split(Alternative, '-')) {
      All = All && std::find(Names.begin(), Names.end(), Name) != Names.end();
    }
    if (All) return true;
  }
  return false;
}

AnsiString TLinguistX::AnalyzeWithTag(const AnsiString& Surface, const std::string& TaggerTag,
                                      bool RetryLower) {
  AnsiString Output;
  for (const auto& Item : Lookup(Surface, RetryLower)) {
    const auto Open = Item.Text.find('[');
    if (Open == AnsiString::npos) continue;
    if (!Item.CompoundPart && !TagsMatch(TaggerTag, Item.Text.substr(Open))) continue;
    const AnsiString Key = UpTo(Item.Text, ']');
    if (Output.starts_with(Key) || Output.find('|' + Key) != AnsiString::npos) continue;
    const bool WasEmpty = Output.empty();
    if (!WasEmpty) Output += '|';
    Output += Item.Text;
    if (Item.Bonus > 0 && !WasEmpty) Output += AnsiString("+" + std::to_string(Item.Bonus));
  }
  return Output;
}

bool TLinguistX::LanguageBool(const AnsiString& Section, const std::string& Key,
                              bool Default) const {
  const AnsiString Name(Key);
  return FLanguageIni->ReadBool(Section, Name, FDefaultIni->ReadBool(Section, Name, Default));
}

std::vector<AnsiString> TLinguistX::Rules(const std::string& TaggerTag) const {
  const AnsiString Section("Rules:" + TaggerTag);
  const std::int32_t Count = FLanguageIni->ReadInteger(Section, "RuleCount", 0);
  std::vector<AnsiString> Out;
  for (std::int32_t R = 1; R <= Count && R < 100; ++R) {
    char Key[16];
    std::snprintf(Key, sizeof Key, "Rule%.2d", R);
    Out.push_back(FLanguageIni->ReadString(Section, AnsiString(std::string(Key)), ""));
  }
  return Out;
}

// ---- analysis ---------------------------------------------------------------------

int TLinguistX::Analyze() {
  FResults.clear();
  int Result = -1;
  // Without a position the sentence cannot tell which word is meant: the word alone.
  if (!FContext.empty() && FPosition >= 0) Result = PhraseAnalysis();
  if (Result < 0) {
    Result = WordAnalysis(FWord);
    FIdentifiedText = FWord;
  }
  if (FResults.size() > 1) {
    std::stable_sort(FResults.begin(), FResults.end(),
                     [](const TLinguistXResult& A, const TLinguistXResult& B) {
                       return A.Group != B.Group ? A.Group < B.Group : A.Rank < B.Rank;
                     });
  }
  return Result;
}

int TLinguistX::PhraseAnalysis() {
  struct TRelease {
    TLinguistX* Self;
    ~TRelease() { Self->ReleaseKit(); }
  } Release{this};
  const std::string LanguageName = AnsiToUtf8(FLanguage.Name);
  std::string Message;
  const int SetUp = SetUpPhrase(Message);
  if (SetUp != 0) {
    EqlLinguistXException E(
        SetUp == 4 ? ErrorCode::LanguageFilesMissing : ErrorCode::LanguageSupport, LanguageName, 0,
        "uInitLibraryAndGrouper", SetUp == 4 ? Message : "Error initializing grouper: " + Message);
    E.AddPlace("TLinguistX.DoTaggerAndGroup");
    throw E;
  }
  const auto Fail = [&](int Code) {
    EqlLinguistXException E(ErrorCode::LanguageSupport, LanguageName, 0, "uGroupSentenceOfInterest",
                            "Error running grouper: " + FKit.ErrorText(Code));
    E.AddPlace("TLinguistX.DoTaggerAndGroup");
    throw E;
  };

  // Tokens of the whole context.
  const std::string Text = AnsiToUtf8(FContext);
  std::vector<TLxToken> Tokens(Text.size() / 5 + 1);
  std::size_t Consumed = 0;
  int Count = FKit.Tokenize(FTokenizer, Text, Tokens, Consumed);
  for (int Retry = 0; Count >= 0 && Consumed < Text.size() && Retry < TokenizeRetries; ++Retry) {
    Tokens.resize(Tokens.size() * 2);
    Count = FKit.Tokenize(FTokenizer, Text, Tokens, Consumed);
  }
  if (Count < 0) Fail(Count);
  Tokens.resize(static_cast<std::size_t>(std::min<int>(Count, static_cast<int>(Tokens.size()))));
  std::erase_if(Tokens, [&](const TLxToken& T) {
    return T.Offset > Text.size() || T.Length > Text.size() - T.Offset;
  });
  if (Tokens.empty()) return -1;
  const auto End = [&](std::size_t I) { return Tokens[I].Offset + Tokens[I].Length; };
  const auto IsSpace = [&](std::size_t I) { return (Tokens[I].Kind & LxTokenKind::Space) != 0; };
  const auto Surface = [&](std::size_t I) {
    return Text.substr(Tokens[I].Offset, Tokens[I].Length);
  };

  // The token of interest, in UTF-8 offsets.
  const std::size_t P = AnsiToUtf8(FContext.substr(0, static_cast<std::size_t>(FPosition))).size();
  const std::size_t L = AnsiToUtf8(FWord).size();
  const std::size_t N = Tokens.size();
  std::size_t F = N - 1;
  bool InGap = true;
  for (std::size_t I = 0; I < N; ++I) {
    if (Tokens[I].Offset <= P && P < End(I)) {
      F = I;
      InGap = false;
      break;
    }
    if (Tokens[I].Offset > P) {
      F = I == 0 ? 0 : I - 1;
      break;
    }
  }
  // The last byte of the word, not the byte after it: a word followed directly by a full
  // stop must not take the stop in.
  const std::size_t Last = L == 0 ? P : P + L - 1;
  std::size_t T = F;
  if (!(L <= 1 && InGap)) {
    for (std::size_t I = F; I < N; ++I) {
      if (Tokens[I].Offset <= Last && Last < End(I)) {
        T = I;
        break;
      }
      if (End(I) <= Last + 1) T = I;
      if (Tokens[I].Offset > Last) break;
    }
  }
  // Sentences: from a non-space token to the next sentence end, with the punctuation
  // attached to it.
  std::size_t S0 = 0;
  std::size_t S1 = N - 1;
  for (std::size_t Start = 0; Start < N;) {
    while (Start < N && IsSpace(Start)) ++Start;
    if (Start >= N) break;
    std::size_t Stop = Start;
    while (Stop < N - 1 && !(Tokens[Stop].Kind & LxTokenKind::SentenceEnd)) ++Stop;
    while (Stop + 1 < N && (Tokens[Stop + 1].Kind & LxTokenKind::Attached)) ++Stop;
    std::size_t Trimmed = Stop;
    while (Trimmed > Start && IsSpace(Trimmed)) --Trimmed;
    if (Trimmed >= F) {
      S0 = Start;
      S1 = Trimmed;
      break;
    }
    Start = Stop + 1;
  }
  if (F < S0) F = S0;
  T = std::clamp(T, F, S1);

  // Tags and groups of the sentence of interest.
  const std::span<const TLxToken> Sentence(Tokens.data() + S0, S1 - S0 + 1);
  std::vector<std::string> SentenceTags;
  if (const int R = FKit.Tag(FTagger, Text, Sentence, FMWT, SentenceTags); R < 0) Fail(R);
  SentenceTags.resize(Sentence.size());
  std::vector<std::string> Tags(N);
  for (std::size_t I = 0; I < Sentence.size(); ++I) Tags[S0 + I] = SentenceTags[I];
  std::vector<TLxGroup> Groups;
  if (const int R = FKit.Group(FGrouper, Text, Sentence, SentenceTags, FSubGroups, Groups); R < 0) {
    Fail(R);
  }
  struct TSpan {
    std::size_t First, Last;
  };
  std::vector<TSpan> Interesting;
  for (const auto& G : Groups) {
    if (G.First < 0 || G.Count <= 0 ||
        static_cast<std::size_t>(G.First) + G.Count > Sentence.size()) {
      continue;
    }
    std::size_t First = S0 + static_cast<std::size_t>(G.First);
    std::size_t Final = First + static_cast<std::size_t>(G.Count) - 1;
    while (First < Final && IsSpace(First)) ++First;
    while (Final > First && IsSpace(Final)) --Final;
    if (G.Type == Groups.front().Type && First <= F && Final >= T)
      Interesting.push_back({First, Final});
  }

  if (static_cast<std::int32_t>(S1 - S0 + 1) < FMinTokens) {
    FWord = Utf8ToAnsi(Surface(F));
    return -2;
  }

  std::int32_t Group = 1;
  std::int32_t Rank = 1;
  const auto Flags = [&](const std::string& Tag) {
    return TagCategory(AnsiString(), Tag.empty() ? std::string(" ") : Tag);
  };
  for (const auto& G : Interesting) {
    std::string GroupText =
        Text.substr(Tokens[G.First].Offset, End(G.Last) - Tokens[G.First].Offset);
    std::uint16_t Category = Flags(Tags[G.First]);
    for (std::size_t K = G.First + 1; K <= G.Last; ++K) {
      if (Flags(Tags[K]) != Category) Category = 0;
    }
    AddForm(Utf8ToAnsi(GroupText), Category, Rank, Group);
    for (std::size_t K = G.Last + 1; K-- > G.First;) {
      const std::string& Tag = Tags[K];
      std::optional<std::string> Replacement;
      if (LanguageBool("NPIgnore", Tag, false)) {
        Replacement = std::string();
      } else if (LanguageBool("NPAnalyze", Tag, true)) {
        const AnsiString Alternatives = AnalyzeWithTag(Utf8ToAnsi(Surface(K)), Tag, K == S0);
        const AnsiString First = UpTo(UpTo(Alternatives, '|'), '[');
        if (!First.empty()) Replacement = AnsiToUtf8(First);
      }
      if (!Replacement) {
        for (const auto& Rule : Rules(Tag)) {
          AnsiString Result;
          if (ApplyWordRule(Rule, Utf8ToAnsi(Surface(K)), Result)) {
            Replacement = AnsiToUtf8(Result);
            break;
          }
        }
      }
      if (Replacement) {
        GroupText.replace(Tokens[K].Offset - Tokens[G.First].Offset, Tokens[K].Length,
                          *Replacement);
      }
    }
    AddForm(Utf8ToAnsi(Tidy(GroupText)), Category, Rank, Group);
    Rank += 5;
  }

  // The unit of interest: a word, or a joined term with the words after its marks.
  std::size_t UnitStart = F;
  while (UnitStart > S0 && Tags[UnitStart - 1] == LxTermTag) --UnitStart;
  std::size_t First = UnitStart;
  std::size_t Final = UnitStart;
  for (;;) {
    Final = First;
    while (Final < S1 && Tags[Final] == LxTermTag) ++Final;
    if (Final >= T || Final >= S1) break;
    First = Final + 1;
  }
  std::string Unit;
  for (std::size_t K = First; K <= Final; ++K) {
    if (!Unit.empty()) Unit += ' ';
    Unit += Surface(K);
  }
  const AnsiString U = Utf8ToAnsi(Unit);
  const AnsiString Span =
      Utf8ToAnsi(Text.substr(Tokens[UnitStart].Offset, End(Final) - Tokens[UnitStart].Offset));
  FIdentifiedText = Span;
  const AnsiString Prefix =
      Span.size() > U.size() ? Span.substr(0, Span.size() - U.size()) : AnsiString();
  const std::string& UnitTag = Tags[First];

  const AnsiString Alternatives = AnalyzeWithTag(U, UnitTag, First == S0);
  if (!Alternatives.empty()) {
    for (const auto& A : Split(Alternatives, '|')) AddResult(Prefix + A, UnitTag, Rank, Group);
  } else {
    for (const auto& Rule : Rules(UnitTag)) {
      ++Group;
      Rank = 1;
      AnsiString Result;
      if (ApplyWordRule(Rule, U, Result)) {
        AddResult(Prefix + Result, UnitTag, Rank, Group);
        Rank += 5;
      }
    }
  }
  AddResult(Prefix + U, UnitTag, Rank, Group);
  return static_cast<int>(FResults.size());
}

}  // namespace quillon
