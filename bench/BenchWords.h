#pragma once
// The realistic headword list the benchmarks share: 500,000 distinct words from the
// English, German and French word lists of /usr/share/dict, suffixed (" 2", " 3", ...)
// until there are enough, shuffled with a fixed seed.

#include <time.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Text.h"

namespace quillon::bench {

inline constexpr std::size_t HeadwordCount = 500000;

inline std::vector<WideString> LoadWords() {
  std::vector<WideString> Words;
  std::unordered_set<WideString> Seen;
  for (const char* Path :
       {"/usr/share/dict/american-english", "/usr/share/dict/ngerman", "/usr/share/dict/french"}) {
    std::ifstream In(Path);
    std::string Line;
    while (std::getline(In, Line)) {
      if (Line.empty()) continue;
      WideString Word = Utf8ToWide(Line);
      if (Seen.insert(Word).second) Words.push_back(std::move(Word));
    }
  }
  // Too few lists installed: suffixed forms make up the rest.
  const std::size_t Base = Words.size();
  for (int Suffix = 2; Words.size() < HeadwordCount && Base > 0; ++Suffix) {
    for (std::size_t I = 0; I < Base && Words.size() < HeadwordCount; ++I) {
      WideString Word = Words[I] + u" " + Utf8ToWide(std::to_string(Suffix));
      if (Seen.insert(Word).second) Words.push_back(std::move(Word));
    }
  }
  std::mt19937 Random(7);
  std::shuffle(Words.begin(), Words.end(), Random);
  Words.resize(std::min(Words.size(), HeadwordCount));
  return Words;
}

inline const std::vector<WideString>& Words() {
  static const std::vector<WideString> Loaded = LoadWords();
  return Loaded;
}

// CPU time of the calling thread: other processes on a shared machine do not count.
inline double ThreadSeconds() {
  timespec Now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9;
}

}  // namespace quillon::bench
