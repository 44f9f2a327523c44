// Templates: any bytes must load or be refused, and a loaded template must render on
// both paths over an article text without crashing, hanging or growing without bound.
// Nothing is downloaded (no client is set); XSL runs shut in.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "articles/TemplateManager.h"
#include "platform/Exceptions.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  for (const std::int32_t Version : {0x10002, 0x20002}) {
    try {
      TTemplateManager Manager(Version);
      Manager.SetSuffixes("QL200,QL201");
      if (!Manager.Load({}, AnsiString(Text))) continue;
      Manager.SetData(
          std::vector<WideString>{u"<hw>house</hw> <b>a</b> &schwa; caf\u00E9", u"", u""});
      WideString Html;
      Manager.Render(Html);
      WideString Again;
      Manager.Render(Again);
      // Rendering does not change the template: the same data gives the same page.
      if (Again != Html) __builtin_trap();
    } catch (const EQuillonException&) {
    }
  }
  return 0;
}
