// The compound file reader alone, beside libgsf's: any bytes must give up every element
// of every storage, each stream whole and in pieces, or raise the program's exceptions;
// a top-level stream that both readers deliver must hold the same bytes in both. (libgsf
// refuses some files the reader reads, as it checks every chain on opening, and reads
// some the reader refuses, so only what both deliver is compared.) A chain is followed
// only as far as a read needs it, so the piece is read before the whole.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "platform/Exceptions.h"
#include "storage/CompoundFile.h"
#include "storage/GsfSupport.h"

using namespace quillon;

namespace {

const std::string& InputPath() {
  static const std::string Path = "/tmp/quillon-compound-file-fuzz-" + std::to_string(getpid());
  return Path;
}

void Walk(TCompoundFile& File, std::uint32_t Storage, int Depth, std::size_t InputSize,
          std::map<std::string, std::optional<std::string>>& TopLevel) {
  if (Depth > 4) return;
  for (const auto& Entry : File.Children(Storage)) {
    if (!Entry.IsStream) {
      Walk(File, Entry.Index, Depth + 1, InputSize, TopLevel);
      continue;
    }
    if (Entry.Size > InputSize) __builtin_trap();
    std::string Bytes(static_cast<std::size_t>(Entry.Size), '\0');
    if (Entry.Size > 16) File.Read(Entry, Entry.Size / 2, Bytes.data(), 16);
    File.Read(Entry, 0, Bytes.data(), Bytes.size());
    // A name that is there twice, or that libgsf would take for a path, is not compared.
    if (Depth == 0 && !TopLevel.emplace(Entry.Name, std::move(Bytes)).second)
      TopLevel[Entry.Name].reset();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FILE* Out = std::fopen(InputPath().c_str(), "wb");
  if (Out == nullptr) __builtin_trap();
  if (Size > 0 && std::fwrite(Data, 1, Size, Out) != Size) __builtin_trap();
  std::fclose(Out);
  const int Fd = open(InputPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) __builtin_trap();
  std::map<std::string, std::optional<std::string>> Ours;
  bool Read = false;
  try {
    TCompoundFile File(Fd, static_cast<std::int64_t>(Size), InputPath());
    Walk(File, 0, 0, Size, Ours);
    Read = true;
  } catch (const EQuillonException&) {
    // A correct answer to garbage.
  }
  close(Fd);
  if (Read)
    for (const auto& [Name, Bytes] : test::ReadWithGsf(InputPath())) {
      const auto Found = Ours.find(Name);
      if (Found != Ours.end() && Found->second && Name.find('/') == std::string::npos &&
          *Found->second != Bytes)
        __builtin_trap();
    }
  return 0;
}
