#pragma once
// Article indexes: where an article's record lies in a publication's article text, by
// article number, and the record's text. Three kinds by FormatVersion: 16-byte records
// of Articles.bin (1.0, 1.1), the offset list ArtID.bin (later 1.x), and the sorted
// 13-byte locators of article.idx (2.0 on), which user publications also write.
// Layouts and the record encodings: docs/formats/article-index.md.
//
// Failures (severity 0):
// - EqlIndexException 22301 "Article # %d was not found in %s." (place
//   "TArticleIndex1x.CreateArtInfo" or "TArticleIndex20.CreateArtInfo") for a number the
//   index does not hold;
// - EqlIndexException 22101 ("TLocalArticleIndex.ReadRecord") for a locator whose bytes
//   lie outside the article text;
// - EqlFileException 22302 ("TArticleIndex20.AddArticle") for an article added outside
//   BeginUpdate/EndUpdate;
// - EqlIndexException 22000 ("TLocalArticleIndex.<operation>") for a write operation of
//   an index that cannot write (1.x).
// Errors of the streams and the record file propagate.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "articles/BaseArticle.h"
#include "articles/TagTranslator.h"
#include "articles/TemplateManager.h"
#include "index/BinarySearch.h"
#include "platform/Stream.h"
#include "platform/Text.h"
#include "storage/BaseFile.h"

namespace quillon {

// Where one article's record lies in the article text.
struct TArticleLocator {
  std::int32_t ArticleID = 0;
  std::int32_t Offset = 0;
  std::int32_t Length = 0;
  std::uint8_t LocatorFlag = 0;
  bool operator==(const TArticleLocator&) const = default;
};

// The size of a locator in article.idx.
inline constexpr std::int32_t ArticleLocatorSize = 13;
void AppendArticleLocator(std::string& Out, const TArticleLocator& Locator);
TArticleLocator ReadArticleLocator(const char* Record);

// The templates a publication's articles render through, as text (code page).
struct TArticleTemplates {
  // "LongArt.tpl" and "ShortArt.tpl"; an empty text means no template (the page is
  // then the article's text).
  AnsiString Long;
  AnsiString Short;
  // Reads "NoHit.tpl"; asked when the no-hit article is first made. Unset: none.
  std::function<AnsiString()> NoHit;
  // Put in place of "$CDROM$" in settings values.
  AnsiString BaseFolder;
  // "Import.tpl": what AddArticle runs new articles through when told to
  // (SetApplyImportTemplate). Empty: none.
  AnsiString Import;
};

// The templates of an index that a publication may change one by one.
enum class TArticleTemplate { Long, Short, Import, NoHit };

class TLocalArticleIndex {
 public:
  // Neither RecordFile nor ArtInfo is owned; both must outlive the index and may be null
  // (then no article is found). Description names the publication in messages (UTF-8).
  TLocalArticleIndex(std::string Description, TAppendFile* RecordFile, TStream* ArtInfo,
                     std::int32_t FormatVersion);
  // Drops the cache's references (ClearArticles).
  virtual ~TLocalArticleIndex();
  TLocalArticleIndex(const TLocalArticleIndex&) = delete;
  TLocalArticleIndex& operator=(const TLocalArticleIndex&) = delete;

  // The locator of article Number; raises 22301 when the index does not hold it.
  virtual TArticleLocator GetArticleInfo(std::int32_t Number) = 0;
  // The locator of the article after (Forward) or before Number; nullopt when none.
  virtual std::optional<TArticleLocator> FindAdjacentInfo(std::int32_t Number, bool Forward) = 0;

  // The record's bytes as stored; raises 22101 when they lie outside the article text.
  // The buffer grows with the bytes the record file gives (a piece of at most 1 MiB at a
  // time), so a length that no block fills fails before it is allocated.
  virtual AnsiString ReadAnsiRecord(const TArticleLocator& Locator);
  // The record as UTF-16LE text of Length div 2 code units (an odd last byte is dropped).
  WideString ReadWideRecord(const TArticleLocator& Locator);
  // The article's text: 8-bit records (FormatVersion below 2.2) through the code page,
  // UTF-16 records as they are.
  WideString GetText(const TArticleLocator& Locator);

  // Writing, for the indexes that can (2.0 on). Brackets nest; AddArticle needs one.
  virtual void BeginUpdate(bool Rewrite);
  virtual void EndUpdate();
  virtual void Clear();
  virtual void AddArticle(std::int32_t Number, const WideString& Text);

  std::int32_t FormatVersion() const { return FFormatVersion; }
  const std::string& Description() const { return FDescription; }
  std::int32_t TotalBytes() const { return FTotalBytes; }

  // Articles. SetTemplates loads the long and short templates (owned by the index;
  // the no-hit one is loaded on first use, with format version -1) with the rule
  // suffixes "QL200,QL201,QL202,QL207" and Services, and sets the ArticleType that
  // new articles take (the publication header's). A template text that does not load
  // keeps its messages in the template's Errors and renders an empty page, as an
  // invalid template does. Articles made before keep the templates they had (the
  // index keeps those until it goes).
  void SetTemplates(const TArticleTemplates& Texts, std::int32_t ArticleType,
                    const TRenderServices& Services);
  // Replaces one template with Text (loaded as SetTemplates loads it, the no-hit one
  // with format version -1; empty: none) and drops the cache, so that the next
  // GetArticle renders through the new one. Articles made before keep the template
  // they had.
  void SetTemplate(TArticleTemplate Which, const AnsiString& Text);
  // Whether AddArticle runs each article through the import template first (with the
  // article's text as field 0). Off until set.
  void SetApplyImportTemplate(bool Value) { FApplyImportTemplate = Value; }
  bool ApplyImportTemplate() const { return FApplyImportTemplate; }
  // The article Number (NoHitArticleID: the no-hit article), the same object for the
  // same number until ClearArticles: the index's cache holds one reference to it.
  // Raises 22301 for a number the index does not hold. An index without templates
  // makes articles whose pages are their text.
  TArticleRef GetArticle(std::int32_t Number);
  // The article after (Forward) or before Number (FindAdjacentInfo); empty when none.
  // Not cached.
  TArticleRef GetAdjacentArticle(std::int32_t Number, bool Forward);
  // Drops the cache's reference to every article (held articles live on, detached
  // from the cache). The reference calls it when a new lookup starts.
  void ClearArticles();
  std::size_t CachedArticleCount() const { return FArticles.size(); }
  TTemplateManager* LongTemplate() const { return FLongTemplate.get(); }
  TTemplateManager* ShortTemplate() const { return FShortTemplate.get(); }
  TTemplateManager* ImportTemplate() const { return FImportTemplate.get(); }

 protected:
  // A new article of this index's generation for Locator (heap, count 0).
  virtual TBaseArticle* CreateArticle(const TArticleLocator& Locator);
  std::int32_t ArticleType() const { return FArticleType; }
  // Raises 22101 when Locator's bytes lie outside the article text.
  void CheckRecordRange(const TArticleLocator& Locator);
  [[noreturn]] void RaiseNotFound(std::int32_t Number, std::string_view Place) const;
  [[noreturn]] void RaiseNotImplemented(std::string_view Operation) const;
  // Text as the import template makes it, when there is one and it is to be applied;
  // else Text itself.
  WideString Imported(const WideString& Text);
  virtual const char* ClassName() const = 0;

  std::string FDescription;
  TAppendFile* FRecordFile;
  TStream* FArtInfo;
  std::int32_t FFormatVersion;
  std::int32_t FTotalBytes = 0;
  std::int32_t FUpdateLevel = 0;

 private:
  TTemplateManager* NoHitTemplate();
  // CreateArticle with the index's templates set in.
  TBaseArticle* MakeArticle(const TArticleLocator& Locator);
  // Replaces Slot by a template loaded from Text; the old one is kept when an article
  // was given it.
  void ReplaceTemplate(std::unique_ptr<TTemplateManager>& Slot, const AnsiString& Text,
                       std::int32_t FormatVersion);

  std::int32_t FArticleType = 0;
  TRenderServices FServices;
  AnsiString FBaseFolder;
  std::unique_ptr<TTemplateManager> FLongTemplate;
  std::unique_ptr<TTemplateManager> FShortTemplate;
  std::function<AnsiString()> FNoHitText;
  std::unique_ptr<TTemplateManager> FNoHitTemplate;
  std::unique_ptr<TTemplateManager> FImportTemplate;
  bool FApplyImportTemplate = false;
  // The templates given to articles since they were loaded.
  std::unordered_set<const TTemplateManager*> FHandedOut;
  // Templates replaced while articles held elsewhere may still render with them.
  std::vector<std::unique_ptr<TTemplateManager>> FRetiredTemplates;
  std::unordered_map<std::int32_t, TBaseArticle*> FArticles;
};

// 1.x: Articles.bin (1.0, 1.1; numbers from 0) or ArtID.bin (later; numbers from 1).
class TArticleIndex1x final : public TLocalArticleIndex {
 public:
  using TLocalArticleIndex::TLocalArticleIndex;
  TArticleLocator GetArticleInfo(std::int32_t Number) override;
  // Number + 1 or Number - 1 when the index holds it.
  std::optional<TArticleLocator> FindAdjacentInfo(std::int32_t Number, bool Forward) override;

 protected:
  const char* ClassName() const override { return "TArticleIndex1x"; }
  TBaseArticle* CreateArticle(const TArticleLocator& Locator) override;
};

// 2.0 on: article.idx. Records of 2.0 and 2.1 are 8-bit text expanded through the tag
// translator; records from 2.2 on are UTF-16LE.
class TArticleIndex20 final : public TLocalArticleIndex {
 public:
  // TagTranslator is not owned and may be null (8-bit records are then read as stored).
  TArticleIndex20(std::string Description, TAppendFile* RecordFile, TStream* ArtInfo,
                  std::int32_t FormatVersion, TTagTranslator* TagTranslator);

  TArticleLocator GetArticleInfo(std::int32_t Number) override;
  // The first of the six numbers after (before) Number that the index holds; failing
  // those, article 0 when it holds that.
  std::optional<TArticleLocator> FindAdjacentInfo(std::int32_t Number, bool Forward) override;
  // The stored bytes, expanded through the tag translator when there is one.
  AnsiString ReadAnsiRecord(const TArticleLocator& Locator) override;

  // BeginUpdate opens the record file's update (Rewrite: article.idx emptied too);
  // AddArticle appends Text as the record encoding of the FormatVersion (2.0, 2.1: the
  // code page with every byte of 0x80 or above escaped; 2.2: UTF-16LE); the outermost
  // EndUpdate merges the new locators into article.idx, sorted by number.
  void BeginUpdate(bool Rewrite) override;
  void EndUpdate() override;
  void Clear() override;
  void AddArticle(std::int32_t Number, const WideString& Text) override;

  TTagTranslator* TagTranslator() const { return FTagTranslator; }

 protected:
  const char* ClassName() const override { return "TArticleIndex20"; }
  TBaseArticle* CreateArticle(const TArticleLocator& Locator) override;

 private:
  std::optional<TArticleLocator> Find(std::int32_t Number);
  // The locator of Number when it lies where dense numbering puts it (record
  // Number - first number), its neighbours confirming that no other record holds it.
  std::optional<TArticleLocator> FindWhereNumbered(std::int32_t Number, std::int32_t Count);

  TTagTranslator* FTagTranslator;
  TBinarySearch FFinder;
  std::optional<std::int32_t> FFirstNumber;  // the number of the first record, once read
  std::vector<TArticleLocator> FPending;
};

}  // namespace quillon
