// Internal addresses as pages write them: taking any text apart either succeeds or
// raises a coded error; resolving it against an article's base never climbs out of
// that reference (the result is the text itself, an address with a scheme, or lies
// below "mk:@Quillon::REF"); and a FILE name that the checks let through is one or more
// "/"-joined segments none of which is empty, "." or "..", with no "\" and no ":".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Exceptions.h"
#include "references/QuillonMoniker.h"
#include "storage/StreamLoader.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  static const std::string Base = ArticleBaseUrl("REF", 7);
  const std::string Resolved = ResolveInternalUrl(Base, Input);
  if (Resolved != Input && !Resolved.starts_with("mk:@Quillon::REF")) __builtin_trap();
  for (const std::string_view Url : {Input, std::string_view(Resolved)}) {
    try {
      const TInternalUrl Parsed = ParseInternalUrl(Url);
      if (Parsed.Command != TInternalCommand::File) continue;
      const AnsiString Name = Utf8ToAnsi(Parsed.Argument);
      if (!IsSafeStreamName(Name)) continue;
      if (Name.find('\\') != AnsiString::npos || Name.find(':') != AnsiString::npos)
        __builtin_trap();
      for (std::size_t From = 0;;) {
        const std::size_t Slash = Name.find('/', From);
        const std::string_view Segment = Name.View().substr(
            From, Slash == AnsiString::npos ? std::string_view::npos : Slash - From);
        if (Segment.empty() || Segment == "." || Segment == "..") __builtin_trap();
        if (Slash == AnsiString::npos) break;
        From = Slash + 1;
      }
    } catch (const EQuillonException&) {
      // A wrong command is a correct answer to garbage.
    }
  }
  return 0;
}
