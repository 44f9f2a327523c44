// Entity tables and the tag filter over any page: the ENDTRANS pass, the view's
// converter (with an extra table read from the input's first line) and the filter.
// A page without "&" passes the converters unchanged; the filter never adds bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "articles/Entities.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const std::size_t Break = Input.find('\n');
  const std::string_view Table = Input.substr(0, Break);
  const std::string_view Page = Break == std::string_view::npos ? Input : Input.substr(Break + 1);

  // Extra names: "name:code" pairs separated by blanks.
  TEntityNames Extra;
  std::size_t From = 0;
  while (From < Table.size()) {
    std::size_t End = Table.find(' ', From);
    if (End == std::string_view::npos) End = Table.size();
    const std::string_view Pair = Table.substr(From, End - From);
    const std::size_t Colon = Pair.find(':');
    if (Colon != std::string_view::npos) {
      std::int32_t Code = 0;
      for (const char Ch : Pair.substr(Colon + 1))
        Code = Code * 31 + static_cast<unsigned char>(Ch);
      Extra[std::string(Pair.substr(0, Colon))] = Code;
    }
    From = End + 1;
  }

  static const TqlEntities Entities;
  AnsiString Html{std::string(Page)};
  Entities.Convert(Html, &Extra);
  if (Page.find('&') == std::string_view::npos && Html.View() != Page) __builtin_trap();
  AnsiString Filtered{std::string(Page)};
  FilterTags(Filtered);
  if (Filtered.size() > Page.size()) __builtin_trap();

  WideString Wide = AnsiToWide(AnsiString(std::string(Page)));
  const WideString Before = Wide;
  ApplyEndTrans(Wide);
  if (Page.find('&') == std::string_view::npos && Wide != Before) __builtin_trap();
  return 0;
}
