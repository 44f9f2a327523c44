#pragma once
// A reference: one installed dictionary as the engine sees it. The collection drives a
// lookup through BeginSearch, then for each form CreateSearchItem / Search, then
// EndSearch; the hits (sorted, each article once) are then in the headword index until
// ClearHits. A reference is also what its headword index asks about its publication
// (TSearchIndexOwner).

#include <cstdint>
#include <memory>
#include <string>

#include "articles/BaseArticle.h"
#include "articles/TemplateManager.h"
#include "index/SearchIndex.h"
#include "index/SearchItem.h"
#include "platform/Text.h"

namespace quillon {

class TErrorHandler;
class TLocalArticleIndex;

class TReference : public TSearchIndexOwner {
 public:
  TReference() = default;
  TReference(const TReference&) = delete;
  TReference& operator=(const TReference&) = delete;
  ~TReference() override = default;

  // Whether lookups use the reference (the per-dictionary Active setting).
  bool Active() const { return FActive; }
  void SetActive(bool Value) { FActive = Value; }
  // The per-dictionary LogActive setting; no lookup depends on it.
  bool LogActive() const { return FLogActive; }
  void SetLogActive(bool Value) { FLogActive = Value; }

  // The headword index; nullptr when the publication has none.
  virtual TSearchIndex* GetHeadwordIndex() = 0;
  // The article index, made on first use (opening a reference reads no article data);
  // raises what opening the article text raises.
  virtual TLocalArticleIndex* GetArticleIndex() = 0;
  // Frees what reading articles keeps between reads (the expanded block of the article
  // text). A caller that reads from many references in turn calls it after each, so
  // they all share warm memory; the next read starts afresh.
  virtual void ReleaseReadBuffers() {}

  // The file or folder the publication lies in; empty for one that lies in none.
  virtual const std::string& FileName() const;
  virtual AnsiString GetDescription() const = 0;
  virtual AnsiString GetDictionaryID() const = 0;
  virtual std::int32_t GetOrder() const = 0;
  virtual void SetOrder(std::int32_t Value) = 0;
  // An 8-bit language identifier (the language configuration's).
  virtual std::int32_t GetLanguage() const = 0;
  virtual std::int32_t GetLocalLanguage() const = 0;
  virtual std::int32_t GetIndepLanguage() const = 0;
  virtual AnsiString GetPublicationType() const = 0;
  virtual bool GetOpened() const = 0;
  virtual void SetOpened(bool Value) = 0;

  // Whether some headword matches Item; false when the reference is not opened. The
  // hits stay as they are.
  virtual bool Exists(TSearchItem& Item) = 0;
  // Adds the headwords matching Item to the hits of the search under way; returns the
  // number the index reports. Raises EqlReferenceException 22902 when not opened.
  virtual std::int32_t Search(TSearchItem& Item) = 0;
  // A new search item of the kind this reference's index reads.
  virtual std::unique_ptr<TSearchItem> CreateSearchItem() = 0;
  // A search: BeginSearch sets the last search's hits aside (and drops the articles
  // cached for them); EndSearch sorts the hits gathered since. Callers bracket a search
  // with TSearchBracket, so that it ends also when a Search raises.
  virtual void BeginSearch() = 0;
  virtual void EndSearch() = 0;
  // Drops the hits of the last search (and what was cached for them).
  virtual void ClearHits();
  // Whether destroying this reference writes nothing (its container is read-only or
  // holds nothing unsaved), so that a process about to end may leave it undestroyed.
  virtual bool WritesNothingOnClose() { return false; }

  // Articles, rendered through the publication's templates. Articles are cached by the
  // article index until the next lookup clears the hits, and shared by reference
  // counting: a holder keeps its TArticleRef as long as it shows the article, and
  // releases it before the reference goes. One thread only.
  //
  // The article Number (NoHitArticleID: the no-hit article). Raises what
  // GetArticleIndex raises, 22301 for a number the publication lacks.
  TArticleRef GetArticle(std::int32_t Number);
  // The article of hit Hit of the last search, its headword set to the hit's text;
  // empty for a hit number out of range. Raises as GetArticle.
  TArticleRef GetHitArticle(std::int32_t Hit);
  // The engine's error handler, downloader and settings reader for the templates;
  // applies to article indexes made afterwards.
  void SetRenderServices(const TRenderServices& Services) { FRenderServices = Services; }
  const TRenderServices& RenderServices() const { return FRenderServices; }

 private:
  TRenderServices FRenderServices;
  bool FActive = true;
  bool FLogActive = false;
};

// One search of a reference, from BeginSearch (in the constructor) to EndSearch. End
// ends it where the caller decides and raises what EndSearch raises; when the search
// leaves by an exception before that, the destructor ends it, so that what BeginSearch
// took is given back (a user publication keeps its storage open for the search only).
// A failure of that late EndSearch cannot be raised over the first one: it goes to
// Errors' deferred queue (nowhere when Errors is nullptr).
class TSearchBracket {
 public:
  explicit TSearchBracket(TReference& Reference, TErrorHandler* Errors = nullptr);
  ~TSearchBracket();
  TSearchBracket(const TSearchBracket&) = delete;
  TSearchBracket& operator=(const TSearchBracket&) = delete;

  void End();

 private:
  TReference& FReference;
  TErrorHandler* FErrors;
  bool FEnded = false;
};

}  // namespace quillon
