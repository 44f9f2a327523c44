/*
 * Reads the headword index of 1.x publications: fixed-size records in the header stream give where
 * each headword starts in the words stream, and the next record's start, less a two-byte line
 * break, gives its length. GetWord reads texts, through a cache while searching, for FindWord's
 * bisection. FindAllWords widens a bisection hit to its equal neighbours. After a miss it asks a
 * hash table of every headword: FileWords fills it in one ForEachWord pass, and FillWordTable
 * turns it into bucket arrays on the next miss. Search, Contains and GetHeadwords turn found
 * numbers into hits through ReadArticleNumbers.
 */
#include "index/HeadwordIndex10.h"

#include <algorithm>
#include <limits>

#include "platform/Collation.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

// Removes trailing NUL, LF and CR bytes in any mix and number: "ab\r\n\0" gives "ab", and a text
// made only of these bytes becomes empty.
std::string_view StripLineEnd(std::string_view Bytes) {
  while (!Bytes.empty() && (Bytes.back() == '\0' || Bytes.back() == '\n' || Bytes.back() == '\r'))
    Bytes.remove_suffix(1);
  return Bytes;
}

}  // namespace

THeadwordIndex10::THeadwordIndex10(const TSearchIndexOwner& Owner, TStream* HeaderStream,
                                   TStream* WordsStream, TStream* ListStream)
    : TSearchIndex(Owner),
      FArticleLists(Owner.GetFormatVersion() >= FormatVersion12),
      FHeaderStream(HeaderStream),
      FWordsStream(WordsStream),
      FListStream(ListStream) {
  try {
    // The count is the whole records in the stream, capped at the int32 maximum: a 100-byte stream
    // of 8-byte records gives 12, and a trailing partial record is not counted.
    if (FHeaderStream != nullptr)
      FHeadwordCount = static_cast<std::int32_t>(std::min<std::int64_t>(
          FHeaderStream->GetSize() / RecordSize(), std::numeric_limits<std::int32_t>::max()));
  } catch (const std::exception& Error) {
    // Any std::exception from sizing the stream is raised again as the index's own exception, with
    // the first message appended.
    Raise<EqlHeadwordIndexException>(
        ErrorCode::Unexpected, "THeadwordIndex10.Initialize",
        std::string("Unexpected error in Initialize: \r\n") + Error.what(), {}, 1);
  }
}

THeadwordIndex10::~THeadwordIndex10() = default;

std::optional<THeadwordIndex10::TWordPosition> THeadwordIndex10::GetWordPosition(
    std::int32_t Number) {
  if (FHeaderStream == nullptr || Number < 0) return std::nullopt;
  try {
    const std::int32_t Size = RecordSize();
    // Two records are asked for so that the next one bounds the length. For the last headword only
    // one comes back, and Length stays unset, meaning up to the end of Words.txt.
    const std::string Records =
        FHeaderStream->ReadAt(static_cast<std::int64_t>(Number) * Size, 2 * Size);
    if (Records.size() < static_cast<std::size_t>(Size)) return std::nullopt;
    return PositionFromRecords(Records);
  } catch (const EQuillonException&) {
    return std::nullopt;
  }
}

AnsiString THeadwordIndex10::ReadWord(std::int32_t Number) {
  const auto Position = GetWordPosition(Number);
  if (!Position) return {};
  try {
    if (FWordsStream == nullptr) return {};
    // The extent is cut to the words stream's current size; an offset outside it gives no extent
    // and so the empty text.
    const auto Extent = ExtentOf(*Position, FWordsStream->GetSize());
    if (!Extent) return {};
    return AnsiString(StripLineEnd(FWordsStream->ReadAt(Extent->Offset, Extent->Length)));
  } catch (const EQuillonException&) {
    return {};
  }
}

AnsiString THeadwordIndex10::GetWord(std::int32_t Number) {
  // The range is checked before the cache, so no number at or beyond the count is ever cached.
  if (Number < 0 || Number >= FHeadwordCount) return {};
  if (!FCacheWords) return ReadWord(Number);
  const auto Cached = FWordCache.find(Number);
  if (Cached != FWordCache.end()) return Cached->second;
  AnsiString Word = ReadWord(Number);
  // Empty results are cached as well, so an unreadable headword is not read again while caching is
  // on.
  FWordCache.emplace(Number, Word);
  return Word;
}

void THeadwordIndex10::SetCacheWords(bool Value) {
  if (Value == FCacheWords) return;
  FCacheWords = Value;
  // Switching off frees every cached text; switching on starts from an empty cache.
  if (!Value) FWordCache.clear();
}

int THeadwordIndex10::Compare(const AnsiString& A, const AnsiString& B) const {
  // The collation is looked up from the owner's sort language on every comparison.
  return TCollation::ForLanguage(Owner().GetSortLangID()).CompareAnsi(A, B);
}

bool THeadwordIndex10::FindWord(const AnsiString& Text, std::int32_t& Index) {
  std::int64_t Lo = 0;
  // Bounds are 64-bit, so with no headwords Hi is -1 and the loop never runs.
  std::int64_t Hi = static_cast<std::int64_t>(FHeadwordCount) - 1;
  bool Found = false;
  while (Lo <= Hi) {
    const std::int64_t Mid = (Lo + Hi) / 2;
    const int Compared = Compare(GetWord(static_cast<std::int32_t>(Mid)), Text);
    if (Compared < 0) {
      Lo = Mid + 1;
    } else if (Compared > 0) {
      Hi = Mid - 1;
    } else {
      // On the first equal probe the loop ends at once (Lo = Mid > Hi), so Index is one match, not
      // necessarily the first of equal neighbours.
      Hi = Mid - 1;
      Lo = Mid;
      Found = true;
    }
  }
  // After a miss Lo is the insertion point: for [a, c, e] and "d", probes c (Lo = 2) then e (Hi =
  // 1), giving Index 2.
  Index = static_cast<std::int32_t>(Lo);
  return Found;
}

template <class TVisit>
void THeadwordIndex10::ForEachWord(TVisit&& Visit) {
  if (FHeaderStream == nullptr || FWordsStream == nullptr) return;
  std::int64_t WordsSize = 0;
  try {
    WordsSize = FWordsStream->GetSize();
  } catch (const EQuillonException&) {
    return;  // every text reads empty
  }
  // The records are read a chunk at a time and the texts through a window of Words.txt,
  // which a sorted index crosses once; each text is exactly what ReadWord gives, which
  // reads it itself where a chunk or the window cannot be read. Records that jump about
  // Words.txt would have the window read again for nearly every text: once the window
  // has read twice the stream beyond the texts it served, each text is read alone.
  constexpr std::int32_t ChunkRecords = 4096;
  constexpr std::int64_t WindowBytes = std::int64_t{64} << 10;
  const auto Size = static_cast<std::size_t>(RecordSize());
  std::string Records;
  std::string Window;
  std::int64_t WindowStart = 0;
  std::size_t WindowLength = 0;
  // Budget of bytes the window may read beyond the texts it serves. Once spent, each window read
  // fetches only the one text.
  std::int64_t SpareReads = 2 * WordsSize + WindowBytes;
  for (std::int32_t First = 0; First < FHeadwordCount;) {
    const auto Last = static_cast<std::int32_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(First) + ChunkRecords, FHeadwordCount));
    std::optional<std::size_t> RecordBytes;
    try {
      // One record more than the chunk is read, so the chunk's last headword gets its length from
      // the next record. If the read fails, RecordBytes stays empty and every headword of the
      // chunk goes through ReadWord.
      RecordBytes = FHeaderStream->ReadAt(static_cast<std::int64_t>(First) * RecordSize(),
                                          (Last - First + 1) * RecordSize(), Records);
    } catch (const EQuillonException&) {
    }
    for (std::int32_t Number = First; Number < Last; ++Number) {
      if (!RecordBytes) {
        const AnsiString Word = ReadWord(Number);
        Visit(Number, Word.View());
        continue;
      }
      const std::size_t At = static_cast<std::size_t>(Number - First) * Size;
      // A short read ends this chunk's loop, so the headwords left in it are not visited.
      if (*RecordBytes < At + Size) break;  // no record: the empty text
      // At most two records are passed. The stream's last record passes only itself and gets an
      // open length.
      const auto Extent = ExtentOf(PositionFromRecords(std::string_view(
                                       Records.data() + At, std::min(*RecordBytes - At, 2 * Size))),
                                   WordsSize);
      // A headword without an extent is skipped rather than visited with the empty text; FileWords
      // would leave it Unfiled either way.
      if (!Extent) continue;
      const std::int64_t End = Extent->Offset + Extent->Length;
      // The window is kept while the text lies wholly inside it, which a sorted Words.txt makes
      // the common case.
      if (Extent->Offset < WindowStart ||
          End > WindowStart + static_cast<std::int64_t>(WindowLength)) {
        try {
          WindowStart = Extent->Offset;
          // Reads up to 64 KiB or to the stream's end, never less than the text. A text of 8 bytes
          // at 999,990 in a 1,000,000-byte stream reads 10 bytes and costs 2 of the budget.
          const std::int64_t Wanted =
              SpareReads > 0 ? std::max<std::int64_t>(
                                   Extent->Length, std::min(WindowBytes, WordsSize - WindowStart))
                             : Extent->Length;
          SpareReads -= Wanted - Extent->Length;
          WindowLength =
              FWordsStream->ReadAt(WindowStart, static_cast<std::int32_t>(Wanted), Window);
        } catch (const EQuillonException&) {
          // The window is emptied, so the next text reads it anew.
          WindowLength = 0;
          const AnsiString Word = ReadWord(Number);
          Visit(Number, Word.View());
          continue;
        }
      }
      Visit(Number, StripLineEnd(std::string_view(Window.data(), WindowLength)
                                     .substr(static_cast<std::size_t>(Extent->Offset - WindowStart),
                                             static_cast<std::size_t>(Extent->Length))));
    }
    First = Last;
  }
}

std::vector<std::int32_t> THeadwordIndex10::FileWords(TWordTable& Table, std::uint32_t Wanted) {
  const auto Hash = TCollation::ForLanguage(Owner().GetSortLangID()).PrimaryHasherAnsi();
  // Every headword starts Unfiled; only non-empty texts get a bucket.
  Table.BucketOf.assign(static_cast<std::size_t>(FHeadwordCount), TWordTable::Unfiled);
  std::vector<std::int32_t> InWanted;
  ForEachWord([&](std::int32_t Number, std::string_view Text) {
    if (Text.empty()) return;
    // The bucket is the hash's top 64 - Shift bits.
    const auto Bucket = static_cast<std::uint32_t>(Hash(Text) >> Table.Shift);
    Table.BucketOf[static_cast<std::size_t>(Number)] = Bucket;
    // ForEachWord visits in ascending order, so the candidates come out sorted.
    if (Bucket == Wanted) InWanted.push_back(Number);
  });
  return InWanted;
}

void THeadwordIndex10::FillWordTable() {
  TWordTable& Table = *FWordTable;
  // Counting sort over the buckets. Counts [2,1,0,3] sum to [2,3,3,6], Starts[4] = 6, and filling
  // from the back decrements them to the starts [0,2,3,3,6].
  const std::size_t Buckets = std::size_t{1} << (64 - Table.Shift);
  // Counted, summed to where each bucket ends, then filled from the back, which leaves
  // each bucket's start behind and its numbers in order.
  Table.Starts.assign(Buckets + 1, 0);
  for (const std::uint32_t Bucket : Table.BucketOf) {
    if (Bucket != TWordTable::Unfiled) ++Table.Starts[Bucket];
  }
  for (std::size_t Bucket = 1; Bucket < Buckets; ++Bucket)
    Table.Starts[Bucket] += Table.Starts[Bucket - 1];
  Table.Starts[Buckets] = Table.Starts[Buckets - 1];
  Table.Numbers.resize(Table.Starts[Buckets]);
  for (std::size_t Number = Table.BucketOf.size(); Number-- > 0;) {
    const std::uint32_t Bucket = Table.BucketOf[Number];
    if (Bucket != TWordTable::Unfiled)
      Table.Numbers[--Table.Starts[Bucket]] = static_cast<std::int32_t>(Number);
  }
  // Swapping with an empty vector releases BucketOf's memory, which the filled table no longer
  // needs.
  std::vector<std::uint32_t>().swap(Table.BucketOf);
  Table.Filled = true;
}

std::vector<std::int32_t> THeadwordIndex10::FindInWordTable(const AnsiString& Text) {
  const TCollation& Collation = TCollation::ForLanguage(Owner().GetSortLangID());
  std::vector<std::int32_t> Candidates;
  // The table is made again when the ANSI code page has changed, since the hash depends on it.
  if (!FWordTable || FWordTable->CodePage != AnsiCodePage()) {
    TWordTable Table;
    Table.CodePage = AnsiCodePage();
    // About two headwords per bucket.
    int Bits = 1;
    while (Bits < 31 && (std::int64_t{2} << Bits) < FHeadwordCount) ++Bits;
    Table.Shift = 64 - Bits;
    // The first miss only files each headword's bucket, taking the candidates on the
    // way; the next one makes the table from them, so that no one lookup pays for both.
    Candidates = FileWords(Table, static_cast<std::uint32_t>(
                                      Collation.PrimaryHasherAnsi()(Text.View()) >> Table.Shift));
    FWordTable = std::move(Table);
  } else {
    if (!FWordTable->Filled) FillWordTable();
    const TWordTable& Table = *FWordTable;
    const auto Bucket =
        static_cast<std::size_t>(Collation.PrimaryHasherAnsi()(Text.View()) >> Table.Shift);
    // Bucket B's numbers lie between Starts[B] and Starts[B + 1].
    Candidates.assign(Table.Numbers.begin() + Table.Starts[Bucket],
                      Table.Numbers.begin() + Table.Starts[Bucket + 1]);
  }
  std::vector<std::int32_t> Found;
  // A bucket mixes texts whose hashes share top bits, so each candidate is compared in full; empty
  // texts never match.
  for (const std::int32_t Number : Candidates) {
    const AnsiString Word = GetWord(Number);
    if (!Word.empty() && Compare(Word, Text) == 0) Found.push_back(Number);
  }
  return Found;
}

std::size_t THeadwordIndex10::WordTableBytes() const {
  if (!FWordTable) return 0;
  // Capacities are counted, so the figure is memory held; BucketOf adds nothing once the table is
  // filled.
  return (FWordTable->BucketOf.capacity() + FWordTable->Starts.capacity()) * sizeof(std::uint32_t) +
         FWordTable->Numbers.capacity() * sizeof(std::int32_t);
}

std::vector<std::int32_t> THeadwordIndex10::FindAllWords(const AnsiString& Text) {
  std::int32_t Index = 0;
  if (FindWord(Text, Index)) {
    // Headwords that compare equal ("Polish", "polish") are separate entries side by
    // side; the bisection stops at one of them.
    std::int32_t First = Index;
    while (First > 0 && Compare(GetWord(First - 1), Text) == 0) --First;
    // The equal run is contiguous, so First..Last covers every match next to the bisection's hit.
    std::int32_t Last = Index;
    while (Last + 1 < FHeadwordCount && Compare(GetWord(Last + 1), Text) == 0) ++Last;
    std::vector<std::int32_t> Numbers;
    for (std::int32_t Number = First; Number <= Last; ++Number) Numbers.push_back(Number);
    return Numbers;
  }
  // An empty text that the bisection misses returns nothing and never files the table.
  if (Text.empty()) return {};
  // A Words.txt sorted under other rules than ours (Windows orders hyphens and
  // apostrophes differently) can hide a headword from the bisection.
  return FindInWordTable(Text);
}

std::vector<std::int32_t> THeadwordIndex10::ReadArticleNumbers(std::int32_t Number) {
  // Before 1.2 a headword is its own single article.
  if (!HasArticleLists()) return {Number};
  std::vector<std::int32_t> Numbers;
  if (FHeaderStream == nullptr || FListStream == nullptr || Number < 0) return Numbers;
  try {
    // With article lists a record is 8 bytes (RecordSize), and its second little-endian 32-bit
    // field is the list's offset in WAHeader.bin.
    const std::string Record = FHeaderStream->ReadAt(static_cast<std::int64_t>(Number) * 8, 8);
    if (Record.size() < 8) return Numbers;
    const std::int64_t At = ReadLE32s(Record.data() + 4);
    // A list is a count byte followed by that many little-endian 32-bit article numbers.
    const std::string Count = FListStream->ReadAt(At, 1);
    if (Count.empty()) return Numbers;
    // At most 255 numbers, and only as many as the stream holds.
    const std::string Values = FListStream->ReadAt(
        At + 1, static_cast<std::int32_t>(static_cast<unsigned char>(Count[0])) * 4);
    // A trailing partial number is dropped.
    for (std::size_t I = 0; I + 4 <= Values.size(); I += 4)
      Numbers.push_back(ReadLE32s(Values.data() + I));
  } catch (const EQuillonException&) {
    // The list as far as it could be read.
  }
  return Numbers;
}

std::unique_ptr<TBaseHeadword> THeadwordIndex10::GetHeadword(std::int32_t Index) {
  const AnsiString Word = GetWord(Index);
  if (Word.empty()) return nullptr;
  auto Headword = std::make_unique<TBaseHeadword>(AnsiToWide(Word), 0);
  Headword->ArticleNumbers() = ReadArticleNumbers(Index);
  // The first listed article becomes the headword's own article number; with none it keeps the
  // number it was made with.
  if (!Headword->ArticleNumbers().empty())
    Headword->SetArticleNumber(Headword->ArticleNumbers().front());
  return Headword;
}

std::int32_t THeadwordIndex10::Search(TSearchItem& Item) {
  const AnsiString Text = WideToAnsi(Item.Text());
  // The no-hit hit shows the text as the code page has it.
  StartSearch(AnsiToWide(Text));
  // Outside a merge the cache stays on until EndSearch or CancelSearch turns it off.
  if (!Merging()) SetCacheWords(true);
  std::int32_t Count = 0;
  for (const std::int32_t Number : FindAllWords(Text)) {
    const auto Headword = GetHeadword(Number);
    if (!Headword) continue;
    for (const std::int32_t Article : Headword->ArticleNumbers())
      MutableHits().push_back({Headword->Text(), Article});
    // Count records only whether any headword matched, 0 or 1, not how many hits were added.
    Count = 1;
  }
  return FinishSearch(Count);
}

bool THeadwordIndex10::Contains(TSearchItem& Item) {
  const bool Cached = FCacheWords;
  // Caching is on for the lookup and restored after it. Restoring it to off also drops every text
  // cached during the call.
  SetCacheWords(true);
  const bool Found = !FindAllWords(WideToAnsi(Item.Text())).empty();
  SetCacheWords(Cached);
  return Found;
}

bool THeadwordIndex10::Locate(const WideString& Text, std::int32_t& Index) {
  // Bisection only, without the table, so on a miss Index is where Text would go.
  return FindWord(WideToAnsi(Text), Index);
}

std::int32_t THeadwordIndex10::GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                                            std::int32_t Count) {
  if (Start < 0 || Count <= 0) return 0;
  // The end is 64-bit so that Start + Count cannot overflow, and it is cut to the headword count.
  const std::int64_t End =
      std::min<std::int64_t>(static_cast<std::int64_t>(Start) + Count, FHeadwordCount);
  std::int32_t Added = 0;
  for (std::int64_t Number = Start; Number < End; ++Number) {
    const auto Index = static_cast<std::int32_t>(Number);
    // ReadWord bypasses the cache. The return counts hits, which can exceed Count when headwords
    // list several articles.
    const WideString Text = AnsiToWide(ReadWord(Index));
    // A headword without articles has nothing to show; the ones after it still do.
    for (const std::int32_t Article : ReadArticleNumbers(Index)) {
      Target.push_back({Text, Article});
      ++Added;
    }
  }
  return Added;
}

void THeadwordIndex10::BeginSearch() {
  TSearchIndex::BeginSearch();
  // The base class is told first; then probed headwords are kept until EndSearch or CancelSearch.
  SetCacheWords(true);
}

void THeadwordIndex10::EndSearch() {
  TSearchIndex::EndSearch();
  SetCacheWords(false);
}

void THeadwordIndex10::CancelSearch() {
  TSearchIndex::CancelSearch();
  SetCacheWords(false);
}

AnsiString THeadwordIndex10::GetArticleHeadword(std::int32_t) { return {}; }

}  // namespace quillon
