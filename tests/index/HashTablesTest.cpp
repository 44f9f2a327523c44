/*
 * Exercises the string-keyed hash tables. It checks the hash and bucket functions against fixed
 * values, reads back after many inserts, and checks the walk order that Restart and Next give. It
 * also covers how replacing or inserting during a walk affects that walk, and the index hash that
 * shares buckets yet keeps keys apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "index/HashTables.h"
#include "index/IndexHash.h"

namespace quillon {
namespace {

// Builds keys "key0", "key1" and so on, so the loop bounds alone decide which keys exist; "key129"
// is never inserted.
AnsiString Key(int I) { return AnsiString("key" + std::to_string(I)); }

TEST(HashTablesTest, HashFoldsTheHighNibbleInWithOr) {
  EXPECT_EQ(hash::HashOf("a"), 0x23456761U);
  EXPECT_EQ(hash::BucketOf("a"), 0x61U);
  EXPECT_EQ(hash::HashOf(""), 0x12345670U);
}

// A missing key reads back as an empty value here rather than throwing, unlike TIndexHash further
// down.
TEST(HashTablesTest, ManyKeysAreFoundAgainWithoutRehash) {
  TqlStringHash Table;
  for (int I = 0; I < 129; ++I) Table.SetValue(Key(I), AnsiString(std::to_string(I)));
  EXPECT_EQ(Table.ItemCount(), 129);
  for (int I = 0; I < 129; ++I) EXPECT_EQ(Table.GetValue(Key(I)), AnsiString(std::to_string(I)));
  EXPECT_FALSE(Table.Exists("key129"));
  EXPECT_EQ(Table.GetValue("missing"), "");
}

TEST(HashTablesTest, WalkGoesBucketByBucketThenInInsertionOrder) {
  TWideStringHash Table;
  const std::vector<AnsiString> Keys = {"b", "a", "ab", "zz", "a1", "q"};
  for (const auto& Key : Keys) Table.SetValue(Key, u"v");
  std::vector<AnsiString> Expected = Keys;
  // stable_sort keeps insertion order among keys of one bucket, which is the order the walk must
  // give inside a bucket.
  std::stable_sort(Expected.begin(), Expected.end(), [](const auto& A, const auto& B) {
    return hash::BucketOf(A) < hash::BucketOf(B);
  });
  std::vector<AnsiString> Walked;
  Table.Restart();
  while (Table.Next()) Walked.push_back(Table.CurrentKey());
  EXPECT_EQ(Walked, Expected);
}

TEST(HashTablesTest, ReplacingKeepsAWalkGoingAndInsertingEndsIt) {
  TqlStringHash Table;
  // A walk has to be started with Restart, and CurrentKey needs a Next that landed on an entry;
  // otherwise EHashIterateError.
  EXPECT_THROW(Table.Next(), EHashIterateError);
  Table.SetValue("one", "1");
  Table.SetValue("two", "2");
  Table.Restart();
  EXPECT_THROW(Table.CurrentKey(), EHashIterateError);
  ASSERT_TRUE(Table.Next());
  // Replacing the value of an existing key mid-walk leaves the walk valid, so the next Next still
  // reaches "two" and the one after reports the end.
  Table.SetValue("one", "uno");
  EXPECT_EQ(Table.GetValue("one"), "uno");
  EXPECT_TRUE(Table.Next());
  EXPECT_FALSE(Table.Next());
  // Adding a new key ends the walk: both Next and CurrentKey then throw, the latter naming itself
  // as the place.
  Table.SetValue("three", "3");
  EXPECT_THROW(Table.Next(), EHashIterateError);
  try {
    Table.CurrentKey();
  } catch (const EHashIterateError& Error) {
    EXPECT_EQ(Error.Code(), ErrorCode::Unexpected);
    EXPECT_EQ(Error.Places().at(0), "THash.CurrentKey");
  }
}

TEST(IndexHashTest, KeysOutsideTheCodePageShareABucketButStayDistinct) {
  TIndexHash Table;
  Table.SetValue(u"a\u4E00", 1);
  Table.SetValue(u"a\u4E01", 2);
  // The two keys differ only in a character outside the code page, so they share a bucket; lookups
  // must still compare the full keys.
  EXPECT_EQ(TIndexHash::BucketOf(u"a\u4E00"), TIndexHash::BucketOf(u"a\u4E01"));
  EXPECT_EQ(Table.GetValue(u"a\u4E00"), 1);
  EXPECT_EQ(Table.GetValue(u"a\u4E01"), 2);
  Table.SetValue(u"a\u4E00", 5);
  EXPECT_EQ(Table.ItemCount(), 2);
  EXPECT_EQ(Table.Find(u"a\u4E00"), 5);
  EXPECT_EQ(Table.Find(u"zz"), std::nullopt);
  // GetValue throws on a miss where Find returns nullopt, and an empty key is refused on insert.
  EXPECT_THROW(Table.GetValue(u"zz"), EHashFindError);
  EXPECT_THROW(Table.SetValue(u"", 1), EHashInvalidKeyError);
}

}  // namespace
}  // namespace quillon
