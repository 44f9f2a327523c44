#pragma once
// Our PKWARE DCL explode decoder for streams in the binary literal mode, the mode every
// block our encoder writes uses. It writes straight into the caller's buffer and can
// stop once enough bytes are out, which the library's callback interface cannot do
// closer than some kilobytes. Streams in the ASCII literal mode, with an unknown
// dictionary size or of at most 4 bytes are left to the library (Unsupported).

#include <cstddef>
#include <cstdint>

namespace quillon {

enum class TDclExplodeResult {
  Done,         // the end marker was reached
  Stopped,      // Wanted bytes or more are out; the rest of the stream is unread
  Unsupported,  // not a stream this decoder reads
  Damaged,      // the stream ends before its end marker
  Overflow,     // the stream expands to more than Capacity bytes
};

// Where an expansion stopped (Stopped), to go on from there; a fresh state starts at
// the stream's beginning.
struct TDclExplodeState {
  std::size_t InputAt = 0;  // input bytes taken into Bits
  std::uint64_t Bits = 0;
  int BitCount = 0;
  std::size_t Written = 0;  // bytes out
};

// Expands the Count bytes at Input into Output, which has room for Capacity bytes;
// Written tells how many bytes are out (on Overflow, how many fitted). Stops after the
// token that takes the output to Wanted bytes or beyond (Wanted >= Capacity: expand to
// the end). A repeat reaching before the first byte copies zeros, as the library's
// cleared window gives. Never reads past Input + Count nor writes past Capacity; bytes
// of Output after the Written ones may be overwritten.
TDclExplodeResult DclExplode(const unsigned char* Input, std::size_t Count, unsigned char* Output,
                             std::size_t Capacity, std::size_t Wanted, std::size_t& Written);

// The same going on from State, which a call on the same Input that Stopped left, over
// the same Output, whose first State.Written bytes must still be as that call left them
// (a fresh State starts from the beginning). State.Written tells how many bytes are out.
TDclExplodeResult DclExplodeFrom(const unsigned char* Input, std::size_t Count,
                                 unsigned char* Output, std::size_t Capacity, std::size_t Wanted,
                                 TDclExplodeState& State);

}  // namespace quillon
