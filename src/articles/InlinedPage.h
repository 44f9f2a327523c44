#pragma once
// An article page made fit to stand, with others, inside one HTML document that a
// browser opens as it is, from a file, with nothing of the program behind it.
//
// The page is parsed as a browser would (libxml2's forgiving HTML parser, no network)
// and written out again, every text and attribute value escaped anew:
// - its style sheets are taken out (the document sets them in its head), without
//   their @import rules;
// - scripts, event-handler attributes, frames, embedded objects, base, link and meta
//   elements are left out: the document runs nothing and loads no other page; so are
//   SVG's animations (set, animate, ...), which could set a link's address, and every
//   xml:base;
// - an href with a prefix (SVG's and MathML's xlink:href) is read as an href: a link's
//   goes where a link's goes (below), a picture's (img, SVG's image and feImage) where
//   a picture's goes, and any other element's may only point into the page ("#id");
// - addresses are resolved against the page's own address (BaseUrl) by Links.Resolve;
//   http, https and mailto links stay, and so do http and https pictures and data:
//   pictures; any other address is asked of Links.Fetch, and what it serves is set in
//   as a data: URL (in src-like attributes and CSS url() alike; in a link only a
//   picture, a sound, a video or plain text, nothing that could run a script). What it
//   does not serve (a lookup link, javascript:, file:, a relative address without a
//   base) loses its address: a link keeps its words, a picture its alt text.
//
// Never raises for any page; what Fetch raises propagates.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// What an address names: its bytes and media type ("image/png").
struct TPageResource {
  std::string MediaType;
  std::string Bytes;
};

// How a page's addresses are followed; both are called on this thread only.
struct TPageLinks {
  // Href (as written, blanks and controls taken out) resolved against the page's
  // BaseUrl. Unset: relative addresses are dropped.
  std::function<std::string(std::string_view Base, std::string_view Href)> Resolve;
  // What an absolute address names; nullopt for anything it does not serve. Asked once
  // per address and page. Unset: nothing is set in.
  std::function<std::optional<TPageResource>(const std::string& Url)> Fetch;
};

struct TInlinedPage {
  // The page's style sheets in their order (UTF-8 CSS, internal url()s set in).
  std::vector<std::string> Styles;
  // The body's content as UTF-8 HTML.
  std::string Body;
};

// Html: the page, UTF-8. BaseUrl: its own address, or empty (then relative addresses
// are dropped).
TInlinedPage InlinePage(std::string_view Html, std::string_view BaseUrl, const TPageLinks& Links);

// "data:<MediaType>;base64,<Bytes in base64>".
std::string DataUrl(std::string_view MediaType, std::string_view Bytes);

}  // namespace quillon
