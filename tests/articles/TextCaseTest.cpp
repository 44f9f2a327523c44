/*
 * Checks both modes of percent decoding, and that segment encoding survives a round trip for every
 * byte. Each case gives the result under the default address rules and under the stricter download
 * rules.
 */
#include <gtest/gtest.h>

#include <string>

#include "articles/TextCase.h"

namespace quillon {
namespace {

TEST(TextCaseTest, PercentDecodingOfAddressesAndOfDownloadQueries) {
  struct TCase {
    const char* Name;
    std::string In;
    std::string Address;   // the defaults: internal addresses
    std::string Download;  // upper-case escapes of the bytes 01 to FF only
  };
  const TCase Cases[] = {
      {"plain text", "a b+c", "a b+c", "a b+c"},
      {"upper-case escape", "%2F%C3%A9", std::string("/\xC3\xA9"), std::string("/\xC3\xA9")},
      {"lower-case escape", "%2f", "/", "%2f"},
      {"NUL", "a%00b", std::string("a\0b", 3), "a%00b"},
      {"decoded once", "%252F", "%2F", "%2F"},
      {"not hexadecimal", "%G1%1", "%G1%1", "%G1%1"},
      {"cut short at the end", "ab%4", "ab%4", "ab%4"},
      {"escape at the very end", "ab%41", "abA", "abA"},
      {"lone percent", "%", "%", "%"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(PercentDecode(C.In), C.Address);
    // With both options off, "%2f" and "%00" stay as written while "%2F" still decodes. A download
    // query therefore keeps its lower-case and NUL escapes.
    EXPECT_EQ(PercentDecode(C.In, {.LowerCaseDigits = false, .Nul = false}), C.Download);
  }
}

TEST(TextCaseTest, EncodedSegmentsDecodeToTheirBytes) {
  std::string All;
  for (int Byte = 0; Byte < 256; ++Byte) All += static_cast<char>(Byte);
  const std::string Encoded = PercentEncodeSegment(All);
  // The encoded form holds no slash, so it can stand as a single path segment and still decode
  // back to all 256 bytes.
  EXPECT_EQ(Encoded.find('/'), std::string::npos);
  EXPECT_EQ(PercentDecode(Encoded), All);
}

}  // namespace
}  // namespace quillon
