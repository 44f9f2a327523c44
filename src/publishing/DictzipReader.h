#pragma once
// Random access to the text of a dictd database: a plain file, a dictzip file (gzip
// whose "RA" extra field lists independently inflatable chunks) or, as a fallback, a
// plain gzip file read by inflating forward. Layout: docs/formats/dictd.md.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"

struct z_stream_s;

namespace quillon {

// Failures are EqlFileException whose message names the file: 22105 when the file
// cannot be opened or read; 22101 when the gzip header, the chunk table or the size in
// the trailer does not fit the file, and for reads outside the text; 22102 when a chunk
// or the gzip stream does not inflate to the size the table promises.
class TDictzipReader final {
 public:
  explicit TDictzipReader(const std::string& Path);
  ~TDictzipReader();
  TDictzipReader(const TDictzipReader&) = delete;
  TDictzipReader& operator=(const TDictzipReader&) = delete;

  enum class TKind { Plain, Dictzip, Gzip };
  TKind Kind() const { return FKind; }
  // Bytes of uncompressed text. For plain gzip this is the trailer's size (below 4 GB).
  std::uint64_t Size() const { return FSize; }
  std::uint32_t ChunkLength() const { return FChunkLength; }
  std::size_t ChunkCount() const { return FChunkOffsets.size(); }

  // Length bytes of text at Offset. Reading forward inflates each chunk once; a gzip
  // file without chunks restarts from its beginning when asked to read backwards.
  std::string Read(std::uint64_t Offset, std::uint64_t Length);

 private:
  void ParseGzipHeader();
  void ReadAt(void* Buffer, std::size_t Count, std::uint64_t At) const;
  const std::string& Chunk(std::size_t Index);
  void RestartGzip();
  void NextGzipPiece();
  [[noreturn]] void Fail(int Code, const std::string& Place, const std::string& What) const;

  std::string FPath;
  TFileDescriptor FFile;
  std::uint64_t FFileSize = 0;
  TKind FKind = TKind::Plain;
  std::uint64_t FSize = 0;
  // Dictzip: where each chunk's deflate data starts, its compressed length, and the one
  // chunk kept inflated.
  std::uint32_t FChunkLength = 0;
  std::vector<std::uint64_t> FChunkOffsets;
  std::vector<std::uint32_t> FChunkSizes;
  std::size_t FCachedChunk = SIZE_MAX;
  std::string FChunkText;
  // Plain gzip: the forward inflate and the piece of text it produced last.
  std::uint64_t FDataStart = 0;
  z_stream_s* FStream = nullptr;
  std::uint64_t FStreamInput = 0;  // compressed bytes handed to the stream so far
  std::string FPacked;             // compressed input the stream has not consumed yet
  std::string FPiece;
  std::uint64_t FPieceStart = 0;
  bool FStreamEnded = false;
};

}  // namespace quillon
