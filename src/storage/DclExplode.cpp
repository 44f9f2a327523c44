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

// The value of the end marker's length symbol (its length less 2).
constexpr std::uint32_t EndValue = 517;

// Bits least significant first. Refill tops the buffer up to at least 56 bits while
// the stream has them; Take may then run past what the stream held, which Count going
// negative shows (the missing bits read as 0).
class TBitReader {
 public:
  TBitReader(const unsigned char* At, const unsigned char* End, std::uint64_t Bits, int Count)
      : FIn(At), FEnd(End), FBits(Bits), FCount(Count) {}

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

  // Where the reader stands, to go on from there.
  void Save(const unsigned char* Input, TDclExplodeState& State) const {
    State.InputAt = static_cast<std::size_t>(FIn - Input);
    State.Bits = FBits;
    State.BitCount = FCount;
  }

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
  TBitReader Reader(Input + State.InputAt, Input + Count, State.Bits, State.BitCount);
  std::size_t& Out = State.Written;
  const bool MayStop = Wanted < Capacity;
  while (true) {
    // A token takes at most 30 bits.
    Reader.Refill();
    // The flag bit and the 8 bits after it: a literal, or where a length code starts.
    const std::uint32_t Head = Reader.Peek(9);
    if ((Head & 1) == 0) {
      const std::uint32_t Literal = Head >> 1;
      Reader.Skip(9);
      if (!Reader.Whole()) break;
      if (Out >= Capacity) {
        return TDclExplodeResult::Overflow;
      }
      Output[Out++] = static_cast<unsigned char>(Literal);
    } else {
      const TLengthCode Code = LengthCodes[Head >> 1];
      Reader.Skip(1 + Code.Bits);
      const std::uint32_t Value = Code.Base + Reader.Take(Code.ExtraBits);
      if (!Reader.Whole()) break;
      if (Value == EndValue) {
        return TDclExplodeResult::Done;
      }
      const std::size_t Length = Value + 2;
      const TDistanceCode Near = DistanceCodes[Reader.Peek(8)];
      const std::uint8_t High = Near.High;
      Reader.Skip(Near.Bits);
      const int LowBits = Length == 2 ? 2 : DictionaryBits;
      const std::uint32_t Low = Reader.Take(LowBits);
      if (!Reader.Whole()) break;
      const std::size_t Distance = ((static_cast<std::size_t>(High) << LowBits) | Low) + 1;
      if (Length > Capacity - Out) {
        return TDclExplodeResult::Overflow;
      }
      if (Distance > Out) {
        // Before the first byte lies the cleared window.
        std::size_t I = 0;
        for (; I < Length && Distance > Out + I; ++I) Output[Out + I] = 0;
        for (; I < Length; ++I) Output[Out + I] = Output[Out + I - Distance];
      } else if (Length <= 16 && Distance >= 8 && Capacity - Out >= 24) {
        // Most repeats are short: eight bytes at a time, each eight read before they are
        // written over (Distance >= 8), up to seven bytes past the repeat, which later
        // tokens overwrite and Written leaves out.
        unsigned char* To = Output + Out;
        const unsigned char* From = To - Distance;
        for (std::size_t I = 0; I < Length; I += 8) {
          std::uint64_t Eight;
          std::memcpy(&Eight, From + I, 8);
          std::memcpy(To + I, &Eight, 8);
        }
      } else if (Distance >= Length) {
        std::memcpy(Output + Out, Output + Out - Distance, Length);
      } else {
        // The repeat overlaps itself: byte by byte.
        for (std::size_t I = 0; I < Length; ++I) Output[Out + I] = Output[Out + I - Distance];
      }
      Out += Length;
    }
    if (MayStop && Out >= Wanted) {
      Reader.Save(Input, State);
      return TDclExplodeResult::Stopped;
    }
  }
  return TDclExplodeResult::Damaged;
}

}  // namespace quillon
