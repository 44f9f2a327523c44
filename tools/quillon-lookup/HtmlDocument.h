#pragma once
// quillon-lookup --html: every answer of a run in one HTML document that a browser
// opens as it is, from a file.

#include <string>
#include <vector>

#include "answers/LookupOutput.h"
#include "articles/InlinedPage.h"

namespace quillon {
class TErrorHandler;
class TQuillonMoniker;
}  // namespace quillon

namespace quillon::lookup {

// How the pages' addresses are followed in the document: resolved against the page's
// own address as the moniker resolves them; of internal addresses only FILE is set in
// (a picture, a sound, a style sheet), fetched through Moniker. A stream that cannot
// be read is reported to Errors (one line on standard error) and left out; the
// document is still written. Moniker and Errors must outlive the result.
TPageLinks MonikerLinks(TQuillonMoniker& Moniker, TErrorHandler& Errors);

// A UTF-8 HTML5 document: per answer the word as a heading ("No match" under it when
// nothing was found), then per dictionary its description as a heading and the full
// page of each hit below it (its record when no page was read), each made
// self-contained by InlinePage with Links; every style sheet of the pages once, in the
// order met, in the head. Words, descriptions and headwords are escaped.
std::string HtmlDocument(const std::vector<TAnswer>& Answers, const TPageLinks& Links);

}  // namespace quillon::lookup
