#pragma once
// The interface every headword index offers, whatever the format generation: searches
// that gather hits (a hit is a headword text with the number of its article), merged
// searches over several search items, and browsing of the loaded headword list.

#include <cstdint>
#include <memory>
#include <vector>

#include "index/BaseHeadword.h"
#include "index/SearchItem.h"
#include "platform/Text.h"

namespace quillon {

// The article number of the no-hit hit: a search that finds nothing in a publication
// that always answers yields this one hit, which shows the publication's no-hit article.
inline constexpr std::int32_t NoHitArticle = -255;

struct TSearchHit {
  WideString Text;
  std::int32_t ArticleNumber = 0;
  bool operator==(const TSearchHit&) const = default;
};

// What an index needs to know of the publication that owns it (the reference
// implements it; tests and tools use TFixedIndexOwner).
class TSearchIndexOwner {
 public:
  virtual ~TSearchIndexOwner() = default;
  virtual std::int32_t GetFormatVersion() const = 0;
  // Whether a search that finds nothing yields the no-hit hit.
  virtual bool GetAlwaysHit() const = 0;
  // Locale identifier whose collation orders 1.x headwords.
  virtual std::uint32_t GetSortLangID() const = 0;
};

class TFixedIndexOwner final : public TSearchIndexOwner {
 public:
  explicit TFixedIndexOwner(std::int32_t FormatVersion, bool AlwaysHit = false,
                            std::uint32_t SortLangID = 1033)
      : FFormatVersion(FormatVersion), FAlwaysHit(AlwaysHit), FSortLangID(SortLangID) {}
  std::int32_t GetFormatVersion() const override { return FFormatVersion; }
  bool GetAlwaysHit() const override { return FAlwaysHit; }
  std::uint32_t GetSortLangID() const override { return FSortLangID; }
  void SetAlwaysHit(bool Value) { FAlwaysHit = Value; }

 private:
  std::int32_t FFormatVersion;
  bool FAlwaysHit;
  std::uint32_t FSortLangID;
};

class TSearchIndex {
 public:
  // Owner is not owned and must outlive the index.
  explicit TSearchIndex(const TSearchIndexOwner& Owner) : FOwner(Owner) {}
  virtual ~TSearchIndex() = default;
  TSearchIndex(const TSearchIndex&) = delete;
  TSearchIndex& operator=(const TSearchIndex&) = delete;

  const TSearchIndexOwner& Owner() const { return FOwner; }

  // Headword Index of the loaded list (nullptr beyond it); the caller owns it.
  virtual std::unique_ptr<TBaseHeadword> GetHeadword(std::int32_t Index) = 0;
  virtual std::int32_t GetHeadwordCount() = 0;
  virtual std::int32_t GetHitArticle(std::int32_t Index) const = 0;
  virtual std::int32_t GetHitCount() const = 0;
  // The hit's text in the code page.
  virtual AnsiString GetHitText(std::int32_t Index) const = 0;
  // The hit's text as the index holds it.
  virtual WideString GetHitWideText(std::int32_t Index) const = 0;
  // Whether at least one headword matches; the hits stay as they are.
  virtual bool Contains(TSearchItem& Item) = 0;
  // Whether Text's key is in the loaded list; Index: where it starts (or would).
  virtual bool Locate(const WideString& Text, std::int32_t& Index) = 0;
  // Outside a merged search: the number of hits after it. Inside: the matches this call
  // found.
  virtual std::int32_t Search(TSearchItem& Item) = 0;
  // Adds headwords Start .. Start+Count-1 of the loaded list with their article numbers
  // to Target; returns how many were added.
  virtual std::int32_t GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                                    std::int32_t Count) = 0;
  // Starts a merged search: the current hits are kept aside, the hit list emptied.
  virtual void BeginSearch() = 0;
  // Ends it: hits sorted by article number with each article once; the no-hit hit when
  // nothing was found and the owner always answers.
  virtual void EndSearch() = 0;
  // Abandons it: the hits kept aside come back.
  virtual void CancelSearch() = 0;
  virtual void ClearHits() = 0;
  // The text of the first loaded headword leading to ArticleNumber, empty when none.
  virtual AnsiString GetArticleHeadword(std::int32_t ArticleNumber) = 0;

  // The hit's text up to (not including) its first line feed.
  AnsiString GetHitHeadline(std::int32_t Index) const;

 private:
  const TSearchIndexOwner& FOwner;
};

// Sorts Hits by article number and keeps one hit per article (the one the sort puts
// first); when none remain and AlwaysHit, adds (LongestText, NoHitArticle).
void FinishHits(std::vector<TSearchHit>& Hits, bool AlwaysHit, const WideString& LongestText);

}  // namespace quillon
