#include <algorithm>
#include <functional>
#include <span>
#include <unordered_set>

#include "Hunspell.h"
#include "Languages.h"
#include "Sources.h"

namespace quillon::lxc {

namespace {

bool IsVowel(char C) { return C == 'a' || C == 'e' || C == 'i' || C == 'o' || C == 'u'; }

bool IsLowerAlpha(const std::string& Word) {
  return !Word.empty() && std::all_of(Word.begin(), Word.end(), [](char C) {
    return (C >= 'a' && C <= 'z') || C == '-' || C == '\'';
  });
}

// "run" -> "runn": a short word ending consonant-vowel-consonant doubles its consonant.
std::string Doubled(const std::string& Word) {
  const std::size_t N = Word.size();
  if (N < 3 || N > 5) return {};
  const char Last = Word[N - 1];
  if (IsVowel(Last) || Last == 'w' || Last == 'x' || Last == 'y') return {};
  if (!IsVowel(Word[N - 2]) || IsVowel(Word[N - 3])) return {};
  return Word + Last;
}

bool EndsSibilant(const std::string& W) {
  return W.ends_with("s") || W.ends_with("x") || W.ends_with("z") || W.ends_with("ch") ||
         W.ends_with("sh") || W.ends_with("o");
}

std::string Plural(const std::string& W) {
  if (W.size() > 1 && W.back() == 'y' && !IsVowel(W[W.size() - 2])) {
    return W.substr(0, W.size() - 1) + "ies";
  }
  return EndsSibilant(W) ? W + "es" : W + "s";
}

// Lingua's tag to our part-of-speech name; empty for punctuation and the like.
std::string PosOfTag(const std::string& Tag) {
  static const std::unordered_map<std::string, std::string> Map = {
      {"nn", "Noun"},  {"nns", "Noun"},  {"nnp", "Prop"}, {"nnps", "Prop"}, {"vb", "Verb"},
      {"vbd", "Verb"}, {"vbg", "Verb"},  {"vbn", "Verb"}, {"vbp", "Verb"},  {"vbz", "Verb"},
      {"md", "Aux"},   {"jj", "Adj"},    {"jjr", "Adj"},  {"jjs", "Adj"},   {"rb", "Adv"},
      {"rbr", "Adv"},  {"rbs", "Adv"},   {"wrb", "Adv"},  {"rp", "Adv"},    {"det", "Det"},
      {"pdt", "Det"},  {"wdt", "Det"},   {"prp", "Pron"}, {"prps", "Pron"}, {"wp", "Pron"},
      {"wps", "Pron"}, {"ex", "Pron"},   {"in", "Prep"},  {"to", "Prep"},   {"cc", "Conj"},
      {"cd", "Num"},   {"uh", "Interj"}, {"fw", "For"}};
  const auto It = Map.find(Tag);
  return It == Map.end() ? std::string() : It->second;
}

// Tags of a word that are its own base form (not a plural, a past, …).
bool IsBaseTag(const std::string& Tag) {
  return Tag != "nns" && Tag != "nnps" && Tag != "vbd" && Tag != "vbg" && Tag != "vbn" &&
         Tag != "vbz" && Tag != "jjr" && Tag != "jjs" && Tag != "rbr" && Tag != "rbs";
}

// The parts of speech a word has as its own base form in the tagged corpus. Rare tags
// of a word are mostly tagging noise ("the" as a verb), so those under 5% are left out.
std::vector<std::string> BasePos(const std::vector<std::pair<std::string, double>>& Tags) {
  double Total = 0;
  for (const auto& [Tag, Count] : Tags) Total += Count;
  std::vector<std::string> Pos;
  for (const auto& [Tag, Count] : Tags) {
    const auto Name = PosOfTag(Tag);
    if (Name.empty() || !IsBaseTag(Tag) || Count < Total / 20) continue;
    if (std::find(Pos.begin(), Pos.end(), Name) == Pos.end()) Pos.push_back(Name);
  }
  return Pos;
}

std::string Underscored(std::string Text) {
  std::replace(Text.begin(), Text.end(), ' ', '_');
  return Text;
}

std::string Upper(std::string Text) {
  for (char& C : Text) {
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  }
  return Text;
}

// WordNet's detachment rules (morphy): an ending a form of that part of speech sheds,
// and what takes its place.
struct TDetachment {
  const char* Ending;
  const char* Replacement;
  // Tags of the tagged corpus an inflected form with this ending carries.
  const char* CorpusTags;
};
const TDetachment NounDetachments[] = {
    {"s", "", "nns"},      {"ses", "s", "nns"},   {"xes", "x", "nns"},   {"zes", "z", "nns"},
    {"ches", "ch", "nns"}, {"shes", "sh", "nns"}, {"men", "man", "nns"}, {"ies", "y", "nns"}};
const TDetachment VerbDetachments[] = {
    {"s", "", "vbz"},       {"ies", "y", "vbz"},   {"es", "e", "vbz"},  {"es", "", "vbz"},
    {"ed", "e", "vbd vbn"}, {"ed", "", "vbd vbn"}, {"ing", "e", "vbg"}, {"ing", "", "vbg"}};
const TDetachment AdjectiveDetachments[] = {
    {"er", "", "jjr rbr"}, {"est", "", "jjs rbs"}, {"er", "e", "jjr rbr"}, {"est", "e", "jjs rbs"}};
// Endings after which a doubled final consonant stands for a single one ("stopped",
// "controlling", "bigger").
bool DoublesBefore(std::string_view Ending) {
  return Ending == "ed" || Ending == "ing" || Ending == "er" || Ending == "est";
}

// The lemmas that one of morphy's rules finds for Form: its ending replaced, when that
// gives a lemma; an ending that doubles a consonant also with the consonant single.
std::vector<std::string> Detach(const std::string& Form, const TDetachment& Rule,
                                const std::function<bool(const std::string&)>& IsLemma) {
  std::vector<std::string> Lemmas;
  const std::string_view Ending = Rule.Ending;
  if (Form.size() <= Ending.size() + 1 || !Form.ends_with(Ending)) return Lemmas;
  const std::string Stem = Form.substr(0, Form.size() - Ending.size());
  const auto Found = [&](const std::string& Lemma) {
    if (Lemma.size() >= 2 && Lemma != Form && IsLemma(Lemma)) Lemmas.push_back(Lemma);
  };
  Found(Stem + Rule.Replacement);
  const std::size_t N = Stem.size();
  if (*Rule.Replacement == '\0' && DoublesBefore(Ending) && N >= 3 && Stem[N - 1] == Stem[N - 2] &&
      !IsVowel(Stem[N - 1])) {
    Found(Stem.substr(0, N - 1));
  }
  return Lemmas;
}

// Whether the tagged corpus allows Form the tags of an inflection (any of the blank-
// separated Tags): a form it saw often must carry one of them now and then ("is" is no
// plural of "i", "has" none of "ha"); a rarer form may simply not have met that use
// ("plants" as a verb).
bool CorpusAllows(const std::map<std::string, std::vector<std::pair<std::string, double>>>& Words,
                  const std::string& Form, std::string_view Tags) {
  constexpr double Often = 200;
  constexpr double Share = 0.01;
  const auto It = Words.find(Form);
  if (It == Words.end()) return true;
  double Total = 0;
  double Matching = 0;
  for (const auto& [Tag, Count] : It->second) {
    Total += Count;
    for (std::size_t At = 0; At < Tags.size();) {
      const auto End = std::min(Tags.find(' ', At), Tags.size());
      if (Tags.substr(At, End - At) == Tag) Matching += Count;
      At = End + 1;
    }
  }
  return Total < Often || Matching >= Total * Share;
}

const char* const Particles[] = {"up",    "down",    "out",   "in",      "off",     "on",
                                 "over",  "away",    "back",  "through", "around",  "about",
                                 "along", "forward", "apart", "aside",   "together"};

}  // namespace

std::vector<std::string> EnglishVerbForms(const std::string& V) {
  std::vector<std::string> Out;
  if (V.empty()) return Out;
  Out.push_back(V.back() == 'y' && V.size() > 1 && !IsVowel(V[V.size() - 2])
                    ? V.substr(0, V.size() - 1) + "ies"
                    : (EndsSibilant(V) ? V + "es" : V + "s"));
  if (V.back() == 'e') {
    Out.push_back(V + "d");
    Out.push_back(V.ends_with("ie") ? V.substr(0, V.size() - 2) + "ying"
                                    : V.substr(0, V.size() - 1) + "ing");
    Out.push_back(V + "ing");
  } else if (V.back() == 'y' && V.size() > 1 && !IsVowel(V[V.size() - 2])) {
    Out.push_back(V.substr(0, V.size() - 1) + "ied");
    Out.push_back(V + "ing");
  } else {
    Out.push_back(V + "ed");
    Out.push_back(V + "ing");
    if (const auto D = Doubled(V); !D.empty()) {
      Out.push_back(D + "ed");
      Out.push_back(D + "ing");
    }
  }
  return Out;
}

std::vector<std::string> EnglishNounForms(const std::string& N) {
  if (N.empty()) return {};
  return {Plural(N)};
}

std::vector<std::string> EnglishAdjectiveForms(const std::string& A) {
  std::vector<std::string> Out;
  if (A.empty()) return Out;
  if (A.back() == 'e') {
    Out = {A + "r", A + "st"};
  } else if (A.back() == 'y' && A.size() > 1 && !IsVowel(A[A.size() - 2])) {
    const auto Stem = A.substr(0, A.size() - 1);
    Out = {Stem + "ier", Stem + "iest"};
  } else {
    Out = {A + "er", A + "est"};
    if (const auto D = Doubled(A); !D.empty()) {
      Out.push_back(D + "er");
      Out.push_back(D + "est");
    }
  }
  return Out;
}

void BuildEnglish(const std::string& Share, TLanguageData& Data) {
  const std::string Lingua = Share + "/perl5/Lingua/EN/Tagger";
  const auto Words = ReadFlowYaml(Lingua + "/words.yml");
  const auto Net = ReadWordNet(Share + "/wordnet");

  // How often the tagged corpus saw Form as each part of speech: orders its analyses.
  std::unordered_map<std::string, std::unordered_map<std::string, double>> Weights;
  for (const auto& [Word, Tags] : Words) {
    auto& W = Weights[Word];
    for (const auto& [Tag, Count] : Tags) {
      if (const auto Pos = PosOfTag(Tag); !Pos.empty()) W[Pos] += Count;
    }
  }
  const auto WeightOf = [&](const std::string& Form, const std::string& Pos) {
    auto It = Weights.find(Form);
    if (It == Weights.end()) {
      std::string Lower = Form;
      std::transform(Lower.begin(), Lower.end(), Lower.begin(),
                     [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; });
      It = Weights.find(Lower);
    }
    if (It == Weights.end()) return 0.0;
    const auto P = It->second.find(Pos);
    return P == It->second.end() ? 0.0 : P->second;
  };
  const auto Add = [&](const std::string& Form, const std::string& Lemma, const std::string& Pos) {
    Data.Add(Form, Underscored(Lemma) + "[" + Pos + "]", WeightOf(Form, Pos));
  };
  const std::pair<std::uint8_t, const char*> PosNames[] = {{WordNetPos::Noun, "Noun"},
                                                           {WordNetPos::Verb, "Verb"},
                                                           {WordNetPos::Adj, "Adj"},
                                                           {WordNetPos::Adv, "Adv"}};

  // Irregular forms first: at equal weight they come before the form's own readings.
  std::unordered_map<std::string, std::vector<std::string>> IrregularVerbForms;
  // Forms an exception list explains, by part of speech: morphy's rules leave them alone.
  std::unordered_map<std::string, std::uint8_t> Irregular;
  for (const auto& [Form, Lemma, Pos] : Net.Exceptions) {
    Irregular[Form] |= Pos;
    for (const auto& [Bit, Name] : PosNames) {
      if (Pos == Bit) Add(Form, Lemma, Name);
    }
    if (Pos == WordNetPos::Verb) IrregularVerbForms[Lemma].push_back(Form);
  }

  // Hunspell: the inflectional suffixes of each stem (derivations such as -ness, -ly
  // and the prefixes make other lemmas, so they are left out).
  THunspellDictionary Hunspell(Share + "/hunspell/en_US.aff", Share + "/hunspell/en_US.dic");
  std::unordered_set<std::string> Known;
  struct TInflected {
    std::string Form, Stem, Add;
  };
  std::vector<TInflected> Inflected;
  static const std::unordered_set<std::string> Inflections = {
      "", "s", "es", "ies", "'s", "d", "ed", "ied", "ing", "er", "r", "ier", "est", "st", "iest"};
  Hunspell.Expand([&](const THunspellDictionary::TForm& F) {
    Known.insert(F.Form);
    if (!F.Prefixed && Inflections.count(F.SuffixAdd) != 0) {
      Inflected.push_back({F.Form, F.Stem, F.SuffixAdd});
    }
  });
  for (const auto& [Word, Tags] : Words) Known.insert(Word);

  for (const auto& Item : Inflected) {
    const bool Proper = !Item.Stem.empty() && Item.Stem[0] >= 'A' && Item.Stem[0] <= 'Z';
    std::vector<std::string> Pos;
    if (Proper) {
      if (Item.Add.empty() || Item.Add == "'s" || Item.Add == "s") Pos.emplace_back("Prop");
    } else if (const auto It = Net.Lemmas.find(Item.Stem); It != Net.Lemmas.end()) {
      for (const auto& [Bit, Name] : PosNames) {
        if (It->second & Bit) Pos.emplace_back(Name);
      }
    } else if (const auto W = Words.find(Item.Stem); W != Words.end()) {
      Pos = BasePos(W->second);
    }
    const auto& A = Item.Add;
    for (const auto& Name : Pos) {
      const bool Verbal = A == "d" || A == "ed" || A == "ied" || A == "ing";
      const bool Graded =
          A == "er" || A == "r" || A == "ier" || A == "est" || A == "st" || A == "iest";
      const bool Plural = A == "s" || A == "es" || A == "ies";
      if (Verbal && Name != "Verb") continue;
      if (Graded && Name != "Adj" && Name != "Adv") continue;
      if (Plural && Name != "Noun" && Name != "Verb" && Name != "Prop") continue;
      if (A == "'s" && Name != "Noun" && Name != "Prop") continue;
      // The tagged corpus, when it knows the form, must have it so inflected: "is" is
      // no plural of the noun "i", "was" none of "wa".
      const char* Tags = A == "ing"       ? "vbg"
                         : Verbal         ? "vbd vbn"
                         : Graded         ? (A.ends_with("r") ? "jjr rbr" : "jjs rbs")
                         : !Plural        ? nullptr
                         : Name == "Verb" ? "vbz"
                                          : "nns nnps";
      if (Tags != nullptr && !Proper && !CorpusAllows(Words, Item.Form, Tags)) continue;
      Add(Item.Form, Item.Stem, Name);
    }
  }

  // Morphy: every word the sources attest, its endings detached, gives the WordNet lemmas
  // they lead to ("policemen", "studies", "controlled", "biggest"), where the tagged
  // corpus, when it knows the word, has it inflected so ("is" is no plural of "i").
  const struct {
    std::uint8_t Bit;
    const char* Name;
    std::span<const TDetachment> Rules;
  } Morphy[] = {{WordNetPos::Noun, "Noun", NounDetachments},
                {WordNetPos::Verb, "Verb", VerbDetachments},
                {WordNetPos::Adj, "Adj", AdjectiveDetachments}};
  std::vector<std::string> Attested(Known.begin(), Known.end());
  std::sort(Attested.begin(), Attested.end());
  for (const auto& Form : Attested) {
    if (!IsLowerAlpha(Form)) continue;
    const auto Exception = Irregular.find(Form);
    for (const auto& [Bit, Name, Rules] : Morphy) {
      if (Exception != Irregular.end() && (Exception->second & Bit)) continue;
      const auto IsLemma = [&, Bit = Bit](const std::string& Lemma) {
        const auto It = Net.Lemmas.find(Lemma);
        return It != Net.Lemmas.end() && (It->second & Bit) != 0;
      };
      for (const auto& Rule : Rules) {
        if (!Form.ends_with(Rule.Ending) || !CorpusAllows(Words, Form, Rule.CorpusTags)) continue;
        for (const auto& Lemma : Detach(Form, Rule, IsLemma)) Add(Form, Lemma, Name);
      }
    }
  }

  // WordNet lemmas: themselves, the regular forms that the sources attest (which finds
  // "running" for "run", which Hunspell lists as a word of its own), and multi-word
  // lemmas with their inflected forms.
  for (const auto& [Lemma, Bits] : Net.Lemmas) {
    const bool Multi = Lemma.find(' ') != std::string::npos;
    if (!Multi) {
      for (const auto& [Bit, Name] : PosNames) {
        if (!(Bits & Bit)) continue;
        Add(Lemma, Lemma, Name);
        if (!IsLowerAlpha(Lemma)) continue;
        const auto Forms = Bit == WordNetPos::Verb   ? EnglishVerbForms(Lemma)
                           : Bit == WordNetPos::Noun ? EnglishNounForms(Lemma)
                           : Bit == WordNetPos::Adj  ? EnglishAdjectiveForms(Lemma)
                                                     : std::vector<std::string>{};
        const char* Tags = Bit == WordNetPos::Verb   ? "vbz vbd vbn vbg"
                           : Bit == WordNetPos::Noun ? "nns nnps"
                                                     : "jjr jjs rbr rbs";
        for (const auto& Form : Forms) {
          if (Known.count(Form) != 0 && CorpusAllows(Words, Form, Tags)) Add(Form, Lemma, Name);
        }
      }
      continue;
    }
    const auto FirstSpace = Lemma.find(' ');
    const auto LastSpace = Lemma.rfind(' ');
    if (std::count(Lemma.begin(), Lemma.end(), ' ') > 3) continue;
    const std::string First = Lemma.substr(0, FirstSpace);
    const std::string Last = Lemma.substr(LastSpace + 1);
    const std::string Rest = Lemma.substr(FirstSpace);
    for (const auto& [Bit, Name] : PosNames) {
      if (!(Bits & Bit)) continue;
      Add(Lemma, Lemma, Name);
      if (Bit == WordNetPos::Verb) {
        const bool Particle =
            std::find(std::begin(Particles), std::end(Particles), Last) != std::end(Particles);
        const std::string Kind = Particle ? "V" : "C";
        Data.AddTerm(Lemma, Kind);
        std::vector<std::string> Forms = EnglishVerbForms(First);
        if (const auto It = IrregularVerbForms.find(First); It != IrregularVerbForms.end()) {
          Forms.insert(Forms.end(), It->second.begin(), It->second.end());
        }
        for (const auto& Form : Forms) {
          if (Known.count(Form) == 0) continue;
          Add(Form + Rest, Lemma, Name);
          Data.AddTerm(Form + Rest, Kind);
        }
      } else {
        Data.AddTerm(Lemma, "N");
        if (Bit == WordNetPos::Noun) {
          for (const auto& Form : EnglishNounForms(Last)) {
            if (Known.count(Form) == 0) continue;
            const std::string Inflected = Lemma.substr(0, LastSpace + 1) + Form;
            Add(Inflected, Lemma, Name);
            Data.AddTerm(Inflected, "N");
          }
        }
      }
    }
  }

  // Words only the tagged corpus knows (function words above all) as their own lemma.
  for (const auto& [Word, Tags] : Words) {
    if (Word.empty() || !std::isalpha(static_cast<unsigned char>(Word[0]))) continue;
    for (const auto& Name : BasePos(Tags)) {
      if (Data.Has(Word) && Name != "Det" && Name != "Pron" && Name != "Prep" && Name != "Conj") {
        continue;
      }
      Add(Word, Word, Name);
    }
  }

  // The tagger: its lexicon, the classes of unknown words and the transitions.
  const auto Counts = [](const std::vector<std::pair<std::string, double>>& Pairs) {
    std::string Out;
    for (const auto& [Tag, Value] : Pairs) {
      if (!Out.empty()) Out += ' ';
      Out += Upper(Tag) + " " + std::to_string(Value);
    }
    return Out;
  };
  for (const auto& [Word, Tags] : Words) Data.SetWordTags(Word, Counts(Tags));
  for (const auto& [Class, Tags] : ReadFlowYaml(Lingua + "/unknown.yml")) {
    Data.SetUnknownTags(Class, Counts(Tags));
  }
  Data.SetUnknownTags("-num-", "CD 1");
  for (const auto& [Tag, Next] : ReadFlowYaml(Lingua + "/tags.yml")) {
    Data.SetTransitions(Upper(Tag), Counts(Next));
  }
  Data.SetModelProperty("start", "PP");
  Data.SetModelProperty("default", "NN");
  Data.SetModelProperty("verbtags", "VB MD");
  for (const char* Tag : {"DET", "PDT", "PRPS", "CD", "WPS"}) Data.SetRole(Tag, "D");
  for (const char* Tag : {"JJ", "JJR", "JJS"}) Data.SetRole(Tag, "A");
  for (const char* Tag : {"NN", "NNS", "NNP", "NNPS"}) Data.SetRole(Tag, "N");
  for (const char* Abbreviation :
       {"mr",  "mrs", "ms",  "dr",  "prof", "st",  "jr",  "sr",  "vs",
        "etc", "e.g", "i.e", "inc", "ltd",  "co",  "no",  "fig", "jan",
        "feb", "mar", "apr", "aug", "sept", "oct", "nov", "dec", "approx"}) {
    Data.AddAbbreviation(Abbreviation);
  }
}

}  // namespace quillon::lxc
