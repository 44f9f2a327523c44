#pragma once
// PKWARE DCL implode/explode of whole blocks held in memory. Every block is written in
// the binary literal mode with a 4096-byte dictionary by our own encoder (DclImplode)
// and read back by our own decoder (DclExplode); StormLib's explode reads the streams of
// any other mode and dictionary size the library knows.

#include <cstdint>
#include <memory>
#include <string>

#include "storage/DclExplode.h"

namespace quillon {

class TCompress {
 public:
  TCompress();
  ~TCompress();
  TCompress(const TCompress&) = delete;
  TCompress& operator=(const TCompress&) = delete;

  // Implodes the Count bytes at Input into Output, which is resized to the compressed
  // length; returns that length. Raises EqlFileException (22000, "TCompress.Compress")
  // when memory runs out or Count is negative.
  std::int32_t Compress(const void* Input, std::int32_t Count, std::string& Output);

  // Explodes the Count bytes at Input into Output, which is resized to the expanded
  // length; returns that length. Raises EqlFileException (22102, "TCompress.Expand")
  // when the data is not a complete implode stream or expands to more than Limit bytes;
  // never holds more than Limit bytes of output.
  std::int32_t Expand(const void* Input, std::int32_t Count, std::string& Output,
                      std::int32_t Limit);

  // Explodes into Output, which has room for Capacity bytes; returns the expanded
  // length. Raises as Expand does, Capacity being the limit; never writes past Capacity.
  std::int32_t ExpandInto(const void* Input, std::int32_t Count, void* Output,
                          std::int32_t Capacity);

  // As ExpandInto, but may stop once at least Wanted bytes are out (Wanted >= Capacity
  // expands to the end). Complete tells whether the stream was expanded to its end; when
  // it was not, the result is at least Wanted and the rest of the stream is unchecked.
  // Output stops at 4 KiB steps, so the result may exceed Wanted.
  std::int32_t ExpandPrefix(const void* Input, std::int32_t Count, void* Output,
                            std::int32_t Capacity, std::int32_t Wanted, bool& Complete);

  // Goes on with the expansion the last ExpandPrefix (or ExpandMore) of this compressor
  // stopped, over the same Input and Output (its bytes so far untouched), as ExpandPrefix
  // would from the start; returns the bytes out in all. -1, doing nothing, when that
  // expansion did not stop early or the library made it.
  std::int32_t ExpandMore(const void* Input, std::int32_t Count, void* Output,
                          std::int32_t Capacity, std::int32_t Wanted, bool& Complete);

  // An upper bound of what Count bytes of implode stream can expand to. The densest
  // token, a 518-byte repeat, costs at least 22 bits: under 189 bytes per input byte.
  static constexpr std::int64_t MaxExpandedSize(std::int32_t Count) {
    return static_cast<std::int64_t>(Count < 0 ? 0 : Count) * 192 + 1024;
  }

  // How many times explode has run since construction (benchmarks and tests use it to
  // see which blocks a read expanded).
  std::uint64_t ExpandCalls() const { return FExpandCalls; }
  // How many bytes those runs have written out.
  std::uint64_t ExpandedBytes() const { return FExpandedBytes; }

 private:
  // What our decoder's Result means: the bytes out, or the error raised.
  std::int32_t OwnResult(TDclExplodeResult Result, std::size_t Before, std::int32_t Capacity,
                         bool& Complete);

  std::unique_ptr<std::uint64_t[]> FExplodeWork;
  std::uint64_t FExpandCalls = 0;
  std::uint64_t FExpandedBytes = 0;
  // Where the last expansion stopped early; valid while FResumable.
  TDclExplodeState FResume;
  bool FResumable = false;
};

}  // namespace quillon
