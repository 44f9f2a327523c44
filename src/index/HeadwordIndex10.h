#pragma once
// The search index of 1.x publications: the headwords are one sorted text stream,
// Words.txt, with a fixed-size record per headword saying where its text starts
// (HWHeader.bin from 1.2 on, Articles.bin before); 1.2 and later give each headword a list
// of article numbers in WAHeader.bin, earlier ones number the article like the headword.
// A lookup bisects the records, reading the probed texts, and compares them by the
// publication's sort locale (case and width ignored). Words.txt sorted by other rules
// than ours can hide a headword from the bisection, so a miss also asks a table of every
// headword filed by a hash of its primary weights: the first miss files them in one pass
// over the streams (a few milliseconds at 200,000 headwords), the second makes the table
// (about six bytes a headword, kept for the index's life). Layout:
// docs/formats/headword-index-1x.md.
//
// Failures: only the constructor raises (EqlHeadwordIndexException 22000 at
// "THeadwordIndex10.Initialize", severity 1, when the header stream cannot be sized).
// The read path turns damage into empty texts and misses: a position or length outside
// its stream is cut to the stream or gives the empty text.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/SearchIndex.h"
#include "platform/Endian.h"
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
  // The headwords equal to Text in the sort locale, in index order: the bisection's
  // match with its equal neighbours, or after a miss every headword equal to Text.
  std::vector<std::int32_t> FindAllWords(const AnsiString& Text);
  // The articles of headword Number (1.2 on: its WAHeader.bin list, as far as it can be
  // read; before: Number itself).
  std::vector<std::int32_t> ReadArticleNumbers(std::int32_t Number);
  // On: probed texts are kept; off drops them.
  void SetCacheWords(bool Value);
  bool CacheWords() const { return FCacheWords; }
  // Bytes the table of every headword takes (0 before the first miss). Not thread-safe,
  // as no operation of the index is.
  std::size_t WordTableBytes() const;

 private:
  bool HasArticleLists() const { return FArticleLists; }
  // The position in one record, or two (the next one gives the length). Inline, as
  // every headword's goes through it when the table is made.
  TWordPosition PositionFromRecords(std::string_view Records) const {
    TWordPosition Position;
    Position.Offset = ReadLE32s(Records.data() + WordOffsetAt());
    if (Records.size() >= 2 * static_cast<std::size_t>(RecordSize()))
      // The next headword starts after this one's CR LF.
      Position.Length =
          ReadLE32s(Records.data() + RecordSize() + WordOffsetAt()) - Position.Offset - 2;
    return Position;
  }
  // The bytes to read for a headword at Position in a Words.txt of WordsSize bytes;
  // nullopt for the empty text. A length from the records is cut to the stream, so that
  // a damaged record never asks for more than Words.txt holds.
  struct TWordExtent {
    std::int64_t Offset;
    std::int32_t Length;
  };
  static std::optional<TWordExtent> ExtentOf(const TWordPosition& Position,
                                             std::int64_t WordsSize) {
    if (Position.Offset < 0 || Position.Offset >= WordsSize) return std::nullopt;
    std::int64_t Length = std::max<std::int64_t>(Position.Length.value_or(WordsSize), 0);
    Length = std::min(Length, WordsSize - Position.Offset);
    Length = std::min<std::int64_t>(Length, std::numeric_limits<std::int32_t>::max());
    return TWordExtent{Position.Offset, static_cast<std::int32_t>(Length)};
  }
  std::int32_t RecordSize() const { return HasArticleLists() ? 8 : 16; }
  std::int32_t WordOffsetAt() const { return HasArticleLists() ? 0 : 12; }
  // Headword numbers filed by the primary hash of their texts, by the hash's top bits
  // (the bucket). The first miss files each headword's bucket in BucketOf (Unfiled for
  // an empty text); the next turns them into the table: bucket B is Numbers[Starts[B]
  // .. Starts[B + 1]), in headword order. Made for one code page, since the hash
  // depends on it.
  struct TWordTable {
    static constexpr std::uint32_t Unfiled = 0xFFFFFFFFU;
    std::string CodePage;
    int Shift = 63;
    std::vector<std::uint32_t> BucketOf;
    bool Filled = false;
    std::vector<std::uint32_t> Starts;
    std::vector<std::int32_t> Numbers;
  };
  // Files every headword's bucket in Table; returns the headwords in bucket Wanted, in
  // order.
  std::vector<std::int32_t> FileWords(TWordTable& Table, std::uint32_t Wanted);
  void FillWordTable();
  // Calls Visit (Number, Text) for every headword, with the text ReadWord gives.
  template <class TVisit>
  void ForEachWord(TVisit&& Visit);
  std::vector<std::int32_t> FindInWordTable(const AnsiString& Text);
  int Compare(const AnsiString& A, const AnsiString& B) const;

  bool FArticleLists;  // 1.2 and later (the owner's FormatVersion, asked once)
  TStream* FHeaderStream;
  TStream* FWordsStream;
  TStream* FListStream;
  std::int32_t FHeadwordCount = 0;
  bool FCacheWords = false;
  std::unordered_map<std::int32_t, AnsiString> FWordCache;
  std::optional<TWordTable> FWordTable;
};

}  // namespace quillon
