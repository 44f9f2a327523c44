// Fuzzes our explode decoder against the library's: any bytes as an implode stream
// (and the same with a valid binary-mode header put in front, so that most inputs
// reach the decoding) must expand to the same bytes through both, or be refused by
// both. Ours must also stop inside its capacity and after the bytes wanted, and go on
// from there to the same end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "storage/DclExplode.h"
#include "storage/PkwareDcl.h"

using namespace quillon;

namespace {

std::optional<std::string> LibraryExplode(const std::string& Packed) {
  struct TState {
    const std::string* In;
    std::size_t At = 0;
    std::string Out;
  } State{&Packed, 0, {}};
  const auto Read = [](char* Buffer, unsigned int* Size, void* Param) -> unsigned int {
    auto& S = *static_cast<TState*>(Param);
    const std::size_t N = std::min<std::size_t>(*Size, S.In->size() - S.At);
    std::copy_n(S.In->data() + S.At, N, Buffer);
    S.At += N;
    return static_cast<unsigned int>(N);
  };
  const auto Write = [](char* Buffer, unsigned int* Size, void* Param) {
    static_cast<TState*>(Param)->Out.append(Buffer, *Size);
  };
  static const auto Work = std::make_unique<std::uint64_t[]>(dcl::DclExplodeWorkSize / 8);
  std::memset(Work.get(), 0, dcl::DclExplodeWorkSize);
  if (explode(Read, Write, reinterpret_cast<char*>(Work.get()), &State) != dcl::CMP_NO_ERROR)
    return std::nullopt;
  return State.Out;
}

void Check(const std::string& Packed) {
  // Exactly the room it needs at most; more than any stream of this size can fill.
  const std::size_t Room = Packed.size() * 192 + 1024;
  const auto Out = std::make_unique<unsigned char[]>(Room);
  std::size_t Written = 0;
  const TDclExplodeResult Result = DclExplode(reinterpret_cast<const unsigned char*>(Packed.data()),
                                              Packed.size(), Out.get(), Room, Room, Written);
  if (Written > Room || Result == TDclExplodeResult::Overflow) abort();
  if (Result == TDclExplodeResult::Unsupported) return;
  const std::optional<std::string> Expected = LibraryExplode(Packed);
  if ((Result == TDclExplodeResult::Done) != Expected.has_value()) abort();
  if (Expected && std::string(reinterpret_cast<const char*>(Out.get()), Written) != *Expected)
    abort();
  if (!Expected || Written < 2) return;
  // Stopping early gives a prefix of the same bytes, within a tight buffer.
  const std::size_t Wanted = Written / 2;
  const auto Tight = std::make_unique<unsigned char[]>(Written);
  TDclExplodeState State;
  const TDclExplodeResult Stopped =
      DclExplodeFrom(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                     Tight.get(), Written, Wanted, State);
  if (Stopped != TDclExplodeResult::Stopped || State.Written < Wanted || State.Written > Written ||
      std::memcmp(Tight.get(), Out.get(), State.Written) != 0)
    abort();
  // Going on from there gives the rest.
  if (DclExplodeFrom(reinterpret_cast<const unsigned char*>(Packed.data()), Packed.size(),
                     Tight.get(), Written, Written, State) != TDclExplodeResult::Done ||
      State.Written != Written || std::memcmp(Tight.get(), Out.get(), Written) != 0)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (1 << 16)) return 0;
  const std::string Raw(reinterpret_cast<const char*>(Data), Size);
  Check(Raw);
  if (Size > 0) Check(std::string("\x00", 1) + static_cast<char>(4 + Data[0] % 3) + Raw.substr(1));
  return 0;
}
