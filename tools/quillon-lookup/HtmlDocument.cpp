#include "HtmlDocument.h"

#include <algorithm>

#include "articles/TextCase.h"
#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "references/QuillonMoniker.h"

namespace quillon::lookup {
namespace {

// The document's own look; the pages' sheets follow it and style their articles.
constexpr const char* DocumentStyle =
    "body { font-family: 'DejaVu Sans', Verdana, sans-serif; margin: 16px 24px; "
    "background: #ffffff; color: #1e1e1e; }\n"
    "h1.word { font-size: 18pt; color: #123a6b; border-bottom: 2px solid #123a6b; "
    "padding-bottom: 2px; margin: 18px 0 8px 0; }\n"
    "h2.dictionary { font-size: 12pt; color: #ffffff; background: #3a6ea5; "
    "padding: 3px 8px; margin: 14px 0 6px 0; }\n"
    ".entry { padding: 4px 8px 8px 8px; border-bottom: 1px solid #d8dee8; }\n"
    ".nomatch { color: #707070; font-style: italic; }\n";

}  // namespace

TPageLinks MonikerLinks(TQuillonMoniker& Moniker, TErrorHandler& Errors) {
  TPageLinks Links;
  Links.Resolve = [](std::string_view Base, std::string_view Href) {
    return ResolveInternalUrl(Base, Href);
  };
  Links.Fetch = [&Moniker, &Errors](const std::string& Url) -> std::optional<TPageResource> {
    // The moniker takes an address without its prefix too; here only an internal one
    // is asked, never javascript: or file:.
    if (Url.size() < InternalUrlPrefix.size() ||
        !SameTextAscii(std::string_view(Url).substr(0, InternalUrlPrefix.size()),
                       InternalUrlPrefix))
      return std::nullopt;
    try {
      // Word links ask the viewer for a lookup and article links would render a whole
      // page: neither can be set in.
      if (ParseInternalUrl(Url).Command != TInternalCommand::File) return std::nullopt;
      std::optional<TInternalResource> Resource = Moniker.GetStream(Url);
      if (!Resource) return std::nullopt;
      return TPageResource{std::move(Resource->MediaType), std::move(Resource->Bytes)};
    } catch (const EQuillonException& Error) {
      Errors.HandleError(Error, true);
      return std::nullopt;
    }
  };
  return Links;
}

std::string HtmlDocument(const std::vector<TAnswer>& Answers, const TPageLinks& Links) {
  std::vector<std::string> Styles;
  std::string Body;
  for (const auto& Answer : Answers) {
    Body += "<section class=\"lookup\">\n<h1 class=\"word\">" + EscapeHtml(Answer.Word) + "</h1>\n";
    if (Answer.Results.empty()) Body += "<p class=\"nomatch\">No match</p>\n";
    for (const auto& Result : Answer.Results) {
      Body += "<section class=\"dictionary\">\n<h2 class=\"dictionary\">" +
              EscapeHtml(Result.Description) + "</h2>\n";
      for (const auto& Hit : Result.Hits) {
        Body += "<div class=\"entry\" title=\"" + EscapeHtml(Hit.Text) + "\">\n";
        const std::optional<std::string>& Page = Hit.FullHtml ? Hit.FullHtml : Hit.Record;
        if (Page) {
          TInlinedPage Inlined = InlinePage(*Page, Hit.PageUrl, Links);
          for (auto& Style : Inlined.Styles) {
            if (std::find(Styles.begin(), Styles.end(), Style) == Styles.end())
              Styles.push_back(std::move(Style));
          }
          Body += Inlined.Body;
        } else {
          Body += "<p>" + EscapeHtml(Hit.Text) + "</p>";
        }
        Body += "\n</div>\n";
      }
      Body += "</section>\n";
    }
    Body += "</section>\n";
  }
  std::string Title = "Quillon";
  if (!Answers.empty()) Title += ": " + Answers.front().Word;
  if (Answers.size() > 1) Title += ", \xE2\x80\xA6";
  // Whatever a page's mark-up or sheets still name, the browser loads nothing from
  // this machine and runs nothing: pictures and sounds only from data: or the web.
  std::string Document =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "img-src data: http: https:; media-src data: http: https:; style-src 'unsafe-inline'; "
      "form-action 'none'\">\n<title>" +
      EscapeHtml(Title) + "</title>\n<style>\n" + DocumentStyle + "</style>\n";
  for (const auto& Style : Styles) Document += "<style>\n" + Style + "\n</style>\n";
  Document += "</head>\n<body>\n" + Body + "</body></html>\n";
  return Document;
}

}  // namespace quillon::lookup
