#include "articles/IndexedPublication.h"

#include <limits>

#include "index/HeadwordIndex10.h"
#include "index/LocalHeadwordIndex.h"
#include "index/SearchItem.h"
#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "storage/CompressedFile.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/SimpleFile.h"
#include "storage/TextLines.h"

namespace quillon {

TIndexedPublication::TIndexedPublication(const std::string& Path) : FPath(Path) {
  FLoader = OpenPublicationForReading(Path);
  FHeader = ReadDictionaryHeader(*FLoader);
  const std::int32_t Version = GetFormatVersion();
  const TFormatGeneration Generation = GenerationOf(Version);
  if (Generation == TFormatGeneration::Unknown)
    Raise<EqlReferenceException>(ErrorCode::UnknownFormatVersion, "TIndexedPublication.Open",
                                 "Header.txt gives FormatVersion " + std::to_string(Version) +
                                     ", which is no known publication format",
                                 std::to_string(Version));
  std::string Description = AnsiToUtf8(FHeader->GetDescription());
  if (Description.empty()) Description = DisplayPath(Path);
  const auto Keep = [&](std::unique_ptr<TqLStream> Stream) {
    FStreams.push_back(std::move(Stream));
    return FStreams.back().get();
  };
  if (Generation == TFormatGeneration::Gen20) {
    TStream* Table = Keep(OpenIfPresent("article.cbh"));
    TStream* Data = Keep(OpenIfPresent("article.dat"));
    FRecordFile = std::make_unique<TCompressedFile>(Table, Data);
    FTagTranslator = std::make_unique<TTagTranslator>();
    if (auto TagList = OpenIfPresent("taglist.txt")) FTagTranslator->LoadFromStream(*TagList);
    FArticleIndex = std::make_unique<TArticleIndex20>(std::move(Description), FRecordFile.get(),
                                                      Keep(OpenIfPresent("article.idx")), Version,
                                                      FTagTranslator.get());
    TStream* HeadwordData = Keep(OpenIfPresent("headword.dat"));
    TStream* HeadwordIdx = Keep(OpenIfPresent("headword.idx"));
    FHeadwordIndex = std::make_unique<TLocalHeadwordIndex>(*this, HeadwordData, HeadwordIdx);
    return;
  }
  if (Generation == TFormatGeneration::Later1x) {
    TStream* Table = Keep(OpenIfPresent("Articles.cbh"));
    TStream* Data = Keep(OpenIfPresent("Articles.txt"));
    FRecordFile = std::make_unique<TCompressedFile>(Table, Data);
  } else {
    FRecordFile = std::make_unique<TSimpleFile>(Keep(OpenIfPresent("Articles.txt")));
  }
  TStream* ArtInfo = Keep(OpenIfPresent(
      Generation == TFormatGeneration::Later1x ? AnsiString("ArtID.bin") : "Articles.bin"));
  FArticleIndex = std::make_unique<TArticleIndex1x>(std::move(Description), FRecordFile.get(),
                                                    ArtInfo, Version);
  TStream* WordHeader =
      Generation == TFormatGeneration::Later1x ? Keep(OpenIfPresent("HWHeader.bin")) : ArtInfo;
  TStream* Lists =
      Generation == TFormatGeneration::Later1x ? Keep(OpenIfPresent("WAHeader.bin")) : nullptr;
  FHeadwordIndex = std::make_unique<THeadwordIndex10>(*this, WordHeader,
                                                      Keep(OpenIfPresent("Words.txt")), Lists);
}

TIndexedPublication::~TIndexedPublication() {
  // The indexes and the record file read the streams; they go first.
  FHeadwordIndex.reset();
  FArticleIndex.reset();
  FRecordFile.reset();
  FStreams.clear();
}

std::unique_ptr<TqLStream> TIndexedPublication::OpenIfPresent(const AnsiString& Name) {
  if (!FLoader->StreamExists(Name)) return nullptr;
  std::unique_ptr<TqLStream> Stream = FLoader->OpenStream(Name);
  if (IsStreamScrambled(Name, FHeader->GetPublicationType())) Stream->SetKey(StreamKey);
  // Held for the publication's life: one open instead of one per read.
  Stream->SetKeepOpen(true);
  return Stream;
}

std::int32_t TIndexedPublication::GetFormatVersion() const { return FHeader->GetFormatVersion(); }
bool TIndexedPublication::GetAlwaysHit() const { return FHeader->GetAlwaysHit(); }
std::uint32_t TIndexedPublication::GetSortLangID() const {
  return static_cast<std::uint32_t>(FHeader->GetSortLangID());
}

std::vector<TSearchHit> TIndexedPublication::AllHeadwords() {
  std::vector<TSearchHit> Hits;
  // The 2.0 index counts its headwords only once loaded; it loads for the call.
  FHeadwordIndex->GetHeadwords(Hits, 0, std::numeric_limits<std::int32_t>::max());
  return Hits;
}

std::vector<TSearchHit> TIndexedPublication::Search(const WideString& Text, std::uint16_t Mode) {
  TSearchItem20 Item(Text, Mode);
  FHeadwordIndex->Search(Item);
  std::vector<TSearchHit> Hits;
  Hits.reserve(static_cast<std::size_t>(FHeadwordIndex->GetHitCount()));
  for (std::int32_t I = 0; I < FHeadwordIndex->GetHitCount(); ++I)
    Hits.push_back({FHeadwordIndex->GetHitWideText(I), FHeadwordIndex->GetHitArticle(I)});
  return Hits;
}

std::optional<std::string> TIndexedPublication::ReadStream(const AnsiString& Name) {
  std::unique_ptr<TqLStream> Stream = OpenIfPresent(Name);
  if (Stream == nullptr) return std::nullopt;
  std::string Bytes = Stream->ReadToEnd();
  FLoader->FreeStream(Stream);
  return Bytes;
}

void TIndexedPublication::LoadTemplates(const TRenderServices& Services) {
  TArticleTemplates Templates;
  Templates.Long = AnsiString(ReadStream("LongArt.tpl").value_or(std::string()));
  Templates.Short = AnsiString(ReadStream("ShortArt.tpl").value_or(std::string()));
  Templates.NoHit = [this] { return AnsiString(ReadStream("NoHit.tpl").value_or(std::string())); };
  Templates.BaseFolder = Utf8ToAnsi(FolderOf(FPath).string());
  FArticleIndex->SetTemplates(Templates, FHeader->GetArticleType(), Services);
}

WideString TIndexedPublication::ArticleText(std::int32_t Number) {
  return FArticleIndex->GetText(FArticleIndex->GetArticleInfo(Number));
}

}  // namespace quillon
