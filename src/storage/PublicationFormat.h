#pragma once
// What a publication's header says about the layout of its other streams: the format
// generation chosen by FormatVersion, and which streams are stored scrambled.

#include <cstdint>
#include <string_view>

#include "platform/Text.h"

namespace quillon {

// FormatVersion holds the major version in its high 16 bits and the minor one in its
// low 16 bits.
enum class TFormatGeneration {
  Unknown,  // below 1.0 (0 for a missing or malformed FormatVersion)
  Early1x,  // 1.0 and 1.1 (65536, 65537): article text in the plain record file Articles.txt
  Later1x,  // 1.2 and every later 1.x (65538..131071): Articles.cbh/Articles.txt compressed
  Gen20,    // 2.0 and its later forms (131072 and above): article.cbh/article.dat
};

inline constexpr std::int32_t FormatVersion10 = 0x10000;
inline constexpr std::int32_t FormatVersion12 = 0x10002;
inline constexpr std::int32_t FormatVersion20 = 0x20000;

TFormatGeneration GenerationOf(std::int32_t FormatVersion);
// "early 1.x", "later 1.x", "2.0" or "unknown".
const char* GenerationName(TFormatGeneration Generation);

// PublicationType "U" marks a user-made publication (compared exactly).
bool IsUserPublication(const AnsiString& PublicationType);

// Whether StreamName is stored scrambled with the stream key. Header.txt and
// NoHit.tpl always are; pictures, the colophon and the 1.x binary indexes never are;
// the other publication streams are unless the publication is a user publication.
// Names are compared without regard to case, as the containers compare them; a
// stream that is not part of the publication layout counts as plain.
bool IsStreamScrambled(const AnsiString& StreamName, const AnsiString& PublicationType);

}  // namespace quillon
