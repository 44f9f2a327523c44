#include "linguistics/kit/LxAnalyzer.h"

#include <algorithm>
#include <charconv>

#include "linguistics/kit/LxText.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {
constexpr std::string_view NounTag = "[Noun]";
// Compounds of more parts than this are not looked for.
constexpr int MaxCompoundDepth = 3;

std::vector<std::string_view> SplitLines(std::string_view Text) {
  std::vector<std::string_view> Lines;
  while (!Text.empty()) {
    const auto End = Text.find('\n');
    Lines.push_back(Text.substr(0, End));
    if (End == std::string_view::npos) break;
    Text.remove_prefix(End + 1);
  }
  return Lines;
}

// The blank-separated words of Text.
std::vector<std::string> Words(std::string_view Text) {
  std::vector<std::string> Out;
  while (!Text.empty()) {
    const auto End = Text.find(' ');
    if (End != 0) Out.emplace_back(Text.substr(0, End));
    if (End == std::string_view::npos) break;
    Text.remove_prefix(End + 1);
  }
  return Out;
}

// The analysis names Lemma itself as a noun: "Haus[Noun]…".
bool IsNounLemma(std::string_view Analysis, std::string_view Lemma) {
  return Analysis.size() > Lemma.size() && Analysis.starts_with(Lemma) &&
         Analysis.substr(Lemma.size()).starts_with(NounTag);
}
}  // namespace

TLxAnalyzer::TLxAnalyzer(std::shared_ptr<const TLxDataFile> Data)
    : FData(std::move(Data)), FForms(FData->Table(LxFormTable)) {
  if (FForms == nullptr) {
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TLxAnalyzer",
                            "'" + FData->Name() + "' has no table of word forms");
  }
  if (const auto* Properties = FData->Table(LxPropertyTable)) {
    FCompounds = Properties->Find("compound").value_or("") == "1";
    const auto MinPart = Properties->Find("minpart").value_or("3");
    std::size_t Value = 0;
    if (std::from_chars(MinPart.data(), MinPart.data() + MinPart.size(), Value).ec == std::errc{} &&
        Value > 0 && Value < 64) {
      FMinPart = Value;
    }
    FLinks = Words(Properties->Find("links").value_or(""));
    FSuffixes = Words(Properties->Find("suffixes").value_or(""));
  }
}

std::vector<std::string_view> TLxAnalyzer::Forms(std::string_view Word) const {
  const auto Value = FForms->Find(Word);
  return Value ? SplitLines(*Value) : std::vector<std::string_view>{};
}

bool TLxAnalyzer::HeadParts(std::string_view Head, int Depth, std::vector<std::string>& Parts,
                            std::vector<std::string>& Lemmas) const {
  // A head that is itself a compound gives its parts; else it must be a noun the lexicon
  // has as a lemma, an inflected form of one ("Kinder-zimmer"), or one followed by a
  // linking element ("Arbeit-s-zimmer"). The last two stand as written, so that the
  // compound joins with them ("Kinderzimmer", "Arbeitszimmer"), and give their lemma
  // as a reading of its own.
  if (Depth + 1 < MaxCompoundDepth && SplitCompound(Head, Depth + 1, Parts, Lemmas)) return true;
  const std::string Written = std::string(Head) + std::string(NounTag);
  for (const auto Analysis : Forms(Head)) {
    if (IsNounLemma(Analysis, Head)) {
      Parts.push_back(Written);
      return true;
    }
  }
  for (const auto Analysis : Forms(Head)) {
    const auto Tag = Analysis.find(NounTag);
    if (Tag != std::string_view::npos && Analysis.find('#') == std::string_view::npos) {
      Parts.push_back(Written);
      Lemmas.emplace_back(Analysis.substr(0, Tag + NounTag.size()));
      return true;
    }
  }
  for (const auto& Link : FLinks) {
    if (Head.size() <= Link.size() || !Head.ends_with(Link)) continue;
    const auto Stem = Head.substr(0, Head.size() - Link.size());
    if (LxLength(Stem) < FMinPart) continue;
    for (const auto Analysis : Forms(Stem)) {
      if (IsNounLemma(Analysis, Stem)) {
        Parts.push_back(Written);
        Lemmas.push_back(std::string(Stem) + std::string(NounTag));
        return true;
      }
    }
  }
  return false;
}

bool TLxAnalyzer::SplitCompound(std::string_view Word, int Depth, std::vector<std::string>& Parts,
                                std::vector<std::string>& Lemmas) const {
  if (Depth >= MaxCompoundDepth || !LxIsUpperFirst(Word)) return false;
  // Character boundaries, so that no part starts inside a UTF-8 sequence.
  std::vector<std::size_t> Bounds;
  for (std::size_t At = 0; At < Word.size(); At += LxDecode(Word, At).second) Bounds.push_back(At);
  const std::size_t Count = Bounds.size();
  if (Count < 2 * FMinPart) return false;
  // The longest head first: the last part of a compound is its head noun, and a short
  // final part is the more likely reading ("Haustür" + "schlüssel").
  for (std::size_t I = Count - FMinPart; I >= FMinPart; --I) {
    const auto Head = Word.substr(0, Bounds[I]);
    const std::string Tail = LxUpperFirst(Word.substr(Bounds[I]));
    // An ending that is also a noun ("Innen") is no part of its own.
    if (std::find(FSuffixes.begin(), FSuffixes.end(), LxLower(Tail)) != FSuffixes.end()) continue;
    std::string TailAnalysis;
    for (const auto Analysis : Forms(Tail)) {
      if (Analysis.find(NounTag) != std::string_view::npos &&
          Analysis.find('#') == std::string_view::npos) {
        TailAnalysis = Analysis;
        break;
      }
    }
    if (TailAnalysis.empty()) continue;
    const std::size_t Before = Parts.size();
    const std::size_t LemmasBefore = Lemmas.size();
    if (HeadParts(Head, Depth, Parts, Lemmas)) {
      Parts.push_back(std::move(TailAnalysis));
      return true;
    }
    Parts.resize(Before);
    Lemmas.resize(LemmasBefore);
  }
  return false;
}

std::vector<std::string> TLxAnalyzer::Analyze(std::string_view Word) const {
  std::vector<std::string> Result;
  for (const auto Analysis : Forms(Word)) Result.emplace_back(Analysis);
  // A word the lexicon holds is read as it stands: a split would read an inflected form
  // as a compound ("Wohnungen" is no "Wohn" + "Ungen").
  if (FCompounds && Result.empty() && Word.find(' ') == std::string_view::npos) {
    std::vector<std::string> Parts, Lemmas;
    if (SplitCompound(Word, 0, Parts, Lemmas) && Parts.size() > 1) {
      std::string Joined;
      for (const auto& Part : Parts) {
        if (!Joined.empty()) Joined += '#';
        Joined += Part;
      }
      Result.push_back(std::move(Joined));
      for (auto& Lemma : Lemmas) Result.push_back(std::move(Lemma));
    }
  }
  // A verb and its particle with words between them ("looked the word up"): the term of
  // the two, then the verb's own readings a step lower.
  const auto FirstSpace = Word.find(' ');
  const auto LastSpace = Word.rfind(' ');
  if (Result.empty() && FirstSpace != std::string_view::npos && FirstSpace != LastSpace) {
    const std::string First(Word.substr(0, FirstSpace));
    const std::string Term = First + " " + std::string(Word.substr(LastSpace + 1));
    for (const auto Analysis : Forms(Term)) Result.emplace_back(Analysis);
    if (Result.empty()) {
      for (const auto Analysis : Forms(LxLower(Term))) Result.emplace_back(Analysis);
    }
    if (!Result.empty()) {
      for (const auto Analysis : Forms(First)) {
        if (Analysis.find('+') == std::string_view::npos)
          Result.push_back(std::string(Analysis) + "+1");
      }
    }
  }
  return Result;
}

}  // namespace quillon
