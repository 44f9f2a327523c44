#include <gtest/gtest.h>

#include "platform/Endian.h"

namespace quillon {
namespace {

TEST(EndianTest, IntegersAreLittleEndianWhateverTheMachine) {
  unsigned char B[8];
  WriteLE32(B, 0x3A6B1F47U);
  EXPECT_EQ(B[0], 0x47);
  EXPECT_EQ(B[3], 0x3A);
  EXPECT_EQ(ReadLE32(B), 0x3A6B1F47U);
  WriteLEDouble(B, 36526.5);
  EXPECT_EQ(ReadLEDouble(B), 36526.5);
  EXPECT_EQ(B[7], 0x40);  // sign and exponent live in the last byte
}

}  // namespace
}  // namespace quillon
