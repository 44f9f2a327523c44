#pragma once
// Dictzip and gzip files made in memory with zlib, for tests that need many small
// chunks or a damaged chunk table. The layout is dictzip's: a gzip header whose extra
// field "RA" holds version 1, the chunk length, the chunk count and each chunk's
// compressed size; the chunks are one raw deflate stream fully flushed after each chunk.

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon::test {

// Offset of the first chunk size in a file from MakeDictzip.
inline constexpr std::size_t DictzipSizesAt = 22;
// Offsets of the version, chunk length and chunk count.
inline constexpr std::size_t DictzipVersionAt = 16;
inline constexpr std::size_t DictzipChunkLengthAt = 18;
inline constexpr std::size_t DictzipChunkCountAt = 20;

inline void PutLE16(std::string& Out, std::size_t Value) {
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>((Value >> 8) & 0xFF);
}
inline void PutLE32(std::string& Out, std::uint32_t Value) {
  PutLE16(Out, Value & 0xFFFF);
  PutLE16(Out, Value >> 16);
}

inline std::string MakeDictzip(const std::string& Text, std::size_t ChunkLength) {
  z_stream Stream{};
  if (deflateInit2(&Stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::vector<std::string> Chunks;
  for (std::size_t At = 0; At < Text.size(); At += ChunkLength) {
    const std::string Piece = Text.substr(At, ChunkLength);
    const bool Last = At + ChunkLength >= Text.size();
    std::string Packed(Piece.size() * 2 + 64, '\0');
    Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Piece.data()));
    Stream.avail_in = static_cast<uInt>(Piece.size());
    Stream.next_out = reinterpret_cast<Bytef*>(Packed.data());
    Stream.avail_out = static_cast<uInt>(Packed.size());
    deflate(&Stream, Last ? Z_FINISH : Z_FULL_FLUSH);
    Packed.resize(Packed.size() - Stream.avail_out);
    Chunks.push_back(Packed);
  }
  deflateEnd(&Stream);
  std::string Out = {'\x1f', '\x8b', '\x08', '\x04', 0, 0, 0, 0, 0, '\x03'};
  PutLE16(Out, 4 + 6 + 2 * Chunks.size());
  Out += "RA";
  PutLE16(Out, 6 + 2 * Chunks.size());
  PutLE16(Out, 1);
  PutLE16(Out, ChunkLength);
  PutLE16(Out, Chunks.size());
  for (const auto& Chunk : Chunks) PutLE16(Out, Chunk.size());
  for (const auto& Chunk : Chunks) Out += Chunk;
  PutLE32(Out, static_cast<std::uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(Text.data()), Text.size())));
  PutLE32(Out, static_cast<std::uint32_t>(Text.size()));
  return Out;
}

// A plain gzip file (no chunk table), as gzip writes it.
inline std::string MakeGzip(const std::string& Text) {
  z_stream Stream{};
  if (deflateInit2(&Stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string Out(Text.size() + Text.size() / 2 + 128, '\0');
  Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Text.data()));
  Stream.avail_in = static_cast<uInt>(Text.size());
  Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
  Stream.avail_out = static_cast<uInt>(Out.size());
  deflate(&Stream, Z_FINISH);
  Out.resize(Out.size() - Stream.avail_out);
  deflateEnd(&Stream);
  return Out;
}

}  // namespace quillon::test
