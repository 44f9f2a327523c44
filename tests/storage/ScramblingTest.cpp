#include <gtest/gtest.h>

#include <string>

#include "storage/Scrambling.h"

namespace quillon {
namespace {

TEST(ScramblingTest, TenBytesAtPositionSixUseKeyBytesTwoThreeZeroOne) {
  std::string Bytes(10, '\0');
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
    ScrambleBytes(Piece.data(), Piece.size(), static_cast<std::int64_t>(From), StreamKey);
    EXPECT_EQ(Piece, Plain.substr(From, 20)) << From;
  }
}

}  // namespace
}  // namespace quillon
