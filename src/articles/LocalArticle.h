#pragma once
// Articles stored in a local publication: a record of a record file, read when first
// asked for, rendered and cached. Both HTML forms are computed once; the stored text is
// dropped once both exist. An empty result cannot be told from one not yet computed,
// so an empty form is computed again on every call.

#include <cstdint>

#include "articles/BaseArticle.h"

namespace quillon {

class TBaseFile;

// Where an article lies in its record file, as the article index hands it over.
struct TArticleLocator {
  std::int32_t ArticleID = 0;
  std::int32_t Offset = 0;
  std::int32_t Length = 0;
  std::uint8_t Flag = 0;
};

// Expands the compact mark-up of 8-bit 2.0 records; the publication's tag translator
// implements it.
class TArticleTagExpander {
 public:
  virtual ~TArticleTagExpander() = default;
  virtual AnsiString Expand(const AnsiString& Text) = 0;
};

class TLocalArticle : public TTemplateArticle {
 public:
  // Reader is not owned (the publication's record file) and may be nullptr: the
  // article then has empty text. Heap only (see BaseArticle.h).
  static TLocalArticle* Create(TBaseFile* Reader, std::int32_t ArticleType,
                               const TArticleLocator& Locator, TFreeNotification OnFree = {});

  WideString GetFullHtml() override;
  WideString GetShortHtml() override;
  // The stored text: 8-bit records (FormatVersion below 131074) through the code
  // page, later ones as UTF-16. Raises EqlFileException 22101 at
  // "TLocalArticle.ReadRecord" when the locator lies outside the record file.
  WideString GetText() override;
  void Prerender() override;
  void ClearCache() override;

  virtual AnsiString ReadAnsiRecord();
  // Length div 2 UTF-16 code units, little-endian; an odd last byte is dropped.
  virtual WideString ReadWideRecord();

  std::int32_t RecordID() const { return FLocator.ArticleID; }
  const TArticleLocator& Locator() const { return FLocator; }
  std::int32_t FormatVersion = 0;

 protected:
  TLocalArticle(TBaseFile* Reader, std::int32_t ArticleType, const TArticleLocator& Locator);
  std::string ReadRecord();

  TBaseFile* FReader;
  TArticleLocator FLocator;
  WideString FFullCache;
  WideString FShortCache;
  WideString FTextCache;
};

// An article of a 1.x publication: the short form is cut to 500 characters and set
// into a built-in page with the headword in bold, unless the template's output marks
// itself complete with "<!--FULLHTML-->".
class TArticle1x final : public TLocalArticle {
 public:
  static TArticle1x* Create(TBaseFile* Reader, std::int32_t ArticleType,
                            const TArticleLocator& Locator, TFreeNotification OnFree = {});
  WideString GetShortHtml() override;

 private:
  using TLocalArticle::TLocalArticle;
};

// An article of a 2.0 publication: 8-bit records are expanded by the tag translator
// (not owned; may be nullptr) before anything else sees them.
class TArticle20 final : public TLocalArticle {
 public:
  static TArticle20* Create(TBaseFile* Reader, std::int32_t ArticleType,
                            const TArticleLocator& Locator, TFreeNotification OnFree = {});
  AnsiString ReadAnsiRecord() override;

  TArticleTagExpander* TagTranslator = nullptr;

 private:
  using TLocalArticle::TLocalArticle;
};

}  // namespace quillon
