#pragma once
// The commands of quillon-pub, the publication inspector, kept apart from main() so
// that they can be driven with any arguments and output streams.

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "articles/TemplateManager.h"

namespace quillon::pub {

// Exit statuses.
inline constexpr int ExitOk = 0;
inline constexpr int ExitBadInput = 1;  // the publication or a stream could not be read
inline constexpr int ExitUsage = 2;     // the command line was wrong

// Runs the command in Args (the program name left out). Output goes to Out, messages
// to Err; nothing is raised. Returns the exit status. Services: what "render" renders
// templates with (the engine's downloader and settings reader).
int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
        const TRenderServices& Services = {});

// The usage text.
std::string UsageText();

// Text as a non-negative decimal number within 32 bits ("0".."2147483647", no sign,
// no blanks); nullopt otherwise.
std::optional<std::int32_t> ParseCount(std::string_view Text);

// Value as indented JSON followed by a newline; strings must be UTF-8 (a stray byte
// becomes U+FFFD).
void WriteJson(const nlohmann::ordered_json& Value, std::ostream& Out);

}  // namespace quillon::pub
