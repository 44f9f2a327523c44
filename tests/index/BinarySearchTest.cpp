/*
 * Tests TBinarySearch over a memory stream of 13-byte records whose first four bytes are a
 * little-endian number, with a callback comparing each record to the key. Search returns whether a
 * record matched and sets Index to its position or its insertion point, with FoundRecord pointing
 * at the matched bytes or null. Cached levels keep the records of the first probes in memory, and
 * a window keeps a run of records below them. Both must give the same answers as a plain search.
 * ForgetCache drops both, and a new record count drops the cached probes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/BinarySearch.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

// 13-byte records holding article numbers, as article.idx does.
std::string Records(const std::vector<std::int32_t>& Numbers) {
  std::string Bytes;
  for (const std::int32_t N : Numbers) {
    AppendLE32(Bytes, static_cast<std::uint32_t>(N));
    // The nine filler bytes are 'x'. The cache tests later overwrite them with 'y' to tell whether
    // a record came from memory or from the stream.
    Bytes.append(9, 'x');
  }
  return Bytes;
}

struct TFixture {
  TMemoryStream Stream;
  TBinarySearch Finder;
  explicit TFixture(const std::vector<std::int32_t>& Numbers) : Stream(Records(Numbers)) {
    Finder.SetSearchStream(&Stream);
    Finder.SetRecordSize(13);
    Finder.SetRecordCount(static_cast<std::int32_t>(Numbers.size()));
    Finder.SetOnCompare([](const char* Record, const void* Key) {
      // The callback returns a negative, zero or positive difference, which the search takes as
      // below, equal or above the key.
      return ReadLE32s(Record) - *static_cast<const std::int32_t*>(Key);
    });
  }
  // The key is passed by address, so Number must live for the whole call, as it does here.
  bool Search(std::int32_t Number, std::int32_t& Index) { return Finder.Search(&Number, Index); }
};

TEST(BinarySearchTest, FindsRecordsOrTheirInsertionPoint) {
  TFixture F({3, 7, 9});
  std::int32_t Index = -1;
  // 8 falls between 7 and 9, at insertion point 2, and no record is found.
  EXPECT_FALSE(F.Search(8, Index));
  EXPECT_EQ(Index, 2);
  EXPECT_EQ(F.Finder.FoundRecord(), nullptr);
  EXPECT_TRUE(F.Search(7, Index));
  EXPECT_EQ(Index, 1);
  ASSERT_NE(F.Finder.FoundRecord(), nullptr);
  EXPECT_EQ(ReadLE32s(F.Finder.FoundRecord()), 7);
  // Keys past either end give insertion points 3 and 0.
  EXPECT_FALSE(F.Search(100, Index));
  EXPECT_EQ(Index, 3);
  EXPECT_EQ(F.Finder.FoundRecord(), nullptr);
  EXPECT_FALSE(F.Search(0, Index));
  EXPECT_EQ(Index, 0);
}

TEST(BinarySearchTest, EmptyArrayReadsNothing) {
  TFixture F({});
  std::int32_t Index = -1;
  EXPECT_FALSE(F.Search(1, Index));
  EXPECT_EQ(Index, 0);
}

TEST(BinarySearchTest, EveryRecordOfALargeArrayIsFound) {
  std::vector<std::int32_t> Numbers;
  Numbers.reserve(1000);
  // Even numbers only, so each odd key misses and lands just after its lower neighbour: key 5
  // gives index 3.
  for (std::int32_t I = 0; I < 1000; ++I) Numbers.push_back(I * 2);
  TFixture F(Numbers);
  for (std::int32_t I = 0; I < 1000; ++I) {
    std::int32_t Index = -1;
    ASSERT_TRUE(F.Search(I * 2, Index));
    EXPECT_EQ(Index, I);
    ASSERT_FALSE(F.Search(I * 2 + 1, Index));
    EXPECT_EQ(Index, I + 1);
  }
}

TEST(BinarySearchTest, CachedProbesGiveTheSameAnswers) {
  std::vector<std::int32_t> Numbers;
  Numbers.reserve(1000);
  for (std::int32_t I = 0; I < 1000; ++I) Numbers.push_back(I * 2);
  // Sixteen levels is more than a 1000-record search ever probes, so the whole path is cached. The
  // second round reads what the first round stored.
  for (const int Levels : {1, 4, 10, 16}) {
    SCOPED_TRACE(Levels);
    TFixture Plain(Numbers);
    TFixture Cached(Numbers);
    Cached.Finder.SetCachedLevels(Levels);
    for (int Round = 0; Round < 2; ++Round) {
      // Keys -1 and 2000 test both ends of the array.
      for (std::int32_t Key = -1; Key <= 2000; ++Key) {
        std::int32_t Expected = -1;
        std::int32_t Index = -1;
        ASSERT_EQ(Cached.Search(Key, Index), Plain.Search(Key, Expected)) << Key;
        ASSERT_EQ(Index, Expected) << Key;
        if (Plain.Finder.FoundRecord() != nullptr)
          ASSERT_EQ(std::string(Cached.Finder.FoundRecord(), 13),
                    std::string(Plain.Finder.FoundRecord(), 13));
      }
    }
  }
}

TEST(BinarySearchTest, CachedProbesAreReadOnceUntilForgotten) {
  const std::vector<std::int32_t> Numbers = {10, 20, 30, 40, 50, 60, 70};
  TFixture F(Numbers);
  F.Finder.SetCachedLevels(2);
  std::int32_t Index = -1;
  // With seven records the first probe is the middle one, index 3, which holds 40.
  ASSERT_TRUE(F.Search(40, Index));  // the first probe
  // Records changed behind the finder's back: the first probes still come from the cache.
  std::string Changed = Records(Numbers);
  // Only the filler bytes change. The numbers stay, so every search still finds the same
  // positions.
  for (std::size_t At = 4; At < Changed.size(); At += 13) Changed.replace(At, 9, 9, 'y');
  F.Stream.SetSize(0);
  F.Stream.WriteBuffer(Changed.data(), static_cast<std::int32_t>(Changed.size()));
  ASSERT_TRUE(F.Search(40, Index));
  EXPECT_EQ(F.Finder.FoundRecord()[4], 'x');
  // Probes below the cached levels are read each time.
  ASSERT_TRUE(F.Search(10, Index));
  EXPECT_EQ(F.Finder.FoundRecord()[4], 'y');
  F.Finder.ForgetCache();
  ASSERT_TRUE(F.Search(40, Index));
  EXPECT_EQ(F.Finder.FoundRecord()[4], 'y');
  // A new record count forgets them by itself.
  F.Stream.SetSize(0);
  const std::string Fewer = Records({10, 20, 30});
  F.Stream.WriteBuffer(Fewer.data(), static_cast<std::int32_t>(Fewer.size()));
  // With three records, 40 is past the end and lands at insertion point 3; the stale cached probe
  // is not used.
  F.Finder.SetRecordCount(3);
  EXPECT_FALSE(F.Search(40, Index));
  EXPECT_EQ(Index, 3);
  EXPECT_TRUE(F.Search(20, Index));
  EXPECT_EQ(Index, 1);
}

TEST(BinarySearchTest, MissingSetupRaises) {
  TBinarySearch Finder;
  std::int32_t Index = 0;
  // A search with no stream throws; so does one with a stream but no record size or comparer.
  EXPECT_THROW(Finder.Search(nullptr, Index), EQuillonException);
  TMemoryStream Stream;
  Finder.SetSearchStream(&Stream);
  EXPECT_THROW(Finder.Search(nullptr, Index), EQuillonException);
  // A count larger than the stream holds is a stream error, not a wild read.
  Finder.SetRecordSize(13);
  Finder.SetRecordCount(5);
  Finder.SetOnCompare([](const char*, const void*) { return 0; });
  // Five records of 13 bytes need 65 bytes, and the empty stream holds none.
  EXPECT_THROW(Finder.Search(nullptr, Index), EStreamError);
}

TEST(BinarySearchTest, WindowedSearchesGiveTheSameAnswers) {
  // Repeated numbers too: which of equal records a search stops at must not change.
  std::vector<std::int32_t> Numbers;
  Numbers.reserve(1000);
  // Dividing by 3 repeats every even number three times, up to 666. Keys -1 to 670 cover both
  // ends, and comparing Index checks that the same copy among equal records is found.
  for (std::int32_t I = 0; I < 1000; ++I) Numbers.push_back(I / 3 * 2);
  struct TCase {
    const char* Name;
    int Levels;
    std::int32_t Bytes;
  };
  // 13000 bytes is the whole array of 1000 records. Four levels leave ranges of about 62 records,
  // or some 800 bytes, which 1000 bytes covers and 100 does not.
  const TCase Cases[] = {
      {"the whole array at the first probe", 0, 13000},
      {"the range below four cached levels", 4, 1000},
      {"a window too small for any range", 4, 100},
      {"no window", 4, 0},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    TFixture Plain(Numbers);
    TFixture Windowed(Numbers);
    Windowed.Finder.SetCachedLevels(C.Levels);
    Windowed.Finder.SetWindowBytes(C.Bytes);
    for (int Round = 0; Round < 2; ++Round) {
      for (std::int32_t Key = -1; Key <= 670; ++Key) {
        std::int32_t Expected = -1;
        std::int32_t Index = -1;
        ASSERT_EQ(Windowed.Search(Key, Index), Plain.Search(Key, Expected)) << Key;
        ASSERT_EQ(Index, Expected) << Key;
        if (Plain.Finder.FoundRecord() != nullptr)
          ASSERT_EQ(std::string(Windowed.Finder.FoundRecord(), 13),
                    std::string(Plain.Finder.FoundRecord(), 13));
      }
    }
  }
}

TEST(BinarySearchTest, WindowServesItsRangeUntilForgotten) {
  std::vector<std::int32_t> Numbers;
  Numbers.reserve(100);
  // With numbers 0 to 99, a record's number equals its position.
  for (std::int32_t I = 0; I < 100; ++I) Numbers.push_back(I);
  TFixture F(Numbers);
  // Two cached levels leave ranges of about 25 records.
  F.Finder.SetCachedLevels(2);
  // The window is 26 records, enough to hold one range.
  F.Finder.SetWindowBytes(26 * 13);
  std::int32_t Index = -1;
  ASSERT_TRUE(F.Search(60, Index));
  EXPECT_TRUE(F.Finder.WindowHolds(60, 1));
  EXPECT_FALSE(F.Finder.WindowHolds(10, 1));
  // Records changed behind the finder's back: those in the window come from it.
  std::string Changed = Records(Numbers);
  for (std::size_t At = 4; At < Changed.size(); At += 13) Changed.replace(At, 9, 9, 'y');
  F.Stream.SetSize(0);
  F.Stream.WriteBuffer(Changed.data(), static_cast<std::int32_t>(Changed.size()));
  // 61 lies in the window filled by the search for 60, so its filler bytes are still 'x'.
  ASSERT_TRUE(F.Search(61, Index));
  EXPECT_EQ(F.Finder.FoundRecord()[4], 'x');
  ASSERT_TRUE(F.Search(10, Index));
  EXPECT_EQ(F.Finder.FoundRecord()[4], 'y');
  F.Finder.ForgetCache();
  EXPECT_FALSE(F.Finder.WindowHolds(10, 1));
  // After ForgetCache the window is empty, so 61 is read from the changed stream.
  ASSERT_TRUE(F.Search(61, Index));
  EXPECT_EQ(F.Finder.FoundRecord()[4], 'y');
}

}  // namespace
}  // namespace quillon
