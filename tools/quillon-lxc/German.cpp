#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "GermanTables.h"
#include "Hunspell.h"
#include "Languages.h"
#include "linguistics/kit/LxText.h"

namespace quillon::lxc {

namespace {

// Weights order a form's analyses: table-derived lemmas first, then other lemmas, then
// the form as its own lemma.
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

}  // namespace

void BuildGerman(const std::string& Share, TLanguageData& Data) {
  THunspellDictionary Hunspell(Share + "/hunspell/de_DE.aff", Share + "/hunspell/de_DE.dic");
  std::vector<std::string> Stems;
  std::unordered_map<std::string, std::uint32_t> StemIndex;
  std::vector<std::vector<std::string>> FormsOf;
  Hunspell.Expand([&](const THunspellDictionary::TForm& F) {
    if (F.Form.ends_with("-") || F.Stem.ends_with("-")) return;
    auto [It, New] = StemIndex.emplace(F.Stem, static_cast<std::uint32_t>(Stems.size()));
    if (New) {
      Stems.push_back(F.Stem);
      FormsOf.emplace_back();
    }
    auto& Forms = FormsOf[It->second];
    if (std::find(Forms.begin(), Forms.end(), F.Form) == Forms.end()) Forms.push_back(F.Form);
  });

  // Parts of speech from the shape of a stem and the forms Hunspell makes of it: nouns
  // are capitalised; a verb ends in -en/-ern/-eln and has a third person in -t; an
  // adjective declines in -e and -en.
  std::vector<std::string> Pos(Stems.size());
  std::unordered_set<std::string> Verbs, Nouns;
  for (std::size_t I = 0; I < Stems.size(); ++I) {
    const auto& S = Stems[I];
    const auto& Forms = FormsOf[I];
    const auto HasForm = [&](const std::string& F) {
      return std::find(Forms.begin(), Forms.end(), F) != Forms.end();
    };
    if (LxIsUpperFirst(S)) {
      Pos[I] = "Noun";
      Nouns.insert(S);
    } else if ((S.ends_with("en") && HasForm(S.substr(0, S.size() - 2) + "t")) ||
               ((S.ends_with("ern") || S.ends_with("eln")) &&
                HasForm(S.substr(0, S.size() - 1) + "t"))) {
      Pos[I] = "Verb";
      Verbs.insert(S);
    } else if ((HasForm(S + "e") && HasForm(S + "en")) ||
               (S.ends_with("e") && HasForm(S + "n") && HasForm(S + "r"))) {
      Pos[I] = "Adj";
    } else {
      Pos[I] = "Word";
    }
    for (const auto& Form : Forms) {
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
      if (Base.empty() || Base == S || Nouns.count(Base) == 0) continue;
      for (const auto& Form : FormsOf[I]) Data.Add(Form, Base + "[Noun]", UmlautWeight);
      break;
    }
  }

  // Strong and irregular verbs, with every prefixed verb of the lexicon built on them.
  std::unordered_map<std::string, std::vector<std::string>> Finite;  // verb -> its finite forms
  for (const auto& V : Verbs) {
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
      for (const auto& F : Declined(Prefix + Participle)) Data.Add(F, Analysis, TableWeight);
      for (const auto& F : Forms) {
        Data.Add(Prefix + F, Analysis, TableWeight);
        if (Prefix.empty()) Finite[V].push_back(F);
      }
    }
  }
  for (std::size_t K = 0; K < IrregularPresentCount; ++K) {
    const auto& [Form, Infinitive] = IrregularPresent[K];
    Data.Add(std::string(Form), std::string(Infinitive) + "[Verb]", TableWeight);
    Finite[std::string(Infinitive)].emplace_back(Form);
  }

  // Separable verbs: a finite form of the base verb with the prefix at the end of the
  // clause ("kommt … an") is a term of the tagger's dictionary and a form of the lexicon.
  for (const auto& V : Verbs) {
    for (std::size_t K = 0; K < SeparablePrefixCount; ++K) {
      const std::string Prefix(SeparablePrefixes[K]);
      if (!V.starts_with(Prefix) || V.size() <= Prefix.size() + 2) continue;
      const std::string Base = V.substr(Prefix.size());
      if (Verbs.count(Base) == 0) continue;
      std::vector<std::string> Forms = Finite[Base];
      for (const auto& F : FormsOf[StemIndex[Base]]) {
        if (F.starts_with("ge") || F.find("end") != std::string::npos) continue;
        Forms.push_back(F);
      }
      for (const auto& F : Forms) {
        std::string Term = F;
        Term += ' ';
        Term += Prefix;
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

  // The tagger: closed classes from our table, open classes by shape (a capitalised
  // word is a noun, also at the start of a sentence), and rough transitions.
  for (std::size_t K = 0; K < ClosedWordCount; ++K) {
    Data.SetWordTags(std::string(ClosedWords[K].first), std::string(ClosedWords[K].second));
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
      {"PP", "ART 25 PPER 20 NN 15 ADV 10 APPR 10 VV 5 ADJ 5 KON 5 VA 5"},
      {"PPC", "ART 20 PPER 15 NN 15 ADV 10 APPR 10 VV 10 KON 10 KOUS 10"},
      {"ART", "NN 60 ADJ 35 ADV 5"},
      {"PPOSAT", "NN 60 ADJ 35 ADV 5"},
      {"PIAT", "NN 60 ADJ 35 ADV 5"},
      {"ADJ", "NN 70 ADJ 10 KON 5 PP 10 APPR 5"},
      {"NN", "VV 20 VA 10 APPR 20 ART 10 KON 10 PP 20 PPC 10 ADV 10 PTKVZ 5 NN 5"},
      {"NE", "VV 20 VA 10 APPR 20 ART 10 KON 10 PP 20 PPC 10 ADV 10 NE 5"},
      {"VV", "ART 20 PPER 10 ADV 20 APPR 15 NN 10 PTKVZ 5 PP 10 ADJ 5 VV 5 PPC 5"},
      {"VA", "ART 20 PPER 10 ADV 20 APPR 10 NN 10 ADJ 15 VV 15 PP 5"},
      {"PPER", "VV 40 VA 20 ADV 20 ART 10 PP 10 APPR 5 PTKVZ 5"},
      {"PRF", "ADV 20 VV 20 ART 20 APPR 20 PTKVZ 10 PP 10"},
      {"ADV", "ADV 10 VV 20 ADJ 20 PTKVZ 15 APPR 10 PP 15 ART 10 NN 5"},
      {"APPR", "ART 40 NN 30 ADJ 10 PPER 10 CARD 10 PPOSAT 10"},
      {"APPRART", "NN 70 ADJ 30"},
      {"KON", "ART 20 PPER 20 NN 20 ADJ 10 ADV 10 VV 10"},
      {"KOUS", "PPER 40 ART 30 NN 20 ADV 10"},
      {"KOKOM", "ART 30 NN 30 ADJ 20 PPER 20"},
      {"PTKVZ", "PP 60 PPC 20 KON 10 VV 10"},
      {"PTKNEG", "VV 30 ADJ 20 ADV 20 PP 20 PTKVZ 10"},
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
