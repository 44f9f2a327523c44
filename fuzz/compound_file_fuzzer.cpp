// The compound file reader alone, beside libgsf's: any bytes must give up every element
// of every storage, each stream whole and in pieces, or raise the program's exceptions;
// a top-level stream that both readers deliver must hold the same bytes in both. (libgsf
// refuses some files the reader reads, as it checks every chain on opening, and reads
// some the reader refuses, so only what both deliver is compared.) A chain is followed
// only as far as a read needs it, so the piece is read before the whole.
#include <fcntl.h>
#include <gsf/gsf.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "platform/Exceptions.h"
#include "storage/CompoundFile.h"

using namespace quillon;

namespace {

const std::string& InputPath() {
  static const std::string Path = "/tmp/quillon-compound-file-fuzz-" + std::to_string(getpid());
  return Path;
}

void Walk(TCompoundFile& File, std::uint32_t Storage, int Depth, std::size_t InputSize,
          std::map<std::string, std::string>& TopLevel) {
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
    if (Depth == 0) TopLevel.emplace(Entry.Name, std::move(Bytes));
  }
}

// The top-level streams libgsf delivers whole.
std::map<std::string, std::string> ReadWithGsf() {
  std::map<std::string, std::string> Streams;
  GsfInput* Source = gsf_input_stdio_new(InputPath().c_str(), nullptr);
  if (Source == nullptr) return Streams;
  GsfInfile* In = gsf_infile_msole_new(Source, nullptr);
  for (int I = 0; In != nullptr && I < gsf_infile_num_children(In); ++I) {
    const char* Name = gsf_infile_name_by_index(In, I);
    GsfInput* Child = gsf_infile_child_by_index(In, I);
    if (Child == nullptr || Name == nullptr) continue;
    if (gsf_infile_num_children(GSF_INFILE(Child)) < 0) {
      std::string Bytes(static_cast<std::size_t>(gsf_input_size(Child)), '\0');
      if (Bytes.empty() ||
          gsf_input_read(Child, Bytes.size(), reinterpret_cast<guint8*>(Bytes.data())) != nullptr)
        Streams.emplace(Name, std::move(Bytes));
    }
    g_object_unref(Child);
  }
  if (In != nullptr) g_object_unref(In);
  g_object_unref(Source);
  return Streams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool Quiet = [] {
    gsf_init();
    // libgsf describes each defect it meets; that is no finding here.
    g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return true;
  }();
  (void)Quiet;
  FILE* Out = std::fopen(InputPath().c_str(), "wb");
  if (Out == nullptr) __builtin_trap();
  if (Size > 0 && std::fwrite(Data, 1, Size, Out) != Size) __builtin_trap();
  std::fclose(Out);
  const int Fd = open(InputPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (Fd < 0) __builtin_trap();
  std::map<std::string, std::string> Ours;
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
    for (const auto& [Name, Bytes] : ReadWithGsf()) {
      const auto Found = Ours.find(Name);
      if (Found != Ours.end() && Found->second != Bytes) __builtin_trap();
    }
  return 0;
}
