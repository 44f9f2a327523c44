// Fuzzes our implode encoder: any bytes, imploded, must explode back to themselves
// through the library's explode.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/Compress.h"
#include "storage/DclImplode.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0 || Size > (1 << 20)) return 0;
  std::string Packed;
  DclImplode(Data, Size, Packed);
  static TCompress Library;
  std::string Plain;
  const auto Count = static_cast<std::int32_t>(Size);
  if (Library.Expand(Packed.data(), static_cast<std::int32_t>(Packed.size()), Plain, Count + 1) !=
          Count ||
      Plain != std::string(reinterpret_cast<const char*>(Data), Size))
    abort();
  return 0;
}
