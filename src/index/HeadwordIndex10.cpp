#include "index/HeadwordIndex10.h"

#include <algorithm>
#include <limits>

#include "platform/Collation.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

AnsiString StripLineEnd(std::string Bytes) {
  while (!Bytes.empty() && (Bytes.back() == '\0' || Bytes.back() == '\n' || Bytes.back() == '\r'))
    Bytes.pop_back();
  return AnsiString(std::move(Bytes));
}

}  // namespace

THeadwordIndex10::THeadwordIndex10(const TSearchIndexOwner& Owner, TStream* HeaderStream,
                                   TStream* WordsStream, TStream* ListStream)
    : TSearchIndex(Owner),
      FHeaderStream(HeaderStream),
      FWordsStream(WordsStream),
      FListStream(ListStream) {
  try {
    if (FHeaderStream != nullptr)
      FHeadwordCount = static_cast<std::int32_t>(std::min<std::int64_t>(
          FHeaderStream->GetSize() / RecordSize(), std::numeric_limits<std::int32_t>::max()));
  } catch (const std::exception& Error) {
    Raise<EqlHeadwordIndexException>(
        ErrorCode::Unexpected, "THeadwordIndex10.Initialize",
        std::string("Unexpected error in Initialize: \r\n") + Error.what(), {}, 1);
  }
}

THeadwordIndex10::~THeadwordIndex10() = default;

bool THeadwordIndex10::HasArticleLists() const {
  return Owner().GetFormatVersion() >= FormatVersion12;
}

std::optional<THeadwordIndex10::TWordPosition> THeadwordIndex10::GetWordPosition(
    std::int32_t Number) {
  if (FHeaderStream == nullptr || Number < 0) return std::nullopt;
  try {
    const std::int32_t Size = RecordSize();
    const std::string Records =
        FHeaderStream->ReadAt(static_cast<std::int64_t>(Number) * Size, 2 * Size);
    if (Records.size() < static_cast<std::size_t>(Size)) return std::nullopt;
    TWordPosition Position;
    Position.Offset = ReadLE32s(Records.data() + WordOffsetAt());
    if (Records.size() == 2 * static_cast<std::size_t>(Size))
      // The next headword starts after this one's CR LF.
      Position.Length = ReadLE32s(Records.data() + Size + WordOffsetAt()) - Position.Offset - 2;
    return Position;
  } catch (const EQuillonException&) {
    return std::nullopt;
  }
}

AnsiString THeadwordIndex10::ReadWord(std::int32_t Number) {
  const auto Position = GetWordPosition(Number);
  if (!Position) return {};
  try {
    if (FWordsStream == nullptr) return {};
    const std::int64_t Size = FWordsStream->GetSize();
    if (Position->Offset < 0 || Position->Offset >= Size) return {};
    // A length from the records is cut to the stream, so that a damaged record never
    // asks for more than Words.txt holds.
    std::int64_t Length = std::max<std::int64_t>(Position->Length.value_or(Size), 0);
    Length = std::min(Length, Size - Position->Offset);
    Length = std::min<std::int64_t>(Length, std::numeric_limits<std::int32_t>::max());
    return StripLineEnd(FWordsStream->ReadAt(Position->Offset, static_cast<std::int32_t>(Length)));
  } catch (const EQuillonException&) {
    return {};
  }
}

AnsiString THeadwordIndex10::GetWord(std::int32_t Number) {
  if (Number < 0 || Number >= FHeadwordCount) return {};
  if (!FCacheWords) return ReadWord(Number);
  const auto Cached = FWordCache.find(Number);
  if (Cached != FWordCache.end()) return Cached->second;
  AnsiString Word = ReadWord(Number);
  FWordCache.emplace(Number, Word);
  return Word;
}

void THeadwordIndex10::SetCacheWords(bool Value) {
  if (Value == FCacheWords) return;
  FCacheWords = Value;
  if (!Value) FWordCache.clear();
}

int THeadwordIndex10::Compare(const AnsiString& A, const AnsiString& B) const {
  return TCollation::ForLanguage(Owner().GetSortLangID()).CompareAnsi(A, B);
}

bool THeadwordIndex10::FindWord(const AnsiString& Text, std::int32_t& Index) {
  std::int64_t Lo = 0;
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
      Hi = Mid - 1;
      Lo = Mid;
      Found = true;
    }
  }
  Index = static_cast<std::int32_t>(Lo);
  return Found;
}

void THeadwordIndex10::BuildWordMap() {
  FWordMap.emplace();
  if (FHeaderStream == nullptr) return;
  const TCollation& Collation = TCollation::ForLanguage(Owner().GetSortLangID());
  const bool Cached = FCacheWords;
  SetCacheWords(true);
  for (std::int32_t Number = 0; Number < FHeadwordCount; ++Number) {
    const AnsiString Word = GetWord(Number);
    if (!Word.empty()) (*FWordMap)[Collation.SortKeyAnsi(Word)].push_back(Number);
  }
  SetCacheWords(Cached);
}

std::vector<std::int32_t> THeadwordIndex10::FindAllWords(const AnsiString& Text) {
  std::int32_t Index = 0;
  if (FindWord(Text, Index)) {
    // Headwords that compare equal ("Polish", "polish") are separate entries side by
    // side; the bisection stops at one of them.
    std::int32_t First = Index;
    while (First > 0 && Compare(GetWord(First - 1), Text) == 0) --First;
    std::int32_t Last = Index;
    while (Last + 1 < FHeadwordCount && Compare(GetWord(Last + 1), Text) == 0) ++Last;
    std::vector<std::int32_t> Numbers;
    for (std::int32_t Number = First; Number <= Last; ++Number) Numbers.push_back(Number);
    return Numbers;
  }
  if (Text.empty()) return {};
  if (!FWordMap) BuildWordMap();
  const auto At =
      FWordMap->find(TCollation::ForLanguage(Owner().GetSortLangID()).SortKeyAnsi(Text));
  return At == FWordMap->end() ? std::vector<std::int32_t>{} : At->second;
}

std::vector<std::int32_t> THeadwordIndex10::ReadArticleNumbers(std::int32_t Number) {
  if (!HasArticleLists()) return {Number};
  std::vector<std::int32_t> Numbers;
  if (FHeaderStream == nullptr || FListStream == nullptr || Number < 0) return Numbers;
  try {
    const std::string Record = FHeaderStream->ReadAt(static_cast<std::int64_t>(Number) * 8, 8);
    if (Record.size() < 8) return Numbers;
    const std::int64_t At = ReadLE32s(Record.data() + 4);
    const std::string Count = FListStream->ReadAt(At, 1);
    if (Count.empty()) return Numbers;
    // At most 255 numbers, and only as many as the stream holds.
    const std::string Values = FListStream->ReadAt(
        At + 1, static_cast<std::int32_t>(static_cast<unsigned char>(Count[0])) * 4);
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
  if (!Headword->ArticleNumbers().empty())
    Headword->SetArticleNumber(Headword->ArticleNumbers().front());
  return Headword;
}

std::int32_t THeadwordIndex10::Search(TSearchItem& Item) {
  const AnsiString Text = WideToAnsi(Item.Text());
  // The no-hit hit shows the text as the code page has it.
  StartSearch(AnsiToWide(Text));
  if (!Merging()) SetCacheWords(true);
  std::int32_t Count = 0;
  for (const std::int32_t Number : FindAllWords(Text)) {
    const auto Headword = GetHeadword(Number);
    if (!Headword) continue;
    for (const std::int32_t Article : Headword->ArticleNumbers())
      MutableHits().push_back({Headword->Text(), Article});
    Count = 1;
  }
  return FinishSearch(Count);
}

bool THeadwordIndex10::Contains(TSearchItem& Item) {
  const bool Cached = FCacheWords;
  SetCacheWords(true);
  const bool Found = !FindAllWords(WideToAnsi(Item.Text())).empty();
  SetCacheWords(Cached);
  return Found;
}

bool THeadwordIndex10::Locate(const WideString& Text, std::int32_t& Index) {
  return FindWord(WideToAnsi(Text), Index);
}

std::int32_t THeadwordIndex10::GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                                            std::int32_t Count) {
  if (Start < 0 || Count <= 0) return 0;
  const std::int64_t End =
      std::min<std::int64_t>(static_cast<std::int64_t>(Start) + Count, FHeadwordCount);
  std::int32_t Added = 0;
  for (std::int64_t Number = Start; Number < End; ++Number) {
    const auto Index = static_cast<std::int32_t>(Number);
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
