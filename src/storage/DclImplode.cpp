#include "storage/DclImplode.h"

#include <array>
#include <cstring>
#include <memory>

#include "storage/DclCodes.h"

namespace quillon {
namespace {

using dcl::DistBits;
using dcl::DistCode;
using dcl::ExLenBits;
using dcl::LenBase;
using dcl::LenBits;
using dcl::LenCode;

constexpr std::uint8_t BinaryMode = 0;
constexpr std::uint8_t DictionaryBits = 6;  // 4096 bytes
constexpr std::size_t Window = 4096;
constexpr std::size_t MinLength = 2;
// The library's own longest repeat; explode's buffer is sized for it.
constexpr std::size_t MaxLength = 516;
// A two-byte repeat pays only when its distance fits the short form.
constexpr std::size_t MaxShortDistance = 256;
constexpr std::size_t EndLength = 519;
// How far a search follows the chain, and the length that ends it early.
constexpr int MaxChain = 24;
constexpr std::size_t NiceLength = 96;
constexpr int HashBits = 13;

class TBitWriter {
 public:
  explicit TBitWriter(std::string& Out) : FOut(Out) {}
  void Put(std::uint32_t Bits, int Count) {
    FBits |= static_cast<std::uint64_t>(Bits) << FCount;
    FCount += Count;
    while (FCount >= 8) {
      FOut.push_back(static_cast<char>(FBits & 0xFF));
      FBits >>= 8;
      FCount -= 8;
    }
  }
  void Flush() {
    if (FCount > 0) FOut.push_back(static_cast<char>(FBits & 0xFF));
    FBits = 0;
    FCount = 0;
  }

 private:
  std::string& FOut;
  std::uint64_t FBits = 0;
  int FCount = 0;
};

// The symbol of a repeat length: its length code and extra bits.
struct TLengthSymbol {
  std::uint32_t Bits;
  int Count;
};

constexpr std::array<TLengthSymbol, EndLength + 1> MakeLengthSymbols() {
  std::array<TLengthSymbol, EndLength + 1> Table{};
  for (std::size_t Length = MinLength; Length <= EndLength; ++Length) {
    const std::size_t Value = Length - 2;
    std::size_t I = 15;
    while (LenBase[I] > Value) --I;
    const std::uint32_t Extra = static_cast<std::uint32_t>(Value - LenBase[I]);
    Table[Length].Bits =
        1U | (static_cast<std::uint32_t>(LenCode[I]) << 1) | (Extra << (LenBits[I] + 1));
    Table[Length].Count = 1 + LenBits[I] + ExLenBits[I];
  }
  return Table;
}
constexpr std::array<TLengthSymbol, EndLength + 1> LengthSymbols = MakeLengthSymbols();

void PutLiteral(TBitWriter& Writer, unsigned char Byte) {
  Writer.Put(static_cast<std::uint32_t>(Byte) << 1, 9);
}

void PutRepeat(TBitWriter& Writer, std::size_t Length, std::size_t Distance) {
  const TLengthSymbol& Symbol = LengthSymbols[Length];
  Writer.Put(Symbol.Bits, Symbol.Count);
  const std::size_t Stored = Distance - 1;
  const int LowBits = Length == 2 ? 2 : DictionaryBits;
  const std::size_t High = Stored >> LowBits;
  Writer.Put(DistCode[High], DistBits[High]);
  Writer.Put(static_cast<std::uint32_t>(Stored & ((1U << LowBits) - 1)), LowBits);
}

std::uint32_t Hash3(const unsigned char* P) {
  const std::uint32_t Key = P[0] | (P[1] << 8) | (static_cast<std::uint32_t>(P[2]) << 16);
  return (Key * 2654435761U) >> (32 - HashBits);
}

// The repeat search over one block. Positions are stored plus one, so 0 is "none".
class TMatcher {
 public:
  TMatcher(const unsigned char* Input, std::size_t Count)
      : FInput(Input),
        FCount(Count),
        FHead(std::make_unique<std::uint32_t[]>(std::size_t{1} << HashBits)),
        FPrev(std::make_unique<std::uint32_t[]>(Window)),
        FPair(std::make_unique<std::uint32_t[]>(65536)) {}

  // Enters every position before Position into the tables.
  void InsertUpTo(std::size_t Position) {
    for (; FInserted < Position; ++FInserted) {
      if (FInserted + 3 <= FCount) {
        const std::uint32_t H = Hash3(FInput + FInserted);
        FPrev[FInserted % Window] = FHead[H];
        FHead[H] = static_cast<std::uint32_t>(FInserted + 1);
      }
      if (FInserted + 2 <= FCount)
        FPair[FInput[FInserted] | (FInput[FInserted + 1] << 8)] =
            static_cast<std::uint32_t>(FInserted + 1);
    }
  }

  // The longest repeat at Position (the most recent of equal length), Length 0 when
  // none pays. Every position before Position must be inserted.
  void Find(std::size_t Position, std::size_t& Length, std::size_t& Distance) const {
    Length = 0;
    Distance = 0;
    const std::size_t Limit = std::min(MaxLength, FCount - Position);
    if (Limit < MinLength) return;
    const unsigned char* Here = FInput + Position;
    if (Limit >= 3) {
      std::uint32_t Candidate = FHead[Hash3(Here)];
      for (int Step = 0; Step < MaxChain && Candidate != 0; ++Step) {
        const std::size_t From = Candidate - 1;
        if (Position - From > Window) break;
        const unsigned char* There = FInput + From;
        if (There[Length] == Here[Length] || Length == 0) {
          std::size_t N = 0;
          while (N < Limit && There[N] == Here[N]) ++N;
          if (N > Length && N >= 3) {
            Length = N;
            Distance = Position - From;
            if (N >= NiceLength || N == Limit) break;
          }
        }
        const std::uint32_t Next = FPrev[From % Window];
        // A chain entry older than its slot's current owner has been overwritten.
        if (Next >= Candidate) break;
        Candidate = Next;
      }
    }
    if (Length == 0) {
      const std::uint32_t Candidate = FPair[Here[0] | (Here[1] << 8)];
      if (Candidate != 0 && Position - (Candidate - 1) <= MaxShortDistance) {
        Length = 2;
        Distance = Position - (Candidate - 1);
      }
    }
  }

 private:
  const unsigned char* FInput;
  std::size_t FCount;
  std::unique_ptr<std::uint32_t[]> FHead;
  std::unique_ptr<std::uint32_t[]> FPrev;
  std::unique_ptr<std::uint32_t[]> FPair;
  std::size_t FInserted = 0;
};

}  // namespace

void DclImplode(const unsigned char* Input, std::size_t Count, std::string& Output) {
  Output.clear();
  // Literals cost 9 bits: this is room for any input.
  Output.reserve(Count + Count / 8 + 16);
  Output.push_back(static_cast<char>(BinaryMode));
  Output.push_back(static_cast<char>(DictionaryBits));
  TBitWriter Writer(Output);
  TMatcher Matcher(Input, Count);
  std::size_t Position = 0;
  while (Position < Count) {
    Matcher.InsertUpTo(Position);
    std::size_t Length = 0;
    std::size_t Distance = 0;
    Matcher.Find(Position, Length, Distance);
    if (Length == 0) {
      PutLiteral(Writer, Input[Position]);
      ++Position;
      continue;
    }
    // A short repeat may hide a longer one that starts at the next byte.
    if (Length < 8 && Position + 1 < Count) {
      Matcher.InsertUpTo(Position + 1);
      std::size_t NextLength = 0;
      std::size_t NextDistance = 0;
      Matcher.Find(Position + 1, NextLength, NextDistance);
      if (NextLength > Length + 1 || (NextLength > Length && Distance > 128)) {
        PutLiteral(Writer, Input[Position]);
        ++Position;
        continue;
      }
    }
    PutRepeat(Writer, Length, Distance);
    Position += Length;
  }
  const TLengthSymbol& End = LengthSymbols[EndLength];
  Writer.Put(End.Bits, End.Count);
  Writer.Flush();
}

}  // namespace quillon
