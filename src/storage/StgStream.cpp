/*
 * Implements a TStream over one compound-file element. It keeps its own 64-bit position and passes
 * each read, write and size call to the storage together with that element; the size is never
 * cached here.
 */
#include "storage/StgStream.h"

namespace quillon {

TStgStream::TStgStream(std::shared_ptr<TCompoundStorage> Storage,
                       std::shared_ptr<TCompoundElement> Element)
    : FStorage(std::move(Storage)), FElement(std::move(Element)) {}

std::int32_t TStgStream::Read(void* Buffer, std::int32_t Count) {
  const std::int32_t Done = FStorage->Read(*FElement, FPosition, Buffer, Count);
  // The position advances only by the bytes the storage actually delivered.
  FPosition += Done;
  return Done;
}

std::int32_t TStgStream::Write(const void* Buffer, std::int32_t Count) {
  // A zero or negative count reaches no storage and leaves the position unchanged.
  if (Count <= 0) return 0;
  FStorage->Write(*FElement, FPosition, Buffer, Count);
  FPosition += Count;
  return Count;
}

std::int64_t TStgStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
  std::int64_t Base = 0;
  if (Origin == TSeekOrigin::Current) Base = FPosition;
  if (Origin == TSeekOrigin::End) Base = FStorage->Size(*FElement);
  if (Base + Offset < 0)
    Raise<EStreamError>(ErrorCode::StreamIO, "TStgStream", "Seek before the start of the stream");
  // A position past the end is accepted; only a result below 0 raises.
  FPosition = Base + Offset;
  return FPosition;
}

std::int64_t TStgStream::GetSize() { return FStorage->Size(*FElement); }

void TStgStream::SetSize(std::int64_t NewSize) {
  if (NewSize < 0) Raise<EStreamError>(ErrorCode::StreamIO, "TStgStream", "Negative stream size");
  FStorage->SetSize(*FElement, NewSize);
  // After a shrink, the position is clamped so it lies at most at the new end.
  FPosition = std::min(FPosition, NewSize);
}

}  // namespace quillon
