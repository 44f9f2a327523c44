/*
 * Checks ScrambleBytes, which XORs the byte at stream position p with byte p mod 4 of the key, low
 * byte first. Applying it twice at the same position restores the input, and a stretch needs only
 * its own start position.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/Scrambling.h"

namespace quillon {
namespace {

TEST(ScramblingTest, TenBytesAtPositionSixUseKeyBytesTwoThreeZeroOne) {
  std::string Bytes(10, '\0');
  // Zero bytes expose the key bytes: positions 6, 7, 8 and 9 take key bytes 2, 3, 0 and 1, that is
  // 0x33, 0x44, 0x11 and 0x22, and the cycle repeats.
  ScrambleBytes(Bytes.data(), Bytes.size(), 6, 0x44332211U);
  EXPECT_EQ(Bytes, "\x33\x44\x11\x22\x33\x44\x11\x22\x33\x44");
}

TEST(ScramblingTest, AnyStretchDescramblesOnItsOwn) {
  std::string Plain(37, '\0');
  for (std::size_t I = 0; I < Plain.size(); ++I) Plain[I] = static_cast<char>(I * 7);
  std::string Whole = Plain;
  ScrambleBytes(Whole.data(), Whole.size(), 0, StreamKey);
  EXPECT_EQ(static_cast<unsigned char>(Whole[0]), 0x47);
  for (std::size_t From = 0; From < 9; ++From) {
    std::string Piece = Whole.substr(From, 20);
    // Descrambling a 20-byte slice from its own offset gives back the plain slice; no state
    // carries over from earlier bytes.
    ScrambleBytes(Piece.data(), Piece.size(), static_cast<std::int64_t>(From), StreamKey);
    EXPECT_EQ(Piece, Plain.substr(From, 20)) << From;
  }
}

TEST(ScramblingTest, LongStretchesMatchTheByteRule) {
  // Stretches long enough for the word-wide rounds, at every phase and length.
  for (std::int64_t Position = 0; Position < 5; ++Position) {
    for (std::size_t Count = 0; Count < 200; ++Count) {
      std::string Bytes(Count, '\0');
      for (std::size_t I = 0; I < Count; ++I) Bytes[I] = static_cast<char>(I * 13 + 5);
      std::string Expected = Bytes;
      for (std::size_t I = 0; I < Count; ++I)
        Expected[I] = static_cast<char>(Expected[I] ^ (StreamKey >> (8 * ((Position + I) % 4))));
      ScrambleBytes(Bytes.data(), Count, Position, StreamKey);
      ASSERT_EQ(Bytes, Expected) << Position << " " << Count;
    }
  }
}

}  // namespace
}  // namespace quillon
