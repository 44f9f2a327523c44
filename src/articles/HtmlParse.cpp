#include "articles/HtmlParse.h"

#include <libxml/parser.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "articles/HtmlNesting.h"

namespace quillon {

void InitXmlLibrary() {
  static std::once_flag Once;
  std::call_once(Once, [] { xmlInitParser(); });
}

TXmlDocPtr ParseAsBody(std::string_view Html) {
  InitXmlLibrary();
  // Text before any element would be wrapped in a <p>, and blanks between elements at
  // the top dropped, unless a body is open already.
  std::string Text = "<body>";
  Text.append(FlattenNesting(Html));
  // The size fits: pages are capped far below 2 GiB by the template manager.
  const auto Size = static_cast<int>(std::min<std::size_t>(Text.size(), 0x7FFFFFFF));
  return TXmlDocPtr(htmlReadMemory(
      Text.data(), Size, nullptr, "UTF-8",
      HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET));
}

const xmlNode* BodyOf(const xmlDoc& Doc) {
  for (const xmlNode* Html = Doc.children; Html != nullptr; Html = Html->next) {
    if (Html->type != XML_ELEMENT_NODE) continue;
    for (const xmlNode* Body = Html->children; Body != nullptr; Body = Body->next) {
      if (Body->type == XML_ELEMENT_NODE && Body->name != nullptr &&
          std::string_view(reinterpret_cast<const char*>(Body->name)) == "body")
        return Body;
    }
  }
  return nullptr;
}

}  // namespace quillon
