/*
 * Wraps an unordered map. Every write, GetValue and BucketOf raise on an empty key, while Find
 * only reports that the key is absent.
 */
#include "index/IndexHash.h"

namespace quillon {
namespace {

void CheckKey(const WideString& Key, std::string_view Place) {
  if (Key.empty())
    Raise<EHashInvalidKeyError>(ErrorCode::Unexpected, Place, "Key cannot be an empty string");
}

}  // namespace

std::int32_t TIndexHash::GetValue(const WideString& Key) const {
  CheckKey(Key, "TIndexHash.GetValue");
  const auto At = FMap.find(Key);
  if (At == FMap.end())
    Raise<EHashFindError>(ErrorCode::Unexpected, "TIndexHash.GetValue",
                          "Key \"" + WideToUtf8(Key) + "\" not found");
  return At->second;
}

// No key check here: an empty key can never be stored, so it simply yields nullopt.
std::optional<std::int32_t> TIndexHash::Find(const WideString& Key) const {
  const auto At = FMap.find(Key);
  if (At == FMap.end()) return std::nullopt;
  return At->second;
}

void TIndexHash::SetValue(const WideString& Key, std::int32_t Value) {
  CheckKey(Key, "TIndexHash.SetValue");
  FMap.insert_or_assign(Key, Value);
}

bool TIndexHash::Insert(WideString&& Key, std::int32_t Value) {
  CheckKey(Key, "TIndexHash.SetValue");
  // try_emplace keeps any existing value, unlike SetValue's insert_or_assign, and the bool tells
  // the caller whether Key was new.
  return FMap.try_emplace(std::move(Key), Value).second;
}

std::uint32_t TIndexHash::BucketOf(const WideString& Key) {
  CheckKey(Key, "TIndexHash.BucketOf");
  return hash::BucketOf(WideToAnsi(Key));
}

}  // namespace quillon
