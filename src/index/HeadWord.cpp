/*
 * Reads and writes the headword groups of headword.dat. Each group is a little-endian record count
 * followed by records of a 10-byte header (text byte count, article number, flags) and the stored
 * text. The text is UTF-16LE when HasWideHeadwords holds for the format version, and code-page
 * bytes otherwise. One Parse template serves both sources: TMemorySource walks bytes already in
 * memory, and TStreamSource buffers a stream in growing chunks. Every length is checked against
 * the bytes left before anything is taken. AppendTo writes the same layout back, sorting the group
 * first when Add has seen headwords out of order.
 */
#include "index/HeadWord.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/Endian.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

// The header is 4 bytes of text length at offset 0, the article number at 4 and the flags at 8,
// all little-endian.
constexpr std::size_t RecordHeaderSize = 10;  // TextBytes, ArticleNumber, Flags

[[noreturn]] void RaiseCorrupt(std::string_view Place, const char* Message) {
  Raise<EqlFileException>(ErrorCode::InvalidOffset, Place, Message, "headword.dat", 1);
}

[[noreturn]] void RaiseGroupCorrupt() {
  RaiseCorrupt("THeadwordCollection.LoadFromStream",
               "Unable to load headwords due to corrupt files");
}

[[noreturn]] void RaiseRecordCorrupt() {
  RaiseCorrupt("THeadWord.LoadFromStream", "Unable to load headword due to corrupt files");
}

// Bytes of a group held in memory.
class TMemorySource {
 public:
  TMemorySource(std::string_view Bytes, std::size_t Offset) : FBytes(Bytes), FPos(Offset) {}
  // An Offset beyond the end yields 0, so every Take then fails and no read starts outside the
  // bytes.
  std::size_t Remaining() const { return FPos <= FBytes.size() ? FBytes.size() - FPos : 0; }
  // N bytes, or nullptr when fewer remain.
  const char* Take(std::size_t N) {
    if (N > Remaining()) return nullptr;
    const char* At = FBytes.data() + FPos;
    FPos += N;
    return At;
  }
  std::size_t Position() const { return FPos; }

 private:
  std::string_view FBytes;
  std::size_t FPos;
};

// Bytes of a group read from a stream in chunks, never beyond the stream's end, so a
// damaged count cannot make us read or allocate more than the stream holds.
class TStreamSource {
 public:
  explicit TStreamSource(TStream& Stream)
      : FStream(Stream), FStart(Stream.GetPosition()), FSize(Stream.GetSize()) {}
  std::size_t Remaining() const {
    // Bytes left in the stream after everything taken so far.
    const std::int64_t Left = FSize - FStart - static_cast<std::int64_t>(FPos);
    return Left > 0 ? static_cast<std::size_t>(Left) : 0;
  }
  const char* Take(std::size_t N) {
    if (N > Remaining()) return nullptr;
    // The buffer only grows, so bytes taken earlier stay at their place, but their addresses
    // change when resize reallocates.
    if (FPos + N > FBuffer.size()) {
      // Grows by at least N, at least the current size (so the buffer roughly doubles) and at
      // least 4096, but never past the unbuffered rest of the stream. Example: 4096 bytes
      // buffered, FPos 4090, N 10 and 50000 bytes unread gives Want 4096.
      const std::size_t Want = std::min(std::max({N, FBuffer.size(), std::size_t{4096}}),
                                        Remaining() + FPos - FBuffer.size());
      const std::size_t Had = FBuffer.size();
      FBuffer.resize(Had + Want);
      // Seeks before each read so the chunk lands right after the buffered bytes, wherever the
      // stream was left.
      FStream.SetPosition(FStart + static_cast<std::int64_t>(Had));
      const std::int32_t Got = FStream.Read(FBuffer.data() + Had, static_cast<std::int32_t>(Want));
      // A short or failed read shrinks the buffer to what arrived; if that is still less than N,
      // Take answers nullptr.
      FBuffer.resize(Had + static_cast<std::size_t>(std::max(Got, 0)));
      if (FPos + N > FBuffer.size()) return nullptr;
    }
    const char* At = FBuffer.data() + FPos;
    FPos += N;
    return At;
  }
  // Leaves the stream just behind the bytes taken.
  void Finish() { FStream.SetPosition(FStart + static_cast<std::int64_t>(FPos)); }

 private:
  TStream& FStream;
  std::int64_t FStart;
  std::int64_t FSize;
  std::string FBuffer;
  std::size_t FPos = 0;
};

// Reads one group from Source, handing each record to Visit in a headword object that
// is reused (its text buffer keeps its capacity).
template <class TSource, class TVisit>
void Parse(TSource& Source, std::u16string_view BaseWord, std::int32_t FormatVersion,
           TVisit&& Visit) {
  const char* CountBytes = Source.Take(4);
  if (CountBytes == nullptr) RaiseGroupCorrupt();
  const std::int32_t Count = ReadLE32s(CountBytes);
  // Every record needs at least its 10-byte header, so 35 remaining bytes allow a count of at most
  // 3. This bounds the loop before anything is read.
  if (Count < 0 || static_cast<std::size_t>(Count) > Source.Remaining() / RecordHeaderSize)
    RaiseGroupCorrupt();
  const bool Wide = HasWideHeadwords(FormatVersion);
  THeadWord Headword;
  // Kept outside the loop so the conversion buffer is reused from record to record.
  WideString Stored;
  for (std::int32_t I = 0; I < Count; ++I) {
    const char* Header = Source.Take(RecordHeaderSize);
    if (Header == nullptr) RaiseRecordCorrupt();
    const std::int32_t TextBytes = ReadLE32s(Header);
    if (TextBytes < 0) RaiseRecordCorrupt();
    // Before the text is taken: taking more from a stream may move the buffer Header
    // points into.
    Headword.SetFlags(ReadLE16(Header + 8));
    Headword.SetArticleNumber(ReadLE32s(Header + 4));
    const char* TextData = Source.Take(static_cast<std::size_t>(TextBytes));
    if (TextData == nullptr) RaiseRecordCorrupt();
    if (Wide) {
      // An odd byte count leaves its last byte unused.
      Headword.SetStoredUtf16(BaseWord, TextData, static_cast<std::size_t>(TextBytes) / 2);
    } else {
      // Code-page text is widened first, then joined to the base word like wide text.
      Stored = AnsiToWide(AnsiString(TextData, static_cast<std::size_t>(TextBytes)));
      Headword.SetStoredText(BaseWord, Stored);
    }
    // Visit sees the same object each time and must copy it to keep it.
    Visit(Headword);
  }
}

}  // namespace

THeadWord::THeadWord(WideString Text, std::int32_t ArticleNumber, std::uint16_t Flags)
    : FText(std::move(Text)), FFlags(Flags | WholeText), FArticleNumber(ArticleNumber) {}

void THeadWord::SetStoredText(std::u16string_view BaseWord, std::u16string_view StoredText) {
  if ((FFlags & WholeText) != 0) {
    FText.assign(StoredText);
    FBaseLength = 0;
  } else {
    FText.assign(BaseWord);
    FText.append(StoredText);
    // FBaseLength lets StoredText strip the base again. Example: base "abcd" and stored "ef" give
    // Text "abcdef", FBaseLength 4 and StoredText "ef".
    FBaseLength = BaseWord.size();
  }
}

void THeadWord::SetStoredUtf16(std::u16string_view BaseWord, const char* Bytes, std::size_t Units) {
  const bool Whole = (FFlags & WholeText) != 0;
  FBaseLength = Whole ? 0 : BaseWord.size();
  // resize reuses FText's capacity, so a reused headword does not allocate for records of similar
  // length.
  FText.resize(FBaseLength + Units);
  if (!Whole) std::copy(BaseWord.begin(), BaseWord.end(), FText.begin());
  char16_t* Out = FText.data() + FBaseLength;
  if constexpr (std::endian::native == std::endian::little) {
    // On a little-endian host the file bytes already are the code units.
    std::memcpy(Out, Bytes, Units * 2);
  } else {
    for (std::size_t C = 0; C < Units; ++C) Out[C] = static_cast<char16_t>(ReadLE16(Bytes + 2 * C));
  }
}

void THeadwordCollection::Add(THeadWord Headword) {
  // Only the last headword is compared, so a group added in order never sets FUnsorted. Once set,
  // it stays until AppendTo sorts or TakeHeadwords empties the group.
  if (!FHeadwords.empty()) {
    const THeadWord& Last = FHeadwords.back();
    if (Headword.Text() < Last.Text() ||
        (Headword.Text() == Last.Text() && Headword.ArticleNumber() < Last.ArticleNumber()))
      FUnsorted = true;
  }
  FHeadwords.push_back(std::move(Headword));
}

void THeadwordCollection::LoadFromStream(TStream& Stream) {
  TStreamSource Source(Stream);
  Parse(Source, FBaseWord, FFormatVersion, [this](const THeadWord& Headword) { Add(Headword); });
  // Not reached when Parse raises, so the stream is left wherever the failing read put it.
  Source.Finish();
}

void THeadwordCollection::ForEachInStream(TStream& Stream, std::u16string_view BaseWord,
                                          std::int32_t FormatVersion,
                                          const std::function<void(const THeadWord&)>& Visit) {
  TStreamSource Source(Stream);
  Parse(Source, BaseWord, FormatVersion, Visit);
  Source.Finish();
}

void THeadwordCollection::LoadFromBytes(std::string_view Bytes, std::size_t& Offset) {
  TMemorySource Source(Bytes, Offset);
  Parse(Source, FBaseWord, FFormatVersion, [this](const THeadWord& Headword) { Add(Headword); });
  // Offset moves only after the whole group parsed.
  Offset = Source.Position();
}

void THeadwordCollection::AppendTo(std::string& Out) {
  if (FUnsorted) {
    // Stable, so headwords equal in text and article number keep their order of addition.
    std::stable_sort(FHeadwords.begin(), FHeadwords.end(),
                     [](const THeadWord& A, const THeadWord& B) {
                       if (A.Text() != B.Text()) return A.Text() < B.Text();
                       return A.ArticleNumber() < B.ArticleNumber();
                     });
    FUnsorted = false;
  }
  const bool Wide = HasWideHeadwords(FFormatVersion);
  AppendLE32(Out, static_cast<std::uint32_t>(FHeadwords.size()));
  for (const THeadWord& Headword : FHeadwords) {
    const std::u16string_view Stored = Headword.StoredText();
    const AnsiString Narrow = Wide ? AnsiString() : WideToAnsi(Stored);
    // The length field counts bytes, so wide text writes twice its code-unit count.
    const std::size_t Bytes = Wide ? Stored.size() * 2 : Narrow.size();
    char Header[RecordHeaderSize];
    WriteLE32(Header, static_cast<std::uint32_t>(Bytes));
    WriteLE32(Header + 4, static_cast<std::uint32_t>(Headword.ArticleNumber()));
    // The flags are written unchanged, so WholeText decides again on reading whether the base word
    // is put in front.
    WriteLE16(Header + 8, Headword.Flags());
    Out.append(Header, RecordHeaderSize);
    if (Wide) {
      for (const char16_t Unit : Stored) {
        char Pair[2];
        WriteLE16(Pair, Unit);
        Out.append(Pair, 2);
      }
    } else {
      Out.append(Narrow.Bytes());
    }
  }
}

void THeadwordCollection::SaveToStream(TStream& Stream) {
  // The whole group is built first so it goes out in one Write whose count can be checked.
  std::string Bytes;
  AppendTo(Bytes);
  const std::int32_t Written = Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  if (Written != static_cast<std::int32_t>(Bytes.size()))
    Raise<EqlFileException>(HeadwordSaveFailed, "THeadWord.SaveToStream",
                            "Saving headwords failed.", "headword.dat", 1);
}

}  // namespace quillon
