/*
 * Keeps every headword group of headword.dat in memory as a vector of groups, with a map from key
 * to group position. Load fills the groups in listed order, and Add appends each headword to the
 * group of its written key, creating that group at the end when it is new. Write moves all
 * headwords out, regroups and sorts them by written key, emits both streams and then clears. The
 * browsing calls (Count, Headword, List, StartOfGroup, LocateKey) read FStartOfGroup, a prefix
 * count that UpdateCounts rebuilds lazily after Clear or Add mark it stale.
 */
#include "index/LoadedHeadwordIndex.h"

#include <algorithm>
#include <limits>

#include "index/AccentTranslator.h"
#include "index/HeadwordIndex.h"
#include "platform/Collation.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

// Orders keys, and for the record form identifies them, under the neutral English collation.
const TCollation& KeyCollation() { return TCollation::ForLanguage(NeutralEnglishLanguageId); }

// The 2.2 key a headword is written under: its folded key, which both a search for the
// headword as it stands (through the folded fallback) and a search for its folded form
// reach. A text that folding empties (only apostrophes) keeps its lower-cased key.
WideString WriterWideKey(std::u16string_view Text) {
  WideString Key = StoredWideKey(Text);
  // The fallback key is cut to the first TSearchItem20::KeyLength characters, as typed keys are.
  if (Key.empty()) Key = LowerCaseW(Text.substr(0, TSearchItem20::KeyLength));
  return Key;
}

// One group as Write writes it.
struct TOutGroup {
  std::string Order;
  WideString Key;
  AnsiString Key8;
  std::vector<THeadWord> Headwords;
};

// The key's UTF-16 units as raw bytes, two per unit, so filer-form keys can share the string-keyed
// map that record-form collation sort keys use; equal keys give equal ids.
std::string IdOfWideKey(const WideString& Key) {
  return {reinterpret_cast<const char*>(Key.data()), Key.size() * 2};
}

// A search looks up the typed key first and falls back to the folded key only when the
// typed key has no group. A headword whose typed key is the folded key of other
// headwords (a capital without a folded form, such as Ÿ, lower-cases to a foldable ÿ)
// would hide behind that group, so it moves there.
void MoveToTypedKeys(std::unordered_map<std::string, TOutGroup>& Out) {
  // Moves are applied after the scan, so no group's vector grows while the loop walks the groups.
  std::vector<std::pair<std::string, THeadWord>> Moves;
  for (auto& [Id, Group] : Out) {
    auto& Words = Group.Headwords;
    for (std::size_t I = 0; I < Words.size();) {
      const WideString Typed =
          LowerCaseW(std::u16string_view(Words[I].Text()).substr(0, TSearchItem20::KeyLength));
      const std::string TypedId = IdOfWideKey(Typed);
      // A headword stays where it is when its typed key equals its group's key, is empty, or names
      // no group, since the folded fallback already reaches it there.
      if (Typed != Group.Key && !Typed.empty() && Out.contains(TypedId)) {
        Moves.emplace_back(TypedId, std::move(Words[I]));
        Words.erase(Words.begin() + static_cast<std::ptrdiff_t>(I));
      } else {
        ++I;
      }
    }
  }
  // Out[Id] always finds an existing group here: contains() was checked and no group is removed.
  for (auto& [Id, Headword] : Moves) Out[Id].Headwords.push_back(std::move(Headword));
}

}  // namespace

void TLoadedHeadwordIndex::Clear() {
  FGroups.clear();
  FGroupOfKey.clear();
  FCountsValid = false;
}

void TLoadedHeadwordIndex::Load(std::string_view IndexBytes, std::string_view DataBytes) {
  Clear();
  const std::int32_t FormatVersion = FOwner.GetFormatVersion();
  // Offset is where the group starts in DataBytes and must point inside it. On a repeated key,
  // try_emplace keeps the first position for lookups, but both groups stay in FGroups and are
  // counted.
  auto AddGroup = [&](WideString Key, std::int32_t Offset) {
    if (Offset < 0 || static_cast<std::size_t>(Offset) >= DataBytes.size())
      RaiseBadGroupOffset("TLocalHeadwordIndex.LoadData", Offset);
    TGroup Group{Key, THeadwordCollection(Key, FormatVersion)};
    std::size_t At = static_cast<std::size_t>(Offset);
    Group.Headwords.LoadFromBytes(DataBytes, At);
    FGroupOfKey.try_emplace(std::move(Key), FGroups.size());
    FGroups.push_back(std::move(Group));
  };
  try {
    if (IsFilerForm()) {
      // An empty filer-form index loads as zero groups, not as an error.
      if (IndexBytes.empty()) return;
      TFilerIndexReader Reader(IndexBytes);
      while (auto Entry = Reader.Next()) AddGroup(std::move(Entry->BaseWord), Entry->WordOffset);
    } else {
      // Records have a fixed size; trailing bytes shorter than one record are ignored.
      for (std::size_t At = 0; At + IndexRecordSize <= IndexBytes.size(); At += IndexRecordSize) {
        const char* Record = IndexBytes.data() + At;
        AddGroup(AnsiToWide(RecordKey(Record)), RecordGroupOffset(Record));
      }
    }
  } catch (...) {
    Clear();
    throw;
  }
}

// A key with no group gets a new empty group appended at the end, not at its collation place.
std::size_t TLoadedHeadwordIndex::GroupOfKey(const WideString& Key) {
  const auto At = FGroupOfKey.find(Key);
  if (At != FGroupOfKey.end()) return At->second;
  FGroupOfKey.emplace(Key, FGroups.size());
  FGroups.push_back({Key, THeadwordCollection(Key, FOwner.GetFormatVersion())});
  return FGroups.size() - 1;
}

void TLoadedHeadwordIndex::Add(const WideString& Text, std::int32_t ArticleNumber,
                               std::uint16_t Categories) {
  // Record form keys groups by the widened code-page key, the same key Load gives record-form
  // groups.
  const WideString Key = IsFilerForm() ? WriterWideKey(Text) : AnsiToWide(StoredAnsiKey(Text));
  FGroups[GroupOfKey(Key)].Headwords.Add(
      THeadWord(Text, ArticleNumber, Categories & TSearchItem::CategoryMask));
  FCountsValid = false;
}

TLoadedHeadwordIndex::TWritten TLoadedHeadwordIndex::Write() {
  TWritten Written;
  const bool Filer = IsFilerForm();
  const std::int32_t FormatVersion = FOwner.GetFormatVersion();
  // Every headword is regrouped under the key the readers reach, whatever group the
  // loaded index held it in. Groups are keyed by their collation key (equal keys of a
  // record-form index must share one record) or by the 2.2 key itself.
  std::unordered_map<std::string, TOutGroup> Out;
  const auto& Collation = KeyCollation();
  for (auto& Group : FGroups) {
    // TakeHeadwords empties each loaded group, so after this loop FGroups holds no headwords.
    for (THeadWord& Headword : Group.Headwords.TakeHeadwords()) {
      Headword.MakeWhole();
      WideString Key;
      AnsiString Key8;
      std::string Id;
      if (Filer) {
        Key = WriterWideKey(Headword.Text());
        Id = IdOfWideKey(Key);
      } else {
        Key8 = StoredAnsiKey(Headword.Text());
        // Record form identifies a group by the collation sort key, so code-page keys equal under
        // collation share one record. The Order of such a group is that same Id.
        Id = Collation.SortKeyAnsi(Key8);
      }
      auto [At, Made] = Out.try_emplace(Id);
      // The first headword reaching a group fixes its key. In filer form the group is ordered by
      // the sort key of that key.
      if (Made) {
        At->second.Key = std::move(Key);
        At->second.Key8 = std::move(Key8);
        At->second.Order = Filer ? Collation.SortKey(At->second.Key) : Id;
      }
      At->second.Headwords.push_back(std::move(Headword));
    }
  }
  // Resets the index, including FGroupOfKey, which still named the emptied groups.
  Clear();
  if (Filer) MoveToTypedKeys(Out);
  std::vector<TOutGroup*> Sorted;
  Sorted.reserve(Out.size());
  for (auto& [Id, Group] : Out) Sorted.push_back(&Group);
  // Filer form can give distinct keys the same collation sort key. The key comparisons break such
  // ties, so the output never depends on the hash map's iteration order.
  std::sort(Sorted.begin(), Sorted.end(), [](const TOutGroup* A, const TOutGroup* B) {
    if (A->Order != B->Order) return A->Order < B->Order;
    return A->Key != B->Key ? A->Key < B->Key : A->Key8 < B->Key8;
  });
  std::string& Data = Written.Data;
  std::string& Index = Written.Index;
  if (Filer) AppendFilerStart(Index);
  for (TOutGroup* Group : Sorted) {
    // Groups that MoveToTypedKeys emptied get no index entry and no data.
    if (Group->Headwords.empty()) continue;
    // Checked before each group is appended, so every offset written to the index fits an int32.
    if (Data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      Raise<EqlFileException>(HeadwordSaveFailed, "TLocalHeadwordIndex.SaveData",
                              "Saving headwords failed: headword.dat would exceed 2 GB.",
                              "headword.dat", 1);
    const auto Offset = static_cast<std::int32_t>(Data.size());
    if (Filer)
      AppendFilerEntry(Index, Group->Key, Offset);
    else
      AppendIndexRecord(Index, Group->Key8, Offset);
    // Each group's headwords are written as a fresh collection keyed by the group's key, in wide
    // text.
    THeadwordCollection Collection(Filer ? Group->Key : AnsiToWide(Group->Key8), FormatVersion);
    for (THeadWord& Headword : Group->Headwords) Collection.Add(std::move(Headword));
    Collection.AppendTo(Data);
  }
  if (Filer) AppendFilerEnd(Index);
  return Written;
}

// FStartOfGroup[I] counts the headwords in groups before I, and its last entry is the total. For
// example, groups of 3, 0 and 2 headwords give {0, 3, 3, 5}.
void TLoadedHeadwordIndex::UpdateCounts() {
  if (FCountsValid) return;
  FStartOfGroup.resize(FGroups.size() + 1);
  std::int32_t Total = 0;
  for (std::size_t I = 0; I < FGroups.size(); ++I) {
    FStartOfGroup[I] = Total;
    Total += FGroups[I].Headwords.Count();
  }
  FStartOfGroup[FGroups.size()] = Total;
  FCountsValid = true;
}

std::int32_t TLoadedHeadwordIndex::Count() {
  UpdateCounts();
  return FStartOfGroup.back();
}

std::int32_t TLoadedHeadwordIndex::StartOfGroup(std::size_t Group) {
  UpdateCounts();
  // A Group past the last is clamped to the total.
  return FStartOfGroup[std::min(Group, FGroups.size())];
}

std::unique_ptr<TBaseHeadword> TLoadedHeadwordIndex::Headword(std::int32_t Index) {
  UpdateCounts();
  if (Index < 0 || Index >= FStartOfGroup.back()) return nullptr;
  // upper_bound finds the first start greater than Index, and the group before it holds that
  // headword. With {0, 3, 3, 5} and Index 3, it lands on the 5, so Group is 2 at offset 0, and the
  // empty group 1 is skipped.
  const auto Next = std::upper_bound(FStartOfGroup.begin(), FStartOfGroup.end(), Index);
  const auto Group = static_cast<std::size_t>(Next - FStartOfGroup.begin() - 1);
  const THeadWord& Headword =
      FGroups[Group].Headwords.Headwords()[static_cast<std::size_t>(Index - FStartOfGroup[Group])];
  return std::make_unique<THeadword20>(Headword.Text(), Headword.ArticleNumber(),
                                       Headword.Categories());
}

std::int32_t TLoadedHeadwordIndex::List(std::vector<TSearchHit>& Target, std::int32_t Start,
                                        std::int32_t Count) {
  UpdateCounts();
  const auto End = static_cast<std::int32_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(Start) + Count, FStartOfGroup.back()));
  if (Start < 0 || Start >= End) return 0;
  auto Group =
      static_cast<std::size_t>(std::upper_bound(FStartOfGroup.begin(), FStartOfGroup.end(), Start) -
                               FStartOfGroup.begin() - 1);
  std::int32_t Added = 0;
  std::int32_t Position = Start;
  while (Position < End) {
    const auto& Words = FGroups[Group].Headwords.Headwords();
    for (auto I = static_cast<std::size_t>(Position - FStartOfGroup[Group]);
         I < Words.size() && Position < End; ++I, ++Position) {
      Target.push_back({Words[I].Text(), Words[I].ArticleNumber()});
      ++Added;
    }
    ++Group;
  }
  return Added;
}

AnsiString TLoadedHeadwordIndex::HeadwordOfArticle(std::int32_t ArticleNumber) const {
  // A linear scan, so the first match in loaded order wins.
  for (const auto& Group : FGroups) {
    for (const auto& Headword : Group.Headwords.Headwords()) {
      if (Headword.ArticleNumber() == ArticleNumber) return WideToAnsi(Headword.Text());
    }
  }
  return {};
}

bool TLoadedHeadwordIndex::LocateKey(const WideString& Text, std::int32_t& Index) {
  UpdateCounts();
  const WideString Key = WriterWideKey(Text);
  const auto At = FGroupOfKey.find(Key);
  if (At != FGroupOfKey.end()) {
    Index = FStartOfGroup[At->second];
    return true;
  }
  const auto& Collation = KeyCollation();
  // When the key is not loaded, a binary search by collation finds the first group not before Key;
  // past all groups, Index becomes the total.
  const auto Place = std::partition_point(FGroups.begin(), FGroups.end(), [&](const TGroup& G) {
    return Collation.Compare(G.Key, Key) < 0;
  });
  Index = FStartOfGroup[static_cast<std::size_t>(Place - FGroups.begin())];
  return false;
}

std::vector<WideString> TLoadedHeadwordIndex::Keys() const {
  std::vector<WideString> Keys;
  Keys.reserve(FGroups.size());
  for (const auto& Group : FGroups) Keys.push_back(Group.Key);
  return Keys;
}

}  // namespace quillon
