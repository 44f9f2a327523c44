/*
 * Implements the shared test helpers. TTempDir makes a fresh temporary folder and removes it with
 * all its contents. ReadFileBytes and WriteFileBytes copy whole files in binary. TFifo creates a
 * named pipe and runs a thread that, after Patience, keeps opening and closing its writing end, so
 * that a reader blocked on the pipe gets an end of file. PrintTo prints an AnsiString for gtest
 * messages.
 */
#include "support/TestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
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
    // The process id plus a random number makes a name. create_directory returns false when the
    // name is taken, and the loop then draws another.
    FPath = Base / ("quillon-test-" + std::to_string(getpid()) + "-" + std::to_string(Random()));
    if (std::filesystem::create_directory(FPath)) break;
  }
}

TTempDir::~TTempDir() {
  std::error_code Ignored;
  // Errors are ignored so that the destructor never throws.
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

TFifo::TFifo(std::filesystem::path Path, std::chrono::milliseconds Patience)
    : FPath(std::move(Path)) {
  if (::mkfifo(FPath.c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo failed: " + FPath.string());
  // Until Patience has passed, the thread only sleeps, leaving readers time to be served normally.
  FRescuer = std::thread([this, Patience] {
    const auto Until = std::chrono::steady_clock::now() + Patience;
    while (!FDone && std::chrono::steady_clock::now() < Until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Keeps releasing readers until the test is over: a reader may come back for more.
    while (!FDone) {
      // Succeeds only while a reader has the pipe open (or waits to).
      const int Fd = ::open(FPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      // A non-blocking open of a pipe for writing fails when no reader has it open. When it
      // succeeds, closing it at once gives the waiting reader an end of file, and FOpens counts
      // how many times that happened.
      if (Fd >= 0) {
        ++FOpens;
        ::close(Fd);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(Patience.count() == 0 ? 2 : 10));
    }
  });
}

TFifo::~TFifo() {
  // FDone must be set before join, or the rescuing loop never ends.
  FDone = true;
  FRescuer.join();
}

}  // namespace quillon::test

namespace quillon {

// Printable ASCII other than '"' and '\\' is printed as it is; every other byte is printed as
// \xHH. For example, '\r' prints as \x0D.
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
