#include "linguistics/PhraseAnalysis.h"

#include <algorithm>
#include <span>

#include "linguistics/WordRules.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {

// Retries of the tokenizer, each with twice the room; the context is at most a few
// sentences, so this is never reached in practice.
constexpr int TokenizeRetries = 16;

std::size_t TokenEnd(const TLxToken& Token) { return Token.Offset + Token.Length; }
bool IsSpace(const TLxToken& Token) { return (Token.Kind & LxTokenKind::Space) != 0; }

// Ranks of the forms after the unit's own readings: the phrases around the word, the
// word's readings that the sentence does not choose, the text as it stands.
constexpr std::int32_t PhraseRank = 5;
constexpr std::int32_t OtherReadingRank = 10;
constexpr std::int32_t LiteralRank = 15;

// Longer noun groups are no headwords; a sentence of a thousand nouns has a thousand
// groups around each of them, which must not be normalised word by word.
constexpr std::size_t MaxPhraseTokens = 8;

// Categories of the words that never begin or end a phrase worth looking up: function
// words ("the towns", "my feet", "three horses") and free modifiers ("old villages").
constexpr std::uint16_t EdgeCategories =
    LxCategory::Determiner | LxCategory::Pronoun | LxCategory::Number | LxCategory::Preposition |
    LxCategory::Conj | LxCategory::Interjection | LxCategory::Adjective | LxCategory::Adverb;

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

}  // namespace

TLxTokenSpan FindWordAtCursor(const std::vector<TLxToken>& Tokens, std::size_t Position,
                              std::size_t Length) {
  const std::size_t N = Tokens.size();
  std::size_t F = N - 1;
  bool InGap = true;
  for (std::size_t I = 0; I < N; ++I) {
    if (Tokens[I].Offset <= Position && Position < TokenEnd(Tokens[I])) {
      F = I;
      InGap = false;
      break;
    }
    if (Tokens[I].Offset > Position) {
      F = I == 0 ? 0 : I - 1;
      break;
    }
  }
  // The last byte of the word, not the byte after it: a word followed directly by a full
  // stop must not take the stop in.
  const std::size_t Last = Length == 0 ? Position : Position + Length - 1;
  std::size_t T = F;
  if (!(Length <= 1 && InGap)) {
    for (std::size_t I = F; I < N; ++I) {
      if (Tokens[I].Offset <= Last && Last < TokenEnd(Tokens[I])) {
        T = I;
        break;
      }
      if (TokenEnd(Tokens[I]) <= Last + 1) T = I;
      if (Tokens[I].Offset > Last) break;
    }
  }
  return {F, T};
}

TLxTokenSpan FindSentence(const std::vector<TLxToken>& Tokens, std::size_t Of) {
  const std::size_t N = Tokens.size();
  for (std::size_t Start = 0; Start < N;) {
    while (Start < N && IsSpace(Tokens[Start])) ++Start;
    if (Start >= N) break;
    std::size_t Stop = Start;
    while (Stop < N - 1 && !(Tokens[Stop].Kind & LxTokenKind::SentenceEnd)) ++Stop;
    while (Stop + 1 < N && (Tokens[Stop + 1].Kind & LxTokenKind::Attached)) ++Stop;
    std::size_t Trimmed = Stop;
    while (Trimmed > Start && IsSpace(Tokens[Trimmed])) --Trimmed;
    if (Trimmed >= Of) return {Start, Trimmed};
    Start = Stop + 1;
  }
  return {0, N - 1};
}

std::vector<TLxTokenSpan> GroupsOfInterest(const std::vector<TLxGroup>& Groups,
                                           const std::vector<TLxToken>& Tokens,
                                           TLxTokenSpan Sentence, TLxTokenSpan Word) {
  const std::size_t Size = Sentence.Last - Sentence.First + 1;
  std::vector<TLxTokenSpan> Interesting;
  for (const auto& G : Groups) {
    if (G.First < 0 || G.Count <= 0 || static_cast<std::size_t>(G.First) + G.Count > Size) {
      continue;
    }
    std::size_t First = Sentence.First + static_cast<std::size_t>(G.First);
    std::size_t Final = First + static_cast<std::size_t>(G.Count) - 1;
    while (First < Final && IsSpace(Tokens[First])) ++First;
    while (Final > First && IsSpace(Tokens[Final])) --Final;
    if (G.Type == Groups.front().Type && First <= Word.First && Final >= Word.Last) {
      Interesting.push_back({First, Final});
    }
  }
  return Interesting;
}

TLxUnit FindUnitOfInterest(const std::vector<std::string>& Tags, TLxTokenSpan Sentence,
                           TLxTokenSpan Word) {
  std::size_t Start = Word.First;
  while (Start > Sentence.First && Tags[Start - 1] == LxTermTag) --Start;
  std::size_t First = Start;
  std::size_t Final = Start;
  for (;;) {
    Final = First;
    while (Final < Sentence.Last && Tags[Final] == LxTermTag) ++Final;
    if (Final >= Word.Last || Final >= Sentence.Last) break;
    First = Final + 1;
  }
  return {Start, {First, Final}};
}

TPhraseAnalysis::TPhraseAnalysis(TLxLanguageKit& Kit, const TLxConfiguration& Configuration,
                                 TLxFormList& Forms)
    : FKit(Kit), FConfiguration(Configuration), FForms(Forms) {}

void TPhraseAnalysis::Fail(TFailure Failure, const std::string& Message) const {
  const std::string Language = AnsiToUtf8(FKit.Language().Name);
  EqlLinguistXException E = [&] {
    switch (Failure) {
      case TFailure::SetUpFileMissing:
        return EqlLinguistXException(ErrorCode::LanguageFilesMissing, Language, 0,
                                     "uInitLibraryAndGrouper", Message);
      case TFailure::SetUp:
        return EqlLinguistXException(ErrorCode::LanguageSupport, Language, 0,
                                     "uInitLibraryAndGrouper",
                                     "Error initializing grouper: " + Message);
      case TFailure::Running:
        break;
    }
    return EqlLinguistXException(ErrorCode::LanguageSupport, Language, 0,
                                 "uGroupSentenceOfInterest", "Error running grouper: " + Message);
  }();
  E.AddPlace("TLinguistX.DoTaggerAndGroup");
  throw E;
}

int TPhraseAnalysis::Run(const AnsiString& Word, const AnsiString& Context, std::int32_t Position) {
  struct TRelease {
    TLxLanguageKit& Kit;
    ~TRelease() { Kit.Release(); }
  } Release{FKit};
  OpenKit();
  if (!Tokenise(Context)) return NoTokens;
  FindWordOfInterest(Word, Context, Position);
  TagSentence();
  GroupSentence();
  if (static_cast<std::int32_t>(FSentence.Last - FSentence.First + 1) <
      FConfiguration.MinTokens()) {
    FWordUnderCursor = Utf8ToAnsi(Surface(FWord.First));
    return SentenceTooShort;
  }
  CollectWordReadings(Word);
  CollectUnitForms();
  CollectGroupForms();
  for (const auto& Item : FOtherReadings) {
    FForms.AddResult(Item.Text, {}, FBase + OtherReadingRank + Item.Bonus, FGroup);
  }
  FForms.AddResult(FPrefix + FUnit, FTags[FUnitTag], FBase + LiteralRank, FGroup);
  return static_cast<int>(FForms.Count());
}

void TPhraseAnalysis::OpenKit() {
  const TLxSetUp SetUp = FKit.OpenPhrase();
  if (SetUp.Result == TLxSetUp::FileMissing) Fail(TFailure::SetUpFileMissing, SetUp.Message);
  if (SetUp.Result != TLxSetUp::Ready) Fail(TFailure::SetUp, SetUp.Message);
}

bool TPhraseAnalysis::Tokenise(const AnsiString& Context) {
  TLinguisticKit& Kit = FKit.Kit();
  FText = AnsiToUtf8(Context);
  FTokens.assign(FText.size() / 5 + 1, TLxToken{});
  std::size_t Consumed = 0;
  int Count = Kit.Tokenize(FKit.Tokenizer(), FText, FTokens, Consumed);
  for (int Retry = 0; Count >= 0 && Consumed < FText.size() && Retry < TokenizeRetries; ++Retry) {
    FTokens.resize(FTokens.size() * 2);
    Count = Kit.Tokenize(FKit.Tokenizer(), FText, FTokens, Consumed);
  }
  if (Count < 0) Fail(TFailure::Running, Kit.ErrorText(Count));
  FTokens.resize(static_cast<std::size_t>(std::min<int>(Count, static_cast<int>(FTokens.size()))));
  // A token outside the text would make every later step read past it.
  std::erase_if(FTokens, [&](const TLxToken& T) {
    return T.Offset > FText.size() || T.Length > FText.size() - T.Offset;
  });
  return !FTokens.empty();
}

void TPhraseAnalysis::FindWordOfInterest(const AnsiString& Word, const AnsiString& Context,
                                         std::int32_t Position) {
  const std::size_t P = AnsiToUtf8(Context.substr(0, static_cast<std::size_t>(Position))).size();
  const std::size_t L = AnsiToUtf8(Word).size();
  FWord = FindWordAtCursor(FTokens, P, L);
  FSentence = FindSentence(FTokens, FWord.First);
  FWord.First = std::max(FWord.First, FSentence.First);
  FWord.Last = std::clamp(FWord.Last, FWord.First, FSentence.Last);
}

void TPhraseAnalysis::TagSentence() {
  const std::span<const TLxToken> Sentence(FTokens.data() + FSentence.First,
                                           FSentence.Last - FSentence.First + 1);
  std::vector<std::string> SentenceTags;
  if (const int R =
          FKit.Kit().Tag(FKit.Tagger(), FText, Sentence, FConfiguration.MWT(), SentenceTags);
      R < 0) {
    Fail(TFailure::Running, FKit.Kit().ErrorText(R));
  }
  SentenceTags.resize(Sentence.size());
  FTags.assign(FTokens.size(), std::string());
  std::move(SentenceTags.begin(), SentenceTags.end(),
            FTags.begin() + static_cast<std::ptrdiff_t>(FSentence.First));
}

void TPhraseAnalysis::GroupSentence() {
  const std::span<const TLxToken> Sentence(FTokens.data() + FSentence.First,
                                           FSentence.Last - FSentence.First + 1);
  const std::vector<std::string> SentenceTags(
      FTags.begin() + static_cast<std::ptrdiff_t>(FSentence.First),
      FTags.begin() + static_cast<std::ptrdiff_t>(FSentence.Last + 1));
  std::vector<TLxGroup> Groups;
  if (const int R = FKit.Kit().Group(FKit.Grouper(), FText, Sentence, SentenceTags,
                                     FConfiguration.SubGroups(), Groups);
      R < 0) {
    Fail(TFailure::Running, FKit.Kit().ErrorText(R));
  }
  FGroups = GroupsOfInterest(Groups, FTokens, FSentence, FWord);
}

std::string TPhraseAnalysis::Surface(std::size_t Token) const {
  return FText.substr(FTokens[Token].Offset, FTokens[Token].Length);
}

std::size_t TPhraseAnalysis::End(std::size_t Token) const { return TokenEnd(FTokens[Token]); }

AnsiString TPhraseAnalysis::AnalyzeWithTag(const AnsiString& Surface, const std::string& TaggerTag,
                                           bool RetryLower) {
  return SelectTagged(DecodeAnalyses(FKit.Lookup(Surface, RetryLower)),
                      FConfiguration.TaggerMapping(TaggerTag));
}

std::optional<std::string> TPhraseAnalysis::Replacement(std::size_t Token) {
  const std::string& Tag = FTags[Token];
  if (FConfiguration.NPIgnore(Tag)) return std::string();
  if (FConfiguration.NPAnalyze(Tag)) {
    const AnsiString Alternatives =
        AnalyzeWithTag(Utf8ToAnsi(Surface(Token)), Tag, Token == FSentence.First);
    const AnsiString First = UpTo(UpTo(Alternatives, '|'), '[');
    if (!First.empty()) return AnsiToUtf8(First);
  }
  for (const auto& Rule : FConfiguration.Rules(Tag)) {
    AnsiString Result;
    if (ApplyWordRule(Rule, Utf8ToAnsi(Surface(Token)), Result)) return AnsiToUtf8(Result);
  }
  return std::nullopt;
}

bool TPhraseAnalysis::IsEdgeWord(std::size_t Token) const {
  const std::string& Tag = FTags[Token];
  if (Tag.empty() || Tag == LxTermTag) return false;
  return FConfiguration.NPIgnore(Tag) ||
         (TagCategory(FConfiguration.TagTable(), AnsiString(), Tag) & EdgeCategories) != 0;
}

void TPhraseAnalysis::CollectUnitForms() {
  const TLxUnit Found = FindUnitOfInterest(FTags, FSentence, FWord);
  std::string Unit;
  for (std::size_t K = Found.Unit.First; K <= Found.Unit.Last; ++K) {
    if (!Unit.empty()) Unit += ' ';
    Unit += Surface(K);
  }
  FUnit = Utf8ToAnsi(Unit);
  const std::size_t Start = FTokens[Found.Start].Offset;
  const AnsiString Span = Utf8ToAnsi(FText.substr(Start, End(Found.Unit.Last) - Start));
  FIdentifiedText = Span;
  FPrefix = Span.size() > FUnit.size() ? Span.substr(0, Span.size() - FUnit.size()) : AnsiString();
  FUnitTag = Found.Unit.First;
  const std::string& UnitTag = FTags[FUnitTag];

  const AnsiString Alternatives =
      AnalyzeWithTag(FUnit, UnitTag, Found.Unit.First == FSentence.First);
  if (!Alternatives.empty()) {
    for (const auto& A : SplitAt(Alternatives, '|')) {
      FForms.AddResult(FPrefix + A, UnitTag, FRank, FGroup);
    }
  } else {
    // Each rule makes a group of its own.
    for (const auto& Rule : FConfiguration.Rules(UnitTag)) {
      ++FGroup;
      FRank = 1;
      AnsiString Result;
      if (ApplyWordRule(Rule, FUnit, Result)) {
        FForms.AddResult(FPrefix + Result, UnitTag, FRank, FGroup);
        FRank += 5;
      }
    }
  }
  FBase = FRank;
}

void TPhraseAnalysis::CollectWordReadings(const AnsiString& Asked) {
  // The word's own readings, as the word alone has them, come with every sentence: the
  // sentence only orders them, those its tag admits first, before the readings of a term
  // the word is part of (both are looked up). A tag that admits none of them is more
  // likely the tagger's mistake than the lexicon's, and orders nothing. Inside a joined
  // term the tag is the term's mark, which admits every reading. The word asked for is
  // read too when the cursor's tokens say otherwise (a cursor inside a word).
  const std::size_t Start = FTokens[FWord.First].Offset;
  const AnsiString Word = Utf8ToAnsi(FText.substr(Start, End(FWord.Last) - Start));
  auto Items = DecodeAnalyses(FKit.Lookup(Word, true));
  if (const AnsiString Other = Trimmed(Asked); !Other.empty() && Other != Word) {
    auto More = DecodeAnalyses(FKit.Lookup(Other, true));
    Items.insert(Items.end(), std::make_move_iterator(More.begin()),
                 std::make_move_iterator(More.end()));
  }
  const std::string& Tag = FTags[FWord.First];
  const AnsiString Mapping = FConfiguration.TaggerMapping(Tag);
  const auto Admits = [&](const TLxItem& Item) {
    const auto Open = Item.Text.find('[');
    return Open != AnsiString::npos &&
           (Item.CompoundPart || TagsMatch(Mapping, Item.Text.substr(Open)));
  };
  const bool AnyAdmitted = std::any_of(Items.begin(), Items.end(), Admits);
  // Of the readings a tag admits, those of the tag's own category lead ("was dancing":
  // the verb "dance" before the noun "dancing").
  const std::uint16_t TagFlags = TagCategory(FConfiguration.TagTable(), AnsiString(), Tag);
  std::vector<TLxItem> Later;
  for (auto& Item : Items) {
    if (AnyAdmitted ? Admits(Item) : Item.Text.find('[') != AnsiString::npos) {
      if (AnyAdmitted && TagFlags != 0 &&
          (TagCategory(FConfiguration.TagTable(), Item.Text, {}) & TagFlags) == 0) {
        Later.push_back(std::move(Item));
        continue;
      }
      FForms.AddResult(Item.Text, AnyAdmitted ? Tag : std::string(), FRank + Item.Bonus, FGroup);
    } else {
      FOtherReadings.push_back(std::move(Item));
    }
  }
  for (const auto& Item : Later) FForms.AddResult(Item.Text, Tag, FRank + Item.Bonus, FGroup);
}

void TPhraseAnalysis::CollectGroupForms() {
  const auto Flags = [&](const std::string& Tag) {
    return TagCategory(FConfiguration.TagTable(), AnsiString(),
                       Tag.empty() ? std::string(" ") : Tag);
  };
  for (auto G : FGroups) {
    while (G.First < G.Last && IsEdgeWord(G.First)) ++G.First;
    while (G.Last > G.First && IsEdgeWord(G.Last)) --G.Last;
    // A phrase holds the word and more; the word alone has its readings already.
    if (G.First > FWord.First || G.Last < FWord.Last) continue;
    if (G.First == FWord.First && G.Last == FWord.Last) continue;
    if (G.Last - G.First >= MaxPhraseTokens) continue;
    const std::size_t Start = FTokens[G.First].Offset;
    std::string GroupText = FText.substr(Start, End(G.Last) - Start);
    // The group's category is its tokens' when they all agree.
    std::uint16_t Category = Flags(FTags[G.First]);
    for (std::size_t K = G.First + 1; K <= G.Last; ++K) {
      if (Flags(FTags[K]) != Category) Category = 0;
    }
    FForms.AddForm(Utf8ToAnsi(GroupText), Category, FBase + PhraseRank, FGroup);
    // From the last token back, so that the offsets of the earlier ones stay true.
    for (std::size_t K = G.Last + 1; K-- > G.First;) {
      if (const auto Text = Replacement(K)) {
        GroupText.replace(FTokens[K].Offset - Start, FTokens[K].Length, *Text);
      }
    }
    FForms.AddForm(Utf8ToAnsi(Tidy(GroupText)), Category, FBase + PhraseRank, FGroup);
  }
}

}  // namespace quillon
