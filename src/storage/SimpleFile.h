#pragma once
// A byte space stored plainly in one stream (the article text of old publications).

#include <cstdint>

#include "platform/Stream.h"
#include "storage/BaseFile.h"

namespace quillon {

// Reads and appends straight through the stream, so update brackets are optional.
// Stream errors (EStreamError) propagate.
class TSimpleFile final : public TAppendFile {
 public:
  // Stream is not owned and may be null (then the file reads and appends nothing).
  explicit TSimpleFile(TStream* Stream) : FStream(Stream) {}

  TStream* Stream() const { return FStream; }

  // The stream's size. Raises EqlFileException (22101) when it exceeds 2 GB.
  std::int32_t GetSize() override;
  // Returns what the stream delivers: fewer bytes than Count at its end, 0 without a
  // stream or for Count 0. Raises EqlFileException (22101, "TSimpleFile.Read") for a
  // negative Offset or Count.
  std::int32_t Read(void* Buffer, std::int32_t Offset, std::int32_t Count) override;
  // Writes all Count bytes at the end of the stream and returns the offset they landed
  // at (0 without a stream). Raises EqlFileException (22101, "TSimpleFile.Append") for
  // a negative Count or when the byte space would exceed 2 GB; EStreamError when the
  // stream takes fewer bytes.
  std::int32_t Append(const void* Buffer, std::int32_t Count) override;
  // Sets the stream's size to 0.
  void Clear() override;

 protected:
  void DoBeginUpdate(bool) override {}
  void DoEndUpdate() override {}

 private:
  TStream* FStream;
};

}  // namespace quillon
