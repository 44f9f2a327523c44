#pragma once
// What a lookup of quillon-lookup's kind is asked with, read the same way wherever it
// comes from (the tool's command line, the program's org.quillon.Lookup over D-Bus):
// the word's position in its context in code points, and the language as a code or an
// identifier.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/LookupRequest.h"

namespace quillon {
class TLookupService;
}  // namespace quillon

namespace quillon::lookup {

// The code points of Text as a lookup reads it (each byte that is not UTF-8 counts as
// one, as it becomes one U+FFFD).
std::int64_t CodePointCount(const std::string& Text);

// The languages Lang names: a decimal identifier from 1 to 255, else a language code.
// nullopt with Problem set when the identifier is out of range or nothing is known by
// that name.
std::optional<std::vector<std::uint8_t>> NamedLanguages(const std::string& Lang,
                                                        const TLookupService& Lookups,
                                                        std::string& Problem);

// A tool's request for Word in Context at code point Position (0 without a context):
// every hit, nothing shown in a viewer.
TLookupRequest ToolRequest(const std::string& Word, const std::string& Context,
                           std::int64_t Position);

}  // namespace quillon::lookup
