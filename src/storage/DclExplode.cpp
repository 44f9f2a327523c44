#include "storage/DclExplode.h"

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

constexpr std::array<std::uint8_t, 256> LengthTable = DecodeTable(dcl::LenCode, dcl::LenBits);
constexpr std::array<std::uint8_t, 256> DistanceTable = DecodeTable(dcl::DistCode, dcl::DistBits);

// The value of the end marker's length symbol (its length less 2).
constexpr std::uint32_t EndValue = 517;

// Bits least significant first. Refill tops the buffer up to at least 56 bits while
// the stream has them; Take may then run past what the stream held, which Count going
// negative shows (the missing bits read as 0).
class TBitReader {
 public:
  TBitReader(const unsigned char* Input, std::size_t Count) : FIn(Input), FEnd(Input + Count) {}

  void Refill() {
    if (FEnd - FIn >= 8) {
      std::uint64_t Word;
      std::memcpy(&Word, FIn, 8);
      Word = ReadLE64(Word);
      FBits |= Word << FCount;
      FIn += (63 - FCount) >> 3;
      FCount |= 56;
      return;
    }
    while (FCount <= 56 && FIn < FEnd) {
      FBits |= static_cast<std::uint64_t>(*FIn++) << FCount;
      FCount += 8;
    }
  }

  std::uint32_t Peek(int Count) const {
    return static_cast<std::uint32_t>(FBits & ((std::uint64_t{1} << Count) - 1));
  }
  void Skip(int Count) {
    FBits >>= Count;
    FCount -= Count;
  }
  std::uint32_t Take(int Count) {
    const std::uint32_t Value = Peek(Count);
    Skip(Count);
    return Value;
  }
  // False once more bits were taken than the stream holds.
  bool Whole() const { return FCount >= 0; }

 private:
  static std::uint64_t ReadLE64(std::uint64_t Word) {
    if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(Word);
    return Word;
  }

  const unsigned char* FIn;
  const unsigned char* FEnd;
  std::uint64_t FBits = 0;
  int FCount = 0;
};

}  // namespace

TDclExplodeResult DclExplode(const unsigned char* Input, std::size_t Count, unsigned char* Output,
                             std::size_t Capacity, std::size_t Wanted, std::size_t& Written) {
  Written = 0;
  // The library rejects streams of up to 4 bytes before reading them; keep its answer.
  if (Count <= 4 || Input[0] != 0 || Input[1] < 4 || Input[1] > 6)
    return TDclExplodeResult::Unsupported;
  const int DictionaryBits = Input[1];
  TBitReader Reader(Input + 2, Count - 2);
  std::size_t Out = 0;
  const bool MayStop = Wanted < Capacity;
  while (true) {
    // A token takes at most 30 bits.
    Reader.Refill();
    if (Reader.Take(1) == 0) {
      const std::uint32_t Literal = Reader.Take(8);
      if (!Reader.Whole()) break;
      if (Out >= Capacity) {
        Written = Out;
        return TDclExplodeResult::Overflow;
      }
      Output[Out++] = static_cast<unsigned char>(Literal);
    } else {
      const std::uint8_t Symbol = LengthTable[Reader.Peek(8)];
      Reader.Skip(dcl::LenBits[Symbol]);
      const std::uint32_t Value = dcl::LenBase[Symbol] + Reader.Take(dcl::ExLenBits[Symbol]);
      if (!Reader.Whole()) break;
      if (Value == EndValue) {
        Written = Out;
        return TDclExplodeResult::Done;
      }
      const std::size_t Length = Value + 2;
      const std::uint8_t High = DistanceTable[Reader.Peek(8)];
      Reader.Skip(dcl::DistBits[High]);
      const int LowBits = Length == 2 ? 2 : DictionaryBits;
      const std::uint32_t Low = Reader.Take(LowBits);
      if (!Reader.Whole()) break;
      const std::size_t Distance = ((static_cast<std::size_t>(High) << LowBits) | Low) + 1;
      if (Length > Capacity - Out) {
        Written = Out;
        return TDclExplodeResult::Overflow;
      }
      if (Distance > Out) {
        // Before the first byte lies the cleared window.
        std::size_t I = 0;
        for (; I < Length && Distance > Out + I; ++I) Output[Out + I] = 0;
        for (; I < Length; ++I) Output[Out + I] = Output[Out + I - Distance];
      } else if (Distance >= Length) {
        std::memcpy(Output + Out, Output + Out - Distance, Length);
      } else {
        // The repeat overlaps itself: byte by byte.
        for (std::size_t I = 0; I < Length; ++I) Output[Out + I] = Output[Out + I - Distance];
      }
      Out += Length;
    }
    if (MayStop && Out >= Wanted) {
      Written = Out;
      return TDclExplodeResult::Stopped;
    }
  }
  Written = Out;
  return TDclExplodeResult::Damaged;
}

}  // namespace quillon
