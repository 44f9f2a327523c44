#pragma once
// Chained hash tables with string keys, rebuilt from their sources every time (nothing
// here is stored). Keys are walked in a fixed order: bucket by bucket over 128 buckets
// (the key's hash and 127), in insertion order within a bucket. Lookups go through a
// separate hash map, so their cost does not grow with the number of keys.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {

// Failures of the hash tables: EQuillonException code 22000 with the place named below.
class EHashError : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EHashError"; }
};
// A walk step or its key while the walk is not valid.
class EHashIterateError : public EHashError {
 public:
  using EHashError::EHashError;
  const char* ClassName() const override { return "EHashIterateError"; }
};
// TIndexHash::GetValue of a missing key.
class EHashFindError : public EHashError {
 public:
  using EHashError::EHashError;
  const char* ClassName() const override { return "EHashFindError"; }
};
// TIndexHash given an empty key.
class EHashInvalidKeyError : public EHashError {
 public:
  using EHashError::EHashError;
  const char* ClassName() const override { return "EHashInvalidKeyError"; }
};

namespace hash {
inline constexpr std::uint32_t BucketBits = 7;
inline constexpr std::uint32_t BucketCount = 1U << BucketBits;
inline constexpr std::uint32_t BucketMask = BucketCount - 1;

// Over the key's bytes with wrapping 32-bit arithmetic: h := $12345670; per byte
// h := (h shl 4) + byte, and when the high nibble g of h is not 0, h := h or (g shr 24).
// The empty key hashes to $12345670.
std::uint32_t HashOf(std::string_view Key);
inline std::uint32_t BucketOf(const AnsiString& Key) { return HashOf(Key.View()) & BucketMask; }
}  // namespace hash

// AnsiString keys to values of TValue. Not thread-safe.
template <class TValue>
class TStringHashTable {
 public:
  bool Exists(const AnsiString& Key) const { return Find(Key) != nullptr; }
  // The value of Key, a default value when it is missing.
  TValue GetValue(const AnsiString& Key) const {
    const TValue* Value = Find(Key);
    return Value != nullptr ? *Value : TValue();
  }
  const TValue* Find(const AnsiString& Key) const {
    const auto At = FMap.find(Key);
    return At != FMap.end() ? &At->second : nullptr;
  }
  // Inserts or replaces. Inserting a new key ends a walk; replacing does not.
  void SetValue(const AnsiString& Key, TValue Value) {
    auto [At, Inserted] = FMap.try_emplace(Key, std::move(Value));
    if (!Inserted) {
      At->second = std::move(Value);
      return;
    }
    // Map nodes never move, so the bucket lists can point at their keys.
    FBuckets[hash::BucketOf(Key)].push_back(&At->first);
    FIterationValid = false;
  }
  std::int32_t ItemCount() const { return static_cast<std::int32_t>(FMap.size()); }

  // Walking: Restart, then Next until it answers false, reading CurrentKey after each
  // true answer.
  void Restart() {
    FIterBucket = -1;
    FIterIndex = 0;
    FIterationValid = true;
    FCurrentKey = nullptr;
  }
  // Raises EHashIterateError ("THash.Next") before any Restart or after an insertion.
  bool Next() {
    if (!FIterationValid)
      Raise<EHashIterateError>(
          ErrorCode::Unexpected, "THash.Next",
          "Cannot get Next as the hash has been modified since Restart was called");
    if (FIterBucket < 0) {
      FIterBucket = 0;
      FIterIndex = 0;
    }
    while (FIterBucket < static_cast<std::int32_t>(hash::BucketCount)) {
      const auto& Bucket = FBuckets[static_cast<std::size_t>(FIterBucket)];
      if (FIterIndex < static_cast<std::int32_t>(Bucket.size())) {
        FCurrentKey = Bucket[static_cast<std::size_t>(FIterIndex++)];
        return true;
      }
      ++FIterBucket;
      FIterIndex = 0;
    }
    return false;
  }
  // Raises EHashIterateError ("THash.CurrentKey") when the walk is not valid or no Next
  // has produced a key yet.
  const AnsiString& CurrentKey() const {
    if (!FIterationValid)
      Raise<EHashIterateError>(
          ErrorCode::Unexpected, "THash.CurrentKey",
          "Cannot find CurrentKey as the hash has been modified since Restart was called");
    if (FCurrentKey == nullptr)
      Raise<EHashIterateError>(ErrorCode::Unexpected, "THash.CurrentKey",
                               "Cannot find CurrentKey as Next has not yet been called after "
                               "Restart");
    return *FCurrentKey;
  }

 private:
  std::unordered_map<AnsiString, TValue> FMap;
  std::array<std::vector<const AnsiString*>, hash::BucketCount> FBuckets;
  bool FIterationValid = false;
  std::int32_t FIterBucket = -1;
  std::int32_t FIterIndex = 0;
  const AnsiString* FCurrentKey = nullptr;
};

using TqlStringHash = TStringHashTable<AnsiString>;
using TWideStringHash = TStringHashTable<WideString>;

}  // namespace quillon
