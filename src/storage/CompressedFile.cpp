#include "storage/CompressedFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

constexpr const char* PlaceCreate = "TCompressedFile.Create";
constexpr const char* PlaceGetBlockOffset = "TCompressedFile.GetBlockOffset";
constexpr const char* PlaceRead = "TCompressedFile.Read";
constexpr const char* PlaceAppend = "TCompressedFile.Append";
constexpr const char* PlaceBeginUpdate = "TCompressedFile.BeginUpdate";
constexpr const char* MessageLastRecord = "The last record has not the right size.";
constexpr const char* MessageWrongSize = "The uncompressed block has wrong size.";

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

// Number of blocks a byte space of Size bytes occupies.
std::int64_t BlockCount(std::int32_t Size, std::int32_t BlockSize) {
  return (static_cast<std::int64_t>(Size) + BlockSize - 1) / BlockSize;
}

bool ValidBlockSize(std::int32_t BlockSize) {
  return BlockSize > 0 && BlockSize <= TCompressedFile::MaxBlockSize;
}

}  // namespace

double NowAsDateTime() {
  using namespace std::chrono;
  const auto Now = system_clock::now();
  const std::time_t Seconds = system_clock::to_time_t(Now);
  std::tm Local{};
  localtime_r(&Seconds, &Local);
  const double SubSecond = duration<double>(Now - system_clock::from_time_t(Seconds)).count();
  // 25569 days lie between 30 December 1899 and 1 January 1970.
  const double LocalSeconds = static_cast<double>(Seconds) + Local.tm_gmtoff + SubSecond;
  return 25569.0 + LocalSeconds / 86400.0;
}

TCompressedFile::TCompressedFile(TStream* IndexStream, TStream* DataStream)
    : FIndexStream(IndexStream), FDataStream(DataStream) {
  if (!FIndexStream) return;
  unsigned char Header[HeaderSize];
  FIndexStream->SetPosition(0);
  FIndexStream->ReadBuffer(Header, HeaderSize);
  FBlockSize = ReadLE32s(Header);
  FSize = ReadLE32s(Header + 4);
  FCreated = ReadLEDouble(Header + 8);
  FUpdated = ReadLEDouble(Header + 16);
  if (!ValidBlockSize(FBlockSize))
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceCreate,
                            "Invalid block size: " + std::to_string(FBlockSize));
  if (FSize < 0)
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceCreate,
                            "Invalid size: " + std::to_string(FSize));
  // An interrupted update may leave entries beyond those Size needs; fewer is damage.
  if (FIndexStream->GetSize() < HeaderSize + 4 * BlockCount(FSize, FBlockSize))
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceCreate,
                            "The block table is shorter than the size needs.");
  // The blocks lie side by side in the data and none expands beyond DCL's ratio, so a
  // Size the data cannot hold is damage. Trusted, it would let a locator within it ask
  // a reader for gigabytes of buffer that no block can fill.
  if (FDataStream != nullptr) {
    const std::int64_t DataSize = FDataStream->GetSize();
    const std::int64_t Most = TCompress::MaxExpandedSize(
        static_cast<std::int32_t>(std::clamp<std::int64_t>(DataSize, 0, Int32Max)));
    if (FSize > Most)
      Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceCreate,
                              "The block table gives a size of " + std::to_string(FSize) +
                                  " bytes; its " + std::to_string(DataSize) +
                                  " bytes of data expand to at most " + std::to_string(Most) + ".");
  }
}

TCompressedFile::TCompressedFile(TStream* IndexStream, std::int32_t BlockSize, TStream* DataStream)
    : FIndexStream(IndexStream), FDataStream(DataStream) {
  if (!FIndexStream || !FDataStream)
    Raise<EqlFileException>(ErrorCode::ReadOnly, PlaceCreate, "A stream is missing.");
  if (!ValidBlockSize(BlockSize))
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceCreate,
                            "Invalid block size: " + std::to_string(BlockSize));
  FIndexStream->SetSize(0);
  FDataStream->SetSize(0);
  FBlockSize = BlockSize;
  FCreated = NowAsDateTime();
  FUpdated = FCreated;
  WriteHeader();
}

void TCompressedFile::WriteHeader() {
  unsigned char Header[HeaderSize];
  WriteLE32(Header, static_cast<std::uint32_t>(FBlockSize));
  WriteLE32(Header + 4, static_cast<std::uint32_t>(FSize));
  WriteLEDouble(Header + 8, FCreated);
  WriteLEDouble(Header + 16, FUpdated);
  FIndexStream->SetPosition(0);
  FIndexStream->WriteBuffer(Header, HeaderSize);
}

TBlockPlace TCompressedFile::GetBlockOffset(std::int32_t Block) {
  LayAll();
  if (Block < 0 || !FIndexStream || !FDataStream)
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceGetBlockOffset, MessageLastRecord);
  unsigned char Entries[8];
  std::int32_t Got = 0;
  const std::int64_t At = 4 * static_cast<std::int64_t>(Block);
  if (!TableEntries(At, Entries, Got)) {
    FIndexStream->SetPosition(HeaderSize + At);
    // A short read at the end of the stream may come in pieces; collect up to 8 bytes.
    while (Got < 8) {
      const std::int32_t N = FIndexStream->Read(Entries + Got, 8 - Got);
      if (N <= 0) break;
      Got += N;
    }
  }
  const std::int64_t DataSize = FDataStream->GetSize();
  TBlockPlace Place;
  std::int64_t End;
  if (Got == 8) {
    Place.Offset = ReadLE32s(Entries);
    End = ReadLE32s(Entries + 4);
  } else if (Got == 4) {
    Place.Offset = ReadLE32s(Entries);
    End = DataSize;
  } else {
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceGetBlockOffset, MessageLastRecord);
  }
  if (Place.Offset < 0 || End < Place.Offset || End > DataSize || End > Int32Max)
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceGetBlockOffset,
                            "Block " + std::to_string(Block) + " lies outside the data.");
  Place.Length = static_cast<std::int32_t>(End - Place.Offset);
  return Place;
}

bool TCompressedFile::TableEntries(std::int64_t At, unsigned char* Out, std::int32_t& Got) {
  // Writing changes the table.
  if (FUpdating) return false;
  if (FTableBytes < 0) {
    const std::int64_t Bytes = FIndexStream->GetSize() - HeaderSize;
    if (Bytes < 0 || Bytes / TableChunk >= MaxTableChunks) return false;
    FTableBytes = Bytes;
    FTableChunks.assign(static_cast<std::size_t>((Bytes + TableChunk - 1) / TableChunk), {});
    FTableLoaded.assign(FTableChunks.size(), false);
  }
  Got = 0;
  while (Got < 8 && At + Got < FTableBytes) {
    const auto Index = static_cast<std::size_t>((At + Got) / TableChunk);
    std::string& Chunk = FTableChunks[Index];
    const std::int64_t Start = static_cast<std::int64_t>(Index) * TableChunk;
    if (!FTableLoaded[Index]) {
      // What a short read does not give is not kept.
      Chunk = FIndexStream->ReadAt(
          HeaderSize + Start,
          static_cast<std::int32_t>(std::min<std::int64_t>(TableChunk, FTableBytes - Start)));
      FTableLoaded[Index] = true;
    }
    const std::int64_t Within = At + Got - Start;
    if (Within >= static_cast<std::int64_t>(Chunk.size())) break;
    const auto N = static_cast<std::int32_t>(
        std::min<std::int64_t>(8 - Got, static_cast<std::int64_t>(Chunk.size()) - Within));
    std::memcpy(Out + Got, Chunk.data() + Within, static_cast<std::size_t>(N));
    Got += N;
  }
  return true;
}

void TCompressedFile::ReleaseReadBuffers() {
  FExpandedBlock = -1;
  FExpandedLength = 0;
  FExpandedComplete = false;
  FExpandedCapacity = 0;
  // Swapping with empty strings gives the memory back; clear() would keep it.
  std::string().swap(FExpanded);
  std::string().swap(FExpandedPacked);
  if (!FUpdating) std::string().swap(FPacked);
}

void TCompressedFile::ForgetTable() {
  FTableBytes = -1;
  FTableChunks.clear();
  FTableChunks.shrink_to_fit();
  FTableLoaded.clear();
  FTableLoaded.shrink_to_fit();
}

std::int32_t TCompressedFile::Read(void* Buffer, std::int32_t Offset, std::int32_t Count) {
  if (!FIndexStream || !FDataStream) return 0;
  if (Offset < 0 || Count < 0)
    Raise<EqlFileException>(
        ErrorCode::InvalidOffset, PlaceRead,
        "Negative offset or count: " + std::to_string(Offset) + ", " + std::to_string(Count));
  if (Count == 0) return 0;
  LayAll();
  if (static_cast<std::int64_t>(Offset) + Count > WrittenSize())
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceRead,
                            "Range " + std::to_string(Offset) + "+" + std::to_string(Count) +
                                " lies beyond the " + std::to_string(WrittenSize()) +
                                " bytes written.");
  auto* Out = static_cast<char*>(Buffer);
  std::int32_t Block = Offset / FBlockSize;
  std::int32_t Skip = Offset % FBlockSize;
  std::int32_t Remaining = Count;
  while (Remaining > 0) {
    // A whole block wanted in full is expanded straight into the caller's buffer; a part
    // of a block comes from FExpanded, which holds a prefix of one block: expanded again
    // only for another block or for bytes past the prefix.
    const bool Whole = Skip == 0 && Remaining >= FBlockSize;
    // Every block but the last expands to exactly BlockSize bytes. A last block longer
    // than Size says is left over from an interrupted update; only its first bytes count.
    const std::int32_t Expected = static_cast<std::int32_t>(
        std::min<std::int64_t>(FBlockSize, FSize - static_cast<std::int64_t>(Block) * FBlockSize));
    // The bytes of this block the read needs, counted from the block's start.
    const std::int32_t Needed =
        static_cast<std::int32_t>(std::min<std::int64_t>(Expected, std::int64_t{Skip} + Remaining));
    char* Target = Whole ? Out : FExpanded.data();
    std::int32_t Expanded = FExpandedLength;
    if (Whole || Block != FExpandedBlock || (!FExpandedComplete && Expanded < Needed)) {
      bool Complete = true;
      std::int32_t More = -1;
      try {
        // Bytes past the prefix held: the expansion goes on where it stopped, when the
        // compressor still can.
        if (!Whole && Block == FExpandedBlock)
          More = FCompressor.ExpandMore(FExpandedPacked.data(),
                                        static_cast<std::int32_t>(FExpandedPacked.size()),
                                        FExpanded.data(), FExpandedCapacity,
                                        Needed < Expected ? Needed : FExpandedCapacity, Complete);
        if (More >= 0) {
          Expanded = More;
        } else {
          const TBlockPlace Place = GetBlockOffset(Block);
          // A part of a block is expanded from a copy of its own, which the expansion
          // may go on from later.
          std::string& Packed = Whole ? FPacked : FExpandedPacked;
          if (!Whole) FExpandedBlock = -1;
          Packed.resize(static_cast<std::size_t>(Place.Length));
          FDataStream->SetPosition(Place.Offset);
          FDataStream->ReadBuffer(Packed.data(), Place.Length);
          // The scratch buffer is no larger than the block's compressed bytes can expand
          // to, so a tiny hostile file cannot make us allocate a block size of 16 MiB.
          std::int32_t Capacity = FBlockSize;
          // Only a read reaching the block's end expands it to its end, where its size is
          // checked; a read of its start stops soon after the bytes it needs.
          std::int32_t Wanted = Capacity;
          if (!Whole) {
            Capacity = static_cast<std::int32_t>(
                std::min<std::int64_t>(FBlockSize, TCompress::MaxExpandedSize(Place.Length)));
            if (FExpanded.size() < static_cast<std::size_t>(Capacity))
              FExpanded.resize(static_cast<std::size_t>(Capacity));
            Target = FExpanded.data();
            FExpandedCapacity = Capacity;
            if (Needed < Expected) Wanted = Needed;
          }
          Expanded = FCompressor.ExpandPrefix(Packed.data(), Place.Length, Target, Capacity, Wanted,
                                              Complete);
        }
      } catch (EqlFileException& Error) {
        if (!Whole) FExpandedBlock = -1;
        Error.AddPlace(PlaceRead);
        throw;
      }
      if (Expanded < (Complete ? Expected : Needed)) {
        if (!Whole) FExpandedBlock = -1;
        Raise<EqlFileException>(ErrorCode::InvalidBlock, PlaceRead, MessageWrongSize);
      }
      if (!Whole) {
        FExpandedBlock = Block;
        FExpandedLength = Expanded;
        FExpandedComplete = Complete;
      }
    }
    const std::int32_t Piece = std::min(Remaining, Expanded - Skip);
    if (Target != Out) std::memcpy(Out, Target + Skip, static_cast<std::size_t>(Piece));
    Out += Piece;
    Remaining -= Piece;
    Skip = 0;
    ++Block;
  }
  return Count;
}

void TCompressedFile::EmptyBuffer() {
  // Whatever changes the blocks empties the buffer first or last.
  FExpandedBlock = -1;
  FExpandedComplete = false;
  FBuffer.clear();
  FBufferPos = 0;
  FReloadedSize = 0;
  FReloadedOffset = 0;
}

void TCompressedFile::DoBeginUpdate(bool Rewrite) {
  if (!FIndexStream || !FDataStream)
    Raise<EqlFileException>(ErrorCode::ReadOnly, PlaceBeginUpdate, "A stream is missing.");
  // The buffer grows with what is appended, up to one block.
  EmptyBuffer();
  ForgetTable();
  FBuffer.reserve(static_cast<std::size_t>(std::min(FBlockSize, 65536)));
  if (Rewrite) {
    FIndexStream->SetSize(HeaderSize);
    FDataStream->SetSize(0);
    FSize = 0;
  } else {
    // Entries beyond those Size needs are left from an interrupted update; new blocks
    // are entered after the ones Size counts.
    FIndexStream->SetSize(HeaderSize + 4 * BlockCount(FSize, FBlockSize));
    const std::int32_t Partial = FSize % FBlockSize;
    if (Partial > 0) {
      const TBlockPlace Place = GetBlockOffset(FSize / FBlockSize);
      FBuffer.resize(static_cast<std::size_t>(Partial));
      Read(FBuffer.data(), FSize - Partial, Partial);
      FReloadedSize = Place.Length;
      FReloadedOffset = Place.Offset;
      FBufferPos = Partial;
    }
  }
  FPendingBytes = 0;
  if (FWorkers > 0) FPipeline = std::make_unique<TParallelCompress>(FWorkers, 2 * FWorkers);
  FUpdating = true;
}

void TCompressedFile::WriteBuffer() {
  // A reloaded partial block is rewritten in place before anything follows it, and the
  // last, partial block of an update is written after all the others: both here.
  if (FPipeline == nullptr || FReloadedSize > 0 || FBufferPos < FBlockSize) {
    LayAll();
    FCompressor.Compress(FBuffer.data(), FBufferPos, FPacked);
    LayBlock(FPacked);
    EmptyBuffer();
    return;
  }
  while (FPipeline->Full()) LayNext(true);
  FPendingBytes += FBufferPos;
  FPipeline->Submit(std::move(FBuffer));
  FBuffer = std::string();
  FBuffer.reserve(static_cast<std::size_t>(std::min(FBlockSize, 65536)));
  EmptyBuffer();
  while (LayNext(false)) {
  }
}

void TCompressedFile::LayBlock(const std::string& Packed) {
  const std::int64_t Position =
      FReloadedSize > 0 ? FReloadedOffset : FDataStream->Seek(0, TSeekOrigin::End);
  if (Position + static_cast<std::int64_t>(Packed.size()) > Int32Max)
    Raise<EqlFileException>(ErrorCode::InvalidOffset, PlaceAppend, "The data would exceed 2 GB.");
  FDataStream->SetPosition(Position);
  FDataStream->WriteBuffer(Packed.data(), static_cast<std::int32_t>(Packed.size()));
  if (FReloadedSize == 0) {
    const std::int64_t Block = WrittenSize() / FBlockSize;
    unsigned char Entry[4];
    WriteLE32(Entry, static_cast<std::uint32_t>(Position));
    FIndexStream->SetPosition(HeaderSize + 4 * Block);
    FIndexStream->WriteBuffer(Entry, 4);
  }
}

bool TCompressedFile::LayNext(bool Wait) {
  if (FPipeline == nullptr) return false;
  // Every block handed to the workers is a full one.
  try {
    if (!FPipeline->Next(FPacked, Wait)) return false;
  } catch (...) {
    FPendingBytes -= FBlockSize;
    throw;
  }
  LayBlock(FPacked);
  FPendingBytes -= FBlockSize;
  return true;
}

void TCompressedFile::LayAll() {
  while (LayNext(true)) {
  }
}

std::int32_t TCompressedFile::Append(const void* Buffer, std::int32_t Count) {
  if (!FUpdating)
    Raise<EqlFileException>(ErrorCode::ReadOnly, PlaceAppend,
                            "BeginUpdate must be called before Append");
  if (Count < 0 || static_cast<std::int64_t>(FSize) + Count > Int32Max)
    Raise<EqlFileException>(
        ErrorCode::InvalidOffset, PlaceAppend,
        "Cannot append " + std::to_string(Count) + " bytes to " + std::to_string(FSize) + ".");
  const std::int32_t Start = FSize;
  const auto* In = static_cast<const char*>(Buffer);
  std::int32_t Left = Count;
  while (Left > 0) {
    const std::int32_t Piece = std::min(Left, FBlockSize - FBufferPos);
    FBuffer.append(In, static_cast<std::size_t>(Piece));
    FBufferPos += Piece;
    FSize += Piece;
    In += Piece;
    Left -= Piece;
    if (FBufferPos == FBlockSize) WriteBuffer();
  }
  return Start;
}

void TCompressedFile::DoEndUpdate() {
  // Leave update mode whatever happens: a failed write must not keep the file open
  // for appending with a half-written buffer.
  struct TLeave {
    TCompressedFile& File;
    ~TLeave() {
      File.FUpdating = false;
      // Blocks still with the workers after a failure are dropped unwritten.
      File.FPipeline.reset();
      File.FPendingBytes = 0;
      File.FBuffer.clear();
      File.FBuffer.shrink_to_fit();
      File.EmptyBuffer();
      File.ForgetTable();
    }
  } Leave{*this};
  LayAll();
  if (FBufferPos > 0) WriteBuffer();
  FUpdated = NowAsDateTime();
  WriteHeader();
}

void TCompressedFile::Clear() {
  // Starting a rewrite never reads the old last block, so a damaged file can be cleared.
  BeginUpdate(true);
  try {
    EmptyBuffer();
    FDataStream->SetSize(0);
    FIndexStream->SetSize(HeaderSize);
    FSize = 0;
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace quillon
