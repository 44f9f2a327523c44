/*
 * Reads and writes PNG images for tests, using zlib for compression. ReadPng walks the chunks,
 * takes the size and pixel layout from IHDR and joins every IDAT chunk. It inflates that data to
 * exactly one filter byte plus one row of bytes per image row, then undoes each row's filter
 * against the row above. Pixels come out as 0xRRGGBB: grey is copied into all three colours and
 * alpha is dropped. WriteOneColourPng builds the opposite path, from rows with filter 0 through
 * compress to IHDR, IDAT and IEND chunks.
 */
#pragma once
// A small PNG reader and writer for tests that look at screenshots: 8-bit grey, grey
// with alpha, RGB and RGBA images without interlacing (what a headless browser
// writes), over zlib. The writer makes one-colour RGB pictures for fixtures.

#include <zlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon::test {

struct TPngImage {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  // Width × Height entries, one per pixel.
  std::vector<std::uint32_t> Pixels;  // 0xRRGGBB, row by row; alpha is dropped
};

namespace png_detail {

// Reads four bytes at At as a big-endian number; the caller must make sure At + 4 ≤ Bytes.size().
inline std::uint32_t Big32(const std::string& Bytes, std::size_t At) {
  return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At])) << 24) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At + 1])) << 16) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At + 2])) << 8) |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(Bytes[At + 3]));
}

inline void PutBig32(std::string& Out, std::uint32_t Value) {
  for (int Shift = 24; Shift >= 0; Shift -= 8) Out += static_cast<char>((Value >> Shift) & 0xFF);
}

// A chunk is its data length, then the type and data, then a CRC-32 computed over the type and
// data only, never over the length.
inline void PutChunk(std::string& Out, const char* Type, const std::string& Data) {
  PutBig32(Out, static_cast<std::uint32_t>(Data.size()));
  const std::string Body = std::string(Type, 4) + Data;
  Out += Body;
  PutBig32(Out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Body.data()),
                                                 static_cast<uInt>(Body.size()))));
}

// Returns whichever of left (A), up (B) and up-left (C) lies nearest to A + B − C, with ties going
// to A, then B. Example: A=10, B=20, C=15 gives P=15, PA=5, PB=5 and PC=0, so C is returned.
inline int Paeth(int A, int B, int C) {
  const int P = A + B - C;
  const int PA = P > A ? P - A : A - P;
  const int PB = P > B ? P - B : B - P;
  const int PC = P > C ? P - C : C - P;
  if (PA <= PB && PA <= PC) return A;
  return PB <= PC ? B : C;
}

}  // namespace png_detail

// The image in Bytes; nullopt with Error set when it is not a PNG this reader reads.
inline std::optional<TPngImage> ReadPng(const std::string& Bytes, std::string& Error) {
  using namespace png_detail;
  if (Bytes.size() < 8 || Bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) {
    Error = "no PNG signature";
    return std::nullopt;
  }
  TPngImage Image;
  int Channels = 0;
  std::string Compressed;
  // Each chunk needs 12 bytes besides its data: length, type and CRC. A tail shorter than that
  // ends the loop, and chunk types other than the three handled here are stepped over.
  for (std::size_t At = 8; At + 12 <= Bytes.size();) {
    const std::uint32_t Length = Big32(Bytes, At);
    // The comparison is written as a subtraction because the loop condition keeps Bytes.size() −
    // At − 12 from going below zero, whereas At + 12 + Length could overflow.
    if (Length > Bytes.size() - At - 12) {
      Error = "a chunk runs past the end";
      return std::nullopt;
    }
    const std::string Type = Bytes.substr(At + 4, 4);
    // Length ≥ 13 keeps the byte at At + 20 inside the chunk's data.
    if (Type == "IHDR" && Length >= 13) {
      Image.Width = Big32(Bytes, At + 8);
      Image.Height = Big32(Bytes, At + 12);
      const int Depth = static_cast<std::uint8_t>(Bytes[At + 16]);
      const int Colour = static_cast<std::uint8_t>(Bytes[At + 17]);
      const int Interlace = static_cast<std::uint8_t>(Bytes[At + 20]);
      // The colour types map to channel counts: 0 grey → 1, 4 grey+alpha → 2, 2 RGB → 3, 6 RGBA →
      // 4. Any other type leaves 0 and is refused below.
      Channels = Colour == 0 ? 1 : Colour == 4 ? 2 : Colour == 2 ? 3 : Colour == 6 ? 4 : 0;
      if (Depth != 8 || Channels == 0 || Interlace != 0 || Image.Width == 0 || Image.Height == 0 ||
          Image.Width > 16384 || Image.Height > 16384) {
        Error = "an image form this reader does not read";
        return std::nullopt;
      }
    } else if (Type == "IDAT") {
      // Image data may be split over several IDAT chunks, and only their joined bytes form one
      // zlib stream.
      Compressed.append(Bytes, At + 8, Length);
    } else if (Type == "IEND") {
      break;
    }
    At += 12 + Length;
  }
  // Channels is set only by an accepted IHDR, so 0 here means there was none.
  if (Channels == 0) {
    Error = "no header chunk";
    return std::nullopt;
  }
  const std::size_t Stride = static_cast<std::size_t>(Image.Width) * Channels;
  // Each row is one filter byte followed by Stride bytes. For a 3×2 RGB image, Stride is 9 and Raw
  // holds 20 bytes.
  std::string Raw((Stride + 1) * Image.Height, '\0');
  uLongf RawSize = static_cast<uLongf>(Raw.size());
  // The data must inflate to exactly Raw.size(), so data that is too short fails here as well as
  // data that is corrupt.
  if (uncompress(reinterpret_cast<Bytef*>(Raw.data()), &RawSize,
                 reinterpret_cast<const Bytef*>(Compressed.data()),
                 static_cast<uLong>(Compressed.size())) != Z_OK ||
      RawSize != Raw.size()) {
    Error = "the image data does not inflate to the image's size";
    return std::nullopt;
  }
  // The all-zero Previous row makes Up and UpLeft read as 0 on the first row.
  std::vector<std::uint8_t> Previous(Stride, 0);
  std::vector<std::uint8_t> Row(Stride);
  Image.Pixels.reserve(static_cast<std::size_t>(Image.Width) * Image.Height);
  for (std::uint32_t Y = 0; Y < Image.Height; ++Y) {
    const char* Line = Raw.data() + Y * (Stride + 1);
    const int Filter = static_cast<std::uint8_t>(Line[0]);
    for (std::size_t X = 0; X < Stride; ++X) {
      const int Byte = static_cast<std::uint8_t>(Line[X + 1]);
      // Left and UpLeft are the same channel of the pixel before, Channels bytes back, or 0 in the
      // first pixel.
      const int Left = X >= static_cast<std::size_t>(Channels) ? Row[X - Channels] : 0;
      const int Up = Previous[X];
      const int UpLeft = X >= static_cast<std::size_t>(Channels) ? Previous[X - Channels] : 0;
      int Predicted = 0;
      switch (Filter) {
        case 0:
          Predicted = 0;
          break;
        case 1:
          Predicted = Left;
          break;
        case 2:
          Predicted = Up;
          break;
        case 3:
          Predicted = (Left + Up) / 2;
          break;
        case 4:
          Predicted = Paeth(Left, Up, UpLeft);
          break;
        default:
          Error = "an unknown row filter";
          return std::nullopt;
      }
      // The cast makes the sum wrap modulo 256, which is how the filters are undone.
      Row[X] = static_cast<std::uint8_t>(Byte + Predicted);
    }
    for (std::uint32_t X = 0; X < Image.Width; ++X) {
      const std::uint8_t* P = Row.data() + static_cast<std::size_t>(X) * Channels;
      const std::uint32_t R = P[0];
      // Grey with alpha has Channels 2, so only P[0] is used; the alpha in P[1], like P[3] of
      // RGBA, is ignored.
      const std::uint32_t G = Channels >= 3 ? P[1] : P[0];
      const std::uint32_t B = Channels >= 3 ? P[2] : P[0];
      Image.Pixels.push_back((R << 16) | (G << 8) | B);
    }
    // After the swap, Row holds the older row, and the next pass overwrites every byte of it.
    Previous.swap(Row);
  }
  return Image;
}

// A Width × Height RGB picture of one colour (0xRRGGBB).
inline std::string WriteOneColourPng(std::uint32_t Width, std::uint32_t Height,
                                     std::uint32_t Colour) {
  using namespace png_detail;
  std::string Header;
  PutBig32(Header, Width);
  PutBig32(Header, Height);
  // The bytes after width and height land where ReadPng reads them: depth 8, colour type 2 (3
  // channels), then zeros, including interlace at offset 20.
  Header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string Rows;
  for (std::uint32_t Y = 0; Y < Height; ++Y) {
    // Each row starts with filter byte 0, so its bytes are stored as they are.
    Rows += '\0';
    for (std::uint32_t X = 0; X < Width; ++X) {
      Rows += static_cast<char>((Colour >> 16) & 0xFF);
      Rows += static_cast<char>((Colour >> 8) & 0xFF);
      Rows += static_cast<char>(Colour & 0xFF);
    }
  }
  // compressBound sizes the buffer for the worst case; Data is then cut to the length compress
  // reports.
  std::string Data(compressBound(static_cast<uLong>(Rows.size())), '\0');
  uLongf DataSize = static_cast<uLongf>(Data.size());
  compress(reinterpret_cast<Bytef*>(Data.data()), &DataSize,
           reinterpret_cast<const Bytef*>(Rows.data()), static_cast<uLong>(Rows.size()));
  Data.resize(DataSize);
  std::string Png = "\x89PNG\r\n\x1A\n";
  PutChunk(Png, "IHDR", Header);
  PutChunk(Png, "IDAT", Data);
  // IEND carries no data, only its length, type and CRC.
  PutChunk(Png, "IEND", "");
  return Png;
}

}  // namespace quillon::test
