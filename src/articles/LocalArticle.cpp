/*
 * Builds the three local article kinds and serves their text and two HTML forms from caches. Each
 * Create makes the object with new and attaches the free notification to it. The stored record is
 * read through the index only when text is first asked for; below format version 0x20002 it is
 * read as 8-bit and widened with AnsiToWide. Each HTML form is rendered once, and the cached text
 * is dropped as soon as both forms exist. ClearCache resets all three caches. TArticle1x wraps its
 * short form in a fixed page that carries the headword.
 */
#include "articles/LocalArticle.h"

#include "articles/TextCase.h"

namespace quillon {

namespace {

// Types 1 to 3 get the Internet button style; any other type (0, 4 or a negative one) gets the
// up-down style.
TButtonStyle ButtonFor(std::int32_t ArticleType) {
  return ArticleType >= 1 && ArticleType <= 3 ? TButtonStyle::Internet : TButtonStyle::UpDown;
}

// Attaches the notification after construction, so the constructors need not take it, and returns
// the same pointer.
template <class T>
T* Made(T* Article, TBaseArticle::TFreeNotification&& OnFree) {
  Article->OnFree = std::move(OnFree);
  return Article;
}

}  // namespace

TLocalArticle::TLocalArticle(TLocalArticleIndex* Index, std::int32_t ArticleType,
                             const TArticleLocator& Locator)
    : TTemplateArticle(Locator.ArticleID, ArticleType, ButtonFor(ArticleType)),
      FIndex(Index),
      FLocator(Locator) {}

TLocalArticle* TLocalArticle::Create(TLocalArticleIndex* Index, std::int32_t ArticleType,
                                     const TArticleLocator& Locator, TFreeNotification OnFree) {
  return Made(new TLocalArticle(Index, ArticleType, Locator), std::move(OnFree));
}

TArticle1x* TArticle1x::Create(TLocalArticleIndex* Index, std::int32_t ArticleType,
                               const TArticleLocator& Locator, TFreeNotification OnFree) {
  return Made(new TArticle1x(Index, ArticleType, Locator), std::move(OnFree));
}

TArticle20* TArticle20::Create(TLocalArticleIndex* Index, std::int32_t ArticleType,
                               const TArticleLocator& Locator, TFreeNotification OnFree) {
  return Made(new TArticle20(Index, ArticleType, Locator), std::move(OnFree));
}

AnsiString TLocalArticle::ReadAnsiRecord() {
  return FIndex != nullptr ? FIndex->ReadAnsiRecord(FLocator) : AnsiString();
}

WideString TLocalArticle::ReadWideRecord() {
  return FIndex != nullptr ? FIndex->ReadWideRecord(FLocator) : WideString();
}

WideString TLocalArticle::GetText() {
  // An empty record is not told apart from one not yet read, so it is read again on each call.
  // With no index the text stays empty and nothing is read.
  if (FTextCache.empty() && FIndex != nullptr)
    FTextCache =
        FIndex->FormatVersion() < 0x20002 ? AnsiToWide(ReadAnsiRecord()) : ReadWideRecord();
  return FTextCache;
}

WideString TLocalArticle::GetFullHtml() {
  if (FFullCache.empty()) {
    FFullCache = RenderWith(LongTemplate);
    // Both forms now exist, so the stored text is no longer needed; a later GetText reads it
    // again.
    if (!FShortCache.empty()) FTextCache.clear();
  }
  return FFullCache;
}

WideString TLocalArticle::GetShortHtml() {
  if (FShortCache.empty()) {
    FShortCache = RenderWith(ShortTemplate);
    if (!FFullCache.empty()) FTextCache.clear();
  }
  return FShortCache;
}

void TLocalArticle::Prerender() {
  (void)GetShortHtml();
  (void)GetFullHtml();
}

void TLocalArticle::ClearCache() {
  FFullCache.clear();
  FShortCache.clear();
  FTextCache.clear();
}

WideString TArticle1x::GetShortHtml() {
  WideString Text = TLocalArticle::GetShortHtml();
  if (Text.find(u"<!--FULLHTML-->") != WideString::npos) return Text;
  // The cut counts UTF-16 units, and the NOHW marker is then looked for only in what is kept.
  if (Text.size() > 500) Text.resize(500);
  ReplaceAll(Text, u"\r\n", u"<br>", false);
  WideString Body;
  if (Text.find(u"<!--NOHW-->") == WideString::npos)
    // The headword is the hit text: set in as text, not as mark-up.
    Body = u"<b>" + EscapeHtml(AnsiToWide(GetHeadword())) + u"</b> \r\n" + Text;
  else
    Body = Text;
  return u"<HTML><HEAD>\r\n  <TITLE>QUILLON</TITLE>  <STYLE>                 A {cursor:hand;}      "
         u"  "
         u".skrift {FONT-FAMILY: Verdana;           FONT-SIZE: 8pt;                 color: black;} "
         u"  "
         u"    </STYLE>                        </HEAD>                         <BODY "
         u"bgcolor=\"#FFFFDF\" class=\"skrift\"       alink=\"blue\" link=\"blue\" "
         u"vlink=\"blue\"> " +
         Body + u"</BODY> </HTML> ";
}

}  // namespace quillon
