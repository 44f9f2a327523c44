#pragma once
// StormLib's explode as the reference the tests and the fuzz target hold our own
// decoder against.

#include <optional>
#include <string>

namespace quillon::test {

// The library's explode over the whole implode stream Packed: the bytes, or nullopt
// when the library refuses the stream.
std::optional<std::string> LibraryExplode(const std::string& Packed);

}  // namespace quillon::test
