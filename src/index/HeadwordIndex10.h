#pragma once
// The search index of 1.x publications: the headwords are one sorted text stream,
// Words.txt, with a fixed-size record per headword saying where its text starts
// (HWHeader.bin from 1.2 on, Articles.bin before); 1.2 and later give each headword a list
// of article numbers in WAHeader.bin, earlier ones number the article like the headword.
// A lookup bisects the records, reading the probed texts, and compares them by the
// publication's sort locale (case and width ignored). Layout:
// docs/formats/headword-index-1x.md.
//
// Failures: only the constructor raises (EqlHeadwordIndexException 22000 at
// "THeadwordIndex10.Initialize", severity 1, when the header stream cannot be sized).
// The read path turns damage into empty texts and misses: a position or length outside
// its stream is cut to the stream or gives the empty text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "index/SearchIndex.h"
#include "platform/Stream.h"

namespace quillon {

class THeadwordIndex10 final : public TSearchIndex {
 public:
  // The streams, descrambled, are not owned and must outlive the index; any may be null
  // (no headwords, no texts, no article lists). HeaderStream is HWHeader.bin from 1.2 on
  // (the owner's FormatVersion says), Articles.bin before; ListStream is WAHeader.bin.
  THeadwordIndex10(const TSearchIndexOwner& Owner, TStream* HeaderStream, TStream* WordsStream,
                   TStream* ListStream);
  ~THeadwordIndex10() override;

  std::unique_ptr<TBaseHeadword> GetHeadword(std::int32_t Index) override;
  std::int32_t GetHeadwordCount() override { return FHeadwordCount; }
  bool Contains(TSearchItem& Item) override;
  bool Locate(const WideString& Text, std::int32_t& Index) override;
  // The item's mode and categories play no part: every headword equal to its text in
  // the sort locale is a match, with one hit per article it lists.
  std::int32_t Search(TSearchItem& Item) override;
  std::int32_t GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                            std::int32_t Count) override;
  // The brackets also keep the probed headwords (SetCacheWords) while they last.
  void BeginSearch() override;
  void EndSearch() override;
  void CancelSearch() override;
  // 1.x indexes cannot tell; always empty.
  AnsiString GetArticleHeadword(std::int32_t ArticleNumber) override;

  struct TWordPosition {
    std::int64_t Offset = 0;
    std::optional<std::int64_t> Length;  // none: up to the end of Words.txt
  };
  // Where headword Number lies in Words.txt, from its record and the next one; nullopt
  // when its record cannot be read.
  std::optional<TWordPosition> GetWordPosition(std::int32_t Number);
  // The headword's text without its line break; empty when it cannot be read.
  AnsiString ReadWord(std::int32_t Number);
  // ReadWord through the cache while CacheWords is on; empty beyond the count.
  AnsiString GetWord(std::int32_t Number);
  // Bisects the headwords for Text. Index: the match, or where Text would go.
  bool FindWord(const AnsiString& Text, std::int32_t& Index);
  // Every headword equal to Text in the sort locale, in index order.
  std::vector<std::int32_t> FindAllWords(const AnsiString& Text);
  // The articles of headword Number (1.2 on: its WAHeader.bin list, as far as it can be
  // read; before: Number itself).
  std::vector<std::int32_t> ReadArticleNumbers(std::int32_t Number);
  // On: probed texts are kept; off drops them.
  void SetCacheWords(bool Value);
  bool CacheWords() const { return FCacheWords; }

 private:
  bool HasArticleLists() const;
  std::int32_t RecordSize() const { return HasArticleLists() ? 8 : 16; }
  std::int32_t WordOffsetAt() const { return HasArticleLists() ? 0 : 12; }
  void BuildWordMap();
  int Compare(const AnsiString& A, const AnsiString& B) const;

  TStream* FHeaderStream;
  TStream* FWordsStream;
  TStream* FListStream;
  std::int32_t FHeadwordCount = 0;
  bool FCacheWords = false;
  std::unordered_map<std::int32_t, AnsiString> FWordCache;
  // Sort key to headword numbers, built once after a bisection misses: a Words.txt sorted
  // under another locale's rules would hide words from the bisection.
  std::optional<std::unordered_map<std::string, std::vector<std::int32_t>>> FWordMap;
};

}  // namespace quillon
