#pragma once
// Record files: one byte space, read as Count bytes at an Offset and appended to at
// its end. Offsets and sizes are 32-bit signed byte counts, so a byte space holds at
// most 2 GB.

#include <cstdint>

namespace quillon {

// A byte space that can be read.
class TBaseFile {
 public:
  virtual ~TBaseFile() = default;
  TBaseFile() = default;
  TBaseFile(const TBaseFile&) = delete;
  TBaseFile& operator=(const TBaseFile&) = delete;

  // Number of bytes in the byte space.
  virtual std::int32_t GetSize() = 0;
  // Copies Count bytes starting at Offset into Buffer; returns the number copied. What
  // a class does at the end of its byte space is stated by the class.
  virtual std::int32_t Read(void* Buffer, std::int32_t Offset, std::int32_t Count) = 0;
  // Frees what the file keeps between reads to make the next read cheaper; the next
  // read then starts afresh. Reads give the same bytes either way.
  virtual void ReleaseReadBuffers() {}
};

// A byte space that can also be appended to. Writers bracket every series of Append
// calls with BeginUpdate/EndUpdate; the brackets nest and only the outermost pair does
// the work (DoBeginUpdate/DoEndUpdate).
class TAppendFile : public TBaseFile {
 public:
  // Enters update mode. Rewrite true starts the byte space afresh, false continues
  // after its end. When DoBeginUpdate raises, the file stays out of update mode.
  void BeginUpdate(bool Rewrite);
  // Leaves update mode; the outermost call finishes the update. Without a matching
  // BeginUpdate it does nothing.
  void EndUpdate();
  std::int32_t UpdateCount() const { return FUpdateCount; }

  // Empties the byte space.
  virtual void Clear() = 0;
  // Adds Count bytes from Buffer at the end; returns the offset in the byte space at
  // which the first of them landed.
  virtual std::int32_t Append(const void* Buffer, std::int32_t Count) = 0;

 protected:
  virtual void DoBeginUpdate(bool Rewrite) = 0;
  virtual void DoEndUpdate() = 0;

 private:
  std::int32_t FUpdateCount = 0;
};

}  // namespace quillon
