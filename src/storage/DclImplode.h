#pragma once
// Our PKWARE DCL implode encoder: binary literal mode, 4096-byte dictionary, as every
// block of a compressed record file is written. The stream is the library's format
// (any explode reads it); the search for repeats is ours: a hash chain over three-byte
// keys, followed a bounded number of steps, with one step of lazy matching, so a block
// costs time in proportion to its size whatever repeats it holds.

#include <cstdint>
#include <string>

namespace quillon {

// Implodes Count bytes at Input into Output (replacing its content). The same input
// always gives the same bytes. Count must not be negative.
void DclImplode(const unsigned char* Input, std::size_t Count, std::string& Output);

}  // namespace quillon
