#pragma once
// A read-only memory mapping of a whole file, with reads that check their range against
// the file's size. Data files that are looked into many times (the linguistic kit's
// lexicons) are mapped instead of read, so opening them costs no parsing.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class TMappedFile final {
 public:
  // Maps Path for reading. Raises EFileError (22111) when the file cannot be opened,
  // examined or mapped, ENotRegularFile when it is not a regular file. An empty file
  // maps to an empty view.
  explicit TMappedFile(const std::string& Path);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  const std::string& Path() const { return FPath; }
  std::uint64_t Size() const { return FSize; }
  std::string_view View() const { return {FData, static_cast<std::size_t>(FSize)}; }

  // True when [Offset, Offset + Count) lies inside the file (no overflow).
  bool Contains(std::uint64_t Offset, std::uint64_t Count) const {
    return Offset <= FSize && Count <= FSize - Offset;
  }
  // The Count bytes at Offset. Raises EqlFileException 22101 naming the file and the
  // range when they lie outside it.
  std::string_view Bytes(std::uint64_t Offset, std::uint64_t Count) const;
  // The little-endian 32-bit integer at Offset, checked as Bytes is.
  std::uint32_t ReadLE32At(std::uint64_t Offset) const;

 private:
  std::string FPath;
  const char* FData = nullptr;
  std::uint64_t FSize = 0;
};

}  // namespace quillon
