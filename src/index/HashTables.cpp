#include "index/HashTables.h"

namespace quillon::hash {

std::uint32_t HashOf(std::string_view Key) {
  std::uint32_t H = 0x12345670U;
  for (const char Ch : Key) {
    H = (H << 4) + static_cast<unsigned char>(Ch);
    // The high nibble is folded in with "or" and stays set, unlike the classic ELF hash.
    const std::uint32_t G = H & 0xF0000000U;
    if (G != 0) H |= G >> 24;
  }
  return H;
}

}  // namespace quillon::hash
