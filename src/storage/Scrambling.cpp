#include "storage/Scrambling.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon {

void ScrambleBytes(void* Buffer, std::size_t Count, std::int64_t Position, std::uint32_t Key) {
  if (Key == 0 || Count == 0) return;
  auto* Bytes = static_cast<unsigned char*>(Buffer);
  const unsigned char KeyBytes[4] = {
      static_cast<unsigned char>(Key), static_cast<unsigned char>(Key >> 8),
      static_cast<unsigned char>(Key >> 16), static_cast<unsigned char>(Key >> 24)};
  std::size_t I = 0;
  auto Phase = static_cast<std::size_t>(Position & 3);
  // Align to a four-byte phase boundary, then XOR whole words with the rotated key.
  while (I < Count && Phase != 0) {
    Bytes[I++] ^= KeyBytes[Phase];
    Phase = (Phase + 1) & 3;
  }
  std::uint32_t Word;
  const std::uint32_t Mask = static_cast<std::uint32_t>(KeyBytes[0]) |
                             (static_cast<std::uint32_t>(KeyBytes[1]) << 8) |
                             (static_cast<std::uint32_t>(KeyBytes[2]) << 16) |
                             (static_cast<std::uint32_t>(KeyBytes[3]) << 24);
  // The mask word is laid out in memory in the same byte order as KeyBytes on a
  // little-endian machine; on a big-endian one fall back to the byte loop.
  if constexpr (std::endian::native == std::endian::little) {
    // Many bytes a round: article blocks and headword lists run to many kilobytes.
#if defined(__SSE2__)
    const __m128i Mask128 = _mm_set1_epi32(static_cast<int>(Mask));
    for (; I + 64 <= Count; I += 64) {
      auto* At = reinterpret_cast<__m128i*>(Bytes + I);
      const __m128i A = _mm_xor_si128(_mm_loadu_si128(At), Mask128);
      const __m128i B = _mm_xor_si128(_mm_loadu_si128(At + 1), Mask128);
      const __m128i C = _mm_xor_si128(_mm_loadu_si128(At + 2), Mask128);
      const __m128i D = _mm_xor_si128(_mm_loadu_si128(At + 3), Mask128);
      _mm_storeu_si128(At, A);
      _mm_storeu_si128(At + 1, B);
      _mm_storeu_si128(At + 2, C);
      _mm_storeu_si128(At + 3, D);
    }
#endif
    const std::uint64_t Mask64 = (std::uint64_t{Mask} << 32) | Mask;
    for (; I + 16 <= Count; I += 16) {
      std::uint64_t Words[2];
      std::memcpy(Words, Bytes + I, 16);
      Words[0] ^= Mask64;
      Words[1] ^= Mask64;
      std::memcpy(Bytes + I, Words, 16);
    }
    for (; I + 4 <= Count; I += 4) {
      std::memcpy(&Word, Bytes + I, 4);
      Word ^= Mask;
      std::memcpy(Bytes + I, &Word, 4);
    }
  }
  for (; I < Count; ++I) Bytes[I] ^= KeyBytes[(Position + static_cast<std::int64_t>(I)) & 3];
}

}  // namespace quillon
