/*
 * Tests TCompress, which packs bytes with Compress and unpacks them with Expand into a string or
 * with ExpandInto into a buffer of fixed capacity. One compressor object is reused across calls,
 * so the tests also check that an expansion does not depend on what was expanded before. Round
 * trips over sizes and over text and random bytes, the bound from MaxExpandedSize, the capacity
 * limit and damaged streams are covered, each failure raising InvalidBlock.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "storage/Compress.h"
#include "storage/SampleBytes.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;
using test::RandomBytes;
using test::TextBytes;

TEST(CompressTest, ExplodeDecodesTheKnownDclVector) {
  // Binary literal mode, 1024-byte dictionary: two literals and one long repeat.
  const std::string Packed("\x00\x04\x82\x24\x25\x8f\x80\x7f", 8);
  TCompress Compressor;
  std::string Plain;
  // Expand returns the number of bytes it produced, here the 13 letters, with room allowed for up
  // to 100.
  EXPECT_EQ(Compressor.Expand(Packed.data(), 8, Plain, 100), 13);
  EXPECT_EQ(Plain, "AIAIAIAIAIAIA");
  EXPECT_EQ(Compressor.ExpandCalls(), 1U);
}

TEST(CompressTest, AStreamCopyingFromBeforeItsStartExpandsTheSameWhateverCameBefore) {
  // Binary mode, 1024-byte dictionary: a 2-byte repeat at distance 1 as the first
  // token, then the end marker. Found by fuzzing: the copied bytes came from the block
  // expanded before, so reloading a block could change its content.
  const std::string Packed("\x00\x04\x3b\x01\xff", 5);
  TCompress Compressor;
  std::string First, Second, Other;
  // The same packed stream is expanded before and after an unrelated 20000-byte round trip; both
  // results must be two zero bytes.
  Compressor.Expand(Packed.data(), 5, First, 100);
  const std::string Text = TextBytes(20000);
  std::string TextPacked;
  Compressor.Compress(Text.data(), 20000, TextPacked);
  Compressor.Expand(TextPacked.data(), static_cast<std::int32_t>(TextPacked.size()), Other, 20000);
  Compressor.Expand(Packed.data(), 5, Second, 100);
  EXPECT_EQ(First, std::string(2, '\0'));
  EXPECT_EQ(Second, First);
}

TEST(CompressTest, RoundTripsTextAndBinaryOfManySizes) {
  TCompress Compressor;
  for (const std::size_t Size : {1, 2, 100, 4096, 4097, 32768, 100000}) {
    for (const bool Text : {true, false}) {
      SCOPED_TRACE(std::to_string(Size) + (Text ? " text" : " binary"));
      const std::string Plain = Text ? TextBytes(Size) : RandomBytes(Size, 7);
      std::string Packed;
      const auto PackedSize =
          Compressor.Compress(Plain.data(), static_cast<std::int32_t>(Size), Packed);
      // Compress returns the packed size, which must equal the length of the string it filled.
      ASSERT_EQ(PackedSize, static_cast<std::int32_t>(Packed.size()));
      // Binary literal mode with the 4096-byte dictionary.
      EXPECT_EQ(Packed.substr(0, 2), std::string("\x00\x06", 2));
      // Text of at least 4096 bytes must pack to under half its size; random bytes only have to
      // come back unchanged.
      if (Text && Size >= 4096) {
        EXPECT_LT(Packed.size(), Size / 2);
      }
      std::string Back;
      Compressor.Expand(Packed.data(), PackedSize, Back, static_cast<std::int32_t>(Size));
      EXPECT_EQ(Back, Plain);
    }
  }
}

TEST(CompressTest, MaxExpandedSizeBoundsTheDensestStreams) {
  TCompress Compressor;
  for (const char Fill : {'\0', ' '}) {
    // A megabyte of one repeated byte is the densest input; MaxExpandedSize of its packed size
    // must reach the plain size, so a buffer sized by it is large enough.
    const std::string Plain(1 << 20, Fill);
    std::string Packed;
    Compressor.Compress(Plain.data(), 1 << 20, Packed);
    EXPECT_GE(TCompress::MaxExpandedSize(static_cast<std::int32_t>(Packed.size())), 1 << 20);
  }
}

TEST(CompressTest, ExpandNeverWritesPastItsCapacity) {
  TCompress Compressor;
  const std::string Plain = TextBytes(10000);
  std::string Packed;
  Compressor.Compress(Plain.data(), 10000, Packed);
  // Guard bytes behind the capacity must survive an expansion that would overflow.
  std::string Target(9999 + 64, '#');
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] {
              Compressor.ExpandInto(Packed.data(), static_cast<std::int32_t>(Packed.size()),
                                    Target.data(), 9999);
            }),
            ErrorCode::InvalidBlock);
  EXPECT_EQ(Target.substr(9999), std::string(64, '#'));
  // With a capacity of exactly 10000 the same stream expands fully and returns 10000.
  EXPECT_EQ(Compressor.ExpandInto(Packed.data(), static_cast<std::int32_t>(Packed.size()),
                                  Target.data(), 10000),
            10000);
}

TEST(CompressTest, DamagedStreamsRaiseBlockErrors) {
  TCompress Compressor;
  const std::string Plain = TextBytes(5000);
  std::string Good;
  Compressor.Compress(Plain.data(), 5000, Good);
  struct TCase {
    const char* Name;
    std::string Packed;
  };
  std::string BadDictionary = Good;
  BadDictionary[1] = 9;
  std::string BadMode = Good;
  BadMode[0] = 5;
  // Each case is a good 5000-byte stream cut short or with one header byte changed, so every
  // failure comes from the stream alone.
  const TCase Cases[] = {
      {"empty", ""},
      {"header only", Good.substr(0, 4)},
      {"truncated before the end marker", Good.substr(0, Good.size() / 2)},
      {"dictionary size 9", BadDictionary},
      {"literal mode 5", BadMode},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Out;
    try {
      Compressor.Expand(C.Packed.data(), static_cast<std::int32_t>(C.Packed.size()), Out, 5000);
      ADD_FAILURE() << "raised nothing";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidBlock);
      // The error's places list only the expanding method, with no further frames added.
      EXPECT_THAT(Error.Places(), testing::ElementsAre("TCompress.Expand"));
    }
  }
}

}  // namespace
}  // namespace quillon
