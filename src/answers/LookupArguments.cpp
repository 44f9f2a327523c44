/*
 * Turns a lookup's arguments into what the engine takes. A language name or number becomes
 * language indexes through the TLookupService, and a word with its context and code-point position
 * becomes a tool's TLookupRequest with a UTF-16 cursor.
 */
#include "answers/LookupArguments.h"

#include <algorithm>

#include "answers/LookupOutput.h"
#include "engine/LookupService.h"
#include "platform/Text.h"

namespace quillon::lookup {

std::int64_t CodePointCount(const std::string& Text) {
  const WideString Wide = Utf8ToWide(Text);
  // Low surrogates are skipped, so a surrogate pair counts once: "a" followed by U+1F600 is three
  // UTF-16 units but two code points.
  return std::count_if(Wide.begin(), Wide.end(),
                       [](char16_t Unit) { return Unit < 0xDC00 || Unit > 0xDFFF; });
}

std::optional<std::vector<std::uint8_t>> NamedLanguages(const std::string& Lang,
                                                        const TLookupService& Lookups,
                                                        std::string& Problem) {
  const bool Numeric = !Lang.empty() && Lang.find_first_not_of("0123456789") == std::string::npos;
  if (Numeric) {
    // Leading zeros aside, more than three digits is out of range already.
    const std::size_t First = std::min(Lang.find_first_not_of('0'), Lang.size());
    // Example: "0007" keeps "7" and gives 7, while "000" leaves nothing, becomes "0" and is out of
    // range. Four or more significant digits become 256, so std::stoul never sees a long number.
    const unsigned Id = Lang.size() - First > 3 ? 256U : std::stoul("0" + Lang.substr(First));
    if (Id < 1 || Id > 255) {
      Problem = "a language identifier is a number from 1 to 255";
      return std::nullopt;
    }
  }
  std::vector<std::uint8_t> Languages = Numeric ? Lookups.LanguagesNumbered(Utf8ToAnsi(Lang))
                                                : Lookups.ChooseLanguages({}, {}, Utf8ToAnsi(Lang));
  if (Languages.empty()) {
    Problem = "unknown language";
    return std::nullopt;
  }
  return Languages;
}

TLookupRequest ToolRequest(const std::string& Word, const std::string& Context,
                           std::int64_t Position) {
  TLookupRequest Request;
  Request.Word = Utf8ToWide(Word);
  Request.Context = Utf8ToWide(Context);
  // Utf16Offset walks Position code points from the start, stepping over a surrogate pair as two
  // units and stopping at the end of Context.
  Request.CursorPos = Utf16Offset(Context, Position);
  Request.Caller = TLookupCaller::Tool;
  Request.MaxHits = 0;  // a tool's answer is complete
  return Request;
}

}  // namespace quillon::lookup
