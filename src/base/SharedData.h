#pragma once
// The engine's published status: the 8-byte shared block through which other processes
// of the same user (plug-ins, tools) see the running engine. Layout:
// docs/formats/shared-block.md.
//
// It lives in the engine library, not in the program entry, because the reference
// collection and the tray window read and write Busy through it. The block has no lock:
// every access is one byte or the aligned 32-bit AppWindow.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/SharedMemory.h"

namespace quillon {

class TSharedData {
 public:
  // The name of the block; its file in the instance folder carries it.
  static constexpr const char* BlockName = "Quillon20Shared_QuillonData";
  static constexpr std::size_t BlockSize = 8;

  // The block of the engine whose instance folder (InstanceChannel.h, private to the
  // user) is InstanceFolder: the file BlockName in it, so the block is found exactly as
  // the instance socket is, and only by the user.
  static std::string PathIn(std::string_view InstanceFolder);

  // Create: makes a fresh block at Path (the holder of the instance claim, as its engine
  // starts). Open: the block of a running engine. Raises ESharedMemoryError
  // ("Unable to create FILEMAPPING, Error: <n> ..." / "Unable to map view of file,
  // Error: <n> ...", naming the file; TSharedMemory).
  explicit TSharedData(std::string Path, TSharedMemory::TMode Mode = TSharedMemory::TMode::Create);

  const std::string& Path() const { return FMemory->Path(); }

  std::uint32_t AppWindow() const;
  void SetAppWindow(std::uint32_t Value);
  bool TrayIconShown() const { return GetByte(4) != 0; }
  void SetTrayIconShown(bool Value) { SetByte(4, Value ? 1 : 0); }
  bool Awake() const { return GetByte(5) != 0; }
  void SetAwake(bool Value) { SetByte(5, Value ? 1 : 0); }
  // The lookup re-entrancy guard: 1 while a lookup or a tray command runs.
  bool Busy() const { return GetByte(6) != 0; }
  void SetBusy(bool Value) { SetByte(6, Value ? 1 : 0); }

  // Removes the block's file: the engine that published the block calls it when it
  // ends, so no later reader takes the status of a finished engine for a running one.
  // A block a later engine has made in its place stays.
  void Unpublish();

 private:
  std::uint8_t GetByte(std::size_t Offset) const;
  void SetByte(std::size_t Offset, std::uint8_t Value);

  std::unique_ptr<TSharedMemory> FMemory;
};

}  // namespace quillon
