#pragma once
// The position-keyed XOR that publications apply to most of their streams. The byte at
// absolute stream position P is XORed with byte (P mod 4) of the key, counting from the
// least significant byte; the mask depends only on the position, so any stretch of a
// stream can be read or rewritten on its own.

#include <cstddef>
#include <cstdint>

namespace quillon {

// The program-wide stream key. Everything that writes or reads publications uses this
// value: in position order its bytes are 47 1F 6B 3A.
inline constexpr std::uint32_t StreamKey = 0x3A6B1F47U;

// XORs Count bytes at Buffer, which lie at stream position Position. Key 0 leaves them
// unchanged.
void ScrambleBytes(void* Buffer, std::size_t Count, std::int64_t Position, std::uint32_t Key);

}  // namespace quillon
