#include "base/SharedData.h"

#include <atomic>
#include <bit>

namespace quillon {
namespace {

// The block is little-endian whatever the machine.
std::uint32_t ToLittleEndian(std::uint32_t Value) {
  if constexpr (std::endian::native == std::endian::little) {
    return Value;
  } else {
    return __builtin_bswap32(Value);
  }
}

}  // namespace

std::string TSharedData::PathIn(std::string_view InstanceFolder) {
  return std::string(InstanceFolder) + "/" + BlockName;
}

TSharedData::TSharedData(std::string Path, TSharedMemory::TMode Mode)
    : FMemory(std::make_unique<TSharedMemory>(std::move(Path), BlockSize, Mode)) {
  // Offset 7 is reserved and always 0.
  SetByte(7, 0);
}

// Other processes write the block while we read it, so every access is atomic: a single
// byte, or the 4-byte-aligned handle at offset 0 (the mapping is page-aligned).
std::uint32_t TSharedData::AppWindow() const {
  auto* Word = reinterpret_cast<std::uint32_t*>(FMemory->Data());
  return ToLittleEndian(std::atomic_ref<std::uint32_t>(*Word).load(std::memory_order_relaxed));
}

void TSharedData::SetAppWindow(std::uint32_t Value) {
  auto* Word = reinterpret_cast<std::uint32_t*>(FMemory->Data());
  std::atomic_ref<std::uint32_t>(*Word).store(ToLittleEndian(Value), std::memory_order_relaxed);
}

std::uint8_t TSharedData::GetByte(std::size_t Offset) const {
  return std::atomic_ref<std::uint8_t>(FMemory->Data()[Offset]).load(std::memory_order_relaxed);
}

void TSharedData::SetByte(std::size_t Offset, std::uint8_t Value) {
  std::atomic_ref<std::uint8_t>(FMemory->Data()[Offset]).store(Value, std::memory_order_relaxed);
}

void TSharedData::Unpublish() { FMemory->Remove(); }

}  // namespace quillon
