#pragma once
// The seekable byte stream that every stream of the program derives from, and a
// stream over memory.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"

namespace quillon {

enum class TSeekOrigin { Beginning, Current, End };

// The most bytes of text the program reads whole into memory (publication headers,
// ini files, templates, tag lists, the settings file). Real files stay far below it;
// a larger one is taken for damage and refused before it is read.
inline constexpr std::int64_t MaxTextSize = std::int64_t{16} * 1024 * 1024;

class TStream {
 public:
  virtual ~TStream() = default;
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Copies up to Count bytes into Buffer; returns how many were copied (0 at the end
  // and for Count <= 0).
  virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
  // Writes Count bytes from Buffer; returns how many were written.
  virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
  // Moves the position; returns the new position.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t NewSize) = 0;

  std::int64_t GetPosition() { return Seek(0, TSeekOrigin::Current); }
  void SetPosition(std::int64_t Position) { Seek(Position, TSeekOrigin::Beginning); }

  // Read or write exactly Count bytes; raise EStreamError otherwise.
  void ReadBuffer(void* Buffer, std::int32_t Count);
  void WriteBuffer(const void* Buffer, std::int32_t Count);
  void WriteString(std::string_view Bytes);
  // The bytes from the current position to the end.
  std::string ReadToEnd();
  // Up to Count bytes at Position (fewer at the end, none for a Position outside the
  // stream); never allocates more than the stream holds after Position.
  std::string ReadAt(std::int64_t Position, std::int32_t Count);
  // The same into the front of Buffer, which only grows (so that many reads share one
  // allocation); returns how many bytes came.
  std::size_t ReadAt(std::int64_t Position, std::int32_t Count, std::string& Buffer);
};

// A stream over a growable byte buffer that it owns.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string Bytes) : FBytes(std::move(Bytes)) {}

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return static_cast<std::int64_t>(FBytes.size()); }
  void SetSize(std::int64_t NewSize) override;

  const std::string& Bytes() const { return FBytes; }

 private:
  std::string FBytes;
  std::int64_t FPosition = 0;
};

}  // namespace quillon
