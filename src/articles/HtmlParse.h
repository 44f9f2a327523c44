#pragma once
// Parsing an article page as a browser would, for the units that read pages back
// (HtmlText, InlinedPage): libxml2's forgiving HTML parser, no network, no messages.
// Only sources of this library include it: it names libxml2's types.

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <memory>
#include <string_view>

namespace quillon {

struct TXmlDocFree {
  void operator()(xmlDoc* Doc) const { xmlFreeDoc(Doc); }
};
using TXmlDocPtr = std::unique_ptr<xmlDoc, TXmlDocFree>;

// Initialises libxml2 once per process, whichever thread comes first; every unit of
// this library calls it before its first use of the library. libxml2 (2.9) sets
// itself up lazily, and two threads doing that at once race.
void InitXmlLibrary();

// Html (UTF-8, whatever charset the page names) read as the content of a body element,
// so that a fragment and a whole page come out alike: a fragment's leading text is
// not wrapped in a paragraph and the blanks between its inline elements stay; a
// page's html, head and body tags are dropped and their children (style sheets
// included) land in the one body. The page is first written again by FlattenNesting,
// so the tree is never deeper than MaxNesting (plus the html and body around it) and
// libxml2, which gives up on a whole page nested 256 deep, reads every page to its
// end. nullptr only when libxml2 gives up (out of memory).
TXmlDocPtr ParseAsBody(std::string_view Html);

// The body element of a document ParseAsBody made; nullptr when there is none.
const xmlNode* BodyOf(const xmlDoc& Doc);

}  // namespace quillon
