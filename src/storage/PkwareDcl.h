#pragma once
// The PKWARE Data Compression Library calls that StormLib (libstorm) exports from its
// bundled pklib but does not declare in its public header: implode, explode, their
// mode and result constants, and the sizes of the work areas they need.
//
// The library keeps all its state in a work area the caller allocates. Its documented
// sizes (36312 bytes for implode, 12596 for explode) are those of a 32-bit build; the
// areas hold a callback parameter and two function pointers and, in the explode area,
// `unsigned long` fields, so on a 64-bit build they are larger. The layouts below mirror
// the library's work structures member type by member type only so that sizeof gives
// the 64-bit size; nothing here reads their fields.

#include <cstddef>

extern "C" {

// Hands the library up to *Size bytes at Buffer; returns how many (0: input ended).
typedef unsigned int (*TDclReadFunc)(char* Buffer, unsigned int* Size, void* Param);
// Receives *Size bytes of output at Buffer.
typedef void (*TDclWriteFunc)(char* Buffer, unsigned int* Size, void* Param);

// Compresses everything ReadFunc delivers. Type: CMP_BINARY or CMP_ASCII; DictSize:
// 1024, 2048 or 4096. WorkBuffer: DclImplodeWorkSize bytes. Returns a CMP_ code.
// NOLINTNEXTLINE(readability-identifier-naming): the library's own name.
unsigned int implode(TDclReadFunc ReadFunc, TDclWriteFunc WriteFunc, char* WorkBuffer, void* Param,
                     unsigned int* Type, unsigned int* DictSize);
// Expands one implode stream. WorkBuffer: DclExplodeWorkSize bytes. Returns a CMP_ code.
// NOLINTNEXTLINE(readability-identifier-naming): the library's own name.
unsigned int explode(TDclReadFunc ReadFunc, TDclWriteFunc WriteFunc, char* WorkBuffer, void* Param);
}

namespace quillon::dcl {

// Literal modes.
inline constexpr unsigned int CMP_BINARY = 0;
inline constexpr unsigned int CMP_ASCII = 1;

// Results.
inline constexpr unsigned int CMP_NO_ERROR = 0;
inline constexpr unsigned int CMP_INVALID_DICTSIZE = 1;
inline constexpr unsigned int CMP_INVALID_MODE = 2;
inline constexpr unsigned int CMP_BAD_DATA = 3;
inline constexpr unsigned int CMP_ABORT = 4;

// Dictionary sizes.
inline constexpr unsigned int CMP_IMPLODE_DICT_SIZE1 = 1024;
inline constexpr unsigned int CMP_IMPLODE_DICT_SIZE2 = 2048;
inline constexpr unsigned int CMP_IMPLODE_DICT_SIZE3 = 4096;

// Layout mirror of the implode work structure.
struct TImplodeWorkLayout {
  unsigned int Scalars[7];
  unsigned char DistBits[0x40];
  unsigned char DistCodes[0x40];
  unsigned char LiteralBits[0x306];
  unsigned short LiteralCodes[0x306];
  unsigned short Spare1;
  void* Param;
  TDclReadFunc ReadFunc;
  TDclWriteFunc WriteFunc;
  unsigned short Spare2[0x204];
  unsigned long Spare3;
  unsigned short PairHashToIndex[0x900];
  unsigned short PairHashEnd;
  char OutBuffer[0x802];
  unsigned char WorkBuffer[0x2204];
  unsigned short PairHashOffsets[0x2204];
};

// Layout mirror of the explode work structure.
struct TExplodeWorkLayout {
  unsigned long Scalars[7];
  unsigned int InPos;
  unsigned long InBytes;
  void* Param;
  TDclReadFunc ReadFunc;
  TDclWriteFunc WriteFunc;
  unsigned char OutBuffer[0x2204];
  unsigned char InBuffer[0x800];
  unsigned char Tables[0x100 * 4 + 0x80 + 0x100 * 2];
  unsigned char DistBits[0x40];
  unsigned char LenBits[0x10];
  unsigned char ExLenBits[0x10];
  unsigned short LenBase[0x10];
};

// The mirrored size rounded up to whole 4 KiB pages: the margin covers layout drift
// between library versions at the cost of a few kilobytes per compressor.
inline constexpr std::size_t RoundUpToPage(std::size_t Size) { return (Size + 4095) / 4096 * 4096; }
inline constexpr std::size_t DclImplodeWorkSize = RoundUpToPage(sizeof(TImplodeWorkLayout));
inline constexpr std::size_t DclExplodeWorkSize = RoundUpToPage(sizeof(TExplodeWorkLayout));

static_assert(sizeof(TImplodeWorkLayout) >= 36312, "implode work area below its 32-bit size");
static_assert(sizeof(TExplodeWorkLayout) >= 12596, "explode work area below its 32-bit size");

}  // namespace quillon::dcl
