/*
 * Gives random access to the text of a dictd database stored as a plain file, as dictzip or as
 * plain gzip. The constructor picks the kind from the file's first two bytes. For gzip, the
 * constructor parses the header once and records where the deflate data starts, the chunk table
 * when an "RA" extra field exists, and the uncompressed size. Read checks the range against that
 * size and then takes one of three paths. It copies a plain file directly, inflates the covering
 * chunks one at a time through Chunk (which keeps the last inflated chunk), or pulls forward
 * through NextGzipPiece (which keeps only the latest 64 KiB piece of a single raw inflate stream).
 * All file access goes through ReadAt with pread, so calls share no file position.
 */
#include "publishing/DictzipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {

constexpr std::uint8_t GzipText = 1;
constexpr std::uint8_t GzipHeaderCrc = 2;
constexpr std::uint8_t GzipExtra = 4;
constexpr std::uint8_t GzipName = 8;
constexpr std::uint8_t GzipComment = 16;
// The gzip trailer is a CRC-32 followed by the uncompressed size modulo 2^32, four bytes each.
constexpr std::size_t GzipTrailer = 8;
// Compressed input is handed to the forward inflate in pieces of this size, and the text
// it produces is kept in pieces of the same size.
constexpr std::size_t GzipPiece = std::size_t{64} * 1024;

}  // namespace

TDictzipReader::TDictzipReader(const std::string& Path)
    : FPath(Path), FFile(::open(Path.c_str(), O_RDONLY | O_CLOEXEC)) {
  // Fail never returns, so every later step can rely on an open descriptor.
  if (FFile.Get() < 0) {
    Fail(ErrorCode::FileNotFound, "TDictzipReader.Create", std::strerror(errno));
  }
  struct stat Info {};
  if (::fstat(FFile.Get(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    Fail(ErrorCode::FileNotFound, "TDictzipReader.Create", "not a readable regular file");
  }
  FFileSize = static_cast<std::uint64_t>(Info.st_size);
  unsigned char Magic[2] = {0, 0};
  // A file shorter than two bytes keeps the zero magic and is read as plain text.
  if (FFileSize >= 2) ReadAt(Magic, 2, 0);
  if (Magic[0] == 0x1F && Magic[1] == 0x8B) {
    ParseGzipHeader();
  } else {
    FKind = TKind::Plain;
    FSize = FFileSize;
  }
}

TDictzipReader::~TDictzipReader() {
  if (FStream != nullptr) {
    inflateEnd(FStream);
    delete FStream;
  }
}

void TDictzipReader::Fail(int Code, const std::string& Place, const std::string& What) const {
  // Every failure names the file both in the message and as the exception's argument.
  Raise<EqlFileException>(Code, Place, FPath + ": " + What, FPath);
}

void TDictzipReader::ReadAt(void* Buffer, std::size_t Count, std::uint64_t At) const {
  auto* Out = static_cast<char*>(Buffer);
  while (Count > 0) {
    const ssize_t Got = ::pread(FFile.Get(), Out, Count, static_cast<off_t>(At));
    // A read interrupted by a signal is retried. Zero bytes means the file is shorter than the
    // range asked for.
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) {
      Fail(ErrorCode::FileNotFound, "TDictzipReader.Read",
           Got < 0 ? std::strerror(errno) : "the file ended early");
    }
    Out += Got;
    At += static_cast<std::uint64_t>(Got);
    Count -= static_cast<std::size_t>(Got);
  }
}

void TDictzipReader::ParseGzipHeader() {
  const char* Place = "TDictzipReader.ParseHeader";
  // A gzip file needs at least its 10-byte fixed header and its 8-byte trailer.
  if (FFileSize < 10 + GzipTrailer)
    Fail(ErrorCode::InvalidOffset, Place, "gzip header is truncated");
  // The longest header we look at: fixed part, extra field, and name and comment read
  // in steps below.
  std::string Fixed(12, '\0');
  // The check above guarantees 18 bytes, so all 12 are read: the fixed header plus the two-byte
  // extra length that follows it when the extra flag is set.
  ReadAt(Fixed.data(), std::min<std::uint64_t>(12, FFileSize), 0);
  const auto* H = reinterpret_cast<const unsigned char*>(Fixed.data());
  // Byte 2 is the compression method and byte 3 holds the flags. A flag outside the five known
  // ones would change the header layout in ways this parser cannot follow.
  if (H[2] != 8) Fail(ErrorCode::InvalidOffset, Place, "gzip compression method is not deflate");
  const std::uint8_t Flags = H[3];
  if ((Flags & ~(GzipText | GzipHeaderCrc | GzipExtra | GzipName | GzipComment)) != 0) {
    Fail(ErrorCode::InvalidOffset, Place, "gzip header has unknown flags");
  }
  std::uint64_t Pos = 10;
  bool HaveTable = false;
  if ((Flags & GzipExtra) != 0) {
    const std::uint16_t ExtraLength = ReadLE16(H + 10);
    Pos = 12;
    // The extra field must end before the trailer. For example, with a file size of 100 and
    // ExtraLength 90, 12 + 90 = 102 exceeds 92, so the file is refused.
    if (Pos + ExtraLength > FFileSize - GzipTrailer) {
      Fail(ErrorCode::InvalidOffset, Place, "gzip extra field runs past the end of the file");
    }
    std::string Extra(ExtraLength, '\0');
    ReadAt(Extra.data(), ExtraLength, Pos);
    Pos += ExtraLength;
    const auto* E = reinterpret_cast<const unsigned char*>(Extra.data());
    std::size_t At = 0;
    // Each subfield is two ID bytes, a two-byte length and that many data bytes. A tail of fewer
    // than four bytes is ignored.
    while (At + 4 <= Extra.size()) {
      const std::uint16_t FieldLength = ReadLE16(E + At + 2);
      if (At + 4 + FieldLength > Extra.size()) {
        Fail(ErrorCode::InvalidOffset, Place, "gzip extra subfield runs past the extra field");
      }
      const unsigned char* Field = E + At + 4;
      // The RA subfield holds the version, chunk length, chunk count and one compressed size per
      // chunk, all 16-bit little-endian. A later RA subfield replaces an earlier one's table.
      if (E[At] == 'R' && E[At + 1] == 'A') {
        if (FieldLength < 6)
          Fail(ErrorCode::InvalidOffset, Place, "dictzip chunk table is truncated");
        const std::uint16_t Version = ReadLE16(Field);
        FChunkLength = ReadLE16(Field + 2);
        const std::uint16_t Count = ReadLE16(Field + 4);
        if (Version != 1)
          Fail(ErrorCode::InvalidOffset, Place, "dictzip chunk table version is not 1");
        if (FChunkLength == 0) Fail(ErrorCode::InvalidOffset, Place, "dictzip chunk length is 0");
        // For example, a count of 3 needs 6 + 6 = 12 bytes of field.
        if (6 + 2 * static_cast<std::size_t>(Count) > FieldLength) {
          Fail(ErrorCode::InvalidOffset, Place, "dictzip chunk count exceeds the chunk table");
        }
        FChunkSizes.resize(Count);
        for (std::size_t I = 0; I < Count; ++I) FChunkSizes[I] = ReadLE16(Field + 6 + 2 * I);
        HaveTable = true;
      }
      At += 4 + FieldLength;
    }
  }
  // Name and comment end at a NUL; read them a piece at a time.
  for (const std::uint8_t Flag : {GzipName, GzipComment}) {
    if ((Flags & Flag) == 0) continue;
    // Reads up to 256 bytes at a time until the NUL is found; Pos then stands just after it.
    for (;;) {
      if (Pos >= FFileSize - GzipTrailer) {
        Fail(ErrorCode::InvalidOffset, Place, "gzip file name or comment is not terminated");
      }
      char Buffer[256];
      const std::size_t Want =
          static_cast<std::size_t>(std::min<std::uint64_t>(sizeof Buffer, FFileSize - Pos));
      ReadAt(Buffer, Want, Pos);
      const void* Nul = std::memchr(Buffer, 0, Want);
      if (Nul != nullptr) {
        Pos += static_cast<std::uint64_t>(static_cast<const char*>(Nul) - Buffer) + 1;
        break;
      }
      Pos += Want;
    }
  }
  // The optional header CRC is skipped, not checked.
  if ((Flags & GzipHeaderCrc) != 0) Pos += 2;
  if (Pos > FFileSize - GzipTrailer)
    Fail(ErrorCode::InvalidOffset, Place, "gzip header is truncated");
  FDataStart = Pos;

  unsigned char Trailer[4];
  // The file's last four bytes are the uncompressed size modulo 2^32.
  ReadAt(Trailer, 4, FFileSize - 4);
  const std::uint32_t TrailerSize = ReadLE32(Trailer);

  if (!HaveTable) {
    FKind = TKind::Gzip;
    FSize = TrailerSize;
    return;
  }
  FKind = TKind::Dictzip;
  // Chunks follow one another from the end of the header, so each offset is the sum of the sizes
  // before it. For example, sizes 100 and 80 with data at 20 give offsets 20 and 120.
  FChunkOffsets.resize(FChunkSizes.size());
  std::uint64_t Offset = FDataStart;
  for (std::size_t I = 0; I < FChunkSizes.size(); ++I) {
    FChunkOffsets[I] = Offset;
    Offset += FChunkSizes[I];
  }
  if (Offset > FFileSize - GzipTrailer) {
    Fail(ErrorCode::InvalidOffset, Place, "dictzip chunk table runs past the end of the file");
  }
  if (FChunkSizes.empty()) {
    if (TrailerSize != 0)
      Fail(ErrorCode::InvalidOffset, Place, "dictzip file has text but no chunks");
    FSize = 0;
    return;
  }
  // The trailer holds the size modulo 2^32; the chunk table places it within one chunk,
  // and a chunk is shorter than 2^32, so together they give the exact size.
  const std::uint64_t Full = static_cast<std::uint64_t>(FChunkSizes.size() - 1) * FChunkLength;
  // The uint32 subtraction recovers the last chunk's length even for text of 4 GB or more. For
  // example, with chunk length 58315 and 3 chunks, Full is 116630; a trailer of 140000 then gives
  // 23370, and FSize becomes 140000.
  const std::uint64_t LastLength =
      static_cast<std::uint32_t>(TrailerSize - static_cast<std::uint32_t>(Full));
  // A last chunk of zero bytes, or longer than a chunk, means the trailer and the table disagree.
  if (LastLength == 0 || LastLength > FChunkLength) {
    Fail(ErrorCode::InvalidOffset, Place, "gzip trailer size does not fit the dictzip chunk table");
  }
  FSize = Full + LastLength;
}

const std::string& TDictzipReader::Chunk(std::size_t Index) {
  // Consecutive reads inside one chunk hit this cache, so reading forward inflates each chunk
  // once.
  if (Index == FCachedChunk) return FChunkText;
  // Every chunk but the last inflates to the full chunk length; the last inflates to what remains.
  // With the numbers above, chunk 2 expects 140000 - 116630 = 23370 bytes.
  const std::size_t Expected =
      Index + 1 < FChunkSizes.size()
          ? FChunkLength
          : static_cast<std::size_t>(FSize - static_cast<std::uint64_t>(Index) * FChunkLength);
  std::string Packed(FChunkSizes[Index], '\0');
  ReadAt(Packed.data(), Packed.size(), FChunkOffsets[Index]);
  // The cache is cleared before FChunkText is overwritten, so a failed inflate never leaves
  // damaged text marked as cached.
  FCachedChunk = SIZE_MAX;
  // One byte more than expected, so that a chunk that inflates too far is seen.
  FChunkText.resize(Expected + 1);
  z_stream Stream{};
  // Negative window bits select raw deflate, since the offsets point at bare deflate data past the
  // gzip header. Each chunk gets a fresh stream because chunks inflate independently.
  if (inflateInit2(&Stream, -MAX_WBITS) != Z_OK) {
    Fail(ErrorCode::Unexpected, "TDictzipReader.Chunk", "zlib cannot start");
  }
  Stream.next_in = reinterpret_cast<Bytef*>(Packed.data());
  Stream.avail_in = static_cast<uInt>(Packed.size());
  Stream.next_out = reinterpret_cast<Bytef*>(FChunkText.data());
  Stream.avail_out = static_cast<uInt>(FChunkText.size());
  // One call inflates the whole chunk. A middle chunk stops with Z_OK or Z_BUF_ERROR when its
  // input runs out, and the final chunk with Z_STREAM_END; the exact byte count is what decides
  // success.
  const int Result = inflate(&Stream, Z_SYNC_FLUSH);
  const std::size_t Produced = FChunkText.size() - Stream.avail_out;
  inflateEnd(&Stream);
  if ((Result != Z_OK && Result != Z_STREAM_END && Result != Z_BUF_ERROR) || Produced != Expected) {
    Fail(ErrorCode::InvalidBlock, "TDictzipReader.Chunk",
         "dictzip chunk " + std::to_string(Index) + " does not inflate to " +
             std::to_string(Expected) + " bytes");
  }
  FChunkText.resize(Expected);
  FCachedChunk = Index;
  return FChunkText;
}

void TDictzipReader::RestartGzip() {
  // The stream is allocated on first use and reused after that. inflateEnd releases the old state
  // before the struct is reset.
  if (FStream == nullptr) {
    FStream = new z_stream{};
  } else {
    inflateEnd(FStream);
    *FStream = z_stream{};
  }
  if (inflateInit2(FStream, -MAX_WBITS) != Z_OK) {
    Fail(ErrorCode::Unexpected, "TDictzipReader.Restart", "zlib cannot start");
  }
  // Input restarts at the first deflate byte and the piece is emptied, so the next piece starts at
  // text offset 0.
  FStreamInput = FDataStart;
  FPiece.clear();
  FPieceStart = 0;
  FStreamEnded = false;
}

void TDictzipReader::NextGzipPiece() {
  const char* Place = "TDictzipReader.Inflate";
  // The new piece follows the old one in the text. For example, after a 65536-byte piece starting
  // at 0, the next starts at 65536.
  FPieceStart += FPiece.size();
  FPiece.resize(GzipPiece);
  std::size_t Produced = 0;
  while (Produced < GzipPiece && !FStreamEnded) {
    if (FStream->avail_in == 0) {
      // Compressed input stops before the trailer. Running out before the stream ends means the
      // data is cut short.
      const std::uint64_t Left = FFileSize - GzipTrailer - FStreamInput;
      if (Left == 0) Fail(ErrorCode::InvalidBlock, Place, "gzip data ends before its stream does");
      FPacked.resize(static_cast<std::size_t>(std::min<std::uint64_t>(Left, GzipPiece)));
      ReadAt(FPacked.data(), FPacked.size(), FStreamInput);
      FStreamInput += FPacked.size();
      FStream->next_in = reinterpret_cast<Bytef*>(FPacked.data());
      FStream->avail_in = static_cast<uInt>(FPacked.size());
    }
    FStream->next_out = reinterpret_cast<Bytef*>(FPiece.data() + Produced);
    FStream->avail_out = static_cast<uInt>(GzipPiece - Produced);
    const int Result = inflate(FStream, Z_NO_FLUSH);
    // Produced counts every byte written into this piece so far, across passes of the loop.
    Produced = GzipPiece - FStream->avail_out;
    if (Result == Z_STREAM_END) {
      FStreamEnded = true;
    } else if (Result != Z_OK) {
      Fail(ErrorCode::InvalidBlock, Place, "gzip data is damaged");
    }
  }
  FPiece.resize(Produced);
  // The inflated text may never exceed the trailer's size, and once the stream ends it must equal
  // it exactly.
  if (FPieceStart + Produced > FSize || (FStreamEnded && FPieceStart + Produced != FSize)) {
    Fail(ErrorCode::InvalidBlock, Place, "gzip data does not inflate to the size in its trailer");
  }
}

std::string TDictzipReader::Read(std::uint64_t Offset, std::uint64_t Length) {
  // Offset + Length is never computed, so the check cannot overflow.
  if (Offset > FSize || Length > FSize - Offset) {
    Fail(ErrorCode::InvalidOffset, "TDictzipReader.Read",
         "range " + std::to_string(Offset) + "+" + std::to_string(Length) +
             " lies outside the text of " + std::to_string(FSize) + " bytes");
  }
  std::string Out;
  // An empty read returns before any inflating, even at an Offset equal to FSize.
  if (Length == 0) return Out;
  Out.reserve(static_cast<std::size_t>(Length));
  switch (FKind) {
    case TKind::Plain:
      Out.resize(static_cast<std::size_t>(Length));
      ReadAt(Out.data(), Out.size(), Offset);
      break;
    case TKind::Dictzip: {
      const std::uint64_t End = Offset + Length;
      for (std::uint64_t At = Offset; At < End;) {
        // Finds the chunk from the text offset. With chunk length 58315, offset 60000 lies in
        // chunk 1 at position 1685.
        const std::size_t Index = static_cast<std::size_t>(At / FChunkLength);
        const std::string& Text = Chunk(Index);
        const std::uint64_t ChunkStart = static_cast<std::uint64_t>(Index) * FChunkLength;
        const std::size_t From = static_cast<std::size_t>(At - ChunkStart);
        const std::size_t Take =
            static_cast<std::size_t>(std::min<std::uint64_t>(Text.size() - From, End - At));
        Out.append(Text, From, Take);
        At += Take;
      }
      break;
    }
    case TKind::Gzip: {
      // Only a backward read restarts. A read at or beyond the current piece keeps inflating
      // forward, overwriting the pieces in between.
      if (FStream == nullptr || Offset < FPieceStart) RestartGzip();
      const std::uint64_t End = Offset + Length;
      std::uint64_t At = Offset;
      while (At < End) {
        if (At >= FPieceStart + FPiece.size()) {
          // Needing another piece after the stream has ended means the range reaches past the text
          // that inflated.
          if (FStreamEnded) {
            Fail(ErrorCode::InvalidBlock, "TDictzipReader.Read", "gzip data ends before its size");
          }
          NextGzipPiece();
          continue;
        }
        const std::size_t From = static_cast<std::size_t>(At - FPieceStart);
        const std::size_t Take =
            static_cast<std::size_t>(std::min<std::uint64_t>(FPiece.size() - From, End - At));
        Out.append(FPiece, From, Take);
        At += Take;
      }
      break;
    }
  }
  return Out;
}

}  // namespace quillon
