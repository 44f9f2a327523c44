// Fuzzes the scanner that reads our own plain pages against the parser: for any page
// the scanner reads, its text must be the parser's text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "articles/HtmlText.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (1 << 16)) return 0;
  const std::string_view Html(reinterpret_cast<const char*>(Data), Size);
  const std::optional<std::string> Plain = PlainHtmlToText(Html);
  if (Plain && *Plain != HtmlToTextByParser(Html)) abort();
  return 0;
}
