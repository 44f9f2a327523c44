/*
 * Checks the program's own implode encoder, DclImplode, against the library routines declared in
 * PkwareDcl.h and against the expander in TCompress. The first test runs edge-case inputs through
 * the encoder. It expects each stream to start with the same two header bytes and to expand back
 * to the exact input. The second test runs the library's implode on the same input and limits how
 * much larger the program's output may be. Every sample is seeded, so each run sees the same
 * bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "storage/Compress.h"
#include "storage/DclImplode.h"
#include "storage/PkwareDcl.h"
#include "storage/SampleBytes.h"

namespace quillon {
namespace {

using test::RandomBytes;
using test::TextBytes;

// Wraps DclImplode for strings: the plain bytes go in as unsigned char, and the stream comes back
// in a fresh string.
std::string Implode(const std::string& Plain) {
  std::string Packed;
  DclImplode(reinterpret_cast<const unsigned char*>(Plain.data()), Plain.size(), Packed);
  return Packed;
}

// Article-like mark-up: words drawn from a small vocabulary inside repeating tags.
std::string ArticleHtml(std::size_t Size, unsigned Seed) {
  // There are eleven words, matching the modulus 11 used below; changing the list means changing
  // both.
  static const char* const Words[] = {"house",   "home", "building", "dwelling",
                                      "to live", "Haus", "Gebäude",  "Wohnung",
                                      "of",      "the",  "a"};
  std::mt19937 Random(Seed);
  std::string Html;
  while (Html.size() < Size) {
    Html +=
        "<div class=\"sense\"><span class=\"num\">" + std::to_string(Random() % 9) + ".</span> ";
    for (unsigned N = Random() % 6 + 1; N > 0; --N)
      Html += std::string(Words[Random() % 11]) + ", ";
    Html += "<a href=\"../WORD/" + std::string(Words[Random() % 11]) + "\">see</a></div>\n";
  }
  // The last entry usually runs past Size, so the text is cut to exactly Size bytes, possibly
  // inside a tag.
  Html.resize(Size);
  return Html;
}

// Every stream our encoder writes is read back by the library's explode.
TEST(DclImplodeTest, TheLibraryExpandsWhatWeWrite) {
  // Three copies of a 4096-byte random block repeat at a distance of exactly 4096, the window's
  // edge; the 4097-byte block repeats one byte further.
  std::string Period4096 = RandomBytes(4096, 5);
  std::string Period4097 = RandomBytes(4097, 6);
  std::string ShortRepeats;  // two-byte repeats at distances 256 and 257
  // Each piece is "xy" plus 254 or 255 random bytes, so pieces are 256 and 257 bytes long in turn.
  // Each "xy" therefore lies 256 or 257 bytes after the one before, and the distinct seeds keep
  // the fillers from repeating.
  for (int I = 0; I < 40; ++I) {
    std::string Filler = RandomBytes(254 + I % 2, 10 + I);
    ShortRepeats += "xy" + Filler;
  }
  const struct {
    const char* Name;
    std::string Plain;
  } Cases[] = {
      {"one byte", "a"},
      {"two bytes", "ab"},
      {"a repeat at distance 1", std::string(3, 'z')},
      {"a run longer than the longest repeat", std::string(5000, '\0')},
      {"text", TextBytes(100000)},
      {"article mark-up", ArticleHtml(65536, 1)},
      {"random bytes", RandomBytes(32768, 2)},
      {"repeats at the window's edge", Period4096 + Period4096 + Period4096},
      {"repeats just beyond the window", Period4097 + Period4097},
      {"two-byte repeats near the short distance limit", ShortRepeats},
  };
  TCompress Library;
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Packed = Implode(C.Plain);
    ASSERT_GE(Packed.size(), 2U);
    EXPECT_EQ(Packed.substr(0, 2), std::string("\x00\x06", 2));
    std::string Expanded;
    const auto Size = static_cast<std::int32_t>(C.Plain.size());
    // Expand is given room for one byte more than the input, yet it must report exactly the
    // input's size.
    EXPECT_EQ(
        Library.Expand(Packed.data(), static_cast<std::int32_t>(Packed.size()), Expanded, Size + 1),
        Size);
    EXPECT_EQ(Expanded, C.Plain);
  }
}

// The search is bounded for speed, yet compresses text about as well as the library.
TEST(DclImplodeTest, CompressesArticleTextAboutAsWellAsTheLibrary) {
  for (const std::string& Plain : {ArticleHtml(32768, 3), TextBytes(32768)}) {
    // Whole 8-byte words plus one spare word cover the library's work size even when that size is
    // not a multiple of 8.
    auto Work = std::make_unique<std::uint64_t[]>(dcl::DclImplodeWorkSize / 8 + 1);
    struct TState {
      const std::string* In;
      std::size_t At = 0;
      std::string Out;
    } State{&Plain, 0, {}};
    unsigned int Type = dcl::CMP_BINARY;
    unsigned int Dictionary = dcl::CMP_IMPLODE_DICT_SIZE3;
    implode(
        [](char* Buffer, unsigned int* Size, void* Param) -> unsigned int {
          auto& S = *static_cast<TState*>(Param);
          const std::size_t N = std::min<std::size_t>(*Size, S.In->size() - S.At);
          S.In->copy(Buffer, N, S.At);
          S.At += N;
          return static_cast<unsigned int>(N);
        },
        [](char* Buffer, unsigned int* Size, void* Param) {
          static_cast<TState*>(Param)->Out.append(Buffer, *Size);
        },
        reinterpret_cast<char*>(Work.get()), &State, &Type, &Dictionary);
    const std::size_t Ours = Implode(Plain).size();
    // Allows ours to be up to 5% larger, rounded down: a 10000-byte library stream allows 10500.
    EXPECT_LE(Ours, State.Out.size() * 105 / 100) << "library: " << State.Out.size();
  }
}

}  // namespace
}  // namespace quillon
