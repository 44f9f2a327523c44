#include "index/BinarySearch.h"

#include "platform/Exceptions.h"

namespace quillon {

void TBinarySearch::SetRecordSize(std::int32_t Size) {
  if (Size < 0 || Size == FRecordSize) return;
  FRecordSize = Size;
  FBuffer.assign(static_cast<std::size_t>(Size), '\0');
}

const char* TBinarySearch::ReadRecord(std::int32_t Index) {
  FStream->SetPosition(static_cast<std::int64_t>(Index) * FRecordSize);
  FStream->ReadBuffer(FBuffer.data(), FRecordSize);
  return FBuffer.data();
}

bool TBinarySearch::Search(const void* Key, std::int32_t& Index) {
  if (FStream == nullptr)
    Raise(ErrorCode::Unexpected, "TBinarySearch.Search",
          "SearchStream property not set in TBinarySearch");
  if (FRecordSize == 0)
    Raise(ErrorCode::Unexpected, "TBinarySearch.Search", "RecordSize = 0 in TBinarySearch");
  if (!FOnCompare)
    Raise(ErrorCode::Unexpected, "TBinarySearch.Search", "OnCompare not set in TBinarySearch");
  std::int64_t Lo = 0;
  std::int64_t Hi = static_cast<std::int64_t>(FRecordCount) - 1;
  bool Found = false;
  while (Hi >= Lo) {
    const std::int64_t Mid = (Lo + Hi) / 2;
    const int Compared = FOnCompare(ReadRecord(static_cast<std::int32_t>(Mid)), Key);
    if (Compared < 0) {
      Lo = Mid + 1;
    } else if (Compared > 0) {
      Hi = Mid - 1;
    } else {
      Lo = Mid;
      Found = true;
      break;
    }
  }
  Index = static_cast<std::int32_t>(Lo);
  FFoundIndex = Found ? Index : -1;
  return Found;
}

}  // namespace quillon
