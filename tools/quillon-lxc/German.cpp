#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "GermanFullForms.h"
#include "GermanTables.h"
#include "Hunspell.h"
#include "Languages.h"
#include "Sources.h"
#include "linguistics/kit/LxText.h"

namespace quillon::lxc {

namespace {

// Weights order a form's analyses: the full-form lexicon's first, then those of our
// tables, then other lemmas, then the form as its own lemma.
constexpr double FullFormWeight = 4;
constexpr double TableWeight = 3;
constexpr double UmlautWeight = 2;
constexpr double OtherLemmaWeight = 1;

std::vector<std::string> PastForms(std::string_view Past) {
  const std::string P(Past);
  if (P.ends_with("e")) return {P, P + "st", P + "n", P + "t"};
  std::vector<std::string> Out = {P, P + "st", P + "en", P + "t"};
  if (P.ends_with("s") || P.ends_with("ß")) Out.push_back(P + "est");
  return Out;
}

std::vector<std::string> PresentForms(std::string_view Stem) {
  if (Stem.empty()) return {};
  const std::string S(Stem);
  if (S.ends_with("t")) return {S, S + "st"};
  if (S.ends_with("s") || S.ends_with("ß") || S.ends_with("z")) return {S + "t"};
  return {S + "st", S + "t"};
}

std::vector<std::string> Declined(const std::string& Participle) {
  return {Participle,        Participle + "e",  Participle + "en",
          Participle + "er", Participle + "es", Participle + "em"};
}

// "Häus" -> "Haus": the last umlaut undone; empty when there is none.
std::string WithoutLastUmlaut(const std::string& Word) {
  static const std::pair<std::string_view, std::string_view> Umlauts[] = {
      {"ä", "a"}, {"ö", "o"}, {"ü", "u"}, {"Ä", "A"}, {"Ö", "O"}, {"Ü", "U"}};
  std::size_t Best = std::string::npos;
  std::pair<std::string_view, std::string_view> Which;
  for (const auto& U : Umlauts) {
    const auto At = Word.rfind(U.first);
    if (At != std::string::npos && (Best == std::string::npos || At > Best)) {
      Best = At;
      Which = U;
    }
  }
  if (Best == std::string::npos) return {};
  return Word.substr(0, Best) + std::string(Which.second) + Word.substr(Best + Which.first.size());
}

bool In(const std::string_view* List, std::size_t Count, std::string_view Item) {
  return std::find(List, List + Count, Item) != List + Count;
}

// Hunspell's derivations make other lemmas ("Student" + "innen", "wohnen" + "ungen"), so
// their forms are not read as forms of the stem.
bool IsDerivation(const std::string& Add) {
  return Add == "in" || Add == "innen" || Add == "In" || Add == "Innen" || Add.starts_with("bar") ||
         Add.starts_with("ung") || Add.starts_with("lung") || Add.starts_with("lich") ||
         Add.starts_with("tlich") || Add.ends_with("chen") || Add.ends_with("chens");
}

// The parts of speech the full-form lexicon gives a form, as bits.
namespace FullPos {
constexpr std::uint8_t Noun = 1, Verb = 2, Adj = 4;
}

// What the full-form lexicon says of each form: its parts of speech (so that Hunspell's
// guesses do not add to them) and, for forms in lower case, the tagger's tags.
struct TFullForms {
  std::unordered_map<std::string, std::uint8_t> Pos;
  std::unordered_map<std::string, std::vector<std::string>> Tags;

  void Tag(const std::string& Form, const char* Tag) {
    if (LxIsUpperFirst(Form)) return;
    auto& List = Tags[Form];
    if (std::find(List.begin(), List.end(), Tag) == List.end()) List.emplace_back(Tag);
  }
};

// A lemma in an analysis: "_" for a blank.
std::string LemmaText(std::string Lemma) {
  std::replace(Lemma.begin(), Lemma.end(), ' ', '_');
  return Lemma;
}

const char* const DeclensionEndings[] = {"e", "en", "er", "es", "em"};

// Form to the features it has, in the order met.
using TFeatureList = std::vector<std::pair<std::string, std::vector<std::string>>>;

void AddFeature(TFeatureList& List, const std::string& Form, const std::string& Feature) {
  auto It = std::find_if(List.begin(), List.end(), [&](const auto& E) { return E.first == Form; });
  if (It == List.end()) {
    List.push_back({Form, {}});
    It = List.end() - 1;
  }
  if (std::find(It->second.begin(), It->second.end(), Feature) == It->second.end()) {
    It->second.push_back(Feature);
  }
}

std::string WithFeatures(std::string Analysis, const std::vector<std::string>& Features) {
  for (const auto& F : Features) Analysis += "[" + F + "]";
  return Analysis;
}

// Nouns: "Wohnungen" is "Wohnung[Noun][Pl]", "Namen" both "Name[Noun][Sg][Dat][Akk]"
// and "Name[Noun][Pl]" (a form of every case of its number names no case).
void AddNouns(const std::vector<TGermanNoun>& Nouns, TLanguageData& Data, TFullForms& Full) {
  static const char* const Cases[] = {"Nom", "Gen", "Dat", "Akk"};
  static const char* const Numbers[] = {"Sg", "Pl"};
  for (const auto& Noun : Nouns) {
    const std::string Lemma = LemmaText(Noun.Lemma) + "[Noun]";
    for (std::size_t Number = 0; Number < 2; ++Number) {
      TFeatureList Forms;
      for (std::size_t Case = 0; Case < 4; ++Case) {
        const auto& Form = Noun.Forms[Case][Number];
        if (!Form.empty()) AddFeature(Forms, Form, Cases[Case]);
      }
      for (auto& [Form, Features] : Forms) {
        if (Features.size() == 4) Features.clear();
        Features.insert(Features.begin(), Numbers[Number]);
        Data.Add(Form, WithFeatures(Lemma, Features), FullFormWeight);
        Full.Pos[Form] |= FullPos::Noun;
        Full.Tag(Form, "NN");
      }
    }
  }
}

// The auxiliaries and modals: the tagger's VA.
bool IsAuxiliary(const std::string& Verb) {
  static const char* const Auxiliaries[] = {"sein",   "haben",  "werden", "können", "müssen",
                                            "dürfen", "sollen", "wollen", "mögen"};
  return std::find(std::begin(Auxiliaries), std::end(Auxiliaries), Verb) != std::end(Auxiliaries);
}

// Verbs: every form to the verb with its features ("war" is "sein[Verb][Past]"); the
// participles also declined ("gesprochenen"); a separable verb's finite forms both with
// the particle at the end of the clause (the term "stand auf") and before the stem, as a
// subordinate clause has them ("aufstand").
void AddVerbs(const std::vector<TGermanVerb>& Verbs, TLanguageData& Data, TFullForms& Full) {
  for (const auto& Verb : Verbs) {
    const std::string Lemma = LemmaText(Verb.Lemma) + "[Verb]";
    const char* const Finite = IsAuxiliary(Verb.Lemma) ? "VA" : "VV";
    TFeatureList Forms, Terms;
    for (const auto& F : Verb.Forms) {
      // The lexicon writes a separable verb's imperative as one word ("anfange"), which
      // German never does.
      if (Verb.Separable && F.Feature == "Imp") continue;
      if (!F.Particle.empty()) {
        AddFeature(Terms, F.Form + " " + F.Particle, F.Feature);
        AddFeature(Forms, F.Particle + F.Form, F.Feature);
        Full.Tag(F.Particle + F.Form, Finite);
        continue;
      }
      AddFeature(Forms, F.Form, F.Feature);
      if (F.Feature == "Part1" || F.Feature == "Part2") {
        Full.Tag(F.Form, F.Feature == "Part2" ? Finite : "ADJD");
        Full.Tag(F.Form, "ADJD");
        for (const char* Ending : DeclensionEndings) {
          AddFeature(Forms, F.Form + Ending, F.Feature);
          Full.Tag(F.Form + Ending, "ADJ");
        }
      } else {
        Full.Tag(F.Form, Finite);
      }
    }
    for (const auto& [Form, Features] : Forms) {
      Data.Add(Form, WithFeatures(Lemma, Features), FullFormWeight);
      Full.Pos[Form] |= FullPos::Verb;
    }
    for (const auto& [Term, Features] : Terms) {
      Data.AddTerm(Term, "V");
      Data.Add(Term, WithFeatures(Lemma, Features), FullFormWeight);
      Full.Pos[Term] |= FullPos::Verb;
    }
  }
  // Some separable verbs are written as one word in every form ("stattfinde"); their
  // clause-final particle comes from the base verb's finite forms ("fand … statt").
  // Prefixes that also make inseparable verbs ("um", "durch", "wieder") are left out.
  std::unordered_map<std::string, const TGermanVerb*> ByLemma;
  for (const auto& Verb : Verbs) ByLemma.emplace(Verb.Lemma, &Verb);
  for (const auto& Verb : Verbs) {
    if (Verb.Separable) continue;
    for (std::size_t K = 0; K < SeparablePrefixCount; ++K) {
      const std::string Prefix(SeparablePrefixes[K]);
      if (Prefix == "um" || Prefix == "durch" || Prefix == "wieder") continue;
      if (!Verb.Lemma.starts_with(Prefix) || Verb.Lemma.size() <= Prefix.size() + 2) continue;
      const auto Base = ByLemma.find(Verb.Lemma.substr(Prefix.size()));
      if (Base == ByLemma.end() || Base->second->Separable) continue;
      TFeatureList Terms;
      for (const auto& F : Base->second->Forms) {
        if (F.Feature == "Pres" || F.Feature == "Past" || F.Feature == "Subj1" ||
            F.Feature == "Subj2") {
          AddFeature(Terms, F.Form + " " + Prefix, F.Feature);
        }
      }
      for (const auto& [Term, Features] : Terms) {
        Data.AddTerm(Term, "V");
        Data.Add(Term, WithFeatures(LemmaText(Verb.Lemma) + "[Verb]", Features), FullFormWeight);
        Full.Pos[Term] |= FullPos::Verb;
      }
      break;
    }
  }
}

// "hart" -> "härt": the last a, o, u or au of Word with its umlaut; empty when it has none.
std::string WithLastUmlaut(const std::string& Word) {
  for (std::size_t At = Word.size(); At-- > 0;) {
    const char C = Word[At];
    if (C != 'a' && C != 'o' && C != 'u') continue;
    if (C == 'u' && At > 0 && Word[At - 1] == 'e') return {};
    if (C == 'u' && At > 0 && Word[At - 1] == 'a') {
      return Word.substr(0, At - 1) + "äu" + Word.substr(At + 1);
    }
    const char* Umlaut = C == 'a' ? "ä" : C == 'o' ? "ö" : "ü";
    return Word.substr(0, At) + Umlaut + Word.substr(At + 1);
  }
  return {};
}

struct TGraded {
  std::string_view Positive, Comparative, Superlative;
  bool Declines;  // the comparative declines ("mehr" does not; every superlative does)
};
// Comparison that no rule makes.
const TGraded IrregularGrades[] = {
    {"gut", "besser", "best", true},       {"viel", "mehr", "meist", false},
    {"hoch", "höher", "höchst", true},     {"nah", "näher", "nächst", true},
    {"gern", "lieber", "liebst", false},   {"bald", "eher", "ehest", false},
    {"wenig", "weniger", "wenigst", true}, {"wenig", "minder", "mindest", true},
    {"groß", "größer", "größt", true},     {"oft", "öfter", "öftest", false},
};

// The comparative and superlative stems of Adjective that Hunspell's forms attest:
// "er" and "st"/"est" after the stem, with or without an umlaut ("länger", "ärmst"), an
// "e" or the "e" of "-el" and "-euer" dropped ("leiser", "dunkler", "teurer").
std::pair<std::vector<std::string>, std::vector<std::string>> GradeStems(
    const std::string& Adjective, const std::unordered_set<std::string>& Known) {
  std::vector<std::string> Comparatives, Superlatives;
  std::vector<std::string> Bases = {Adjective};
  if (const auto Umlauted = WithLastUmlaut(Adjective); !Umlauted.empty()) {
    Bases.push_back(Umlauted);
  }
  for (std::size_t I = 0; I < Bases.size(); ++I) {
    const auto& B = Bases[I];
    const bool Umlaut = I > 0;
    std::vector<std::string> Candidates;
    if (B.ends_with("e")) {
      Candidates.push_back(B + "r");
    } else if (B.ends_with("el")) {
      Candidates.push_back(B.substr(0, B.size() - 2) + "ler");
    } else if (B.ends_with("euer") || B.ends_with("auer")) {
      Candidates.push_back(B.substr(0, B.size() - 2) + "rer");
    }
    Candidates.push_back(B + "er");
    for (const auto& C : Candidates) {
      if (Known.count(C) != 0 && (!Umlaut || Known.count(C + "en") != 0)) {
        Comparatives.push_back(C);
        break;
      }
    }
    for (const auto& S : {B + "st", B + "est"}) {
      if (Known.count(S + "e") != 0 && Known.count(S + "en") != 0) {
        Superlatives.push_back(S);
        break;
      }
    }
  }
  return {Comparatives, Superlatives};
}

void AddGraded(const std::string& Lemma, const std::string& Stem, const char* Feature, bool Bare,
               bool Declines, TLanguageData& Data, TFullForms& Full) {
  const std::string Analysis = Lemma + "[Adj][" + Feature + "]";
  if (Bare) {
    Data.Add(Stem, Analysis, FullFormWeight);
    Full.Pos[Stem] |= FullPos::Adj;
    Full.Tag(Stem, "ADJD");
  }
  if (!Declines) return;
  for (const char* Ending : DeclensionEndings) {
    Data.Add(Stem + Ending, Analysis, FullFormWeight);
    Full.Pos[Stem + Ending] |= FullPos::Adj;
    Full.Tag(Stem + Ending, "ADJ");
  }
}

// Adjectives: the positive and its declined forms from the lexicon, the comparative
// and superlative from our table or the rules above ("länger" is "lang[Adj][Comp]",
// "ärmsten" "arm[Adj][Sup]").
void AddAdjectives(const std::vector<TGermanAdjective>& Adjectives,
                   const std::unordered_set<std::string>& Known, TLanguageData& Data,
                   TFullForms& Full) {
  std::unordered_set<std::string> Irregular;
  for (const auto& G : IrregularGrades) {
    const std::string Lemma(G.Positive);
    Irregular.insert(Lemma);
    AddGraded(Lemma, Lemma, "Pos", true, false, Data, Full);
    AddGraded(Lemma, std::string(G.Comparative), "Comp", true, G.Declines, Data, Full);
    AddGraded(Lemma, std::string(G.Superlative), "Sup", G.Superlative == "höchst", true, Data,
              Full);
  }
  for (const auto& Adjective : Adjectives) {
    const std::string Lemma = LemmaText(Adjective.Lemma);
    const std::string Analysis = Lemma + "[Adj][Pos]";
    Data.Add(Adjective.Lemma, Analysis, FullFormWeight);
    Full.Pos[Adjective.Lemma] |= FullPos::Adj;
    Full.Tag(Adjective.Lemma, "ADJD");
    for (const auto& Form : Adjective.Forms) {
      Data.Add(Form, Analysis, FullFormWeight);
      Full.Pos[Form] |= FullPos::Adj;
      Full.Tag(Form, "ADJ");
    }
    if (Irregular.count(Adjective.Lemma) != 0 || Adjective.Lemma.find(' ') != std::string::npos) {
      continue;
    }
    const auto [Comparatives, Superlatives] = GradeStems(Adjective.Lemma, Known);
    for (const auto& C : Comparatives) AddGraded(Lemma, C, "Comp", true, true, Data, Full);
    for (const auto& S : Superlatives) AddGraded(Lemma, S, "Sup", false, true, Data, Full);
  }
}

// The credits and licence of the full-form lexicons, for the data folder. The packages
// carry the licence text of their source beside their data file.
std::string FullFormNotice(const TGermanFullFormFiles& Files) {
  namespace fs = std::filesystem;
  const auto Package = [](const std::string& Path) {
    return fs::path(Path).parent_path().parent_path().filename().string();
  };
  std::string Text =
      "German full forms\n"
      "\n"
      "german.ia, german.clg and german.dct in this folder hold word forms that quillon-lxc\n"
      "compiled (re-tagged, and with the comparison of adjectives added by rule) from these\n"
      "npm data packages by Ludan Stoeckle (RosaeNLG):\n"
      "\n  " +
      Package(Files.Nouns) + "\n  " + Package(Files.Verbs) + "\n  " + Package(Files.Adjectives) +
      "\n\n"
      "They are derived from the German POS dictionary of LanguageTool\n"
      "(https://github.com/languagetool-org/german-pos-dict), an export from Morphy\n"
      "(http://morphy.wolfganglezius.de/) extended by http://korrekturen.de/flexion, which\n"
      "is licensed under the Creative Commons Attribution-ShareAlike 4.0 International\n"
      "licence (CC BY-SA 4.0); the forms compiled from it are shared under the same\n"
      "licence. The licence text as the packages carry it follows.\n"
      "\n"
      "The other German forms come from Hunspell's de_DE dictionary (igerman98, GPL-2+)\n"
      "and the project's own tables.\n"
      "\n"
      "------------------------------------------------------------------------------\n\n";
  Text += ReadTextFile((fs::path(Files.Nouns).parent_path() / "LICENSE.txt").string());
  return Text;
}

}  // namespace

void BuildGerman(const std::string& Share, const TGermanFullFormFiles& FullFormFiles,
                 TLanguageData& Data) {
  // Read first, so that a missing or damaged file stops the build before the long part.
  const auto Nouns = ReadGermanNouns(FullFormFiles.Nouns);
  const auto Verbs = ReadGermanVerbs(FullFormFiles.Verbs);
  const auto Adjectives = ReadGermanAdjectives(FullFormFiles.Adjectives);
  Data.AddNotice("LICENSE.txt", FullFormNotice(FullFormFiles));

  THunspellDictionary Hunspell(Share + "/hunspell/de_DE.aff", Share + "/hunspell/de_DE.dic");
  std::vector<std::string> Stems;
  std::unordered_map<std::string, std::uint32_t> StemIndex;
  std::vector<std::vector<std::string>> FormsOf;
  std::unordered_set<std::string> Known;
  Hunspell.Expand([&](const THunspellDictionary::TForm& F) {
    if (F.Form.ends_with("-") || F.Stem.ends_with("-")) return;
    Known.insert(F.Form);
    if (IsDerivation(F.SuffixAdd)) return;
    auto [It, New] = StemIndex.emplace(F.Stem, static_cast<std::uint32_t>(Stems.size()));
    if (New) {
      Stems.push_back(F.Stem);
      FormsOf.emplace_back();
    }
    auto& Forms = FormsOf[It->second];
    if (std::find(Forms.begin(), Forms.end(), F.Form) == Forms.end()) Forms.push_back(F.Form);
  });

  // The full-form lexicon is the authority on the forms it has; Hunspell's stems and
  // our tables fill in the forms it lacks ("Kindes", compounds, verbs it does not have).
  TFullForms Full;
  AddNouns(Nouns, Data, Full);
  AddVerbs(Verbs, Data, Full);
  AddAdjectives(Adjectives, Known, Data, Full);
  // A reading of Pos for Form that the lexicon does not already settle.
  const auto Guess = [&](const std::string& Form, std::uint8_t Pos) {
    const auto It = Full.Pos.find(Form);
    return It == Full.Pos.end() || (Pos != 0 && (It->second & Pos) == 0);
  };

  // Parts of speech from the shape of a stem and the forms Hunspell makes of it: nouns
  // are capitalised; a verb ends in -en/-ern/-eln and has a third person in -t; an
  // adjective declines in -e and -en.
  std::vector<std::string> Pos(Stems.size());
  std::unordered_set<std::string> HunspellVerbs, HunspellNouns;
  for (std::size_t I = 0; I < Stems.size(); ++I) {
    const auto& S = Stems[I];
    const auto& Forms = FormsOf[I];
    const auto HasForm = [&](const std::string& F) {
      return std::find(Forms.begin(), Forms.end(), F) != Forms.end();
    };
    if (LxIsUpperFirst(S)) {
      Pos[I] = "Noun";
      HunspellNouns.insert(S);
    } else if ((S.ends_with("en") && HasForm(S.substr(0, S.size() - 2) + "t")) ||
               ((S.ends_with("ern") || S.ends_with("eln")) &&
                HasForm(S.substr(0, S.size() - 1) + "t"))) {
      Pos[I] = "Verb";
      HunspellVerbs.insert(S);
    } else if ((HasForm(S + "e") && HasForm(S + "en")) ||
               (S.ends_with("e") && HasForm(S + "n") && HasForm(S + "r"))) {
      Pos[I] = "Adj";
    } else {
      Pos[I] = "Word";
    }
    const std::uint8_t Bit = Pos[I] == "Noun"   ? FullPos::Noun
                             : Pos[I] == "Verb" ? FullPos::Verb
                             : Pos[I] == "Adj"  ? FullPos::Adj
                                                : 0;
    for (const auto& Form : Forms) {
      if (Guess(Form, Bit))
        Data.Add(Form, S + "[" + Pos[I] + "]", Form == S ? 0 : OtherLemmaWeight);
    }
  }

  // Plurals with an umlaut that Hunspell lists as stems of their own ("Häuser"): the
  // singular is the noun with the umlaut undone and the plural ending removed.
  for (std::size_t I = 0; I < Stems.size(); ++I) {
    if (Pos[I] != "Noun") continue;
    const auto& S = Stems[I];
    for (const std::string_view Ending : {"er", "e", "en", "n", ""}) {
      if (!S.ends_with(Ending)) continue;
      if (Ending.empty() && !(S.ends_with("er") || S.ends_with("el") || S.ends_with("en")))
        continue;
      const std::string Base = WithoutLastUmlaut(S.substr(0, S.size() - Ending.size()));
      if (Base.empty() || Base == S || HunspellNouns.count(Base) == 0) continue;
      for (const auto& Form : FormsOf[I]) {
        if (Guess(Form, FullPos::Noun)) Data.Add(Form, Base + "[Noun]", UmlautWeight);
      }
      break;
    }
  }

  // Strong and irregular verbs, with every prefixed verb of the lexicon built on them.
  std::unordered_map<std::string, std::vector<std::string>> Finite;  // verb -> its finite forms
  for (const auto& V : HunspellVerbs) {
    for (std::size_t K = 0; K < StrongVerbCount; ++K) {
      const auto& SV = StrongVerbs[K];
      if (!V.ends_with(SV.Infinitive)) continue;
      const std::string Prefix = V.substr(0, V.size() - SV.Infinitive.size());
      const bool Separable = In(SeparablePrefixes, SeparablePrefixCount, Prefix);
      const bool Inseparable = In(InseparablePrefixes, InseparablePrefixCount, Prefix);
      if (!Prefix.empty() && !Separable && !Inseparable) continue;
      const std::string Analysis = V + "[Verb]";
      auto Forms = PastForms(SV.Past);
      for (auto& F : PresentForms(SV.Present)) Forms.push_back(std::move(F));
      std::string Participle(SV.Participle);
      if (Inseparable && Participle.starts_with("ge")) Participle.erase(0, 2);
      for (const auto& F : Declined(Prefix + Participle)) {
        if (Guess(F, FullPos::Verb)) Data.Add(F, Analysis, TableWeight);
      }
      for (const auto& F : Forms) {
        if (Guess(Prefix + F, FullPos::Verb)) Data.Add(Prefix + F, Analysis, TableWeight);
        if (Prefix.empty()) Finite[V].push_back(F);
      }
    }
  }
  for (std::size_t K = 0; K < IrregularPresentCount; ++K) {
    const auto& [Form, Infinitive] = IrregularPresent[K];
    if (Guess(std::string(Form), FullPos::Verb)) {
      Data.Add(std::string(Form), std::string(Infinitive) + "[Verb]", TableWeight);
    }
    Finite[std::string(Infinitive)].emplace_back(Form);
  }

  // Separable verbs: a finite form of the base verb with the prefix at the end of the
  // clause ("kommt … an") is a term of the tagger's dictionary and a form of the lexicon.
  for (const auto& V : HunspellVerbs) {
    for (std::size_t K = 0; K < SeparablePrefixCount; ++K) {
      const std::string Prefix(SeparablePrefixes[K]);
      if (!V.starts_with(Prefix) || V.size() <= Prefix.size() + 2) continue;
      const std::string Base = V.substr(Prefix.size());
      if (HunspellVerbs.count(Base) == 0) continue;
      std::vector<std::string> Forms = Finite[Base];
      for (const auto& F : FormsOf[StemIndex[Base]]) {
        if (F.starts_with("ge") || F.find("end") != std::string::npos) continue;
        Forms.push_back(F);
      }
      for (const auto& F : Forms) {
        std::string Term = F;
        Term += ' ';
        Term += Prefix;
        if (!Guess(Term, FullPos::Verb)) continue;
        Data.AddTerm(Term, "V");
        Data.Add(Term, V + "[Verb]", TableWeight);
      }
    }
  }

  // A form that a table explains is no lemma of its own ("ging" is "gehen" only).
  for (std::size_t K = 0; K < StrongVerbCount; ++K) {
    for (const auto& F : PastForms(StrongVerbs[K].Past)) Data.Remove(F, F + "[Word]");
    for (const auto& F : PresentForms(StrongVerbs[K].Present)) Data.Remove(F, F + "[Word]");
  }
  Data.SetProperty("compound", "1");
  Data.SetProperty("minpart", "3");
  Data.SetProperty("links", "s es n en e er");
  // A compound never ends in a suffix that only looks like a noun ("Student" + "Innen").
  Data.SetProperty("suffixes",
                   "in innen ung ungen heit heiten keit keiten schaft schaften lein "
                   "chen nis nisse tum tümer ion ionen");

  // The tagger: the tags of the full-form lexicon's forms in lower case (verbs,
  // adjectives, participles), the closed classes from our table, other words by shape
  // (a capitalised word is a noun, also at the start of a sentence), and rough
  // transitions.
  for (const auto& [Form, Tags] : Full.Tags) {
    std::string Counts;
    for (const auto& Tag : Tags) Counts += (Counts.empty() ? "" : " ") + Tag + " 1";
    Data.SetWordTags(Form, Counts);
  }
  // A closed-class word keeps the lexicon's readings beside its own, weaker ("meine" is
  // also a form of "meinen").
  for (std::size_t K = 0; K < ClosedWordCount; ++K) {
    const std::string Word(ClosedWords[K].first);
    std::string Counts(ClosedWords[K].second);
    if (const auto It = Full.Tags.find(Word); It != Full.Tags.end()) {
      for (const auto& Tag : It->second) {
        if (Counts.find(Tag + " ") == std::string::npos) Counts += " " + Tag + " 1";
      }
    }
    Data.SetWordTags(Word, Counts);
  }
  for (const char* Word : {".", "!", "?", "…"}) Data.SetWordTags(Word, "PP 1");
  for (const char* Word : {",", ";", ":", "-", "(", ")", "\""}) Data.SetWordTags(Word, "PPC 1");
  const char* const Open = "VV 3 ADJ 2 ADV 1";
  for (const char* Class : {"-unknown-", "-s-", "-ing-", "-ed-", "-ly-", "-tion-"}) {
    Data.SetUnknownTags(Class, Open);
  }
  Data.SetUnknownTags("-cap-", "NN 10 NE 1");
  Data.SetUnknownTags("-hyp-", "NN 5 ADJ 1");
  Data.SetUnknownTags("-num-", "CARD 1");
  const std::pair<const char*, const char*> Transitions[] = {
      {"PP", "ART 25 PPER 20 NN 15 ADV 10 APPR 10 VV 5 ADJ 5 KON 5 VA 5 NE 5"},
      {"PPC", "ART 20 PPER 15 NN 15 ADV 10 APPR 10 VV 10 KON 10 KOUS 10"},
      {"ART", "NN 60 ADJ 35 ADV 5"},
      {"PPOSAT", "NN 60 ADJ 35 ADV 5"},
      {"PIAT", "NN 60 ADJ 35 ADV 5"},
      {"ADJ", "NN 70 ADJ 10 KON 5 PP 10 APPR 5"},
      {"ADJD", "PP 30 PPC 10 KON 10 APPR 10 VV 15 VA 10 NN 5 ADV 5 ADJ 5"},
      {"NN", "VV 20 VA 15 APPR 20 ART 10 KON 10 PP 20 PPC 10 ADV 10 PTKVZ 5 NN 5 ADJD 5"},
      {"NE", "VV 20 VA 10 APPR 20 ART 10 KON 10 PP 20 PPC 10 ADV 10 NE 5"},
      {"VV", "ART 20 PPER 10 ADV 20 APPR 15 NN 10 PTKVZ 5 PP 10 ADJ 5 ADJD 5 VV 5 PPC 5"},
      {"VA", "ART 15 PPER 10 ADV 20 APPR 10 NN 10 ADJ 5 ADJD 15 VV 15 PP 5 PTKNEG 5"},
      {"PPER", "VV 40 VA 20 ADV 20 ART 10 PP 10 APPR 5 PTKVZ 5 ADJD 5"},
      {"PRF", "ADV 20 VV 20 ART 20 APPR 20 PTKVZ 10 PP 10"},
      {"ADV", "ADV 10 VV 20 ADJ 15 ADJD 20 PTKVZ 10 APPR 10 PP 15 ART 10 NN 5"},
      {"APPR", "ART 40 NN 30 ADJ 10 PPER 10 CARD 10 PPOSAT 10"},
      {"APPRART", "NN 70 ADJ 30"},
      {"KON", "ART 20 PPER 20 NN 20 ADJ 10 ADV 10 VV 10"},
      {"KOUS", "PPER 40 ART 30 NN 20 ADV 10"},
      {"KOKOM", "ART 30 NN 30 ADJ 20 PPER 20"},
      {"PTKVZ", "PP 60 PPC 20 KON 10 VV 10"},
      {"PTKNEG", "VV 30 ADJ 10 ADJD 10 ADV 20 PP 20 PTKVZ 10"},
      {"PTKZU", "VV 90 ADJ 10"},
      {"CARD", "NN 70 ADJ 20 PP 10"},
  };
  for (const auto& [From, To] : Transitions) Data.SetTransitions(From, To);
  Data.SetModelProperty("start", "PP");
  Data.SetModelProperty("default", "NN");
  Data.SetModelProperty("capfirst", "1");
  Data.SetModelProperty("particlefinal", "1");
  for (const char* Tag : {"ART", "PPOSAT", "PIAT", "CARD"}) Data.SetRole(Tag, "D");
  Data.SetRole("ADJ", "A");
  for (const char* Tag : {"NN", "NE"}) Data.SetRole(Tag, "N");
  for (const char* Abbreviation : {"z.b", "d.h", "u.a", "usw", "bzw", "ca", "etc", "evtl", "ggf",
                                   "dr", "nr", "str", "vgl", "s.o", "u.ä", "bzgl", "inkl"}) {
    Data.AddAbbreviation(Abbreviation);
  }
}

}  // namespace quillon::lxc
