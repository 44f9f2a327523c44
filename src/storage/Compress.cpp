#include "storage/Compress.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "platform/Exceptions.h"
#include "storage/DclExplode.h"
#include "storage/DclImplode.h"
#include "storage/PkwareDcl.h"

namespace quillon {
namespace {

std::unique_ptr<std::uint64_t[]> NewWorkArea(std::size_t Bytes) {
  // 64-bit words: the library keeps pointers and longs in the area.
  return std::make_unique<std::uint64_t[]>((Bytes + 7) / 8);
}

// State shared with the callbacks. They run inside C code, so nothing may be thrown
// from them: they record what went wrong and the caller raises afterwards.
struct TCallbackState {
  const char* Input = nullptr;
  std::size_t InputLeft = 0;
  char* Output = nullptr;
  std::size_t Capacity = 0;
  std::size_t Fill = 0;
  // Once Fill reaches Wanted the input is ended at the next refill: the library then
  // writes out what it has decoded and returns.
  std::size_t Wanted = std::numeric_limits<std::size_t>::max();
  bool Overflow = false;
  bool Stopped = false;
};

unsigned int ReadInput(char* Buffer, unsigned int* Size, void* Param) {
  auto& State = *static_cast<TCallbackState*>(Param);
  // Once the output has overflowed, end the input so the library stops early instead
  // of expanding a hostile stream to its end.
  if (State.Overflow) return 0;
  if (State.Fill >= State.Wanted) {
    State.Stopped = true;
    return 0;
  }
  const std::size_t N = std::min<std::size_t>(*Size, State.InputLeft);
  std::memcpy(Buffer, State.Input, N);
  State.Input += N;
  State.InputLeft -= N;
  return static_cast<unsigned int>(N);
}

void WriteFixed(char* Buffer, unsigned int* Size, void* Param) {
  auto& State = *static_cast<TCallbackState*>(Param);
  if (State.Overflow) return;
  if (*Size > State.Capacity - State.Fill) {
    State.Overflow = true;
    return;
  }
  std::memcpy(State.Output + State.Fill, Buffer, *Size);
  State.Fill += *Size;
}

const char* ResultName(unsigned int Result) {
  switch (Result) {
    case dcl::CMP_INVALID_DICTSIZE:
      return "invalid dictionary size";
    case dcl::CMP_INVALID_MODE:
      return "invalid literal mode";
    case dcl::CMP_BAD_DATA:
      return "bad data";
    case dcl::CMP_ABORT:
      return "stream ends early or is damaged";
    default:
      return "unknown result";
  }
}

}  // namespace

// The library's work area is needed only for streams our own decoder leaves to it, which
// publications we write never hold: it is made on first use.
TCompress::TCompress() = default;

TCompress::~TCompress() = default;

std::int32_t TCompress::Compress(const void* Input, std::int32_t Count, std::string& Output) {
  if (Count < 0)
    Raise<EqlFileException>(ErrorCode::Unexpected, "TCompress.Compress",
                            "Negative count: " + std::to_string(Count));
  // Our own encoder writes the library's format: the library's searches its whole
  // window for every byte, which made it most of an import's time.
  try {
    DclImplode(static_cast<const unsigned char*>(Input), static_cast<std::size_t>(Count), Output);
  } catch (const std::bad_alloc&) {
    Raise<EqlFileException>(ErrorCode::Unexpected, "TCompress.Compress",
                            "implode failed: out of memory");
  }
  if (Output.size() > static_cast<std::size_t>(INT32_MAX))
    Raise<EqlFileException>(ErrorCode::Unexpected, "TCompress.Compress",
                            "implode failed: the block is too large");
  return static_cast<std::int32_t>(Output.size());
}

std::int32_t TCompress::ExpandInto(const void* Input, std::int32_t Count, void* Output,
                                   std::int32_t Capacity) {
  bool Complete = true;
  return ExpandPrefix(Input, Count, Output, Capacity, Capacity, Complete);
}

std::int32_t TCompress::ExpandPrefix(const void* Input, std::int32_t Count, void* Output,
                                     std::int32_t Capacity, std::int32_t Wanted, bool& Complete) {
  if (Count < 0 || Capacity < 0)
    Raise<EqlFileException>(
        ErrorCode::InvalidBlock, "TCompress.Expand",
        "Negative count or capacity: " + std::to_string(Count) + ", " + std::to_string(Capacity));
  ++FExpandCalls;
  // Our own decoder reads the binary literal mode our encoder writes, straight into
  // Output and stopping right after the bytes wanted; the library reads the rest.
  FResume = TDclExplodeState();
  FResumable = false;
  const TDclExplodeResult Own =
      DclExplodeFrom(static_cast<const unsigned char*>(Input), static_cast<std::size_t>(Count),
                     static_cast<unsigned char*>(Output), static_cast<std::size_t>(Capacity),
                     static_cast<std::size_t>(std::max(Wanted, 1)), FResume);
  if (Own != TDclExplodeResult::Unsupported) return OwnResult(Own, 0, Capacity, Complete);
  TCallbackState State;
  State.Input = static_cast<const char*>(Input);
  State.InputLeft = static_cast<std::size_t>(Count);
  State.Output = static_cast<char*>(Output);
  State.Capacity = static_cast<std::size_t>(Capacity);
  // Stopping at Capacity would hide a stream that expands to more than that.
  if (Wanted < Capacity) State.Wanted = static_cast<std::size_t>(std::max(Wanted, 1));
  // A damaged stream may copy from before its first byte, which explode takes from
  // whatever the work area held: the previous block. Clearing the area makes such reads
  // give zeros, so one stream always expands to the same bytes.
  if (!FExplodeWork) FExplodeWork = NewWorkArea(dcl::DclExplodeWorkSize);
  std::memset(FExplodeWork.get(), 0, dcl::DclExplodeWorkSize);
  const unsigned int Result =
      explode(ReadInput, WriteFixed, reinterpret_cast<char*>(FExplodeWork.get()), &State);
  FExpandedBytes += State.Fill;
  if (State.Overflow)
    Raise<EqlFileException>(
        ErrorCode::InvalidBlock, "TCompress.Expand",
        "The block expands to more than " + std::to_string(Capacity) + " bytes.");
  // Ending the input makes the library report an early end, which is no fault here.
  Complete = !State.Stopped;
  if (State.Stopped && State.Fill >= State.Wanted) return static_cast<std::int32_t>(State.Fill);
  if (Result != dcl::CMP_NO_ERROR)
    Raise<EqlFileException>(ErrorCode::InvalidBlock, "TCompress.Expand",
                            std::string("The block is damaged: ") + ResultName(Result) + ".");
  return static_cast<std::int32_t>(State.Fill);
}

std::int32_t TCompress::OwnResult(TDclExplodeResult Result, std::size_t Before,
                                  std::int32_t Capacity, bool& Complete) {
  FExpandedBytes += FResume.Written - Before;
  switch (Result) {
    case TDclExplodeResult::Done:
    case TDclExplodeResult::Stopped:
      Complete = Result == TDclExplodeResult::Done;
      FResumable = !Complete;
      return static_cast<std::int32_t>(FResume.Written);
    case TDclExplodeResult::Overflow:
      Raise<EqlFileException>(
          ErrorCode::InvalidBlock, "TCompress.Expand",
          "The block expands to more than " + std::to_string(Capacity) + " bytes.");
    default:
      Raise<EqlFileException>(
          ErrorCode::InvalidBlock, "TCompress.Expand",
          std::string("The block is damaged: ") + ResultName(dcl::CMP_ABORT) + ".");
  }
}

std::int32_t TCompress::ExpandMore(const void* Input, std::int32_t Count, void* Output,
                                   std::int32_t Capacity, std::int32_t Wanted, bool& Complete) {
  if (!FResumable || Count < 0 || Capacity < 0 ||
      FResume.Written > static_cast<std::size_t>(Capacity))
    return -1;
  FResumable = false;
  ++FExpandCalls;
  const std::size_t Before = FResume.Written;
  const TDclExplodeResult Own =
      DclExplodeFrom(static_cast<const unsigned char*>(Input), static_cast<std::size_t>(Count),
                     static_cast<unsigned char*>(Output), static_cast<std::size_t>(Capacity),
                     static_cast<std::size_t>(std::max(Wanted, 1)), FResume);
  if (Own == TDclExplodeResult::Unsupported) return -1;
  return OwnResult(Own, Before, Capacity, Complete);
}

std::int32_t TCompress::Expand(const void* Input, std::int32_t Count, std::string& Output,
                               std::int32_t Limit) {
  Output.resize(static_cast<std::size_t>(std::max(Limit, 0)));
  const std::int32_t Length = ExpandInto(Input, Count, Output.data(), Limit);
  Output.resize(static_cast<std::size_t>(Length));
  return Length;
}

}  // namespace quillon
