/*
 * Gives the TStream helpers in terms of the virtual Read, Write and Seek that each stream
 * supplies, and gives TMemoryStream as an owned string with a 64-bit position that can lie past
 * the end of the bytes. The exact-count helpers raise EStreamError on a short transfer, while
 * ReadToEnd and ReadAt return whatever Read delivers.
 */
#include "platform/Stream.h"

#include <algorithm>
#include <cstring>

namespace quillon {

// Three seeks that leave the position as it was. TMemoryStream overrides this with its buffer
// size, so it does not seek.
std::int64_t TStream::GetSize() {
  const std::int64_t Saved = Seek(0, TSeekOrigin::Current);
  const std::int64_t Size = Seek(0, TSeekOrigin::End);
  Seek(Saved, TSeekOrigin::Beginning);
  return Size;
}

// A Count of zero or less reads nothing and never raises; any short read raises.
void TStream::ReadBuffer(void* Buffer, std::int32_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count)
    Raise<EStreamError>(ErrorCode::StreamIO, "TStream.ReadBuffer", "Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, std::int32_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count)
    Raise<EStreamError>(ErrorCode::StreamIO, "TStream.WriteBuffer", "Stream write error");
}

void TStream::WriteString(std::string_view Bytes) {
  WriteBuffer(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
}

// A position past the end makes Remaining negative and gives an empty string. The result is cut
// back to what Read actually returned.
std::string TStream::ReadToEnd() {
  const std::int64_t Remaining = GetSize() - GetPosition();
  std::string Result;
  if (Remaining <= 0) return Result;
  if (Remaining > INT32_MAX)
    Raise<EStreamError>(ErrorCode::StreamIO, "TStream.ReadToEnd",
                        "Stream too large to read at once");
  Result.resize(static_cast<std::size_t>(Remaining));
  Result.resize(
      static_cast<std::size_t>(Read(Result.data(), static_cast<std::int32_t>(Remaining))));
  return Result;
}

std::string TStream::ReadAt(std::int64_t Position, std::int32_t Count) {
  std::string Result;
  Result.resize(ReadAt(Position, Count, Result));
  return Result;
}

std::size_t TStream::ReadAt(std::int64_t Position, std::int32_t Count, std::string& Buffer) {
  const std::int64_t Size = GetSize();
  if (Position < 0 || Position >= Size || Count <= 0) return 0;
  // The request is clamped to what lies after Position: with Size 100, Position 90 and Count 50,
  // Wanted is 10.
  const auto Wanted = static_cast<std::int32_t>(std::min<std::int64_t>(Count, Size - Position));
  SetPosition(Position);
  if (Buffer.size() < static_cast<std::size_t>(Wanted))
    Buffer.resize(static_cast<std::size_t>(Wanted));
  std::int32_t Got = 0;
  // Short reads are repeated until Wanted bytes have come or Read returns 0 or less.
  while (Got < Wanted) {
    const std::int32_t N = Read(Buffer.data() + Got, Wanted - Got);
    if (N <= 0) break;
    Got += N;
  }
  return static_cast<std::size_t>(Got);
}

std::int32_t TMemoryStream::Read(void* Buffer, std::int32_t Count) {
  const auto Size = static_cast<std::int64_t>(FBytes.size());
  if (Count <= 0 || FPosition >= Size) return 0;
  const auto N = static_cast<std::int32_t>(std::min<std::int64_t>(Count, Size - FPosition));
  std::memcpy(Buffer, FBytes.data() + FPosition, static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

// A write after a seek past the end grows the buffer and zero-fills the gap: at position 10 in 4
// bytes, writing 2 bytes gives 12, with bytes 4 to 9 zero.
std::int32_t TMemoryStream::Write(const void* Buffer, std::int32_t Count) {
  if (Count <= 0) return 0;
  const std::int64_t End = FPosition + Count;
  if (End > static_cast<std::int64_t>(FBytes.size())) FBytes.resize(static_cast<std::size_t>(End));
  std::memcpy(FBytes.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = End;
  return Count;
}

std::int64_t TMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t Base = 0;
  if (Origin == TSeekOrigin::Current) Base = FPosition;
  if (Origin == TSeekOrigin::End) Base = static_cast<std::int64_t>(FBytes.size());
  // Only a negative result is refused; a position past the end is allowed.
  if (Base + Offset < 0)
    Raise<EStreamError>(ErrorCode::StreamIO, "TMemoryStream.Seek",
                        "Seek before the start of the stream");
  FPosition = Base + Offset;
  return FPosition;
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0)
    Raise<EStreamError>(ErrorCode::StreamIO, "TMemoryStream.SetSize", "Negative stream size");
  FBytes.resize(static_cast<std::size_t>(NewSize));
  // A shrink pulls the position back to the new end.
  FPosition = std::min(FPosition, NewSize);
}

}  // namespace quillon
