/*
 * Checks DclExplode and DclExplodeFrom against the library's explode on streams made by
 * DclImplode, on hand-written streams and on damaged ones. OwnExplode expands a whole stream and
 * returns nullopt on failure, so its result compares directly with LibraryExplode's. Other tests
 * stop an expansion at a wanted byte count and check the stopping point against TokenEnds, a
 * separate bit-by-bit walk of the tokens. They also resume an expansion through a
 * TDclExplodeState, and check that streams it does not handle are reported Unsupported and that a
 * short buffer gives Overflow without writes past its capacity.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "storage/DclCodes.h"
#include "storage/DclExplode.h"
#include "storage/DclImplode.h"
#include "storage/PkwareDcl.h"
#include "storage/SampleBytes.h"
#include "storage/StormLibSupport.h"

namespace quillon {
namespace {

using test::LibraryExplode;
using test::RandomBytes;
using test::TextBytes;

// Ours over the whole stream, with room for anything it can expand to.
std::optional<std::string> OwnExplode(const std::string& Packed) {
  std::string Out(Packed.size() * 192 + 1024, '\0');
  std::size_t Written = 0;
  const TDclExplodeResult Result =
      DclExplode(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                 reinterpret_cast<unsigned char*>(Out.data()), Out.size(), Out.size(), Written);
  // Unsupported or Overflow fail the test at once. Any other failure becomes nullopt, the same
  // value the library's failure gives.
  EXPECT_NE(Result, TDclExplodeResult::Unsupported);
  EXPECT_NE(Result, TDclExplodeResult::Overflow);
  if (Result != TDclExplodeResult::Done) return std::nullopt;
  Out.resize(Written);
  return Out;
}

std::string Implode(const std::string& Plain) {
  std::string Packed;
  DclImplode(reinterpret_cast<const unsigned char*>(Plain.data()), Plain.size(), Packed);
  return Packed;
}

TEST(DclExplodeTest, ExpandsWhatTheLibraryExpands) {
  std::vector<std::string> Streams = {
      // The library's own example: 1024-byte dictionary, a long repeat over itself.
      std::string("\x00\x04\x82\x24\x25\x8f\x80\x7f", 8),
      // A repeat reaching before the first byte copies zeros.
      std::string("\x00\x04\x3b\x01\xff\x00", 6),
  };
  // The sizes lie below, at and above 4096 and 32768.
  for (const std::size_t Size : {1, 300, 4096, 5000, 32768, 70000}) {
    Streams.push_back(Implode(TextBytes(Size)));
    Streams.push_back(Implode(RandomBytes(Size, 11)));
    // Runs: long repeats, repeats at distance 1 and two-byte repeats.
    std::string Runs = RandomBytes(Size, 12);
    // In each 700-byte span, the first 300 bytes are 'x', the next 200 keep only their low two
    // bits (values 0 to 3), and the rest stay random.
    for (std::size_t I = 0; I < Runs.size(); ++I)
      if (I % 700 < 500) Runs[I] = static_cast<char>(I % 700 < 300 ? 'x' : Runs[I] & 0x03);
    Streams.push_back(Implode(Runs));
  }
  for (const std::string& Packed : Streams) {
    SCOPED_TRACE(Packed.size());
    const std::optional<std::string> Expected = LibraryExplode(Packed);
    // The library must expand every one of these streams.
    ASSERT_TRUE(Expected.has_value());
    EXPECT_EQ(OwnExplode(Packed), Expected);
  }
}

TEST(DclExplodeTest, DamagedStreamsFailWhereTheLibraryFails) {
  // Every cut of a short stream, and streams with bits flipped: where the library
  // expands them we give the same bytes, where it fails we fail.
  const std::string Good = Implode(TextBytes(3000) + RandomBytes(500, 3));
  std::vector<std::string> Damaged;
  // Every prefix from 5 bytes up to one short of the whole stream.
  for (std::size_t Cut = 5; Cut < Good.size(); ++Cut) Damaged.push_back(Good.substr(0, Cut));
  std::mt19937 Random(5);
  for (int I = 0; I < 300; ++I) {
    std::string Flipped = Good;
    for (int N = 0; N < 3; ++N) {
      // Flips start at byte 2, leaving the two header bytes alone. Changed header bytes can make
      // ours report Unsupported, which OwnExplode rejects. The fixed seed gives the same streams
      // on each run.
      const std::size_t At = 2 + Random() % (Flipped.size() - 2);
      Flipped[At] = static_cast<char>(Flipped[At] ^ (1 << (Random() % 8)));
    }
    Damaged.push_back(Flipped);
  }
  for (const std::string& Packed : Damaged) {
    SCOPED_TRACE(Packed.size());
    EXPECT_EQ(OwnExplode(Packed), LibraryExplode(Packed));
  }
}

TEST(DclExplodeTest, StopsRightAfterTheBytesWanted) {
  const std::string Plain = TextBytes(20000);
  const std::string Packed = Implode(Plain);
  std::string Out(Plain.size(), '\0');
  // Every Wanted is below the 20000 bytes, so each call must report Stopped.
  for (const std::size_t Wanted : {1, 100, 4097, 19999}) {
    SCOPED_TRACE(Wanted);
    std::size_t Written = 0;
    EXPECT_EQ(DclExplode(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                         reinterpret_cast<unsigned char*>(Out.data()), Out.size(), Wanted, Written),
              TDclExplodeResult::Stopped);
    // At most one repeat (518 bytes) beyond.
    EXPECT_GE(Written, Wanted);
    EXPECT_LE(Written, Wanted + 518);
    EXPECT_EQ(Out.substr(0, Written), Plain.substr(0, Written));
  }
}

// Where each token of a whole binary-mode stream ends in the output, read bit by bit
// with the code tables: a walk that shares nothing with the decoder's fast paths.
std::vector<std::size_t> TokenEnds(const std::string& Packed) {
  // Starts 16 bits in, past the two header bytes.
  std::size_t At = 16;
  const auto Peek = [&](int Count) {
    std::uint32_t Value = 0;
    for (int I = 0; I < Count; ++I) {
      const std::size_t Bit = At + static_cast<std::size_t>(I);
      // Bits past the end of the stream read as 0.
      if (Bit / 8 < Packed.size())
        Value |= static_cast<std::uint32_t>(
                     (static_cast<unsigned char>(Packed[Bit / 8]) >> (Bit % 8)) & 1)
                 << I;
    }
    return Value;
  };
  const auto Take = [&](int Count) {
    const std::uint32_t Value = Peek(Count);
    At += static_cast<std::size_t>(Count);
    return Value;
  };
  const auto Symbol = [&](const auto& Codes, const auto& Bits) {
    std::size_t S = 0;
    while (Peek(Bits[S]) != Codes[S]) ++S;
    Take(Bits[S]);
    return S;
  };
  std::vector<std::size_t> Ends;
  std::size_t Out = 0;
  while (At / 8 < Packed.size()) {
    if (Take(1) == 0) {
      // A 0 flag marks a literal: 8 bits give one output byte.
      Take(8);
      Ends.push_back(++Out);
      continue;
    }
    const std::size_t Length = Symbol(dcl::LenCode, dcl::LenBits);
    const std::uint32_t Value = dcl::LenBase[Length] + Take(dcl::ExLenBits[Length]);
    // A length value of 517 ends the stream.
    if (Value == 517) break;
    Symbol(dcl::DistCode, dcl::DistBits);
    // The low distance bits are 2 for the shortest repeat and otherwise as many as header byte 1
    // gives.
    Take(Value == 0 ? 2 : Packed[1]);
    Out += Value + 2;
    Ends.push_back(Out);
  }
  return Ends;
}

TEST(DclExplodeTest, StopsAfterTheTokenThatReachesTheBytesWanted) {
  // However many tokens an expansion takes in one go, it stops right after the one
  // that reaches the bytes wanted: literal runs, short and long repeats.
  for (const std::string& Plain : {TextBytes(6000), RandomBytes(1500, 7) + TextBytes(3000)}) {
    const std::string Packed = Implode(Plain);
    const std::vector<std::size_t> Ends = TokenEnds(Packed);
    // The walk must account for every byte of the input.
    ASSERT_EQ(Ends.back(), Plain.size());
    std::string Out(Plain.size(), '\0');
    for (std::size_t Wanted = 1; Wanted < Plain.size(); ++Wanted) {
      std::size_t Written = 0;
      ASSERT_EQ(
          DclExplode(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                     reinterpret_cast<unsigned char*>(Out.data()), Out.size(), Wanted, Written),
          TDclExplodeResult::Stopped)
          << Wanted;
      // Picks the first token end at or after Wanted. With tokens ending at 10 and 14, any Wanted
      // from 11 to 14 stops at 14.
      ASSERT_EQ(Written, *std::lower_bound(Ends.begin(), Ends.end(), Wanted)) << Wanted;
    }
    EXPECT_EQ(Out, Plain);
  }
}

TEST(DclExplodeTest, GoesOnFromWhereItStopped) {
  for (const std::string& Plain : {TextBytes(20000), RandomBytes(20000, 4)}) {
    const std::string Packed = Implode(Plain);
    std::string Out(Plain.size(), '\0');
    TDclExplodeState State;
    TDclExplodeResult Result = TDclExplodeResult::Stopped;
    for (const std::size_t Wanted : {1, 2, 100, 4097, 19999, 20000}) {
      SCOPED_TRACE(Wanted);
      Result =
          DclExplodeFrom(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                         reinterpret_cast<unsigned char*>(Out.data()), Out.size(), Wanted, State);
      // State.Written counts all bytes written so far, across calls.
      EXPECT_GE(State.Written, std::min<std::size_t>(Wanted, Out.size()));
      if (Result == TDclExplodeResult::Done) break;
      ASSERT_EQ(Result, TDclExplodeResult::Stopped);
    }
    // The final call, wanting all 20000 bytes, must end with Done rather than Stopped.
    EXPECT_EQ(Result, TDclExplodeResult::Done);
    EXPECT_EQ(State.Written, Plain.size());
    EXPECT_EQ(Out, Plain);
  }
}

TEST(DclExplodeTest, LeavesOtherStreamsToTheLibraryAndNeverOverflows) {
  const std::string Packed = Implode(TextBytes(5000));
  std::string AsciiMode = Packed;
  AsciiMode[0] = 1;
  std::string BigDictionary = Packed;
  BigDictionary[1] = 7;
  std::string Out(5000 + 64, '#');
  std::size_t Written = 0;
  // An ASCII-mode flag, a dictionary byte of 7 and a 4-byte stream must all be reported
  // Unsupported.
  for (const std::string& Other : {AsciiMode, BigDictionary, Packed.substr(0, 4)}) {
    EXPECT_EQ(DclExplode(reinterpret_cast<const unsigned char*>(Other.data()), Other.size(),
                         reinterpret_cast<unsigned char*>(Out.data()), 5000, 5000, Written),
              TDclExplodeResult::Unsupported);
  }
  // Every capacity is below the 5000 bytes the stream expands to, and Wanted equals it.
  for (const std::size_t Capacity : {0, 1, 4999}) {
    SCOPED_TRACE(Capacity);
    EXPECT_EQ(DclExplode(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                         reinterpret_cast<unsigned char*>(Out.data()), Capacity, Capacity, Written),
              TDclExplodeResult::Overflow);
    EXPECT_LE(Written, Capacity);
    // The 64 guard bytes after offset 5000 must stay '#'.
    EXPECT_EQ(Out.substr(5000), std::string(64, '#'));
  }
}

}  // namespace
}  // namespace quillon
