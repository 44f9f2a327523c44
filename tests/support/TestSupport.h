#pragma once
// Shared helpers of the unit tests: a temporary folder removed at the end of a test,
// file helpers, and a matcher for the program's exceptions.

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon::test {

// A fresh folder below the system's temporary folder, removed with its contents.
class TTempDir {
 public:
  TTempDir();
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  std::filesystem::path operator/(const std::string& Name) const { return FPath / Name; }

 private:
  std::filesystem::path FPath;
};

std::string ReadFileBytes(const std::filesystem::path& Path);
void WriteFileBytes(const std::filesystem::path& Path, const std::string& Bytes);

// A named pipe at Path for tests of readers that must refuse one. Nobody writes to
// it, so a reader that opens or reads it blocks; after Patience a helper thread opens
// it for writing and closes it again, which ends such a read with end of file. A
// reader that waits therefore makes its test fail after Patience instead of hanging.
// With no patience (0) every open is released at once and counted (Opens), for tests
// of readers that must not even open it.
class TFifo {
 public:
  explicit TFifo(std::filesystem::path Path,
                 std::chrono::milliseconds Patience = std::chrono::milliseconds(2000));
  ~TFifo();
  TFifo(const TFifo&) = delete;
  TFifo& operator=(const TFifo&) = delete;
  const std::filesystem::path& Path() const { return FPath; }
  // How many times a reader, which had the pipe open, was released after Patience.
  int Opens() const { return FOpens; }

 private:
  std::filesystem::path FPath;
  std::atomic<bool> FDone{false};
  std::atomic<int> FOpens{0};
  std::thread FRescuer;
};

// Runs Body and returns the code of the E it raised; fails the test when it raises
// nothing or something else.
template <class E = EQuillonException>
int CodeRaisedBy(const std::function<void()>& Body) {
  try {
    Body();
  } catch (const E& Error) {
    return Error.Code();
  } catch (const std::exception& Other) {
    ADD_FAILURE() << "raised something else: " << Other.what();
    return -1;
  }
  ADD_FAILURE() << "raised nothing";
  return 0;
}

}  // namespace quillon::test

namespace quillon {
// How GoogleTest shows code-page text in failure messages: its bytes, escaped where not
// printable ASCII.
void PrintTo(const AnsiString& Text, std::ostream* Out);
}  // namespace quillon
