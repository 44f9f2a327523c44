#pragma once
// The lookup side of the 2.0 headword index: from a search item's key to the groups of
// headword.dat that can hold it, each read and matched as it comes (HeadwordMatch.h).
// headword.idx is asked in the form its sub-generation stores:
// - the record form (2.0, 2.1) by bisection; after a miss every record is filed once by
//   its key's collation key, since a file sorted under other rules hides keys from the
//   bisection;
// - the filer form (2.2 and later) through a key directory kept outside the publication
//   when there is one; without one the first ScansBeforeHash keys are found by scanning
//   headword.idx, then every key is filed in a hash.
// Nothing here writes; after the streams are rewritten, ForgetStreams. Layout, keys and
// the sub-generations: docs/formats/headword-index-20.md.
//
// Failures:
// - EqlHeadwordIndexException 22101 ("TLocalHeadwordIndex.Search", argument
//   "headword.idx", severity 1) when a group offset lies outside headword.dat.
// - Damaged groups: EqlFileException 22101 (HeadWord.h).
// - The filer form's errors (HeadwordIndex.h) end the reading of keys; the keys read
//   before them stay in use.
// Stream errors (EStreamError) propagate. Not thread-safe.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "index/BinarySearch.h"
#include "index/HeadWord.h"
#include "index/IndexHash.h"
#include "index/KeyDirectory.h"
#include "index/SearchIndex.h"
#include "platform/Stream.h"

namespace quillon {

class THeadwordLookup {
 public:
  // Owner (the FormatVersion) and the streams are not owned and must outlive the lookup;
  // either stream may be null (then nothing is found).
  THeadwordLookup(const TSearchIndexOwner& Owner, TStream* DataStream, TStream* IndexStream);
  ~THeadwordLookup();
  THeadwordLookup(const THeadwordLookup&) = delete;
  THeadwordLookup& operator=(const THeadwordLookup&) = delete;

  // Matches Item against the groups its key leads to (the typed key, then the folded
  // one); returns the matches summed over the groups (MatchGroup) and adds the hits to
  // Hits when given. ForContains: the record form also tries the key of the text as
  // typed. A group the key directory led to that cannot be read drops the directory,
  // and headword.idx alone answers.
  std::int32_t Match(TSearchItem20& Item, bool ForContains, std::vector<TSearchHit>* Hits);

  // The filer form's keys are asked of Directory first (owned). When it cannot answer,
  // every key is filed (LoadKeyHash) and the directory built from them; when an offset
  // it gives does not lead to a group, it is removed and headword.idx alone answers.
  void SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory);
  bool HasKeyDirectory() const { return FKeyDirectory != nullptr; }
  // Removes the key directory (file and all): the publication's keys have changed.
  void DropKeyDirectory();
  // Forgets everything read from headword.idx: the streams were rewritten.
  void ForgetStreams();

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
  // Record form: bisects headword.idx for the 8-bit key of Text. Record: the match, or
  // where it would go (0 without headword.idx).
  bool LocateRecord(const WideString& Text, std::int32_t& Record);

 private:
  bool IsFilerForm() const;
  std::int32_t FormatVersion() const { return FOwner.GetFormatVersion(); }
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
  TKeyStreamSizes StreamSizes() const;
  TKeyList KeyList() const;
  void FileKey(WideString BaseWord, std::int32_t Offset);
  void BuildRecordMap();

  const TSearchIndexOwner& FOwner;
  TStream* FDataStream;
  TStream* FIndexStream;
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
};

}  // namespace quillon
