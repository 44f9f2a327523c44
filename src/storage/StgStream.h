#pragma once
// A raw stream over one element of a compound file. It never scrambles. It holds a
// counted reference to the storage, so the storage lives at least as long as it.

#include <cstdint>
#include <memory>

#include "platform/Stream.h"
#include "storage/CompoundStorage.h"

namespace quillon {

class TStgStream final : public TStream {
 public:
  TStgStream(std::shared_ptr<TCompoundStorage> Storage, std::shared_ptr<TCompoundElement> Element);

  std::int32_t Read(void* Buffer, std::int32_t Count) override;
  // Write and SetSize raise EqlFileException 22103 on a storage that is not writable.
  std::int32_t Write(const void* Buffer, std::int32_t Count) override;
  // Raises EStreamError for a position before the start.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override;
  void SetSize(std::int64_t NewSize) override;

  const std::shared_ptr<TCompoundElement>& Element() const { return FElement; }

 private:
  std::shared_ptr<TCompoundStorage> FStorage;
  std::shared_ptr<TCompoundElement> FElement;
  std::int64_t FPosition = 0;
};

}  // namespace quillon
