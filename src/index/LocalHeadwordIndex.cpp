#include "index/LocalHeadwordIndex.h"

#include <algorithm>
#include <limits>

#include "index/AccentTranslator.h"
#include "index/HeadwordIndex.h"
#include "index/HeadwordMatch.h"
#include "platform/Collation.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

std::int32_t RecordOffset(const char* Record) { return ReadLE32s(Record + 4); }

const TCollation& KeyCollation() { return TCollation::ForLanguage(NeutralEnglishLanguageId); }

std::string ReadAll(TStream& Stream) {
  Stream.SetPosition(0);
  return Stream.ReadToEnd();
}

void ReplaceContents(TStream& Stream, const std::string& Bytes) {
  Stream.SetSize(0);
  Stream.SetPosition(0);
  const std::int32_t Written = Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  if (Written != static_cast<std::int32_t>(Bytes.size()))
    Raise<EqlFileException>(HeadwordSaveFailed, "TLocalHeadwordIndex.SaveData",
                            "Saving headwords failed.", "headword.dat", 1);
}

[[noreturn]] void RaiseBadOffset(std::string_view Place, std::int32_t Offset) {
  Raise<EqlHeadwordIndexException>(ErrorCode::InvalidOffset, Place,
                                   "Unable to load headwords due to corrupt files (group offset " +
                                       std::to_string(Offset) + " outside headword.dat)",
                                   "headword.idx", 1);
}

// The 2.2 key a headword is written under: its folded key, which both a search for the
// headword as it stands (through the folded fallback) and a search for its folded form
// reach. A text that folding empties (only apostrophes) keeps its lower-cased key.
WideString WriterWideKey(std::u16string_view Text) {
  WideString Key = StoredWideKey(Text);
  if (Key.empty()) Key = LowerCaseW(Text.substr(0, TSearchItem20::KeyLength));
  return Key;
}

// One group as SaveData writes it.
struct TOutGroup {
  std::string Order;
  WideString Key;
  AnsiString Key8;
  std::vector<THeadWord> Headwords;
};

std::string IdOfWideKey(const WideString& Key) {
  return {reinterpret_cast<const char*>(Key.data()), Key.size() * 2};
}

// A search looks up the typed key first and falls back to the folded key only when the
// typed key has no group. A headword whose typed key is the folded key of other
// headwords (a capital without a folded form, such as Ÿ, lower-cases to a foldable ÿ)
// would hide behind that group, so it moves there.
void MoveToTypedKeys(std::unordered_map<std::string, TOutGroup>& Out) {
  std::vector<std::pair<std::string, THeadWord>> Moves;
  for (auto& [Id, Group] : Out) {
    auto& Words = Group.Headwords;
    for (std::size_t I = 0; I < Words.size();) {
      const WideString Typed =
          LowerCaseW(std::u16string_view(Words[I].Text()).substr(0, TSearchItem20::KeyLength));
      const std::string TypedId = IdOfWideKey(Typed);
      if (Typed != Group.Key && !Typed.empty() && Out.contains(TypedId)) {
        Moves.emplace_back(TypedId, std::move(Words[I]));
        Words.erase(Words.begin() + static_cast<std::ptrdiff_t>(I));
      } else {
        ++I;
      }
    }
  }
  for (auto& [Id, Headword] : Moves) Out[Id].Headwords.push_back(std::move(Headword));
}

AnsiString SearchKey8(const AnsiString& Key) {
  // The record's key ends at its first zero byte; so does the search key.
  const std::size_t Zero = Key.find('\0');
  return Zero == AnsiString::npos ? Key : Key.substr(0, Zero);
}

}  // namespace

TLocalHeadwordIndex::TLocalHeadwordIndex(const TSearchIndexOwner& Owner, TStream* DataStream,
                                         TStream* IndexStream)
    : TSearchIndex(Owner), FDataStream(DataStream), FIndexStream(IndexStream) {
  FFinder.SetSearchStream(IndexStream);
  FFinder.SetRecordSize(IndexRecordSize);
  FFinder.SetOnCompare([](const char* Record, const void* Key) {
    return CompareIgnoreCase(RecordKey(Record), *static_cast<const AnsiString*>(Key));
  });
}

TLocalHeadwordIndex::~TLocalHeadwordIndex() = default;

bool TLocalHeadwordIndex::IsFilerForm() const { return FormatVersion() >= FormatVersion22; }

void TLocalHeadwordIndex::ForgetStreams() {
  FKeyHash.Clear();
  FMoreOffsets.clear();
  FKeyHashLoaded = false;
  FKeyScans = 0;
  FLastScan.reset();
  FRecordMap.reset();
}

void TLocalHeadwordIndex::FileKey(WideString BaseWord, std::int32_t Offset) {
  if (BaseWord.empty()) return;
  // Stored keys with capitals are filed under their lower-cased form, or no lookup
  // (which lower-cases the search key) would reach them. Our keys are lower-case ASCII
  // mostly, which needs no new string.
  if (std::any_of(BaseWord.begin(), BaseWord.end(),
                  [](char16_t C) { return C >= 0x80 || (C >= u'A' && C <= u'Z'); }))
    BaseWord = LowerCaseW(BaseWord);
  const auto Existing = FKeyHash.Find(BaseWord);
  if (Existing.has_value())
    FMoreOffsets[BaseWord].push_back(Offset);
  else
    FKeyHash.Insert(std::move(BaseWord), Offset);
}

void TLocalHeadwordIndex::LoadKeyHash() {
  ForgetStreams();
  FKeyHashLoaded = true;
  if (FIndexStream == nullptr) return;
  const std::string Bytes = ReadAll(*FIndexStream);
  if (Bytes.empty()) return;
  try {
    TFilerIndexReader Reader(Bytes);
    FKeyHash.Reserve(Bytes.size() / 8);
    while (auto Entry = Reader.Next()) FileKey(std::move(Entry->BaseWord), Entry->WordOffset);
  } catch (const EqlHeadwordIndexException&) {
    // A damaged tail costs only the keys behind the damage; lookups go on with the rest.
  }
}

namespace {

// Whether a stored key files under Lower, the lower-cased search key (as FileKey files it).
// Keys in single bytes are compared as they stand while their bytes are ASCII, which
// decides almost every key at its first byte.
bool FilesUnder(const TFilerEntryView& Entry, const WideString& Lower) {
  if (Entry.IsSingleByteKey()) {
    const std::string_view Bytes = Entry.KeyBytes;
    std::size_t I = 0;
    for (; I < Bytes.size() && I < Lower.size(); ++I) {
      auto C = static_cast<unsigned char>(Bytes[I]);
      if (C >= 0x80) break;
      if (C >= 'A' && C <= 'Z') C = static_cast<unsigned char>(C + ('a' - 'A'));
      // An ASCII character lower-cases on its own: the key cannot file under Lower.
      if (C != Lower[I]) return false;
    }
    const auto Rest = Bytes.substr(I);
    if (std::all_of(Rest.begin(), Rest.end(),
                    [](char C) { return static_cast<unsigned char>(C) < 0x80; }))
      return Bytes.size() == Lower.size();
  }
  const WideString Key = TFilerIndexReader::DecodeKey(Entry);
  return !Key.empty() && LowerCaseW(Key) == Lower;
}

}  // namespace

std::vector<std::int32_t> TLocalHeadwordIndex::ScanForKey(const WideString& Lower) {
  std::vector<std::int32_t> Offsets;
  if (FIndexStream == nullptr) return Offsets;
  const std::string Bytes = ReadAll(*FIndexStream);
  if (Bytes.empty()) return Offsets;
  try {
    TFilerIndexReader Reader(Bytes);
    while (auto Entry = Reader.NextView()) {
      if (FilesUnder(*Entry, Lower)) Offsets.push_back(Entry->WordOffset);
    }
  } catch (const EqlHeadwordIndexException&) {
    // As LoadKeyHash: the keys before the damage are found.
  }
  return Offsets;
}

std::vector<std::int32_t> TLocalHeadwordIndex::OffsetsOfKey(const WideString& WideKey) {
  if (!IsFilerForm()) return {};
  const WideString Lower = LowerCaseW(WideKey);
  if (Lower.empty()) return {};
  if (!FKeyHashLoaded) {
    // A scan for one key costs a fraction of filing every key, so the first lookups of
    // a publication (a single lookup over many publications) scan; the hash is built
    // once the publication is looked up in again and again.
    if (FLastScan && FLastScan->first == Lower) return FLastScan->second;
    if (FKeyDirectory != nullptr) {
      if (auto Found = FKeyDirectory->Find(Lower, StreamSizes())) {
        FFromDirectory = true;
        return std::move(*Found);
      }
      // None yet, or one of another state of the publication: the keys are filed now
      // (what many lookups come to anyway) and the next process finds them written.
      LoadKeyHash();
      FKeyDirectory->Build(KeyList(), StreamSizes());
      FKeyDirectory.reset();
    } else if (FKeyScans < ScansBeforeHash) {
      ++FKeyScans;
      FLastScan.emplace(Lower, ScanForKey(Lower));
      return FLastScan->second;
    } else {
      LoadKeyHash();
    }
  }
  const auto First = FKeyHash.Find(Lower);
  if (!First) return {};
  std::vector<std::int32_t> Offsets{*First};
  if (!FMoreOffsets.empty()) {
    const auto More = FMoreOffsets.find(Lower);
    if (More != FMoreOffsets.end())
      Offsets.insert(Offsets.end(), More->second.begin(), More->second.end());
  }
  return Offsets;
}

void TLocalHeadwordIndex::SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory) {
  FKeyDirectory = std::move(Directory);
}

void TLocalHeadwordIndex::DropKeyDirectory() {
  if (FKeyDirectory == nullptr) return;
  FKeyDirectory->Drop(true);
  FKeyDirectory.reset();
}

TKeyStreamSizes TLocalHeadwordIndex::StreamSizes() const {
  return {FIndexStream != nullptr ? FIndexStream->GetSize() : 0,
          FDataStream != nullptr ? FDataStream->GetSize() : 0};
}

TKeyList TLocalHeadwordIndex::KeyList() const {
  TKeyList Keys;
  Keys.reserve(static_cast<std::size_t>(FKeyHash.ItemCount()));
  FKeyHash.ForEach([&](const WideString& Key, std::int32_t First) {
    std::vector<std::int32_t> Offsets{First};
    const auto More = FMoreOffsets.find(Key);
    if (More != FMoreOffsets.end())
      Offsets.insert(Offsets.end(), More->second.begin(), More->second.end());
    Keys.emplace_back(Key, std::move(Offsets));
  });
  return Keys;
}

std::int32_t TLocalHeadwordIndex::FindGroupOffset(const WideString& WideKey) {
  const auto Offsets = OffsetsOfKey(WideKey);
  return Offsets.empty() ? -1 : Offsets.front();
}

void TLocalHeadwordIndex::BuildRecordMap() {
  FRecordMap.emplace();
  if (FIndexStream == nullptr) return;
  const std::string Bytes = ReadAll(*FIndexStream);
  const auto& Collation = KeyCollation();
  for (std::size_t At = 0; At + IndexRecordSize <= Bytes.size(); At += IndexRecordSize) {
    const char* Record = Bytes.data() + At;
    (*FRecordMap)[Collation.SortKeyAnsi(RecordKey(Record))].push_back(RecordOffset(Record));
  }
}

std::vector<std::int32_t> TLocalHeadwordIndex::OffsetsOfRecordKey(const AnsiString& Key8) {
  if (FIndexStream == nullptr) return {};
  const AnsiString Key = SearchKey8(Key8);
  const std::int64_t Size = FIndexStream->GetSize();
  FFinder.SetRecordCount(static_cast<std::int32_t>(
      std::min<std::int64_t>(Size / IndexRecordSize, std::numeric_limits<std::int32_t>::max())));
  std::int32_t Index = 0;
  if (FFinder.Search(&Key, Index)) {
    std::vector<std::int32_t> Offsets{RecordOffset(FFinder.FoundRecord())};
    // Homographs may lie in neighbouring records whose keys compare equal.
    for (std::int32_t Before = Index - 1; Before >= 0; --Before) {
      const char* Record = FFinder.ReadRecord(Before);
      if (CompareIgnoreCase(RecordKey(Record), Key) != 0) break;
      Offsets.push_back(RecordOffset(Record));
    }
    for (std::int32_t After = Index + 1; After < FFinder.RecordCount(); ++After) {
      const char* Record = FFinder.ReadRecord(After);
      if (CompareIgnoreCase(RecordKey(Record), Key) != 0) break;
      Offsets.push_back(RecordOffset(Record));
    }
    return Offsets;
  }
  // A file sorted under another collation may hide a key from the bisection; every
  // record is filed by its collation key once, after the first miss.
  if (!FRecordMap) BuildRecordMap();
  const auto At = FRecordMap->find(KeyCollation().SortKeyAnsi(Key));
  return At == FRecordMap->end() ? std::vector<std::int32_t>{} : At->second;
}

std::pair<AnsiString, std::int32_t> TLocalHeadwordIndex::FindGroupRecord(const AnsiString& Key8) {
  if (FIndexStream == nullptr) return {AnsiString(), -1};
  const AnsiString Key = SearchKey8(Key8);
  FFinder.SetRecordCount(static_cast<std::int32_t>(FIndexStream->GetSize() / IndexRecordSize));
  std::int32_t Index = 0;
  if (!FFinder.Search(&Key, Index)) return {AnsiString(), -1};
  return {RecordKey(FFinder.FoundRecord()), RecordOffset(FFinder.FoundRecord())};
}

std::vector<std::int32_t> TLocalHeadwordIndex::FindOffsets(TSearchItem20& Item, bool ForContains) {
  if (IsFilerForm()) {
    auto Offsets = OffsetsOfKey(Item.WideKey());
    if (Offsets.empty()) Offsets = OffsetsOfKey(FoldAccentsW(Item.WideKey()));
    return Offsets;
  }
  const AnsiString Key = Item.AnsiKey();
  auto Offsets = OffsetsOfRecordKey(Key);
  if (Offsets.empty() && ForContains) {
    const AnsiString Raw =
        WideToAnsi(std::u16string_view(Item.Text()).substr(0, TSearchItem20::KeyLength));
    if (Raw != Key) Offsets = OffsetsOfRecordKey(Raw);
  }
  return Offsets;
}

std::int32_t TLocalHeadwordIndex::MatchGroups(const std::vector<std::int32_t>& Offsets,
                                              TSearchItem& Item, std::vector<TSearchHit>* Hits,
                                              std::string_view Place) {
  if (FDataStream == nullptr || Offsets.empty()) return 0;
  const std::int64_t Size = FDataStream->GetSize();
  // The group's base word is the search text's first four code units, as typed.
  const std::u16string_view BaseWord =
      std::u16string_view(Item.Text()).substr(0, TSearchItem20::KeyLength);
  TGroupMatcher Matcher(Item, FormatVersion(), Hits);
  std::vector<std::int32_t> Seen;
  std::int32_t Count = 0;
  for (const std::int32_t Offset : Offsets) {
    if (Offset < 0 || Offset >= Size) RaiseBadOffset(Place, Offset);
    if (std::find(Seen.begin(), Seen.end(), Offset) != Seen.end()) continue;
    Seen.push_back(Offset);
    FDataStream->SetPosition(Offset);
    THeadwordCollection::ForEachInStream(
        *FDataStream, BaseWord, FormatVersion(),
        [&](const THeadWord& Headword) { Matcher.Visit(Headword); });
    Count += Matcher.FinishGroup();
  }
  return Count;
}

std::int32_t TLocalHeadwordIndex::FindAndMatch(TSearchItem20& Item, bool ForContains,
                                               std::vector<TSearchHit>* Hits) {
  constexpr std::string_view Place = "TLocalHeadwordIndex.Search";
  FFromDirectory = false;
  const auto Offsets = FindOffsets(Item, ForContains);
  if (!FFromDirectory) return MatchGroups(Offsets, Item, Hits, Place);
  const std::size_t Before = Hits != nullptr ? Hits->size() : 0;
  try {
    return MatchGroups(Offsets, Item, Hits, Place);
  } catch (const EQuillonException&) {
    // The directory led where no group is: it is not trusted again, and headword.idx
    // itself says whether the publication is damaged.
    if (Hits != nullptr) Hits->resize(Before);
    DropKeyDirectory();
    return MatchGroups(FindOffsets(Item, ForContains), Item, Hits, Place);
  }
}

namespace {

// The item as a 2.0 search item, copied when the caller made a plain one.
class TItem20 {
 public:
  explicit TItem20(TSearchItem& Item) : FItem(dynamic_cast<TSearchItem20*>(&Item)) {
    if (FItem == nullptr) {
      FCopy.emplace(Item.Text(), Item.Mode(), Item.Categories());
      FItem = &*FCopy;
    }
  }
  TSearchItem20& operator*() { return *FItem; }

 private:
  TSearchItem20* FItem;
  std::optional<TSearchItem20> FCopy;
};

}  // namespace

std::int32_t TLocalHeadwordIndex::Search(TSearchItem& Item) {
  TItem20 Item20(Item);
  StartSearch(Item.Text());
  // Groups are read afresh from the stream: a loaded index is never touched by a search.
  return FinishSearch(FindAndMatch(*Item20, false, &MutableHits()));
}

bool TLocalHeadwordIndex::Contains(TSearchItem& Item) {
  TItem20 Item20(Item);
  return FindAndMatch(*Item20, true, nullptr) > 0;
}

void TLocalHeadwordIndex::BeginLoad(bool Rewrite) {
  if (FLoadCount++ == 0) {
    try {
      LoadData(Rewrite);
    } catch (...) {
      FLoadCount = 0;
      throw;
    }
  }
}

void TLocalHeadwordIndex::EndLoad() {
  if (FLoadCount > 0) --FLoadCount;
  if (FLoadCount <= 0) SaveData();
}

void TLocalHeadwordIndex::LoadData(bool Rewrite) {
  FLoaded.clear();
  FLoadedByKey.clear();
  FCountsValid = false;
  if (Rewrite) {
    DropKeyDirectory();
    FModified = true;
    return;
  }
  if (FIndexStream == nullptr || FDataStream == nullptr) return;
  const std::string Index = ReadAll(*FIndexStream);
  const std::string Data = ReadAll(*FDataStream);
  auto AddGroup = [&](WideString Key, std::int32_t Offset) {
    if (Offset < 0 || static_cast<std::size_t>(Offset) >= Data.size())
      RaiseBadOffset("TLocalHeadwordIndex.LoadData", Offset);
    TLoadedGroup Loaded{Key, THeadwordCollection(Key, FormatVersion())};
    std::size_t At = static_cast<std::size_t>(Offset);
    Loaded.Group.LoadFromBytes(Data, At);
    FLoadedByKey.try_emplace(std::move(Key), FLoaded.size());
    FLoaded.push_back(std::move(Loaded));
  };
  try {
    if (IsFilerForm()) {
      if (Index.empty()) return;  // a publication without headwords yet
      TFilerIndexReader Reader(Index);
      while (auto Entry = Reader.Next()) AddGroup(std::move(Entry->BaseWord), Entry->WordOffset);
    } else {
      for (std::size_t At = 0; At + IndexRecordSize <= Index.size(); At += IndexRecordSize) {
        const char* Record = Index.data() + At;
        AddGroup(AnsiToWide(RecordKey(Record)), RecordOffset(Record));
      }
    }
  } catch (EQuillonException& Error) {
    FLoaded.clear();
    FLoadedByKey.clear();
    if (Error.Places().empty() || Error.Places().back() != "TLocalHeadwordIndex.LoadData")
      Error.AddPlace("TLocalHeadwordIndex.LoadData");
    throw;
  }
}

void TLocalHeadwordIndex::SaveData() {
  if (FModified && FDataStream != nullptr && FIndexStream != nullptr) {
    DropKeyDirectory();
    std::string Data;
    std::string Index;
    const bool Filer = IsFilerForm();
    // Every headword is regrouped under the key the readers reach, whatever group the
    // loaded index held it in. Groups are keyed by their collation key (equal keys of a
    // record-form index must share one record) or by the 2.2 key itself.
    std::unordered_map<std::string, TOutGroup> Out;
    const auto& Collation = KeyCollation();
    for (auto& Loaded : FLoaded) {
      for (THeadWord& Headword : Loaded.Group.TakeHeadwords()) {
        Headword.MakeWhole();
        WideString Key;
        AnsiString Key8;
        std::string Id;
        if (Filer) {
          Key = WriterWideKey(Headword.Text());
          Id = IdOfWideKey(Key);
        } else {
          Key8 = StoredAnsiKey(Headword.Text());
          Id = Collation.SortKeyAnsi(Key8);
        }
        auto [At, Made] = Out.try_emplace(Id);
        if (Made) {
          At->second.Key = std::move(Key);
          At->second.Key8 = std::move(Key8);
          At->second.Order = Filer ? Collation.SortKey(At->second.Key) : Id;
        }
        At->second.Headwords.push_back(std::move(Headword));
      }
    }
    if (Filer) MoveToTypedKeys(Out);
    std::vector<TOutGroup*> Sorted;
    Sorted.reserve(Out.size());
    for (auto& [Id, Group] : Out) Sorted.push_back(&Group);
    std::sort(Sorted.begin(), Sorted.end(), [](const TOutGroup* A, const TOutGroup* B) {
      if (A->Order != B->Order) return A->Order < B->Order;
      return A->Key != B->Key ? A->Key < B->Key : A->Key8 < B->Key8;
    });
    if (Filer) AppendFilerStart(Index);
    for (TOutGroup* Group : Sorted) {
      if (Group->Headwords.empty()) continue;
      if (Data.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        Raise<EqlFileException>(HeadwordSaveFailed, "TLocalHeadwordIndex.SaveData",
                                "Saving headwords failed: headword.dat would exceed 2 GB.",
                                "headword.dat", 1);
      const auto Offset = static_cast<std::int32_t>(Data.size());
      if (Filer)
        AppendFilerEntry(Index, Group->Key, Offset);
      else
        AppendIndexRecord(Index, Group->Key8, Offset);
      THeadwordCollection Written(Filer ? Group->Key : AnsiToWide(Group->Key8), FormatVersion());
      for (THeadWord& Headword : Group->Headwords) Written.Add(std::move(Headword));
      Written.AppendTo(Data);
    }
    if (Filer) AppendFilerEnd(Index);
    // Both streams are replaced only now that everything is built.
    ReplaceContents(*FDataStream, Data);
    ReplaceContents(*FIndexStream, Index);
    ForgetStreams();
    if (FOnProgress) FOnProgress(100);
  }
  FLoaded.clear();
  FLoadedByKey.clear();
  FCountsValid = false;
  FModified = false;
}

std::int32_t TLocalHeadwordIndex::GroupOfKey(const WideString& Key) {
  const auto At = FLoadedByKey.find(Key);
  if (At != FLoadedByKey.end()) return static_cast<std::int32_t>(At->second);
  FLoadedByKey.emplace(Key, FLoaded.size());
  FLoaded.push_back({Key, THeadwordCollection(Key, FormatVersion())});
  return static_cast<std::int32_t>(FLoaded.size() - 1);
}

void TLocalHeadwordIndex::AddHeadword(const WideString& Text, std::int32_t ArticleNumber,
                                      std::uint16_t Categories) {
  if (FLoadCount <= 0 || Text.empty() || Text.find(u'\0') != WideString::npos)
    Raise<EqlHeadwordIndexException>(ErrorCode::HeadwordNotAdded, "TLocalHeadwordIndex.AddHeadword",
                                     FLoadCount <= 0
                                         ? "BeginLoad must be called before a headword is added"
                                         : "A headword must not be empty or hold a NUL character");
  const WideString Key = IsFilerForm() ? WriterWideKey(Text) : AnsiToWide(StoredAnsiKey(Text));
  auto& Group = FLoaded[static_cast<std::size_t>(GroupOfKey(Key))].Group;
  Group.Add(THeadWord(Text, ArticleNumber, Categories & TSearchItem::CategoryMask));
  DropKeyDirectory();
  FModified = true;
  FCountsValid = false;
}

void TLocalHeadwordIndex::UpdateCounts() {
  if (FCountsValid) return;
  FStartOfGroup.resize(FLoaded.size() + 1);
  std::int32_t Total = 0;
  for (std::size_t I = 0; I < FLoaded.size(); ++I) {
    FStartOfGroup[I] = Total;
    Total += FLoaded[I].Group.Count();
  }
  FStartOfGroup[FLoaded.size()] = Total;
  FCountsValid = true;
}

std::int32_t TLocalHeadwordIndex::GetHeadwordCount() {
  UpdateCounts();
  return FStartOfGroup.back();
}

std::unique_ptr<TBaseHeadword> TLocalHeadwordIndex::GetHeadword(std::int32_t Index) {
  UpdateCounts();
  if (Index < 0 || Index >= FStartOfGroup.back()) return nullptr;
  const auto Next = std::upper_bound(FStartOfGroup.begin(), FStartOfGroup.end(), Index);
  const auto Group = static_cast<std::size_t>(Next - FStartOfGroup.begin() - 1);
  const THeadWord& Headword =
      FLoaded[Group].Group.Headwords()[static_cast<std::size_t>(Index - FStartOfGroup[Group])];
  return std::make_unique<THeadword20>(Headword.Text(), Headword.ArticleNumber(),
                                       Headword.Categories());
}

std::int32_t TLocalHeadwordIndex::GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                                               std::int32_t Count) {
  BeginLoad(false);
  std::int32_t Added = 0;
  try {
    UpdateCounts();
    const std::int32_t End = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(Start) + Count, FStartOfGroup.back()));
    if (Start >= 0 && Start < End) {
      auto Group = static_cast<std::size_t>(
          std::upper_bound(FStartOfGroup.begin(), FStartOfGroup.end(), Start) -
          FStartOfGroup.begin() - 1);
      std::int32_t Position = Start;
      while (Position < End) {
        const auto& Words = FLoaded[Group].Group.Headwords();
        for (auto I = static_cast<std::size_t>(Position - FStartOfGroup[Group]);
             I < Words.size() && Position < End; ++I, ++Position) {
          Target.push_back({Words[I].Text(), Words[I].ArticleNumber()});
          ++Added;
        }
        ++Group;
      }
    }
  } catch (...) {
    EndLoad();
    throw;
  }
  EndLoad();
  return Added;
}

AnsiString TLocalHeadwordIndex::GetArticleHeadword(std::int32_t ArticleNumber) {
  for (const auto& Loaded : FLoaded) {
    for (const auto& Headword : Loaded.Group.Headwords()) {
      if (Headword.ArticleNumber() == ArticleNumber) return WideToAnsi(Headword.Text());
    }
  }
  return {};
}

bool TLocalHeadwordIndex::Locate(const WideString& Text, std::int32_t& Index) {
  UpdateCounts();
  Index = 0;
  if (!IsFilerForm()) {
    TSearchItem20 Item(Text);
    const AnsiString Key = SearchKey8(Item.AnsiKey());
    if (FIndexStream == nullptr) return false;
    FFinder.SetRecordCount(static_cast<std::int32_t>(FIndexStream->GetSize() / IndexRecordSize));
    std::int32_t Record = 0;
    const bool Found = FFinder.Search(&Key, Record);
    // Loaded groups follow the records one to one.
    Index = FStartOfGroup[std::min<std::size_t>(static_cast<std::size_t>(Record), FLoaded.size())];
    return Found;
  }
  // The filer form is located in the loaded keys, which our writer stores in collation
  // order.
  const WideString Key = WriterWideKey(Text);
  const auto At = FLoadedByKey.find(Key);
  if (At != FLoadedByKey.end()) {
    Index = FStartOfGroup[At->second];
    return true;
  }
  const auto& Collation = KeyCollation();
  const auto Place = std::partition_point(
      FLoaded.begin(), FLoaded.end(),
      [&](const TLoadedGroup& G) { return Collation.Compare(G.Key, Key) < 0; });
  Index = FStartOfGroup[static_cast<std::size_t>(Place - FLoaded.begin())];
  return false;
}

std::vector<WideString> TLocalHeadwordIndex::LoadedKeys() const {
  std::vector<WideString> Keys;
  Keys.reserve(FLoaded.size());
  for (const auto& Loaded : FLoaded) Keys.push_back(Loaded.Key);
  return Keys;
}

}  // namespace quillon
