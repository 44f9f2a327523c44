#include "support/TestSupport.h"

#include <unistd.h>

#include <fstream>
#include <ostream>
#include <random>
#include <sstream>

namespace quillon::test {

TTempDir::TTempDir() {
  std::random_device Random;
  const auto Base = std::filesystem::temp_directory_path();
  for (;;) {
    FPath = Base / ("quillon-test-" + std::to_string(getpid()) + "-" + std::to_string(Random()));
    if (std::filesystem::create_directory(FPath)) break;
  }
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

std::string ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Out;
  Out << In.rdbuf();
  return Out.str();
}

void WriteFileBytes(const std::filesystem::path& Path, const std::string& Bytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
}

}  // namespace quillon::test

namespace quillon {

void PrintTo(const AnsiString& Text, std::ostream* Out) {
  *Out << '"';
  for (const char Ch : Text) {
    const auto Byte = static_cast<unsigned char>(Ch);
    if (Byte >= 0x20 && Byte < 0x7F && Ch != '"' && Ch != '\\') {
      *Out << Ch;
    } else {
      static constexpr char Hex[] = "0123456789ABCDEF";
      *Out << "\\x" << Hex[Byte >> 4] << Hex[Byte & 15];
    }
  }
  *Out << '"';
}

}  // namespace quillon
