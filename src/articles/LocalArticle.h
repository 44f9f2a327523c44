#pragma once
// Articles stored in a local publication: a record that the publication's article
// index reads (ArticleIndex.h: range checks, tag expansion of 8-bit 2.0 records, the
// record encoding by FormatVersion) when the text is first asked for, rendered and
// cached. Both HTML forms are computed once; the stored text is dropped once both
// exist. An empty result cannot be told from one not yet computed, so an empty form is
// computed again on every call.

#include <cstdint>

#include "articles/ArticleIndex.h"
#include "articles/BaseArticle.h"

namespace quillon {

class TLocalArticle : public TTemplateArticle {
 public:
  // Index is not owned (the publication's article index, which outlives its articles)
  // and may be nullptr: the article then has empty text. Heap only (BaseArticle.h).
  static TLocalArticle* Create(TLocalArticleIndex* Index, std::int32_t ArticleType,
                               const TArticleLocator& Locator, TFreeNotification OnFree = {});

  WideString GetFullHtml() override;
  WideString GetShortHtml() override;
  // The stored text through the index; its errors (22101 for a locator outside the
  // article text) propagate.
  WideString GetText() override;
  void Prerender() override;
  void ClearCache() override;

  // The record as stored (expanded for 2.0), and as UTF-16 (Length div 2 units).
  virtual AnsiString ReadAnsiRecord();
  virtual WideString ReadWideRecord();

  std::int32_t RecordID() const { return FLocator.ArticleID; }
  const TArticleLocator& Locator() const { return FLocator; }

 protected:
  TLocalArticle(TLocalArticleIndex* Index, std::int32_t ArticleType,
                const TArticleLocator& Locator);

  TLocalArticleIndex* FIndex;
  TArticleLocator FLocator;
  WideString FFullCache;
  WideString FShortCache;
  WideString FTextCache;
};

// An article of a 1.x publication: the short form is cut to 500 characters and set
// into a built-in page with the headword in bold (HTML-escaped: it is the hit text),
// unless the template's output marks itself complete with "<!--FULLHTML-->".
class TArticle1x final : public TLocalArticle {
 public:
  static TArticle1x* Create(TLocalArticleIndex* Index, std::int32_t ArticleType,
                            const TArticleLocator& Locator, TFreeNotification OnFree = {});
  WideString GetShortHtml() override;

 private:
  using TLocalArticle::TLocalArticle;
};

// An article of a 2.0 publication (its 8-bit records come expanded from the index).
class TArticle20 final : public TLocalArticle {
 public:
  static TArticle20* Create(TLocalArticleIndex* Index, std::int32_t ArticleType,
                            const TArticleLocator& Locator, TFreeNotification OnFree = {});

 private:
  using TLocalArticle::TLocalArticle;
};

}  // namespace quillon
