/*
 * Bisects a sorted array of fixed-size records held in a stream, with two optional ways to save
 * reads. The records of the top probes are kept in FCache by their place in the probe tree, and
 * the cache is rebuilt when the record count or the stream changes. Below those levels, a window
 * reads the remaining range in one go when it fits in FWindowBytes. ReadRecord serves records from
 * the window or the stream, and every path leaves the probed record in FBuffer, which FoundRecord
 * returns. A later ReadRecord therefore overwrites the found record.
 */
#include "index/BinarySearch.h"

#include <algorithm>
#include <cstring>

#include "platform/Exceptions.h"

namespace quillon {

// The buffer and the cache slots are sized by the record size, so a new size drops the cache and
// the window.
void TBinarySearch::SetRecordSize(std::int32_t Size) {
  if (Size < 0 || Size == FRecordSize) return;
  FRecordSize = Size;
  FBuffer.assign(static_cast<std::size_t>(Size), '\0');
  ForgetCache();
}

void TBinarySearch::SetCachedLevels(int Levels) {
  // At most 16 levels, that is 2^16 slots of RecordSize bytes each.
  FCachedLevels = std::clamp(Levels, 0, 16);
  ForgetCache();
}

void TBinarySearch::ForgetCache() {
  FCache.clear();
  FCached.clear();
  // -1 matches no record count, so the next Search rebuilds the cache.
  FCacheCount = -1;
  FCacheStream = nullptr;
  FWindow.clear();
  FWindowCount = 0;
}

void TBinarySearch::ReadWindow(std::int32_t First, std::int32_t Count) {
  // Cleared first, so a read that gives nothing leaves no stale window behind.
  FWindowCount = 0;
  if (FStream == nullptr || FRecordSize <= 0) return;
  // Clipping in 64 bits keeps First + Count from overflowing. Example: First 90, Count 20 and
  // RecordCount 100 read records 90 .. 99.
  const std::int64_t From = std::clamp<std::int64_t>(First, 0, FRecordCount);
  const std::int64_t To = std::clamp<std::int64_t>(std::int64_t{First} + Count, From, FRecordCount);
  if (To == From) return;
  // A short read keeps the whole records it gave.
  FWindow =
      FStream->ReadAt(From * FRecordSize, static_cast<std::int32_t>((To - From) * FRecordSize));
  FWindowFirst = static_cast<std::int32_t>(From);
  FWindowCount = static_cast<std::int32_t>(FWindow.size() / static_cast<std::size_t>(FRecordSize));
  FWindowStream = FStream;
}

bool TBinarySearch::WindowHolds(std::int32_t First, std::int32_t Count) const {
  return FWindowStream == FStream && FWindowCount > 0 && First >= FWindowFirst &&
         std::int64_t{First} + Count <= std::int64_t{FWindowFirst} + FWindowCount;
}

const char* TBinarySearch::ReadRecord(std::int32_t Index) {
  // A window hit is copied into FBuffer as well, so callers always get FBuffer.
  if (FWindowStream == FStream && Index >= FWindowFirst && Index - FWindowFirst < FWindowCount) {
    std::memcpy(FBuffer.data(),
                FWindow.data() + static_cast<std::size_t>(Index - FWindowFirst) * FRecordSize,
                static_cast<std::size_t>(FRecordSize));
    return FBuffer.data();
  }
  FStream->SetPosition(static_cast<std::int64_t>(Index) * FRecordSize);
  FStream->ReadBuffer(FBuffer.data(), FRecordSize);
  return FBuffer.data();
}

bool TBinarySearch::Search(const void* Key, std::int32_t& Index) {
  if (FStream == nullptr)
    Raise(ErrorCode::Unexpected, "TBinarySearch.Search",
          "SearchStream property not set in TBinarySearch");
  if (FRecordSize == 0)
    Raise(ErrorCode::Unexpected, "TBinarySearch.Search", "RecordSize = 0 in TBinarySearch");
  if (!FOnCompare)
    Raise(ErrorCode::Unexpected, "TBinarySearch.Search", "OnCompare not set in TBinarySearch");
  // The cache belongs to one record count and one stream; a change in either rebuilds it empty.
  if (FCachedLevels > 0 && (FCacheCount != FRecordCount || FCacheStream != FStream)) {
    // Place starts at 1, so slot 0 stays unused and 2^Levels slots hold 2^Levels - 1 records; with
    // 3 levels, places 1 .. 7 are kept.
    const std::size_t Slots = std::size_t{1} << FCachedLevels;
    FCache.assign(Slots * static_cast<std::size_t>(FRecordSize), '\0');
    FCached.assign(Slots, false);
    FCacheCount = FRecordCount;
    FCacheStream = FStream;
  }
  std::int64_t Lo = 0;
  std::int64_t Hi = static_cast<std::int64_t>(FRecordCount) - 1;
  bool Found = false;
  // The probe's place in the tree of probes while it lies within the cached levels.
  std::size_t Place = 1;
  bool Windowed = false;
  // With no cached levels this is 0, and the window test applies from the first probe over the
  // whole array.
  const std::size_t CachedPlaces = FCachedLevels > 0 ? std::size_t{1} << FCachedLevels : 0;
  while (Hi >= Lo) {
    const std::int64_t Mid = (Lo + Hi) / 2;
    const char* Record = nullptr;
    if (!Windowed && Place >= CachedPlaces && FWindowBytes > 0) {
      Windowed = true;
      // The first probe past the cached levels: every probe from here on lies in Lo .. Hi.
      const std::int64_t Count = Hi - Lo + 1;
      // Windowed is set even when the range is too large, so the window is tried only once per
      // search.
      if (Count * FRecordSize <= FWindowBytes &&
          !WindowHolds(static_cast<std::int32_t>(Lo), static_cast<std::int32_t>(Count)))
        ReadWindow(static_cast<std::int32_t>(Lo), static_cast<std::int32_t>(Count));
    }
    if (Place < CachedPlaces) {
      char* Slot = FCache.data() + Place * static_cast<std::size_t>(FRecordSize);
      if (!FCached[Place]) {
        std::memcpy(Slot, ReadRecord(static_cast<std::int32_t>(Mid)),
                    static_cast<std::size_t>(FRecordSize));
        FCached[Place] = true;
      }
      // The match is read back from the buffer.
      std::memcpy(FBuffer.data(), Slot, static_cast<std::size_t>(FRecordSize));
      Record = FBuffer.data();
    } else {
      Record = ReadRecord(static_cast<std::int32_t>(Mid));
    }
    const int Compared = FOnCompare(Record, Key);
    // Going right takes child 2P+1 and going left takes 2P, so Place follows the same tree the
    // cache stores.
    if (Compared < 0) {
      Lo = Mid + 1;
      Place = 2 * Place + 1;
    } else if (Compared > 0) {
      Hi = Mid - 1;
      Place = 2 * Place;
    } else {
      Lo = Mid;
      Found = true;
      break;
    }
  }
  // Without a match, Lo is the insertion point. Example: records 10, 20, 30 and key 25: Mid 1
  // moves Lo to 2, then Mid 2 moves Hi to 1, so Index is 2. An empty array gives Index 0.
  Index = static_cast<std::int32_t>(Lo);
  FFoundIndex = Found ? Index : -1;
  return Found;
}

}  // namespace quillon
