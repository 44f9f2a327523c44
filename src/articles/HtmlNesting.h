#pragma once
// A page written again so that every reader of pages (libxml2's HTML parser, the
// viewer's QTextDocument) sees the same elements, nested no deeper than MaxNesting and
// with no more than MaxTableNesting tables inside each other, before any of them builds
// a tree of it. Their costs grow with the nesting: libxml2's tree builder gives up on
// the whole page beyond 256 levels, QTextDocument takes time that grows with the square
// of the depth, and twice as long for every table inside another.
//
// The page is read as a browser's tokenizer reads it, and written out as plain,
// unambiguous mark-up:
// - tags in lower case, attribute values in double quotes ('"', '<' and '>' in them as
//   references), attributes whose names no parser reads the same way dropped; a lone
//   '<' in text becomes "&lt;"; comments, declarations, processing instructions and
//   NUL bytes go; a tag the page leaves open at its end is dropped with the rest;
// - every element is closed where the page's mark-up ends it, with an end tag of its
//   own: a void element at once (embed, source, track, wbr, ... which the parsers
//   would otherwise take as containers of the text after them), li, dt, dd, p, table
//   rows and cells, options and head where the next of their kind (or body) starts,
//   the rest by their end tags (an end tag closes what lies above its element unless
//   one of those is a table part or div that outranks it, as libxml2 has it; the end
//   tags of html, head and body close nothing else) or at the end of the page; end
//   tags of nothing open go;
// - below MaxNesting open elements, further start tags and their end tags are left out
//   and their content stays where it is: the text is kept, only its formatting is
//   lost; a line element left out (a paragraph, div, list item, table cell or row, ...)
//   leaves a line break at its edges, so that words stay apart. A table inside
//   MaxTableNesting others is left out the same way, with its rows and cells, and so
//   are rows and cells outside any table; void
//   elements, scripts and style sheets have no element content and are kept at any
//   depth;
// - a script's content goes (no reader runs it); a style sheet keeps its text up to
//   its end tag, without NUL bytes or control codes, and with "<!--" and "-->" dropped
//   and any other '<' written as the CSS escape "\3C ", so that no reader finds mark-up
//   in it.
// Text and the bytes of attribute values are copied as they stand (references
// included), so a page already written this way comes out unchanged.
//
// Linear in the page's length; the result is at most a few times as long. Never raises
// for any input.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// How many elements at most are open at once in a page FlattenNesting writes, leaving
// aside one element without element content (void, script, style sheet) at the deepest.
inline constexpr std::size_t MaxNesting = 64;
// How many tables at most are open at once.
inline constexpr std::size_t MaxTableNesting = 3;

// Html (UTF-8, or any ASCII-compatible code) written as above.
std::string FlattenNesting(std::string_view Html);

}  // namespace quillon
