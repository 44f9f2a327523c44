#include "storage/DclExplode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "storage/DclCodes.h"

namespace quillon {
namespace {

// Decoding tables indexed by the next 8 bits of the stream: the symbol whose code
// those bits start with. Every code is at most 8 bits long and each code set is
// complete, so every entry is filled.
template <std::size_t N>
constexpr std::array<std::uint8_t, 256> DecodeTable(const std::array<std::uint8_t, N>& Codes,
                                                    const std::array<std::uint8_t, N>& Bits) {
  std::array<std::uint8_t, 256> Table{};
  for (std::size_t Symbol = 0; Symbol < N; ++Symbol)
    for (std::size_t Code = Codes[Symbol]; Code < 256; Code += std::size_t{1} << Bits[Symbol])
      Table[Code] = static_cast<std::uint8_t>(Symbol);
  return Table;
}

// What the next 8 bits start: a length code (its bits, extra bits and base) or the code
// of a distance's high part (its bits and value), so that a token needs one look-up each.
struct TLengthCode {
  std::uint8_t Bits;
  std::uint8_t ExtraBits;
  std::uint16_t Base;
};
struct TDistanceCode {
  std::uint8_t Bits;
  std::uint8_t High;
};

constexpr std::array<TLengthCode, 256> MakeLengthCodes() {
  const std::array<std::uint8_t, 256> Symbols = DecodeTable(dcl::LenCode, dcl::LenBits);
  std::array<TLengthCode, 256> Table{};
  for (std::size_t I = 0; I < 256; ++I)
    Table[I] = {dcl::LenBits[Symbols[I]], dcl::ExLenBits[Symbols[I]], dcl::LenBase[Symbols[I]]};
  return Table;
}
constexpr std::array<TDistanceCode, 256> MakeDistanceCodes() {
  const std::array<std::uint8_t, 256> Symbols = DecodeTable(dcl::DistCode, dcl::DistBits);
  std::array<TDistanceCode, 256> Table{};
  for (std::size_t I = 0; I < 256; ++I) Table[I] = {dcl::DistBits[Symbols[I]], Symbols[I]};
  return Table;
}
constexpr std::array<TLengthCode, 256> LengthCodes = MakeLengthCodes();
constexpr std::array<TDistanceCode, 256> DistanceCodes = MakeDistanceCodes();

// Whole repeat lengths by the 11 bits after a repeat's flag bit: the bits its code and
// extra bits take, the flag bit included, in the low 6 bits (a shift count as it
// stands) and the length less 2 above them. A code whose extra bits reach past those 11
// (lengths of 72 and more, and the end marker) has 0: it goes through LengthCodes.
constexpr int WholeLengthBits = 11;
constexpr std::array<std::uint16_t, 1 << WholeLengthBits> MakeWholeLengths() {
  std::array<std::uint16_t, 1 << WholeLengthBits> Table{};
  for (std::size_t I = 0; I < Table.size(); ++I) {
    const TLengthCode Code = LengthCodes[I & 0xFF];
    const int Taken = Code.Bits + Code.ExtraBits;
    if (Taken > WholeLengthBits) continue;
    const std::size_t Extra = (I >> Code.Bits) & ((std::size_t{1} << Code.ExtraBits) - 1);
    Table[I] = static_cast<std::uint16_t>(((Code.Base + Extra) << 6) | (Taken + 1));
  }
  return Table;
}
constexpr std::array<std::uint16_t, 1 << WholeLengthBits> WholeLengths = MakeWholeLengths();

// The value of the end marker's length symbol (its length less 2).
constexpr std::uint32_t EndValue = 517;
// The longest repeat.
constexpr std::size_t LongestRepeat = 518;
// The flag bits of three literals in a row.
constexpr std::uint64_t LiteralFlags = 1 | (1 << 9) | (1 << 18);

std::uint64_t LoadLE64(const unsigned char* At) {
  std::uint64_t Word;
  std::memcpy(&Word, At, 8);
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(Word);
  return Word;
}

void StoreLE32(unsigned char* At, std::uint32_t Value) {
  if constexpr (std::endian::native == std::endian::big) Value = __builtin_bswap32(Value);
  std::memcpy(At, &Value, 4);
}

void Copy8(unsigned char* To, const unsigned char* From) {
  std::uint64_t Eight;
  std::memcpy(&Eight, From, 8);
  std::memcpy(To, &Eight, 8);
}

void Copy16(unsigned char* To, const unsigned char* From) {
  unsigned char Sixteen[16];
  std::memcpy(Sixteen, From, 16);
  std::memcpy(To, Sixteen, 16);
}

// Byte by byte, for a repeat overlapping itself; where it reaches before the first byte
// lies the cleared window.
void CopyFromWindow(unsigned char* Output, std::size_t Out, std::size_t Distance,
                    std::size_t Length) {
  std::size_t I = 0;
  for (; I < Length && Distance > Out + I; ++I) Output[Out + I] = 0;
  for (; I < Length; ++I) Output[Out + I] = Output[Out + I - Distance];
}

}  // namespace

TDclExplodeResult DclExplode(const unsigned char* Input, std::size_t Count, unsigned char* Output,
                             std::size_t Capacity, std::size_t Wanted, std::size_t& Written) {
  TDclExplodeState State;
  const TDclExplodeResult Result = DclExplodeFrom(Input, Count, Output, Capacity, Wanted, State);
  Written = State.Written;
  return Result;
}

TDclExplodeResult DclExplodeFrom(const unsigned char* Input, std::size_t Count,
                                 unsigned char* Output, std::size_t Capacity, std::size_t Wanted,
                                 TDclExplodeState& State) {
  // The library rejects streams of up to 4 bytes before reading them; keep its answer.
  if (Count <= 4 || Input[0] != 0 || Input[1] < 4 || Input[1] > 6)
    return TDclExplodeResult::Unsupported;
  const int DictionaryBits = Input[1];
  if (State.InputAt < 2 || State.InputAt > Count) State = TDclExplodeState{2, 0, 0, 0};
  // Bits least significant first; the bits of Bits above BitCount are 0 or the stream's
  // own next bits, so that a refill may OR whole words over them.
  const unsigned char* In = Input + State.InputAt;
  const unsigned char* const End = Input + Count;
  std::uint64_t Bits = State.Bits;
  int BitCount = State.BitCount;
  // Kept out of State while decoding: stores through Output could alias it.
  std::size_t Out = State.Written;
  const std::size_t Start = Out;
  const bool MayStop = Wanted < Capacity;
  const int ShortRepeatLess = DictionaryBits - 2;

  // The fast loop: while 8 input bytes are left, a refill gives 56 real bits or more,
  // room for three literals, or two and any repeat after them (9 + 9 + 30 bits), so
  // nothing checks for the stream's end; while the output has room for two literals,
  // the longest repeat and the copy's overrun, nothing checks the capacity. It stops
  // before the bytes wanted are near, so that the careful loop below stops at the same
  // token.
  constexpr std::size_t Room = 2 + LongestRepeat + 32;
  if (Count >= 8 && Capacity > Room) {
    const unsigned char* const LastRefill = End - 8;
    std::size_t Limit = Capacity - Room;
    if (MayStop) Limit = std::min(Limit, Wanted > 2 ? Wanted - 2 : 0);
    while (In <= LastRefill && Out < Limit) {
      Bits |= LoadLE64(In) << BitCount;
      In += (63 - BitCount) >> 3;
      BitCount |= 56;
      // Up to three literals without a branch each: the flag bits where the first three
      // tokens would start if all were literals (0, 9, 18) and a stop at 27 give how
      // many literals lead; their bytes are stored whether or not they are literals
      // (a repeat overwrites the rest). A token after a literal is mostly unpredictable,
      // the length of a literal run less so.
      const auto Taken = static_cast<unsigned>(
          std::countr_zero((Bits & LiteralFlags) | (std::uint64_t{1} << (3 * 9))));
      StoreLE32(Output + Out,
                static_cast<std::uint32_t>(((Bits >> 1) & 0xFF) | ((Bits >> 2) & 0xFF00) |
                                           ((Bits >> 3) & 0xFF0000)));
      Out += Taken / 9;
      Bits >>= Taken;
      BitCount -= static_cast<int>(Taken);
      if (Taken == 3 * 9) continue;
      // A repeat: its length, then its distance.
      // The entry of the 11 bits after the flag bit lies at byte offset (those bits) * 2,
      // which is Bits with the flag bit cleared: no shift before the look-up.
      std::uint16_t Whole;
      std::memcpy(&Whole,
                  reinterpret_cast<const unsigned char*>(WholeLengths.data()) +
                      (Bits & ((std::uint64_t{1} << (WholeLengthBits + 1)) - 2)),
                  sizeof Whole);
      std::uint32_t Value;
      if (Whole != 0) {
        Value = Whole >> 6;
        Bits >>= Whole & 63;
        BitCount -= Whole & 63;
      } else {
        const TLengthCode Code = LengthCodes[(Bits >> 1) & 0xFF];
        Bits >>= 1 + Code.Bits;
        Value = Code.Base +
                static_cast<std::uint32_t>(Bits & ((std::uint64_t{1} << Code.ExtraBits) - 1));
        Bits >>= Code.ExtraBits;
        BitCount -= 1 + Code.Bits + Code.ExtraBits;
        if (Value == EndValue) {
          State.Written = Out;
          return TDclExplodeResult::Done;
        }
      }
      const std::size_t Length = Value + 2;
      const TDistanceCode Near = DistanceCodes[Bits & 0xFF];
      Bits >>= Near.Bits;
      // Two-byte repeats keep 2 low distance bits, the rest as many as the dictionary
      // size says; chosen without a branch, which the data would make unpredictable.
      const int LowBits = DictionaryBits - (ShortRepeatLess & -static_cast<int>(Value == 0));
      const std::size_t Distance = ((static_cast<std::size_t>(Near.High) << LowBits) |
                                    (Bits & ((std::uint64_t{1} << LowBits) - 1))) +
                                   1;
      Bits >>= LowBits;
      BitCount -= Near.Bits + LowBits;
      unsigned char* To = Output + Out;
      if (Distance > Out) {
        CopyFromWindow(Output, Out, Distance, Length);
      } else if (Distance >= 16) {
        // Sixteen bytes at a time, each sixteen read before they are written over, and
        // never fewer than 32: most repeats are that short, and a branch on their length
        // would often be mispredicted. The bytes past the repeat are overwritten by later
        // tokens and left out of Written.
        const unsigned char* From = To - Distance;
        Copy16(To, From);
        Copy16(To + 16, From + 16);
        if (Length > 32)
          for (std::size_t I = 32; I < Length; I += 16) Copy16(To + I, From + I);
      } else if (Distance >= 8) {
        const unsigned char* From = To - Distance;
        for (std::size_t I = 0; I < Length; I += 8) Copy8(To + I, From + I);
      } else if (Distance == 1) {
        const std::uint64_t Eight = To[-1] * std::uint64_t{0x0101010101010101};
        for (std::size_t I = 0; I < Length; I += 8) std::memcpy(To + I, &Eight, 8);
      } else {
        // A short pattern repeating itself: byte by byte.
        const unsigned char* From = To - Distance;
        for (std::size_t I = 0; I < Length; ++I) To[I] = From[I];
      }
      Out += Length;
    }
    if (MayStop && Out >= Wanted && Out > Start) {
      State.InputAt = static_cast<std::size_t>(In - Input);
      State.Bits = Bits;
      State.BitCount = BitCount;
      State.Written = Out;
      return TDclExplodeResult::Stopped;
    }
  }

  // The careful loop, near the stream's end, the output's end or the bytes wanted: a
  // refill tops the buffer up to at least 56 bits while the stream has them; a token
  // may then take more bits than the stream held, which BitCount going negative shows
  // (the missing bits read as 0).
  TDclExplodeResult Result = TDclExplodeResult::Damaged;
  while (true) {
    if (End - In >= 8) {
      Bits |= LoadLE64(In) << BitCount;
      In += (63 - BitCount) >> 3;
      BitCount |= 56;
    } else {
      while (BitCount <= 56 && In < End) {
        Bits |= static_cast<std::uint64_t>(*In++) << BitCount;
        BitCount += 8;
      }
    }
    if ((Bits & 1) == 0) {
      const auto Literal = static_cast<unsigned char>(Bits >> 1);
      Bits >>= 9;
      BitCount -= 9;
      if (BitCount < 0) break;
      if (Out >= Capacity) {
        Result = TDclExplodeResult::Overflow;
        break;
      }
      Output[Out++] = Literal;
    } else {
      const TLengthCode Code = LengthCodes[(Bits >> 1) & 0xFF];
      Bits >>= 1 + Code.Bits;
      const std::uint32_t Value =
          Code.Base + static_cast<std::uint32_t>(Bits & ((std::uint64_t{1} << Code.ExtraBits) - 1));
      Bits >>= Code.ExtraBits;
      BitCount -= 1 + Code.Bits + Code.ExtraBits;
      if (BitCount < 0) break;
      if (Value == EndValue) {
        Result = TDclExplodeResult::Done;
        break;
      }
      const std::size_t Length = Value + 2;
      const TDistanceCode Near = DistanceCodes[Bits & 0xFF];
      Bits >>= Near.Bits;
      const int LowBits = Length == 2 ? 2 : DictionaryBits;
      const std::size_t Distance = ((static_cast<std::size_t>(Near.High) << LowBits) |
                                    (Bits & ((std::uint64_t{1} << LowBits) - 1))) +
                                   1;
      Bits >>= LowBits;
      BitCount -= Near.Bits + LowBits;
      if (BitCount < 0) break;
      if (Length > Capacity - Out) {
        Result = TDclExplodeResult::Overflow;
        break;
      }
      if (Distance > Out || Distance < Length)
        CopyFromWindow(Output, Out, Distance, Length);
      else
        std::memcpy(Output + Out, Output + Out - Distance, Length);
      Out += Length;
    }
    if (MayStop && Out >= Wanted) {
      State.InputAt = static_cast<std::size_t>(In - Input);
      State.Bits = Bits;
      State.BitCount = BitCount;
      Result = TDclExplodeResult::Stopped;
      break;
    }
  }
  State.Written = Out;
  return Result;
}

}  // namespace quillon
