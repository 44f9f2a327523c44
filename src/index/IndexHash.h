#pragma once
// WideString keys to 32-bit integers: the 2.2 headword index keeps, for every
// 4-character key, the offset of that key's group. Lookups cost the same however many
// keys there are. Not thread-safe.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "index/HashTables.h"
#include "platform/Text.h"

namespace quillon {

class TIndexHash {
 public:
  // The value of Key. Raises EHashFindError ("TIndexHash.GetValue",
  // "Key "<key>" not found") when it is missing and EHashInvalidKeyError for "".
  std::int32_t GetValue(const WideString& Key) const;
  // The value of Key, std::nullopt when it is missing (or empty).
  std::optional<std::int32_t> Find(const WideString& Key) const;
  // Inserts or replaces. Raises EHashInvalidKeyError ("TIndexHash.SetValue",
  // "Key cannot be an empty string") for "".
  void SetValue(const WideString& Key, std::int32_t Value);
  // Inserts Key unless it is there; returns whether it was inserted. Raises as SetValue.
  bool Insert(WideString&& Key, std::int32_t Value);
  std::int32_t ItemCount() const { return static_cast<std::int32_t>(FMap.size()); }
  void Clear() { FMap.clear(); }
  void Reserve(std::size_t Count) { FMap.reserve(Count); }
  // Visit(Key, Value) for every key, in no particular order.
  template <class TVisit>
  void ForEach(TVisit&& Visit) const {
    for (const auto& [Key, Value] : FMap) Visit(Key, Value);
  }

  // The bucket (of 128) the key falls into: the hash of its code-page form, so keys that
  // differ only outside the code page share a bucket. Raises EHashInvalidKeyError for "".
  static std::uint32_t BucketOf(const WideString& Key);

 private:
  std::unordered_map<WideString, std::int32_t> FMap;
};

}  // namespace quillon
