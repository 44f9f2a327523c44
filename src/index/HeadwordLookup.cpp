#include "index/HeadwordLookup.h"

#include <algorithm>
#include <limits>

#include "index/AccentTranslator.h"
#include "index/HeadwordIndex.h"
#include "index/HeadwordMatch.h"
#include "platform/Collation.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

const TCollation& KeyCollation() { return TCollation::ForLanguage(NeutralEnglishLanguageId); }

std::string ReadAll(TStream& Stream) {
  Stream.SetPosition(0);
  return Stream.ReadToEnd();
}

AnsiString SearchKey8(const AnsiString& Key) {
  // The record's key ends at its first zero byte; so does the search key.
  const std::size_t Zero = Key.find('\0');
  return Zero == AnsiString::npos ? Key : Key.substr(0, Zero);
}

}  // namespace

THeadwordLookup::THeadwordLookup(const TSearchIndexOwner& Owner, TStream* DataStream,
                                 TStream* IndexStream)
    : FOwner(Owner), FDataStream(DataStream), FIndexStream(IndexStream) {
  FFinder.SetSearchStream(IndexStream);
  FFinder.SetRecordSize(IndexRecordSize);
  FFinder.SetOnCompare([](const char* Record, const void* Key) {
    return CompareIgnoreCase(RecordKey(Record), *static_cast<const AnsiString*>(Key));
  });
}

THeadwordLookup::~THeadwordLookup() = default;

bool THeadwordLookup::IsFilerForm() const { return FormatVersion() >= FormatVersion22; }

void THeadwordLookup::ForgetStreams() {
  FKeyHash.Clear();
  FMoreOffsets.clear();
  FKeyHashLoaded = false;
  FKeyScans = 0;
  FLastScan.reset();
  FRecordMap.reset();
}

void THeadwordLookup::FileKey(WideString BaseWord, std::int32_t Offset) {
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

void THeadwordLookup::LoadKeyHash() {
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

std::vector<std::int32_t> THeadwordLookup::ScanForKey(const WideString& Lower) {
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

std::vector<std::int32_t> THeadwordLookup::OffsetsOfKey(const WideString& WideKey) {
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

void THeadwordLookup::SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory) {
  FKeyDirectory = std::move(Directory);
}

void THeadwordLookup::DropKeyDirectory() {
  if (FKeyDirectory == nullptr) return;
  FKeyDirectory->Drop(true);
  FKeyDirectory.reset();
}

TKeyStreamSizes THeadwordLookup::StreamSizes() const {
  return {FIndexStream != nullptr ? FIndexStream->GetSize() : 0,
          FDataStream != nullptr ? FDataStream->GetSize() : 0};
}

TKeyList THeadwordLookup::KeyList() const {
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

std::int32_t THeadwordLookup::FindGroupOffset(const WideString& WideKey) {
  const auto Offsets = OffsetsOfKey(WideKey);
  return Offsets.empty() ? -1 : Offsets.front();
}

void THeadwordLookup::BuildRecordMap() {
  FRecordMap.emplace();
  if (FIndexStream == nullptr) return;
  const std::string Bytes = ReadAll(*FIndexStream);
  const auto& Collation = KeyCollation();
  for (std::size_t At = 0; At + IndexRecordSize <= Bytes.size(); At += IndexRecordSize) {
    const char* Record = Bytes.data() + At;
    (*FRecordMap)[Collation.SortKeyAnsi(RecordKey(Record))].push_back(RecordGroupOffset(Record));
  }
}

std::vector<std::int32_t> THeadwordLookup::OffsetsOfRecordKey(const AnsiString& Key8) {
  if (FIndexStream == nullptr) return {};
  const AnsiString Key = SearchKey8(Key8);
  const std::int64_t Size = FIndexStream->GetSize();
  FFinder.SetRecordCount(static_cast<std::int32_t>(
      std::min<std::int64_t>(Size / IndexRecordSize, std::numeric_limits<std::int32_t>::max())));
  std::int32_t Index = 0;
  if (FFinder.Search(&Key, Index)) {
    std::vector<std::int32_t> Offsets{RecordGroupOffset(FFinder.FoundRecord())};
    // Homographs may lie in neighbouring records whose keys compare equal.
    for (std::int32_t Before = Index - 1; Before >= 0; --Before) {
      const char* Record = FFinder.ReadRecord(Before);
      if (CompareIgnoreCase(RecordKey(Record), Key) != 0) break;
      Offsets.push_back(RecordGroupOffset(Record));
    }
    for (std::int32_t After = Index + 1; After < FFinder.RecordCount(); ++After) {
      const char* Record = FFinder.ReadRecord(After);
      if (CompareIgnoreCase(RecordKey(Record), Key) != 0) break;
      Offsets.push_back(RecordGroupOffset(Record));
    }
    return Offsets;
  }
  // A file sorted under another collation may hide a key from the bisection; every
  // record is filed by its collation key once, after the first miss.
  if (!FRecordMap) BuildRecordMap();
  const auto At = FRecordMap->find(KeyCollation().SortKeyAnsi(Key));
  return At == FRecordMap->end() ? std::vector<std::int32_t>{} : At->second;
}

std::pair<AnsiString, std::int32_t> THeadwordLookup::FindGroupRecord(const AnsiString& Key8) {
  if (FIndexStream == nullptr) return {AnsiString(), -1};
  const AnsiString Key = SearchKey8(Key8);
  FFinder.SetRecordCount(static_cast<std::int32_t>(FIndexStream->GetSize() / IndexRecordSize));
  std::int32_t Index = 0;
  if (!FFinder.Search(&Key, Index)) return {AnsiString(), -1};
  return {RecordKey(FFinder.FoundRecord()), RecordGroupOffset(FFinder.FoundRecord())};
}

std::vector<std::int32_t> THeadwordLookup::FindOffsets(TSearchItem20& Item, bool ForContains) {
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

std::int32_t THeadwordLookup::MatchGroups(const std::vector<std::int32_t>& Offsets,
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
    if (Offset < 0 || Offset >= Size) RaiseBadGroupOffset(Place, Offset);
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

std::int32_t THeadwordLookup::Match(TSearchItem20& Item, bool ForContains,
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

bool THeadwordLookup::LocateRecord(const WideString& Text, std::int32_t& Record) {
  Record = 0;
  if (FIndexStream == nullptr) return false;
  TSearchItem20 Item(Text);
  const AnsiString Key = SearchKey8(Item.AnsiKey());
  FFinder.SetRecordCount(static_cast<std::int32_t>(FIndexStream->GetSize() / IndexRecordSize));
  return FFinder.Search(&Key, Record);
}

}  // namespace quillon
