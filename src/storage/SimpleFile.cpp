/*
 * Implements TSimpleFile over a plain stream it does not own. Each call checks its arguments, then
 * returns early when there is no stream, and otherwise goes straight to the stream. Sizes and
 * offsets are kept within the 2 GB range of the 32-bit results.
 */
#include "storage/SimpleFile.h"

#include <limits>

#include "platform/Exceptions.h"

namespace quillon {

std::int32_t TSimpleFile::GetSize() {
  if (!FStream) return 0;
  const std::int64_t Size = FStream->GetSize();
  // A larger stream is refused rather than having its size truncated into the 32-bit result.
  if (Size > std::numeric_limits<std::int32_t>::max())
    Raise<EqlFileException>(ErrorCode::InvalidOffset, "TSimpleFile.GetSize",
                            "The file is larger than 2 GB.");
  return static_cast<std::int32_t>(Size);
}

std::int32_t TSimpleFile::Read(void* Buffer, std::int32_t Offset, std::int32_t Count) {
  if (Offset < 0 || Count < 0)
    Raise<EqlFileException>(
        ErrorCode::InvalidOffset, "TSimpleFile.Read",
        "Negative offset or count: " + std::to_string(Offset) + ", " + std::to_string(Count));
  // The arguments are checked before the null stream, so a negative value raises even when there
  // is no stream.
  if (!FStream || Count == 0) return 0;
  FStream->SetPosition(Offset);
  return FStream->Read(Buffer, Count);
}

std::int32_t TSimpleFile::Append(const void* Buffer, std::int32_t Count) {
  if (Count < 0)
    Raise<EqlFileException>(ErrorCode::InvalidOffset, "TSimpleFile.Append",
                            "Negative count: " + std::to_string(Count));
  if (!FStream) return 0;
  // Seeking to the end yields the offset where the new bytes start. For example, a 100-byte stream
  // returns 100 and then grows to 100 + Count.
  const std::int64_t End = FStream->Seek(0, TSeekOrigin::End);
  // The sum is computed in 64 bits, so the check itself cannot overflow.
  if (End + Count > std::numeric_limits<std::int32_t>::max())
    Raise<EqlFileException>(ErrorCode::InvalidOffset, "TSimpleFile.Append",
                            "The file would grow beyond 2 GB.");
  // Callers record where their bytes landed, so a short write must not pass silently.
  FStream->WriteBuffer(Buffer, Count);
  return static_cast<std::int32_t>(End);
}

void TSimpleFile::Clear() {
  if (FStream) FStream->SetSize(0);
}

}  // namespace quillon
