/*
 * Runs the library's explode over a whole string. The read callback serves the input from a cursor
 * in TState, and the write callback appends to its output. Any result other than CMP_NO_ERROR
 * becomes nullopt.
 */
#include "StormLibSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "storage/PkwareDcl.h"

namespace quillon::test {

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
  // The fuzz target calls this for every input: the work area is made once per thread.
  thread_local const auto Work = std::make_unique<std::uint64_t[]>(dcl::DclExplodeWorkSize / 8);
  // The per-thread work area is reused across calls, so it is cleared to give each run the same
  // start.
  std::memset(Work.get(), 0, dcl::DclExplodeWorkSize);
  if (explode(Read, Write, reinterpret_cast<char*>(Work.get()), &State) != dcl::CMP_NO_ERROR)
    return std::nullopt;
  return State.Out;
}

}  // namespace quillon::test
