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

// Besides the operations each generation implements, the base keeps the hits: a search
// adds to them, a merged search (BeginSearch .. EndSearch) gathers the hits of several
// search items and finishes them once. Not thread-safe; one search at a time.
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
  // Whether at least one headword matches; the hits stay as they are.
  virtual bool Contains(TSearchItem& Item) = 0;
  // Whether Text's key is in the loaded list; Index: where it starts (or would).
  virtual bool Locate(const WideString& Text, std::int32_t& Index) = 0;
  // Outside a merged search: the number of hits after it (the hits of earlier searches
  // are gone). Inside: the matches this call found.
  virtual std::int32_t Search(TSearchItem& Item) = 0;
  // Adds headwords Start .. Start+Count-1 of the loaded list with their article numbers
  // to Target; returns how many were added.
  virtual std::int32_t GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                                    std::int32_t Count) = 0;
  // The text of the first loaded headword leading to ArticleNumber, empty when none.
  virtual AnsiString GetArticleHeadword(std::int32_t ArticleNumber) = 0;
  // Listing brackets nest: between the outermost BeginListing and its EndListing the
  // loaded list stays loaded, so GetHeadwordCount and GetHeadwords read it without loading
  // it again. Indexes that keep their list loaded anyway do nothing. BeginListing raises
  // what loading the list raises (then no bracket is open).
  virtual void BeginListing() {}
  virtual void EndListing() {}

  // Starts a merged search: the current hits are kept aside, the hit list emptied.
  virtual void BeginSearch();
  // Ends it: the hits of each search in article order, the searches in the order they
  // ran, each article once (where it was first found); the no-hit hit (the longest text
  // searched for, NoHitArticle) when nothing was found and the owner always answers.
  // The hits kept aside are dropped.
  virtual void EndSearch();
  // Abandons it: the hits kept aside come back.
  virtual void CancelSearch();
  void ClearHits() { FHits.clear(); }

  // The hits; an Index outside them raises std::out_of_range.
  const std::vector<TSearchHit>& Hits() const { return FHits; }
  std::int32_t GetHitCount() const { return static_cast<std::int32_t>(FHits.size()); }
  std::int32_t GetHitArticle(std::int32_t Index) const { return Hit(Index).ArticleNumber; }
  // The hit's text in the code page.
  AnsiString GetHitText(std::int32_t Index) const { return WideToAnsi(Hit(Index).Text); }
  // The hit's text as the index holds it.
  WideString GetHitWideText(std::int32_t Index) const { return Hit(Index).Text; }
  // The hit's text up to (not including) its first line feed.
  AnsiString GetHitHeadline(std::int32_t Index) const;

 protected:
  // A search's first step: outside a merged search the previous search's hits and
  // longest text are dropped; Text becomes the longest text when it is longer.
  void StartSearch(const WideString& Text);
  // A search's last step, with the matches it found: outside a merged search it ends
  // (EndSearch) and the number of hits is returned; inside, Found.
  std::int32_t FinishSearch(std::int32_t Found);
  std::vector<TSearchHit>& MutableHits() { return FHits; }
  bool Merging() const { return FMerging; }

 private:
  const TSearchHit& Hit(std::int32_t Index) const {
    return FHits.at(static_cast<std::size_t>(Index));
  }

  const TSearchIndexOwner& FOwner;
  std::vector<TSearchHit> FHits;
  std::vector<TSearchHit> FSavedHits;
  WideString FLongestText;
  std::size_t FSearchStart = 0;  // where the hits of the running search begin
  bool FMerging = false;
};

}  // namespace quillon
