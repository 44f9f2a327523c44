#pragma once
// Finds a record in a stream that holds a sorted array of fixed-size records, reading
// one record per probe (about log2(RecordCount) reads). Optionally the records of the
// first probes, which every search of the same array makes alike, are kept.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Stream.h"

namespace quillon {

class TBinarySearch {
 public:
  // Negative when the record sorts before the key, 0 when it matches, positive after.
  using TCompare = std::function<int(const char* Record, const void* Key)>;

  // Set by the owner before each search; must not exceed what the stream holds.
  void SetRecordCount(std::int32_t Value) { FRecordCount = Value; }
  std::int32_t RecordCount() const { return FRecordCount; }
  // Ignored when negative or unchanged.
  void SetRecordSize(std::int32_t Size);
  std::int32_t RecordSize() const { return FRecordSize; }
  // Not owned.
  void SetSearchStream(TStream* Stream) { FStream = Stream; }
  void SetOnCompare(TCompare Compare) { FOnCompare = std::move(Compare); }

  // Keeps the records the first Levels probes of a search read (at most 2^Levels - 1
  // records) for the next searches; 0, the default, keeps none. The owner calls
  // ForgetCache whenever the stream's records change; a new record count or size, or
  // another stream, forgets them by itself.
  void SetCachedLevels(int Levels);
  // Also drops the window.
  void ForgetCache();

  // Below the cached levels the probes of a search all fall in the range the cached
  // ones left, a few hundred records of a large array: with a window of Bytes (0, the
  // default, for none) a search reads that range whole in one read when it fits, and
  // its remaining probes, and those of later searches within the same range, cost no
  // read. What the stream does not give is left out of the window.
  void SetWindowBytes(std::int32_t Bytes) { FWindowBytes = Bytes < 0 ? 0 : Bytes; }
  // Whether the window holds records First .. First + Count - 1 of the current stream.
  bool WindowHolds(std::int32_t First, std::int32_t Count) const;

  // Bisects records 0 .. RecordCount-1; a match stops at the first matching record it
  // probes. Index: the match, or the insertion point (records sorting before Key).
  // Raises EQuillonException 22000 ("TBinarySearch.Search") without a stream, a record
  // size or a comparison; EStreamError when a record cannot be read in full.
  bool Search(const void* Key, std::int32_t& Index);

  std::int32_t FoundIndex() const { return FFoundIndex; }
  // The record of the last search's match, nullptr when it found none.
  const char* FoundRecord() const { return FFoundIndex < 0 ? nullptr : FBuffer.data(); }
  // Reads record Index into the buffer and returns it (for the owner's neighbour scans).
  const char* ReadRecord(std::int32_t Index);

 private:
  std::int32_t FRecordCount = 0;
  std::int32_t FRecordSize = 0;
  TStream* FStream = nullptr;
  std::int32_t FFoundIndex = -1;
  std::string FBuffer;
  TCompare FOnCompare;
  int FCachedLevels = 0;
  // Records of the first probes by their place in the tree of probes (the first probe
  // 1, the probes after probe P 2P and 2P+1), FRecordSize bytes each, for FCacheCount
  // records of FCacheStream.
  std::string FCache;
  std::vector<bool> FCached;
  std::int32_t FCacheCount = -1;
  TStream* FCacheStream = nullptr;
  // Reads records First .. First + Count - 1 (clipped to RecordCount) into the window.
  void ReadWindow(std::int32_t First, std::int32_t Count);

  std::int32_t FWindowBytes = 0;
  // The window: records from FWindowFirst on, whole ones only.
  std::string FWindow;
  std::int32_t FWindowFirst = 0;
  std::int32_t FWindowCount = 0;  // records held
  TStream* FWindowStream = nullptr;
};

}  // namespace quillon
