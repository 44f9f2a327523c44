/*
 * Opens a publication's container streams for its format generation and builds the headword index
 * over them, while the record file, article index, tag list and tag translator are built on first
 * use. The path constructor owns its loader and header; the other borrows them, and both read
 * through FLoader and FHeader alike. Streams the indexes read are cached by name in FStreams,
 * opened once and descrambled when the publication type calls for it. The indexes and record file
 * keep raw pointers into those streams, so Release drops them before freeing any stream. TagList
 * and ReadStream open their streams apart from the cache and free them after reading.
 */
#include "articles/IndexedPublication.h"

#include <limits>

#include "index/HeadwordIndex10.h"
#include "index/HeadwordPages.h"
#include "index/LocalHeadwordIndex.h"
#include "index/SearchItem.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "storage/CompressedFile.h"
#include "storage/Scrambling.h"
#include "storage/SimpleFile.h"
#include "storage/TextLines.h"

namespace quillon {

TIndexedPublication::TIndexedPublication(const std::string& Path) : FPath(Path) {
  FOwnedLoader = OpenPublicationForReading(Path);
  FLoader = FOwnedLoader.get();
  FOwnedHeader = ReadDictionaryHeader(*FLoader);
  FHeader = FOwnedHeader.get();
  const std::int32_t Version = GetFormatVersion();
  FGeneration = GenerationOf(Version);
  // Checked before any stream is opened, so this raise leaves nothing to release.
  if (FGeneration == TFormatGeneration::Unknown)
    Raise<EqlReferenceException>(ErrorCode::UnknownFormatVersion, "TIndexedPublication.Open",
                                 "Header.txt gives FormatVersion " + std::to_string(Version) +
                                     ", which is no known publication format",
                                 std::to_string(Version));
  // Held for the publication's life: one open instead of one per read.
  FKeepStreamsOpen = true;
  // A constructor that throws gets no destructor call, so the streams opened so far are freed here
  // before rethrowing. FKeepStreamsOpen is already set, so every stream OpenIndexes opens is kept
  // open.
  try {
    OpenIndexes();
    // The tools read the whole publication: what is damaged fails the opening.
    ArticleIndex();
  } catch (...) {
    Release();
    throw;
  }
}

// FKeepStreamsOpen stays false here, so the streams keep whatever mode the container gives them.
TIndexedPublication::TIndexedPublication(TStreamLoader& Loader, const TqLDictionaryHeader& Header,
                                         TFormatGeneration Generation, bool RequireStreams)
    : FLoader(&Loader), FHeader(&Header), FGeneration(Generation), FRequireStreams(RequireStreams) {
  // Only a local loader has a path; for any other, FPath stays empty, and ArticleIndex and
  // LoadTemplates work from an empty path.
  if (auto* Local = dynamic_cast<TLocalStreamLoader*>(FLoader)) FPath = Local->GetPath();
  try {
    OpenIndexes();
  } catch (...) {
    Release();
    throw;
  }
}

TIndexedPublication::~TIndexedPublication() { Release(); }

// Called from the destructor and from both failed constructors; resetting and clearing make a
// second call do nothing.
void TIndexedPublication::Release() noexcept {
  // The indexes and the record file read the streams; they go first.
  FHeadwordIndex.reset();
  FArticleIndex.reset();
  FRecordFile.reset();
  // When FreeStream raises, the stream is dropped here instead, so the loop still reaches every
  // other stream and nothing leaves this noexcept function.
  for (auto& Entry : FStreams) {
    try {
      FLoader->FreeStream(Entry.second);
    } catch (const std::exception&) {
      // A reading container has nothing to commit; what a writable one failed to commit
      // stays kept by the container, whose own destructor defers it.
      Entry.second.reset();
    }
  }
  FStreams.clear();
}

void TIndexedPublication::OpenIndexes() {
  const AnsiString Type = FHeader->GetPublicationType();
  if (FGeneration == TFormatGeneration::Gen20) {
    // All five are opened now, so that a publication that lacks one fails its opening.
    OpenStream("article.cbh", Type);
    OpenStream("article.dat", Type);
    FArticleInfo = OpenStream("article.idx", Type);
    TStream* HeadwordIdx = OpenStream("headword.idx", Type);
    TStream* HeadwordData = OpenStream("headword.dat", Type);
    FHeadwordIndex = std::make_unique<TLocalHeadwordIndex>(*this, HeadwordData, HeadwordIdx);
    return;
  }
  // Both 1.x layouts keep their headword text in Words.txt.
  TStream* Words = OpenStream("Words.txt", Type);
  if (FGeneration == TFormatGeneration::Later1x) {
    TStream* WordHeader = OpenStream("HWHeader.bin", Type);
    TStream* Lists = OpenStream("WAHeader.bin", Type);
    FArticleInfo = OpenStream("ArtID.bin", Type);
    FHeadwordIndex = std::make_unique<THeadwordIndex10>(*this, WordHeader, Words, Lists);
  } else {
    // The early layout keeps headwords and article offsets in one stream.
    FArticleInfo = OpenStream("Articles.bin", Type);
    // The early layout passes FArticleInfo as the index's header stream too, and it has no lists
    // stream.
    FHeadwordIndex = std::make_unique<THeadwordIndex10>(*this, FArticleInfo, Words, nullptr);
  }
}

// The cache is checked first, so the header's publication type is only read for a stream not yet
// open.
TqLStream* TIndexedPublication::OpenStream(const AnsiString& Name) {
  if (TqLStream* Open = Stream(Name)) return Open;
  return OpenStream(Name, FHeader->GetPublicationType());
}

TqLStream* TIndexedPublication::OpenStream(const AnsiString& Name,
                                           const AnsiString& PublicationType) {
  if (TqLStream* Open = Stream(Name)) return Open;
  // With FRequireStreams the existence check is skipped, so the loader's own OpenStream reports a
  // missing stream.
  if (!FRequireStreams && !FLoader->StreamExists(Name)) return nullptr;
  std::unique_ptr<TqLStream> Opened = FLoader->OpenStream(Name);
  if (IsStreamScrambled(Name, PublicationType)) Opened->SetKey(StreamKey);
  if (FKeepStreamsOpen) Opened->SetKeepOpen(true);
  // The stream lives behind its unique_ptr, so the pointer returned stays valid when the vector
  // grows.
  FStreams.emplace_back(Name, std::move(Opened));
  return FStreams.back().second.get();
}

// Names match without regard to ASCII case, so "Words.txt" and "words.txt" share one stream.
TqLStream* TIndexedPublication::Stream(const AnsiString& Name) {
  for (auto& [Known, Open] : FStreams) {
    if (SameTextAscii(Known, Name)) return Open.get();
  }
  return nullptr;
}

// Reaches only the streams open now; streams opened later follow FKeepStreamsOpen instead.
void TIndexedPublication::SetStreamsKeepOpen(bool Value) {
  for (auto& Entry : FStreams) Entry.second->SetKeepOpen(Value);
}

// For any other index the directory is not handed on and is destroyed on return.
void TIndexedPublication::SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory) {
  if (auto* Index = dynamic_cast<TLocalHeadwordIndex*>(FHeadwordIndex.get()))
    Index->SetKeyDirectory(std::move(Directory));
}

std::int32_t TIndexedPublication::GetFormatVersion() const { return FHeader->GetFormatVersion(); }
bool TIndexedPublication::GetAlwaysHit() const { return FHeader->GetAlwaysHit(); }
std::uint32_t TIndexedPublication::GetSortLangID() const {
  return static_cast<std::uint32_t>(FHeader->GetSortLangID());
}

const AnsiString& TIndexedPublication::TagList() {
  // A missing stream caches an empty text, so later calls do not look for it again.
  if (!FTagList) {
    AnsiString Text;
    if (FLoader->StreamExists("taglist.txt")) {
      std::unique_ptr<TqLStream> List = FLoader->OpenStream("taglist.txt");
      if (IsStreamScrambled("taglist.txt", FHeader->GetPublicationType())) List->SetKey(StreamKey);
      Text = ReadTextStream(*List, "taglist.txt", "TIndexedPublication.TagList");
      FLoader->FreeStream(List);
    }
    FTagList = std::move(Text);
  }
  return *FTagList;
}

// When no translator is built yet, the next TagTranslator call loads this text from FTagList.
void TIndexedPublication::SetTagList(const AnsiString& Text) {
  FTagList = Text;
  if (FTagTranslator != nullptr) FTagTranslator->LoadFromString(Text);
}

TTagTranslator* TIndexedPublication::TagTranslator() {
  if (FGeneration != TFormatGeneration::Gen20) return nullptr;
  if (FTagTranslator == nullptr) {
    auto Translator = std::make_unique<TTagTranslator>();
    Translator->LoadFromString(TagList());
    // Stored only after LoadFromString returns, so a failed load leaves it null and the next call
    // tries again.
    FTagTranslator = std::move(Translator);
  }
  return FTagTranslator.get();
}

// The record file stays local until the article index is built and only then moves into
// FRecordFile. If TagTranslator or the index raises, nothing is cached and the next call starts
// over. The index keeps only File.get(); FRecordFile owns it and is released after the index.
TLocalArticleIndex& TIndexedPublication::ArticleIndex() {
  if (FArticleIndex != nullptr) return *FArticleIndex;
  std::string Description = AnsiToUtf8(FHeader->GetDescription());
  // An empty header description falls back to the container's display path.
  if (Description.empty()) Description = DisplayPath(FPath);
  const std::int32_t Version = GetFormatVersion();
  std::unique_ptr<TAppendFile> File;
  if (FGeneration == TFormatGeneration::Gen20) {
    File = std::make_unique<TCompressedFile>(OpenStream("article.cbh"), OpenStream("article.dat"));
    TTagTranslator* Translator = TagTranslator();
    FArticleIndex = std::make_unique<TArticleIndex20>(std::move(Description), File.get(),
                                                      FArticleInfo, Version, Translator);
  } else {
    if (FGeneration == TFormatGeneration::Later1x) {
      TStream* Table = OpenStream("Articles.cbh");
      File = std::make_unique<TCompressedFile>(Table, OpenStream("Articles.txt"));
    } else {
      File = std::make_unique<TSimpleFile>(OpenStream("Articles.txt"));
    }
    FArticleIndex = std::make_unique<TArticleIndex1x>(std::move(Description), File.get(),
                                                      FArticleInfo, Version);
  }
  FRecordFile = std::move(File);
  return *FArticleIndex;
}

std::vector<TSearchHit> TIndexedPublication::AllHeadwords() {
  // The 2.0 index counts its headwords only once loaded; the pager holds it loaded.
  THeadwordPages Pages(*FHeadwordIndex);
  return Pages.Page(0, Pages.Count());
}

std::vector<TSearchHit> TIndexedPublication::Search(const WideString& Text, std::uint16_t Mode) {
  TSearchItem20 Item(Text, Mode);
  FHeadwordIndex->Search(Item);
  std::vector<TSearchHit> Hits;
  // The hit count is read after Search, so it reflects this item only.
  Hits.reserve(static_cast<std::size_t>(FHeadwordIndex->GetHitCount()));
  for (std::int32_t I = 0; I < FHeadwordIndex->GetHitCount(); ++I)
    Hits.push_back({FHeadwordIndex->GetHitWideText(I), FHeadwordIndex->GetHitArticle(I)});
  return Hits;
}

// Opened, read and freed on each call, never cached in FStreams.
std::optional<std::string> TIndexedPublication::ReadStream(const AnsiString& Name) {
  if (!FLoader->StreamExists(Name)) return std::nullopt;
  std::unique_ptr<TqLStream> Stream = FLoader->OpenStream(Name);
  if (IsStreamScrambled(Name, FHeader->GetPublicationType())) Stream->SetKey(StreamKey);
  AnsiString Text = ReadTextStream(*Stream, Name, "TIndexedPublication.ReadStream");
  FLoader->FreeStream(Stream);
  return std::move(Text).Bytes();
}

void TIndexedPublication::LoadTemplates(const TRenderServices& Services) {
  TArticleTemplates Templates;
  Templates.Long = AnsiString(ReadStream("LongArt.tpl").value_or(std::string()));
  Templates.Short = AnsiString(ReadStream("ShortArt.tpl").value_or(std::string()));
  // NoHit.tpl is read again each time the lambda runs, and the lambda captures this, so the
  // publication must outlive the templates. A missing Long or Short template becomes an empty
  // string.
  Templates.NoHit = [this] { return AnsiString(ReadStream("NoHit.tpl").value_or(std::string())); };
  Templates.BaseFolder = Utf8ToAnsi(FolderOf(FPath).string());
  ArticleIndex().SetTemplates(Templates, FHeader->GetArticleType(), Services);
}

// The first call builds the article index, which can raise the record file's and tag list's
// errors.
WideString TIndexedPublication::ArticleText(std::int32_t Number) {
  return ArticleIndex().GetText(ArticleIndex().GetArticleInfo(Number));
}

}  // namespace quillon
