#pragma once
// What the analyser's answers mean, as pure functions: no kit, no files. An analysis is
// a code-page string "stem[Tag][Tag]...", with optional marks:
//   "Haus[T]#Tor[T]"  a compound of its parts;
//   "an<kommen[T]"    a separable prefix before the stem;
//   "zu>machen[T]"    a particle the stem follows;
//   "...+n"           n added to the form's rank.
// Decoding turns the analyses of one word into items (DecodeAnalyses) and items into
// ranked forms (TLxFormList, DecodeWordAnalysis); a form's category comes from the tag
// table: the first "[Tag]" of the analysis, else "tagger:" and the tagger's tag.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "linguistics/LinguistXResult.h"
#include "platform/Text.h"

namespace quillon {

// Tag names (case-sensitive) to LxCategory flags.
using TLxTagTable = std::map<std::string, std::uint16_t>;

// The tags every analysis knows ("Noun", "Verb", ..., "tagger:Nn").
TLxTagTable BuiltInTagTable();

// One item an analysis yields: an analysis string, a bonus (0 to 2) added to its rank,
// and whether it is a non-final part of a compound.
struct TLxItem {
  AnsiString Text;
  int Bonus = 0;
  bool CompoundPart = false;

  bool operator==(const TLxItem&) const = default;
};

// The items of the analyses of one word, in the order the analyser gave them (both
// passes of a word retried in lower case, one after the other). A compound "P0#...#Pn"
// gives its parts (bonus 2), and the compounds its tails make: P0..Pn joined at position
// 0 of the whole list, before the items of earlier analyses too (bonus 0), P1..Pn at
// position 1 (bonus 1), ... ("Haus", "Tor", "Bogen": "Haustorbogen", "Torbogen").
// "a<b" gives "ab", "b" and "a" (bonus 1); "a[S]>b[T]" gives "a[S]", "a" + "b[" + "[S]",
// and "b[T]" (bonus 1).
std::vector<TLxItem> DecodeAnalyses(const std::vector<AnsiString>& Analyses);

// The category flags of an analysis item: those of its first "[Tag]" when the table has
// it, else those of "tagger:" + TaggerTag up to its first "-", else 0.
std::uint16_t TagCategory(const TLxTagTable& Table, const AnsiString& Item,
                          const std::string& TaggerTag);

// True when the "[Name]" tags of an item satisfy one of the "|"-separated alternatives of
// Mapping, each a "-"-separated list of names that must all be present (an empty
// alternative always matches).
bool TagsMatch(const AnsiString& Mapping, const AnsiString& Tags);

// The items a tagger's tag admits, "|"-separated: items with a "[" that are compound parts
// or whose tags match Mapping; an item whose text up to its first "]" is already there is
// left out; a later item's bonus follows it as "+n".
AnsiString SelectTagged(const std::vector<TLxItem>& Items, const AnsiString& Mapping);

// The forms of one analysis, each once: a form comes back only with a category of its own
// (a category of 0 matches every category).
class TLxFormList final {
 public:
  // Table is not owned and must outlive the list.
  explicit TLxFormList(const TLxTagTable& Table) : FTable(Table) {}

  // Form with "_" read as blanks; a proper name is a noun too and not common.
  void AddForm(AnsiString Form, std::uint16_t Category, std::int32_t Rank, std::int32_t Group);
  // Item up to its first "[", trimmed (nothing when empty), with TagCategory's flags and
  // its "+n" added to Rank.
  void AddResult(const AnsiString& Item, const std::string& TaggerTag, std::int32_t Rank,
                 std::int32_t Group);

  bool Contains(const AnsiString& Form) const;
  std::size_t Count() const { return FForms.size(); }
  // The forms, by group, then rank (stable), leaving the list empty.
  std::vector<TLinguistXResult> TakeSorted();

 private:
  const TLxTagTable& FTable;
  std::vector<TLinguistXResult> FForms;
};

// The forms of Word alone from the analyser's answers for it: each item at group 1 with
// rank 1 + its bonus (+n), and Word itself at group 0, rank 0 when it is not among them.
// By group, then rank.
std::vector<TLinguistXResult> DecodeWordAnalysis(const AnsiString& Word,
                                                 const std::vector<AnsiString>& Analyses,
                                                 const TLxTagTable& Table);

// Text up to the first Ch (all of it without one).
AnsiString UpTo(const AnsiString& Text, char Ch);
// The parts of Text between Separators (one part for a text without one).
std::vector<AnsiString> SplitAt(const AnsiString& Text, char Separator);

}  // namespace quillon
