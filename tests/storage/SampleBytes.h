#pragma once
// Sample byte spaces for the record-file tests: dictionary-like text that compresses
// like article text, and random bytes that do not compress.

#include <cstddef>
#include <random>
#include <string>

namespace quillon::test {

inline std::string TextBytes(std::size_t Size) {
  static const char* const Words[] = {"house",  "the ",     "of ", "dictionary", "entry, ",
                                      "noun; ", "verb\r\n", "<b>", "</b>"};
  std::string Text;
  for (std::size_t I = 0; Text.size() < Size; ++I) Text += Words[(I * 7 + I / 3) % 9];
  Text.resize(Size);
  return Text;
}

inline std::string RandomBytes(std::size_t Size, unsigned Seed) {
  std::mt19937 Random(Seed);
  std::string Bytes(Size, '\0');
  for (auto& B : Bytes) B = static_cast<char>(Random());
  return Bytes;
}

}  // namespace quillon::test
