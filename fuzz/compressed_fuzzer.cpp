// Fuzzes the compressed record file's read path. Input: a 16-bit little-endian length
// L, then L bytes of block table, then the data stream. The target reads the byte space
// sequentially and in a few ranges, then appends to it and checks that the appended
// bytes read back. Exceptions of the program are correct answers to garbage; a size the
// data cannot hold (which lets a reader allocate what no block fills) is a bug.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/CompressedFile.h"

using namespace quillon;

namespace {

// A few tiny blocks can describe a byte space of gigabytes; reading it all would only
// measure explode, so reads stop after this many bytes.
constexpr std::int64_t ReadBudget = 4 << 20;

void Exercise(TCompressedFile& File) {
  const std::int32_t Size = File.GetSize();
  std::string Buffer(65536, '\0');
  std::int64_t Budget = ReadBudget;
  for (std::int64_t Offset = 0; Offset < Size && Budget > 0; Offset += 65536) {
    const auto Count = static_cast<std::int32_t>(std::min<std::int64_t>(65536, Size - Offset));
    if (File.Read(Buffer.data(), static_cast<std::int32_t>(Offset), Count) != Count) abort();
    Budget -= Count;
  }
  const std::int32_t BlockSize = File.BlockSize();
  const std::int32_t Starts[] = {Size / 2, BlockSize - 1, Size - 1, Size, 0};
  for (const std::int32_t Start : Starts) {
    try {
      File.Read(Buffer.data(), Start, std::min<std::int32_t>(200, std::max(Size - Start, 1)));
    } catch (const EQuillonException&) {
    }
  }
}

void AppendAndCheck(TCompressedFile& File) {
  const std::int32_t Before = File.GetSize();
  if (Before > INT32_MAX - 8) return;
  std::string Tail(static_cast<std::size_t>(std::min(Before, 100)), '\0');
  File.Read(Tail.data(), Before - static_cast<std::int32_t>(Tail.size()),
            static_cast<std::int32_t>(Tail.size()));
  File.BeginUpdate(false);
  if (File.Append("appended", 8) != Before) abort();
  File.EndUpdate();
  std::string After(Tail.size() + 8, '\0');
  File.Read(After.data(), Before - static_cast<std::int32_t>(Tail.size()),
            static_cast<std::int32_t>(After.size()));
  if (After != Tail + "appended") abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::size_t Split = std::min<std::size_t>(ReadLE16(Data), Size - 2);
  TMemoryStream Index(std::string(reinterpret_cast<const char*>(Data) + 2, Split));
  TMemoryStream Blocks(
      std::string(reinterpret_cast<const char*>(Data) + 2 + Split, Size - 2 - Split));
  try {
    TCompressedFile File(&Index, &Blocks);
    if (File.GetSize() > TCompress::MaxExpandedSize(static_cast<std::int32_t>(Blocks.GetSize())))
      abort();
    Exercise(File);
    AppendAndCheck(File);
  } catch (const EQuillonException&) {
  }
  return 0;
}
