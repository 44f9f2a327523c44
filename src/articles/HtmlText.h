#pragma once
// Readable plain text of an HTML page or fragment: what a terminal or a pipe shows of an
// article instead of its mark-up.
//
// The page is parsed as a browser would (libxml2's forgiving HTML parser, no network),
// then written out as lines:
// - the head, scripts, styles, templates, embedded frames and objects are left out;
//   comments too;
// - every block element (div, p, li, tr, headings, ...) starts and ends a line; a br
//   ends one (two in a row leave one empty line); p, headings, blockquote, pre and hr
//   stand apart from what surrounds them by one empty line;
// - runs of blanks and line breaks in text collapse to one space; lines carry no
//   leading or trailing blanks of their own; no more than one empty line in a row,
//   none at the start or the end, and no newline after the last line;
// - list items start with "1. ", "2. ", ... in an ol (its start attribute honoured)
//   and "* " in a ul or menu; an item's further lines, nested lists included, line up
//   with the text of its first line; dd lines are indented by two spaces;
// - table cells of a row are joined by " | ";
// - links are their words; an image is its alt text;
// - character references and HTML's named entities are decoded (U+00A0 becomes a
//   space that is kept); unknown entities stay as written;
// - pre keeps its blanks and line breaks.
//
// Never raises for any input; text that is not UTF-8 is read as far as it is.

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// Html is UTF-8; so is the result. The plain mark-up our importer writes is read by a
// scanner of its own (PlainHtmlToText), anything else by the parser.
std::string HtmlToText(std::string_view Html);

// The text of a page made only of the plain mark-up the scanner knows (a few inline
// elements and div, br, img, the page's own html, head, meta and style, common
// references), the same as the parser gives; nullopt for any other page.
std::optional<std::string> PlainHtmlToText(std::string_view Html);

// The text as the parser gives it, for any page.
std::string HtmlToTextByParser(std::string_view Html);

}  // namespace quillon
