#pragma once
// A file descriptor closed when it goes out of scope.

#include <unistd.h>

namespace quillon {

class TFileDescriptor {
 public:
  explicit TFileDescriptor(int Fd = -1) : FFd(Fd) {}
  ~TFileDescriptor() {
    if (FFd >= 0) ::close(FFd);
  }
  TFileDescriptor(const TFileDescriptor&) = delete;
  TFileDescriptor& operator=(const TFileDescriptor&) = delete;
  TFileDescriptor(TFileDescriptor&& Other) noexcept : FFd(Other.Release()) {}
  TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept {
    if (this != &Other) {
      if (FFd >= 0) ::close(FFd);
      FFd = Other.Release();
    }
    return *this;
  }

  int Get() const { return FFd; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int Fd = FFd;
    FFd = -1;
    return Fd;
  }
  // Closes now and returns close()'s result: a failing close can mean a delayed write
  // error, which a writer must see.
  int Close() {
    const int Result = ::close(FFd);
    FFd = -1;
    return Result;
  }

 private:
  int FFd;
};

}  // namespace quillon
