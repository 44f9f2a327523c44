/*
 * Turns an analyzer's answers for a word into ranked forms. DecodeAnalyses expands each analysis
 * string into items with a bonus and a compound-part flag. AddResult cuts each form from its
 * bracketed tags, finds its category bits and adds any "+N" suffix to its rank. TakeSorted hands
 * the forms over by group and rank.
 */
#include "linguistics/AnalysisDecoding.h"

#include <algorithm>
#include <charconv>

#include "linguistics/WordRules.h"
#include "linguistics/kit/LxText.h"

namespace quillon {

namespace {

AnsiString LowerFirstAnsi(const AnsiString& Text) {
  return Utf8ToAnsi(LxLowerFirst(AnsiToUtf8(Text)));
}

// The integer that Text is as a whole, else 0.
std::int32_t IntOrZero(std::string_view Text) {
  std::int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // Text must be an integer throughout: "12" gives 12, while "12x" and "" give 0.
  return Error == std::errc{} && End == Text.data() + Text.size() ? Value : 0;
}

void DecodeCompound(const AnsiString& S, std::vector<TLxItem>& Items) {
  const auto Parts = SplitAt(S, '#');
  const std::size_t N = Parts.size() - 1;
  for (std::size_t P = 0; P <= N; ++P) Items.push_back({Parts[P], 2, P < N});
  for (std::size_t K = 0; K < N; ++K) {
    AnsiString Built = UpTo(Parts[K], '[');
    for (std::size_t J = K + 1; J <= N; ++J) {
      // Every part is kept first with bonus 2. Then each part K is joined with all later parts,
      // keeping only the last part's tags and lower-casing their first letters.
      // "Dog[Noun]#House[Noun]" gives "Doghouse[Noun]" with bonus 0; joins from later parts get
      // bonus 1.
      Built += LowerFirstAnsi(J < N ? UpTo(Parts[J], '[') : Parts[J]);
    }
    // Position K of the whole list, not of this analysis: the joined compounds of every
    // analysis come first.
    const auto Position = std::min(K, Items.size());
    Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(Position),
                 {Built, K == 0 ? 0 : 1, false});
  }
}

}  // namespace

// Several names share a bit. A name mapped to 0 still counts as found, so TagCategory returns 0
// for it without trying the tagger tag.
TLxTagTable BuiltInTagTable() {
  return {{"Abbr", 16},       {"Adj", 32},     {"Adv", 64},
          {"Aux", 32768},     {"Conj", 128},   {"Det", 256},
          {"DetPron", 8192},  {"Dig", 2048},   {"For", 0},
          {"Init", 16384},    {"Interj", 512}, {"Let", 0},
          {"Meas", 1024},     {"Noun", 1024},  {"Num", 2048},
          {"Onom", 0},        {"Prep", 4096},  {"Pron", 8192},
          {"Prop", 16384},    {"Verb", 32768}, {"tagger:Prop", 16384},
          {"tagger:Nn", 1024}};
}

AnsiString UpTo(const AnsiString& Text, char Ch) { return Text.substr(0, Text.find(Ch)); }

std::vector<AnsiString> SplitAt(const AnsiString& Text, char Separator) {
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

std::vector<TLxItem> DecodeAnalyses(const std::vector<AnsiString>& Analyses) {
  std::vector<TLxItem> Items;
  for (const AnsiString& S : Analyses) {
    // The shapes are tried in order: '#' compounds, then '<', then '>'; otherwise the analysis
    // stands whole.
    if (S.find('#') != AnsiString::npos) {
      DecodeCompound(S, Items);
    } else if (const auto D = S.find('<'); D != AnsiString::npos) {
      // The stem ends at the first '[' before '<', else at '<': "ab[X]<cd" yields "abcd" and "cd"
      // with bonus 0 and "ab[X]" with bonus 1.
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
      // Without a '[' after '>', P is the last character, so the whole rest is taken: "ab[X]>cd"
      // yields "ab[X]" and "abcd[X]" with bonus 0 and "cd" with bonus 1.
      if (P == AnsiString::npos) P = S.size() - 1;
      Items.push_back({S.substr(0, C), 0, false});
      Items.push_back({S.substr(0, F) + S.substr(C + 1, P - C) + S.substr(F, C - F), 0, false});
      Items.push_back({S.substr(C + 1), 1, false});
    }
  }
  return Items;
}

std::uint16_t TagCategory(const TLxTagTable& Table, const AnsiString& Item,
                          const std::string& TaggerTag) {
  const auto Open = Item.find('[');
  const auto Close = Item.find(']');
  // A bracketed tag in the item decides first. Otherwise the tagger tag up to its first '-' is
  // looked up with the "tagger:" prefix, so "Nn-x" finds "tagger:Nn".
  if (Open != AnsiString::npos && Close != AnsiString::npos && Open < Close) {
    const auto It = Table.find(Item.substr(Open + 1, Close - Open - 1).Bytes());
    if (It != Table.end()) return It->second;
  }
  if (!TaggerTag.empty()) {
    const auto It = Table.find("tagger:" + TaggerTag.substr(0, TaggerTag.find('-')));
    if (It != Table.end()) return It->second;
  }
  return 0;
}

bool TagsMatch(const AnsiString& Mapping, const AnsiString& Tags) {
  std::vector<AnsiString> Names;
  for (std::size_t At = Tags.find('['); At != AnsiString::npos; At = Tags.find('[', At + 1)) {
    const auto Close = Tags.find(']', At);
    if (Close == AnsiString::npos) break;
    Names.push_back(Tags.substr(At + 1, Close - At - 1));
  }
  // Each '|'-separated alternative needs every '-'-separated name among the bracketed tags, and an
  // empty alternative accepts anything. "Verb|Adj" matches "[Adj]", but "Verb-Aux" does not match
  // "[Verb]".
  for (const auto& Alternative : SplitAt(Mapping, '|')) {
    if (Alternative.empty()) return true;
    bool All = true;
    for (const auto& Name : SplitAt(Alternative, '-')) {
      All = All && std::find(Names.begin(), Names.end(), Name) != Names.end();
    }
    if (All) return true;
  }
  return false;
}

AnsiString SelectTagged(const std::vector<TLxItem>& Items, const AnsiString& Mapping) {
  AnsiString Output;
  for (const auto& Item : Items) {
    const auto Open = Item.Text.find('[');
    if (Open == AnsiString::npos) continue;
    // Untagged items are skipped; compound parts bypass the mapping check.
    if (!Item.CompoundPart && !TagsMatch(Mapping, Item.Text.substr(Open))) continue;
    const AnsiString Key = UpTo(Item.Text, ']');
    // An item is dropped when an earlier entry of the output starts with its text up to ']'.
    if (Output.starts_with(Key) || Output.find('|' + Key) != AnsiString::npos) continue;
    const bool WasEmpty = Output.empty();
    if (!WasEmpty) Output += '|';
    Output += Item.Text;
    if (Item.Bonus > 0 && !WasEmpty) Output += AnsiString("+" + std::to_string(Item.Bonus));
  }
  return Output;
}

void TLxFormList::AddForm(AnsiString Form, std::uint16_t Category, std::int32_t Rank,
                          std::int32_t Group) {
  std::replace(Form.begin(), Form.end(), '_', ' ');
  std::uint8_t Common = 1;
  // A proper name gets Common 0 and the noun bit before the duplicate check.
  if (Category & LxCategory::ProperName) {
    Common = 0;
    Category |= LxCategory::Noun;
  }
  for (const auto& R : FForms) {
    // The first entry wins over the same form with the same category, or over any form added with
    // category 0.
    if (R.Form == Form && (R.Category == Category || Category == 0)) return;
  }
  FForms.push_back({std::move(Form), Category, Common, Group, Rank});
}

void TLxFormList::AddResult(const AnsiString& Item, const std::string& TaggerTag, std::int32_t Rank,
                            std::int32_t Group) {
  const AnsiString Form = Trimmed(UpTo(Item, '['));
  if (Form.empty()) return;
  const std::uint16_t Category = TagCategory(FTable, Item, TaggerTag);
  const auto Plus = Item.find('+');
  // The digits after the first '+' raise the rank; a suffix that is not a whole integer adds 0.
  const std::int32_t Extra = Plus == AnsiString::npos ? 0 : IntOrZero(Item.View().substr(Plus + 1));
  AddForm(Form, Category, Rank + Extra, Group);
}

bool TLxFormList::Contains(const AnsiString& Form) const {
  return std::any_of(FForms.begin(), FForms.end(),
                     [&](const TLinguistXResult& R) { return R.Form == Form; });
}

std::vector<TLinguistXResult> TLxFormList::TakeSorted() {
  // Stable, so forms of equal group and rank keep their adding order; the swap leaves the list
  // empty.
  std::stable_sort(FForms.begin(), FForms.end(),
                   [](const TLinguistXResult& A, const TLinguistXResult& B) {
                     return A.Group != B.Group ? A.Group < B.Group : A.Rank < B.Rank;
                   });
  std::vector<TLinguistXResult> Out;
  Out.swap(FForms);
  return Out;
}

std::vector<TLinguistXResult> DecodeWordAnalysis(const AnsiString& Word,
                                                 const std::vector<AnsiString>& Analyses,
                                                 const TLxTagTable& Table) {
  TLxFormList Forms(Table);
  for (const auto& Item : DecodeAnalyses(Analyses)) {
    Forms.AddResult(Item.Text, {}, Item.Bonus + 1, 1);
  }
  // Decoded forms sit in group 1 at bonus + 1, so the word itself, added to group 0 at rank 0,
  // sorts first.
  if (!Forms.Contains(Word)) Forms.AddResult(Word, {}, 0, 0);
  return Forms.TakeSorted();
}

}  // namespace quillon
