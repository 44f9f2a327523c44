/*
 * The bytes are assembled and split one at a time through unsigned char pointers, so a pointer
 * needs no alignment and the result does not depend on the host's byte order. The 64-bit forms are
 * built from two 32-bit halves, low half first, and the double forms reinterpret those same 64
 * bits.
 */
#pragma once
// Explicit little-endian integer and double reads and writes. Every on-disk integer
// of a publication is little-endian, whatever the machine.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace quillon {

inline std::uint32_t ReadLE32(const void* P) {
  const auto* B = static_cast<const unsigned char*>(P);
  return static_cast<std::uint32_t>(B[0]) | (static_cast<std::uint32_t>(B[1]) << 8) |
         (static_cast<std::uint32_t>(B[2]) << 16) | (static_cast<std::uint32_t>(B[3]) << 24);
}
// The unsigned value wraps into the signed range, so the bytes FF FF FF FF read as -1.
inline std::int32_t ReadLE32s(const void* P) { return static_cast<std::int32_t>(ReadLE32(P)); }
inline std::uint16_t ReadLE16(const void* P) {
  const auto* B = static_cast<const unsigned char*>(P);
  // The bytes are promoted to int before the shift, and the largest result, 0xFFFF, still fits in
  // 16 bits.
  return static_cast<std::uint16_t>(B[0] | (B[1] << 8));
}
inline std::uint64_t ReadLE64(const void* P) {
  const auto* B = static_cast<const unsigned char*>(P);
  return static_cast<std::uint64_t>(ReadLE32(B)) |
         (static_cast<std::uint64_t>(ReadLE32(B + 4)) << 32);
}
// The bits are copied unchanged, so a NaN or a negative zero read here comes back out of
// WriteLEDouble byte for byte.
inline double ReadLEDouble(const void* P) { return std::bit_cast<double>(ReadLE64(P)); }

inline void WriteLE32(void* P, std::uint32_t V) {
  auto* B = static_cast<unsigned char*>(P);
  B[0] = static_cast<unsigned char>(V);
  B[1] = static_cast<unsigned char>(V >> 8);
  B[2] = static_cast<unsigned char>(V >> 16);
  B[3] = static_cast<unsigned char>(V >> 24);
}
inline void WriteLE16(void* P, std::uint16_t V) {
  auto* B = static_cast<unsigned char*>(P);
  B[0] = static_cast<unsigned char>(V);
  B[1] = static_cast<unsigned char>(V >> 8);
}
inline void WriteLE64(void* P, std::uint64_t V) {
  auto* B = static_cast<unsigned char*>(P);
  WriteLE32(B, static_cast<std::uint32_t>(V));
  WriteLE32(B + 4, static_cast<std::uint32_t>(V >> 32));
}
inline void WriteLEDouble(void* P, double V) { WriteLE64(P, std::bit_cast<std::uint64_t>(V)); }

// Always adds exactly four bytes to the end of Out, low byte first.
inline void AppendLE32(std::string& Out, std::uint32_t V) {
  char B[4];
  WriteLE32(B, V);
  Out.append(B, 4);
}

}  // namespace quillon
