/*
 * Checks two lookups. GenerationOf sorts a format version number into a generation.
 * IsStreamScrambled tells, from a stream name and a publication kind, whether the stream's bytes
 * are scrambled.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

TEST(PublicationFormatTest, FormatVersionChoosesTheGeneration) {
  // The pairs sit on each side of every boundary. Up to 65535 and a negative number give Unknown,
  // 65536 and 65537 give Early1x, 65538 to 131071 give Later1x, and 131072 upward gives Gen20.
  const struct {
    std::int32_t Version;
    TFormatGeneration Generation;
  } Cases[] = {{0, TFormatGeneration::Unknown},      {65535, TFormatGeneration::Unknown},
               {65536, TFormatGeneration::Early1x},  {65537, TFormatGeneration::Early1x},
               {65538, TFormatGeneration::Later1x},  {131071, TFormatGeneration::Later1x},
               {131072, TFormatGeneration::Gen20},   {131074, TFormatGeneration::Gen20},
               {-131072, TFormatGeneration::Unknown}};
  for (const auto& C : Cases) EXPECT_EQ(GenerationOf(C.Version), C.Generation) << C.Version;
}

TEST(PublicationFormatTest, StreamTableDecidesScrambling) {
  const struct {
    const char* Stream;
    bool Product;
    bool User;
  } Cases[] = {
      {"Header.txt", true, true},     {"header.TXT", true, true},
      {"NoHit.tpl", true, true},      {"article.dat", true, false},
      {"ARTICLE.CBH", true, false},   {"article.idx", true, false},
      {"headword.idx", true, false},  {"headword.dat", true, false},
      {"taglist.txt", true, false},   {"Words.txt", true, false},
      {"Articles.cbh", true, false},  {"Articles.txt", true, false},
      {"LongArt.tpl", true, false},   {"ShortArt.tpl", true, false},
      {"Import.tpl", true, false},    {"Articles.bin", false, false},
      {"HWHeader.bin", false, false}, {"WAHeader.bin", false, false},
      {"ArtID.bin", false, false},    {"Kolofon.htm", false, false},
      {"Branding.bmp", false, false}, {"Logo.pic", false, false},
      {"unknown.bin", false, false},  {"Header.txt.bak", false, false},
  };
  // Names match without case but must match whole, so "Header.txt.bak" is not "Header.txt". Kind
  // "P" and the empty kind give the product column; under "U" only Header.txt and NoHit.tpl stay
  // scrambled.
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Stream);
    EXPECT_EQ(IsStreamScrambled(AnsiString(std::string(C.Stream)), "P"), C.Product);
    EXPECT_EQ(IsStreamScrambled(AnsiString(std::string(C.Stream)), ""), C.Product);
    EXPECT_EQ(IsStreamScrambled(AnsiString(std::string(C.Stream)), "U"), C.User);
  }
  EXPECT_TRUE(IsStreamScrambled("article.dat", "u")) << "only U exactly marks a user publication";
}

}  // namespace
}  // namespace quillon
