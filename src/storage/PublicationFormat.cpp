/*
 * Maps a header's FormatVersion to a format generation, and decides from fixed name lists which
 * streams of a publication are stored scrambled.
 */
#include "storage/PublicationFormat.h"

#include "platform/Text.h"

namespace quillon {

TFormatGeneration GenerationOf(std::int32_t FormatVersion) {
  // The checks run from the newest generation down: 0x10001 is Early1x, 0x10002 is Later1x,
  // 0x20000 and above is Gen20, and negative values are Unknown.
  if (FormatVersion >= FormatVersion20) return TFormatGeneration::Gen20;
  if (FormatVersion >= FormatVersion12) return TFormatGeneration::Later1x;
  if (FormatVersion >= FormatVersion10) return TFormatGeneration::Early1x;
  return TFormatGeneration::Unknown;
}

const char* GenerationName(TFormatGeneration Generation) {
  switch (Generation) {
    case TFormatGeneration::Early1x:
      return "early 1.x";
    case TFormatGeneration::Later1x:
      return "later 1.x";
    case TFormatGeneration::Gen20:
      return "2.0";
    case TFormatGeneration::Unknown:
      break;
  }
  return "unknown";
}

// The comparison is exact, so "u" does not mark a user publication.
bool IsUserPublication(const AnsiString& PublicationType) { return PublicationType == "U"; }

bool IsStreamScrambled(const AnsiString& StreamName, const AnsiString& PublicationType) {
  static constexpr std::string_view Always[] = {"Header.txt", "NoHit.tpl"};
  static constexpr std::string_view UnlessUser[] = {
      "article.cbh", "article.dat",  "article.idx",  "headword.idx", "headword.dat", "taglist.txt",
      "Words.txt",   "Articles.cbh", "Articles.txt", "LongArt.tpl",  "ShortArt.tpl", "Import.tpl"};
  // The always-scrambled names are checked before the publication type, so they stay scrambled in
  // user publications too.
  for (const auto Name : Always)
    if (SameTextAscii(StreamName.View(), Name)) return true;
  if (IsUserPublication(PublicationType)) return false;
  for (const auto Name : UnlessUser)
    if (SameTextAscii(StreamName.View(), Name)) return true;
  // Articles.bin, HWHeader.bin, WAHeader.bin, ArtID.bin, Kolofon.htm, Branding.bmp,
  // Logo.pic and anything unknown are plain.
  return false;
}

}  // namespace quillon
