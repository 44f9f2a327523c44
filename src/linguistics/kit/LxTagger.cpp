/*
 * Assigns a part-of-speech tag to each token and can then mark multi-word terms. Each token's
 * candidate tags come from the lexicon's word table: the exact word, else its lower-case form,
 * else its shape class in the unknown table, else the default tag. A Viterbi pass adds log
 * emission and log transition scores and backtracks from the best final state. Transition rows are
 * parsed on first use and cached for that one Tag call. JoinTerms then rewrites the tags of the
 * matched dictionary terms; the model's PROP table, read once in the constructor, steers both
 * passes.
 */
#include "linguistics/kit/LxTagger.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "linguistics/kit/LxText.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {
// A transition the model never saw still gets a small chance, so no path dies.
constexpr double UnseenTransition = 1e-5;
// A particle is looked for this many words after its verb at most.
constexpr std::size_t MaxParticleGap = 6;
// A contiguous term is looked up with at most this many words.
constexpr std::size_t MaxTermWords = 4;

// "TAG count TAG count…" as (tag, value) pairs.
std::vector<std::pair<std::string_view, double>> ParsePairs(std::string_view Text) {
  std::vector<std::pair<std::string_view, double>> Pairs;
  while (!Text.empty()) {
    const auto TagEnd = Text.find(' ');
    // A tag with no value after it ends the parse.
    if (TagEnd == std::string_view::npos) break;
    const auto Tag = Text.substr(0, TagEnd);
    Text.remove_prefix(TagEnd + 1);
    const auto ValueEnd = Text.find(' ');
    // Copied into a std::string because strtod needs a terminated string; npos takes the rest of
    // the text.
    const std::string Value(Text.substr(0, ValueEnd));
    char* End = nullptr;
    const double Number = std::strtod(Value.c_str(), &End);
    // Values that do not parse, are not finite or are not positive are dropped, so later division
    // and log see only positive numbers. For example, "NN 3 VB x JJ 0" gives only (NN, 3).
    if (End != Value.c_str() && std::isfinite(Number) && Number > 0)
      Pairs.emplace_back(Tag, Number);
    if (ValueEnd == std::string_view::npos) break;
    Text.remove_prefix(ValueEnd + 1);
  }
  return Pairs;
}

const TLxDataFile::TTable& NeedTable(const TLxDataFile& File, std::uint32_t Name,
                                     const char* What) {
  const auto* Table = File.Table(Name);
  if (Table == nullptr) {
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TLxTagger",
                            "'" + File.Name() + "' has no " + What + " table");
  }
  return *Table;
}

bool IsWord(std::string_view Token) {
  return !Token.empty() && LxIsWordChar(LxDecode(Token, 0).first);
}

// The class of a word the lexicon lacks, by its shape.
std::string_view ShapeClass(std::string_view Word, bool First) {
  bool Digits = false;
  for (const char C : Word) Digits = Digits || (C >= '0' && C <= '9');
  if (Digits) return "-num-";
  if (Word.find('-') != std::string_view::npos) return "-hyp-";
  if (Word.ends_with("ing")) return "-ing-";
  if (Word.ends_with("ed")) return "-ed-";
  if (Word.ends_with("ly")) return "-ly-";
  if (Word.ends_with("tion")) return "-tion-";
  if (!First && LxIsUpperFirst(Word)) return "-cap-";
  if (Word.ends_with("s")) return "-s-";
  return "-unknown-";
}
}  // namespace

// FWords and FTransitions dereference FLexicon and FModel, which works only because those members
// are declared, and so initialised, before them.
TLxTagger::TLxTagger(std::shared_ptr<const TLxDataFile> Lexicon,
                     std::shared_ptr<const TLxDataFile> Model,
                     std::shared_ptr<const TLxDataFile> Dictionary)
    : FLexicon(std::move(Lexicon)),
      FModel(std::move(Model)),
      FDictionary(std::move(Dictionary)),
      FWords(&NeedTable(*FLexicon, LxWordTable, "word")),
      FUnknown(FLexicon->Table(LxUnknownTable)),
      FTransitions(&NeedTable(*FModel, LxTransitionTable, "transition")) {
  if (FDictionary) FTerms = FDictionary->Table(LxTermTable);
  if (const auto* Properties = FModel->Table(LxFourCC("PROP"))) {
    // A missing property keeps the member's own default ("PP", "NN").
    FStart = std::string(Properties->Find("start").value_or(FStart));
    FDefault = std::string(Properties->Find("default").value_or(FDefault));
    FCapitalFirst = Properties->Find("capfirst").value_or("") == "1";
    FParticleFinal = Properties->Find("particlefinal").value_or("") == "1";
    // When present, the list replaces the default {"V"}, and doubled blanks give no empty prefix;
    // "VB MD" gives {"VB", "MD"}, while an empty value leaves no verb tags at all.
    if (const auto VerbTags = Properties->Find("verbtags")) {
      FVerbTags.clear();
      std::string_view Rest = *VerbTags;
      while (!Rest.empty()) {
        const auto End = Rest.find(' ');
        if (End != 0) FVerbTags.emplace_back(Rest.substr(0, End));
        if (End == std::string_view::npos) break;
        Rest.remove_prefix(End + 1);
      }
    }
  }
}

std::vector<TLxTagger::TCandidate> TLxTagger::Candidates(std::string_view Word, bool First) const {
  auto Entry = FWords->Find(Word);
  // A capitalised first word is read as the word it is in lower case when the lexicon
  // has that ("The" is "the"). Where capitals mark nouns, a capitalised word inside the
  // sentence is never its lower-case namesake ("die Waren" are no "waren").
  const bool Upper = LxIsUpperFirst(Word);
  // The lower-case form is tried for a missing word, unless capitals mark nouns and the word is
  // capitalised inside the sentence. A capitalised first word also tries it, and its lower-case
  // entry then wins over the capitalised entry.
  if ((!Entry && !(FCapitalFirst && Upper && !First)) || (First && Upper)) {
    if (auto Lower = FWords->Find(LxLower(Word))) Entry = Lower;
  }
  if (!Entry && FUnknown != nullptr) {
    // With FCapitalFirst set, a capitalised first word may fall into "-cap-" like any other.
    Entry = FUnknown->Find(ShapeClass(Word, First && !FCapitalFirst));
    if (!Entry) Entry = FUnknown->Find("-unknown-");
  }
  std::vector<TCandidate> Result;
  if (Entry) {
    const auto Pairs = ParsePairs(*Entry);
    double Total = 0;
    for (const auto& [Tag, Count] : Pairs) Total += Count;
    // Counts become weights that sum to 1: "NN 3 VB 1" gives NN 0.75 and VB 0.25. Total is
    // positive because ParsePairs keeps only positive values.
    for (const auto& [Tag, Count] : Pairs) Result.push_back({std::string(Tag), Count / Total});
  }
  // Every token gets at least one candidate, so no lattice column is empty, which the backtrack
  // below depends on.
  if (Result.empty()) Result.push_back({FDefault, 1.0});
  return Result;
}

// A row missing from the model is cached as empty, so every tag after it scores UnseenTransition.
double TLxTagger::Transition(TRows& Rows, const std::string& From, const std::string& To) const {
  auto It = Rows.find(From);
  if (It == Rows.end()) {
    const auto Row = FTransitions->Find(From);
    It = Rows.emplace(From,
                      Row ? ParsePairs(*Row) : std::vector<std::pair<std::string_view, double>>{})
             .first;
  }
  for (const auto& [Tag, Probability] : It->second) {
    if (Tag == To) return Probability;
  }
  // Keeps the log finite (about -11.5), so an unseen pair only lowers a path's score.
  return UnseenTransition;
}

std::vector<std::string> TLxTagger::Tag(std::string_view Text, std::span<const TLxToken> Tokens,
                                        bool JoinTerms) const {
  std::vector<std::string> Tags(Tokens.size());
  if (Tokens.empty()) return Tags;
  struct TState {
    std::string Tag;
    double Score;
    std::size_t Back;
  };
  std::vector<std::vector<TState>> Lattice(Tokens.size());
  TRows Rows;
  for (std::size_t I = 0; I < Tokens.size(); ++I) {
    const auto& Token = Tokens[I];
    const auto Word = Text.substr(Token.Offset, Token.Length);
    // First only shapes the candidates; only token 0 is scored from FStart, and a later sentence
    // start follows the previous token's tag.
    const bool First = I == 0 || (Tokens[I - 1].Kind & LxTokenKind::SentenceEnd) != 0;
    for (auto& Candidate : Candidates(Word, First)) {
      TState State{std::move(Candidate.Tag), -std::numeric_limits<double>::infinity(), 0};
      const double Emission = std::log(Candidate.Weight);
      if (I == 0) {
        State.Score = std::log(Transition(Rows, FStart, State.Tag)) + Emission;
      } else {
        // Strict ">" keeps the earliest predecessor on a tie, and Back indexes into the previous
        // column.
        for (std::size_t P = 0; P < Lattice[I - 1].size(); ++P) {
          const auto& Before = Lattice[I - 1][P];
          const double Score =
              Before.Score + std::log(Transition(Rows, Before.Tag, State.Tag)) + Emission;
          if (Score > State.Score) {
            State.Score = Score;
            State.Back = P;
          }
        }
      }
      Lattice[I].push_back(std::move(State));
    }
  }
  std::size_t Best = 0;
  for (std::size_t S = 1; S < Lattice.back().size(); ++S) {
    if (Lattice.back()[S].Score > Lattice.back()[Best].Score) Best = S;
  }
  // Follows the Back indices from the best last state toward token 0.
  for (std::size_t I = Tokens.size(); I-- > 0;) {
    Tags[I] = Lattice[I][Best].Tag;
    Best = Lattice[I][Best].Back;
  }
  // "this->" is needed because the bool parameter JoinTerms hides the member function.
  if (JoinTerms && FTerms != nullptr) this->JoinTerms(Text, Tokens, Tags);
  return Tags;
}

// A prefix match, so "VBD" is a verb tag under the default "V".
bool TLxTagger::IsVerbTag(std::string_view Tag) const {
  for (const auto& Start : FVerbTags) {
    if (Tag.starts_with(Start)) return true;
  }
  return false;
}

// Scans left to right and takes the first match at each word, skipping past a joined span so terms
// never overlap.
void TLxTagger::JoinTerms(std::string_view Text, std::span<const TLxToken> Tokens,
                          std::vector<std::string>& Tags) const {
  const auto Word = [&](std::size_t I) { return Text.substr(Tokens[I].Offset, Tokens[I].Length); };
  std::size_t I = 0;
  while (I < Tokens.size()) {
    if (!IsWord(Word(I))) {
      ++I;
      continue;
    }
    std::size_t Joined = 0;
    // Contiguous terms, longest first.
    for (std::size_t N = std::min(MaxTermWords, Tokens.size() - I); N >= 2 && Joined == 0; --N) {
      std::string Key(Word(I));
      bool Words = true;
      for (std::size_t K = I + 1; K < I + N && Words; ++K) {
        Words = IsWord(Word(K));
        Key += ' ';
        Key += Word(K);
      }
      // A non-word token inside the span (punctuation) rules out this length.
      if (!Words) continue;
      const auto Value = FTerms->Find(LxLower(Key));
      if (!Value) continue;
      // A term that is also a noun joins whatever the tagger made of its first word; a
      // verb term only where that word is a verb.
      const bool Nominal = Value->find('N') != std::string_view::npos;
      if (!Nominal && !IsVerbTag(Tags[I])) continue;
      const bool Particle = Value->find('V') != std::string_view::npos;
      // Final: the term's last word closes the clause, at the end of the tokens or before a
      // non-word token.
      const bool Final = I + N == Tokens.size() || !IsWord(Word(I + N));
      // With particlefinal, a 'V' term that is neither nominal nor clause-final is skipped. In
      // "ging nach Hause", "Hause" follows "nach", so no join.
      if (Nominal || !FParticleFinal || !Particle || Final) Joined = N;
    }
    // A verb whose particle closes the clause a few words later.
    if (Joined == 0 && IsVerbTag(Tags[I])) {
      // End walks over at most seven words after the verb, so the particle stands at most six
      // words after it.
      std::size_t End = I + 1;
      while (End < Tokens.size() && IsWord(Word(End)) && End - I <= MaxParticleGap) ++End;
      const std::size_t Particle = End - 1;
      // An adjacent particle is handled above, and the word run must reach the clause end. "looked
      // the word up ." gives End 4 and Particle 3, so "looked up" is looked up.
      if (Particle >= I + 2 && (End == Tokens.size() || !IsWord(Word(End)))) {
        const auto Value =
            FTerms->Find(LxLower(std::string(Word(I)) + " " + std::string(Word(Particle))));
        if (Value && Value->find('V') != std::string_view::npos) Joined = Particle - I + 1;
      }
    }
    if (Joined == 0) {
      ++I;
      continue;
    }
    // Every token of the span except the last, including the words between a verb and its
    // particle, becomes LxTermTag; the last keeps its tag.
    for (std::size_t K = I; K + 1 < I + Joined; ++K) Tags[K] = std::string(LxTermTag);
    I += Joined;
  }
}

}  // namespace quillon
