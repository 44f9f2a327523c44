#pragma once
// The search index of 2.0 publications over headword.dat (groups of headwords sharing a
// 4-character key) and headword.idx (key to group offset). A lookup derives the key from
// the search text, reads only the groups of that key and matches their headwords. The
// whole index can be loaded for browsing and written back for user publications.
// Layout, keys and the sub-generations: docs/formats/headword-index-20.md.
//
// Failures:
// - EqlHeadwordIndexException 22101 (argument "headword.idx", severity 1) when a group
//   offset lies outside headword.dat: place "TLocalHeadwordIndex.LoadData" or
//   "TLocalHeadwordIndex.Search" (also for Contains).
// - The filer form's errors (THeadwordIndex.Read, HeadwordIndex.h) propagate from
//   LoadData with its place added; while only the key hash is built they end the
//   reading and what was read stays in use.
// - Damaged groups: EqlFileException 22101 (HeadWord.h).
// - EqlHeadwordIndexException 22401 ("TLocalHeadwordIndex.AddHeadword") for a headword
//   added outside a load bracket, or with an empty text or a NUL in it.
// - EqlFileException 22107 ("TLocalHeadwordIndex.SaveData") when a stream takes fewer
//   bytes than written.
// Stream errors (EStreamError) propagate.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/BinarySearch.h"
#include "index/HeadWord.h"
#include "index/IndexHash.h"
#include "index/KeyDirectory.h"
#include "index/SearchIndex.h"
#include "platform/Stream.h"

namespace quillon {

class TLocalHeadwordIndex final : public TSearchIndex {
 public:
  // Neither stream is owned; either may be null (then nothing is found and nothing is
  // written).
  TLocalHeadwordIndex(const TSearchIndexOwner& Owner, TStream* DataStream, TStream* IndexStream);
  ~TLocalHeadwordIndex() override;

  std::unique_ptr<TBaseHeadword> GetHeadword(std::int32_t Index) override;
  std::int32_t GetHeadwordCount() override;
  bool Contains(TSearchItem& Item) override;
  bool Locate(const WideString& Text, std::int32_t& Index) override;
  std::int32_t Search(TSearchItem& Item) override;
  std::int32_t GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                            std::int32_t Count) override;
  AnsiString GetArticleHeadword(std::int32_t ArticleNumber) override;

  // Load brackets nest; the outermost BeginLoad loads the index (LoadData), the
  // outermost EndLoad writes it back when it was modified (SaveData) and drops it.
  void BeginLoad(bool Rewrite);
  void EndLoad();
  std::int32_t LoadCount() const { return FLoadCount; }
  // Loads every group. Rewrite starts an empty index instead (marked modified); the
  // streams keep the old index until SaveData replaces it.
  void LoadData(bool Rewrite);
  // When modified: builds the new headword.dat and headword.idx completely in memory,
  // then replaces both streams' contents. Every headword is written whole, under the key
  // each reader path reaches (the filer form with UTF-16 text from 2.2 on, the record form
  // with code-page text below). Then, in every case, the loaded index is dropped.
  void SaveData();
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // Called with 100 when saving has finished.
  void SetOnProgress(std::function<void(int)> OnProgress) { FOnProgress = std::move(OnProgress); }

  // Adds a headword to the loaded index and marks it modified.
  void AddHeadword(const WideString& Text, std::int32_t ArticleNumber, std::uint16_t Categories);

  // The filer form's keys are asked of Directory first (owned). When it cannot answer,
  // every key is filed (LoadKeyHash) and the directory built from them; when an offset
  // it gives does not lead to a group, it is removed and headword.idx alone answers, so
  // only real damage is reported. A headword added, or an index rewritten, removes it.
  void SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory);
  bool HasKeyDirectory() const { return FKeyDirectory != nullptr; }

  // Reads the filer form's keys into the key hash (2.2 and later). Until then, without
  // a key directory, the first ScansBeforeHash keys looked up are found by scanning
  // headword.idx.
  void LoadKeyHash();
  static constexpr int ScansBeforeHash = 8;
  bool KeyHashLoaded() const { return FKeyHashLoaded; }
  // The offset of the (first) group of a key, -1 when none or below 2.2. The key is
  // lower-cased before the lookup.
  std::int32_t FindGroupOffset(const WideString& WideKey);
  // Record form: the key and offset of a record whose key compares equal to Key8
  // (offset -1 when none).
  std::pair<AnsiString, std::int32_t> FindGroupRecord(const AnsiString& Key8);

  // The loaded keys in loaded order.
  std::vector<WideString> LoadedKeys() const;

 private:
  struct TLoadedGroup {
    WideString Key;
    THeadwordCollection Group;
  };

  bool IsFilerForm() const;
  std::int32_t FormatVersion() const { return Owner().GetFormatVersion(); }
  // Every group offset filed under the lower-cased key.
  std::vector<std::int32_t> OffsetsOfKey(const WideString& WideKey);
  // Every group offset of the lower-cased key Lower, in file order, read from
  // headword.idx without filing the other keys.
  std::vector<std::int32_t> ScanForKey(const WideString& Lower);
  std::vector<std::int32_t> OffsetsOfRecordKey(const AnsiString& Key8);
  std::vector<std::int32_t> FindOffsets(TSearchItem20& Item, bool ForContains);
  // Matches the groups at Offsets against Item as they are read; returns the count of
  // MatchGroup summed over the groups. Place names the operation in errors.
  std::int32_t MatchGroups(const std::vector<std::int32_t>& Offsets, TSearchItem& Item,
                           std::vector<TSearchHit>* Hits, std::string_view Place);
  // FindOffsets, then MatchGroups; once more without the key directory when a group it
  // led to fails.
  std::int32_t FindAndMatch(TSearchItem20& Item, bool ForContains, std::vector<TSearchHit>* Hits);
  TKeyStreamSizes StreamSizes() const;
  TKeyList KeyList() const;
  void DropKeyDirectory();
  void FileKey(WideString BaseWord, std::int32_t Offset);
  void ForgetStreams();
  void BuildRecordMap();
  void UpdateCounts();
  std::int32_t GroupOfKey(const WideString& Key);

  TStream* FDataStream;
  TStream* FIndexStream;
  std::int32_t FLoadCount = 0;
  std::vector<TLoadedGroup> FLoaded;
  std::unordered_map<WideString, std::size_t> FLoadedByKey;
  std::vector<std::int32_t> FStartOfGroup;  // headwords before each loaded group
  bool FCountsValid = false;
  // Lower-cased key to the offset of its first group; further groups of the same
  // lower-cased key in FMoreOffsets.
  TIndexHash FKeyHash;
  std::unordered_map<WideString, std::vector<std::int32_t>> FMoreOffsets;
  bool FKeyHashLoaded = false;
  int FKeyScans = 0;
  std::unique_ptr<TKeyDirectory> FKeyDirectory;
  bool FFromDirectory = false;  // the latest FindOffsets had an answer of the directory
  // The key of the latest scan with its offsets: a lookup asks for one key more than once.
  std::optional<std::pair<WideString, std::vector<std::int32_t>>> FLastScan;
  // Record form: collation key to offsets of every record, built after the first miss.
  std::optional<std::unordered_map<std::string, std::vector<std::int32_t>>> FRecordMap;
  TBinarySearch FFinder;
  bool FModified = false;
  std::function<void(int)> FOnProgress;
};

}  // namespace quillon
