// Compound files: any bytes must open through the read-only container and give up
// every stream, those of its storages included, or raise the program's exceptions. Element sizes
// are checked against the file before anything is allocated for them.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"

using namespace quillon;

namespace {

const std::string& InputPath() {
  static const std::string Path = "/tmp/quillon-compound-fuzz-" + std::to_string(getpid());
  return Path;
}

void WriteInput(const std::uint8_t* Data, std::size_t Size) {
  FILE* File = std::fopen(InputPath().c_str(), "wb");
  if (File == nullptr) __builtin_trap();
  if (Size > 0 && std::fwrite(Data, 1, Size, File) != Size) __builtin_trap();
  std::fclose(File);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  WriteInput(Data, Size);
  // Both modes: kept open (one parse), and reopened for every operation.
  for (const bool KeepOpen : {true, false}) {
    try {
      TiStgStreamLoader Loader(InputPath(), false, KeepOpen);
      for (const auto& Info : Loader.GetStreamNames()) {
        if (Info.Size < 0 || static_cast<std::size_t>(Info.Size) > Size) __builtin_trap();
        if (!IsSafeStreamName(Info.Name)) continue;
        auto Stream = Loader.OpenStream(Info.Name);
        Stream->SetKey(StreamKey);
        const std::string Bytes = Stream->ReadToEnd();
        if (static_cast<std::int64_t>(Bytes.size()) != Info.Size) __builtin_trap();
        Stream->SetPosition(Info.Size / 2);
        char Piece[16];
        (void)Stream->Read(Piece, sizeof Piece);
        Loader.FreeStream(Stream);
      }
      // Streams of storages (the names of the nested seed): the walk down checks what
      // it reads as the listing does.
      for (const AnsiString& Name :
           {AnsiString("pictures/a.gif"), AnsiString("pictures/deeper/b.gif")}) {
        if (!Loader.StreamExists(Name)) continue;
        auto Stream = Loader.OpenStream(Name);
        (void)Stream->ReadToEnd();
        Loader.FreeStream(Stream);
      }
    } catch (const EQuillonException&) {
      // A correct answer to garbage.
    }
  }
  return 0;
}
