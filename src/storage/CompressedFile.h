#pragma once
// A byte space stored as independently imploded blocks of a fixed uncompressed size:
// a block-table stream (a 24-byte header and one offset per block) and a data stream
// holding the blocks one after another. Any range is read by expanding only the blocks
// it touches. Layout: docs/formats/compressed-file.md.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "storage/BaseFile.h"
#include "storage/Compress.h"
#include "storage/ParallelCompress.h"

namespace quillon {

// Where one block lies in the data stream.
struct TBlockPlace {
  std::int32_t Offset = 0;
  std::int32_t Length = 0;  // compressed length in bytes
};

// All failures are EqlFileException with severity 0: 22101 for a damaged header or
// block table and for ranges outside the byte space, 22102 for a block whose content
// is damaged or expands to the wrong size, 22103 for writing outside an update. Stream
// errors (EStreamError) propagate. Neither stream is owned; both must outlive the file.
class TCompressedFile final : public TAppendFile {
 public:
  // Largest block size accepted; publications the program creates use 32768.
  static constexpr std::int32_t MaxBlockSize = 16 * 1024 * 1024;
  static constexpr std::int32_t HeaderSize = 24;

  // Opens an existing byte space: reads the 24-byte header from the start of
  // IndexStream (EStreamError when it is shorter). Raises 22101 ("TCompressedFile.Create")
  // when the block size lies outside 1..MaxBlockSize, Size is negative, the table holds
  // fewer entries than Size needs or Size is more than the data stream's bytes can expand
  // to (TCompress::MaxExpandedSize of its size), so GetSize never exceeds what the data
  // can hold. Without an IndexStream the header stays all zero and the file reads nothing.
  TCompressedFile(TStream* IndexStream, TStream* DataStream);
  // Creates an empty byte space: empties both streams and writes a fresh header with
  // Created and Updated set to now. Raises 22101 for a block size outside
  // 1..MaxBlockSize and 22103 when a stream is missing.
  TCompressedFile(TStream* IndexStream, std::int32_t BlockSize, TStream* DataStream);
  ~TCompressedFile() override = default;

  std::int32_t BlockSize() const { return FBlockSize; }
  // Local date and time as days since 30 December 1899, as stored.
  double Created() const { return FCreated; }
  double Updated() const { return FUpdated; }
  bool Updating() const { return FUpdating; }
  TStream* IndexStream() const { return FIndexStream; }
  TStream* DataStream() const { return FDataStream; }
  const TCompress& Compressor() const { return FCompressor; }
  // How many threads implode the blocks an update writes: 0 (the default) compresses on
  // the calling thread; N > 0 hands full blocks to N workers (at most 2 N blocks in
  // flight) and writes them in order, so the streams end up byte for byte as with 0.
  // Takes effect at the next BeginUpdate. With workers, Append may raise the failure
  // of compressing an earlier block.
  void SetCompressionWorkers(std::int32_t Workers) { FWorkers = Workers < 0 ? 0 : Workers; }
  std::int32_t CompressionWorkers() const { return FWorkers; }

  std::int32_t GetSize() override { return FSize; }

  // Copies Count bytes at Offset into Buffer; returns Count. Every block the range
  // touches is expanded, one whose start only is wanted just past the bytes needed; the
  // block the last read expanded is reused while it reaches far enough. While updating
  // with workers, first writes out every block handed to them. Returns 0 when a stream
  // is missing or Count is 0. Raises 22101 for a negative Offset or Count and for a
  // range reaching past the bytes held in written blocks (while updating, bytes still in
  // the buffer are not readable); 22102 when a block expanded to its end does not
  // expand to its size (a block read only in part is not checked beyond that part).
  std::int32_t Read(void* Buffer, std::int32_t Offset, std::int32_t Count) override;
  // Frees the expanded block and the compressed copies kept between reads (not the
  // update buffer).
  void ReleaseReadBuffers() override;

  // Where block Block lies, from the table; the last entry's block runs to the end of
  // the data stream. Raises 22101 ("TCompressedFile.GetBlockOffset") when the table
  // holds no entry for Block or the entry points outside the data or backwards.
  TBlockPlace GetBlockOffset(std::int32_t Block);

  // Adds Count bytes; every time the buffer holds BlockSize bytes it is written out as
  // a block. Returns the offset of the first byte in the byte space. Raises 22103
  // ("TCompressedFile.Append") outside BeginUpdate/EndUpdate and 22101 for a negative
  // Count or a byte space that would exceed 2 GB.
  std::int32_t Append(const void* Buffer, std::int32_t Count) override;

  // Empties the byte space: the data stream to 0 bytes, the table to its header.
  void Clear() override;

 protected:
  // Allocates the block buffer. Rewrite empties both streams; otherwise a partial last
  // block is expanded back into the buffer so that appending continues inside it.
  // Raises 22103 ("TCompressedFile.BeginUpdate") when a stream is missing.
  void DoBeginUpdate(bool Rewrite) override;
  // Writes out what the buffer holds, frees it and rewrites the header with Updated
  // set to now.
  void DoEndUpdate() override;

 private:
  // Copies up to 8 bytes of the block table from At (counted from the first entry) to
  // Out, Got of them, as a read of the index stream there gives them. Outside updates
  // the table is read in chunks of TableChunk bytes on first use and kept (a lookup
  // mostly needs one entry, a run of many lookups most of them); false while updating
  // or for a table of MaxTableChunks chunks or more: its entries are then read from the
  // stream.
  bool TableEntries(std::int64_t At, unsigned char* Out, std::int32_t& Got);
  void ForgetTable();
  void WriteHeader();
  // Writes the buffer out as a block: handed to the workers when there are any and the
  // block is a new full one, else compressed here.
  void WriteBuffer();
  // Writes Packed, the block that follows the WrittenSize() bytes already written: in
  // place of a reloaded partial block, else at the end with its table entry.
  void LayBlock(const std::string& Packed);
  // Writes the oldest block the workers finished (waiting for it with Wait); false when
  // none is pending (or, without Wait, none is done).
  bool LayNext(bool Wait);
  void LayAll();
  void EmptyBuffer();
  // Bytes of the byte space that lie in blocks already written.
  std::int32_t WrittenSize() const { return FSize - FBufferPos - FPendingBytes; }

  std::int32_t FBlockSize = 0;
  std::int32_t FSize = 0;
  double FCreated = 0;
  double FUpdated = 0;
  TStream* FIndexStream;
  TStream* FDataStream;
  TCompress FCompressor;
  std::string FBuffer;  // the block being filled; allocated only while updating
  std::int32_t FBufferPos = 0;
  bool FUpdating = false;
  // Compressed length and offset of the partial last block loaded back into FBuffer;
  // FReloadedSize 0 when the buffer will become a new block.
  std::int32_t FReloadedSize = 0;
  std::int32_t FReloadedOffset = 0;
  std::int32_t FWorkers = 0;
  // While updating with workers: the blocks handed to them, and their bytes.
  std::unique_ptr<TParallelCompress> FPipeline;
  std::int32_t FPendingBytes = 0;
  // The block table's bytes after the header (FTableBytes of them, -1: not yet sized),
  // in the chunks read so far.
  static constexpr std::int64_t TableChunk = 1024;
  static constexpr std::int64_t MaxTableChunks = 65536;
  std::int64_t FTableBytes = -1;
  std::vector<std::string> FTableChunks;
  std::vector<bool> FTableLoaded;
  // Scratch of Read and WriteBuffer, kept to avoid an allocation per block.
  std::string FPacked;
  std::string FExpanded;
  // The block whose first FExpandedLength bytes FExpanded holds, -1 for none; whole when
  // FExpandedComplete. Records read one after another mostly lie in one block, which is
  // then expanded once or a few times, each time only as far as the reads reach.
  std::int32_t FExpandedBlock = -1;
  std::int32_t FExpandedLength = 0;
  bool FExpandedComplete = false;
  // That block's compressed bytes, and the room its expansion had.
  std::string FExpandedPacked;
  std::int32_t FExpandedCapacity = 0;
};

// The current local date and time as days since 30 December 1899, the fraction being
// the time of day.
double NowAsDateTime();

}  // namespace quillon
