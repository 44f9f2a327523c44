#pragma once
// A publication of any generation opened at the index level: its container, its header,
// the headword index and the article index of its generation (1.0/1.1, later 1.x, 2.0,
// 2.1, 2.2) over the right streams and record file, and, for 2.0 publications, the tag
// translator loaded from "taglist.txt". It answers the questions an index asks of its
// publication from the header. The tools open a publication by its path; a reference
// opens one over the container and the header it keeps.
//
// Opening opens the streams the headword index and the article offsets live in and
// builds the headword index; the record file, the article index and the tag list are
// read on first use (ArticleIndex, TagTranslator, TagList).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "articles/ArticleIndex.h"
#include "articles/TagTranslator.h"
#include "index/KeyDirectory.h"
#include "index/SearchIndex.h"
#include "storage/BaseFile.h"
#include "storage/PublicationFormat.h"
#include "storage/StreamLoader.h"
#include "storage/qLDictionaryHeader.h"
#include "storage/qLStream.h"

namespace quillon {

class TIndexedPublication final : public TSearchIndexOwner {
 public:
  // Opens the folder or compound file at Path for reading, with its article index and tag
  // list. Streams that are absent are simply not there (nothing found, no articles).
  // Raises the containers' errors (EqlFileException 22105 for a missing publication or
  // header, 22003 for a file that is no compound file), EqlReferenceException 22903
  // ("TIndexedPublication.Open") when FormatVersion names no known format, the tag
  // list's errors (22003, TagTranslator.h), the record file's (CompressedFile.h) and the
  // 1.x headword index's (22000).
  explicit TIndexedPublication(const std::string& Path);
  // Over Loader and Header, which the caller keeps for the publication's life, read as
  // Generation (the caller's choice: FormatVersion is not checked). With RequireStreams a
  // missing stream raises the container's EqlFileException 22105 when it is opened;
  // otherwise it is simply absent. The streams keep the container's keep-open mode until
  // SetStreamsKeepOpen. Raises what opening the streams and the 1.x headword index raise.
  TIndexedPublication(TStreamLoader& Loader, const TqLDictionaryHeader& Header,
                      TFormatGeneration Generation, bool RequireStreams);
  ~TIndexedPublication() override;
  TIndexedPublication(const TIndexedPublication&) = delete;
  TIndexedPublication& operator=(const TIndexedPublication&) = delete;

  std::int32_t GetFormatVersion() const override;
  bool GetAlwaysHit() const override;
  std::uint32_t GetSortLangID() const override;

  // The container's path; empty for a container that is not local.
  const std::string& Path() const { return FPath; }
  const TqLDictionaryHeader& Header() const { return *FHeader; }
  TFormatGeneration Generation() const { return FGeneration; }
  TStreamLoader& Loader() { return *FLoader; }
  TSearchIndex& HeadwordIndex() { return *FHeadwordIndex; }
  // Built on first use. Raises the record file's errors when its block table is damaged
  // and the tag list's (TagTranslator.h); a later call tries again.
  TLocalArticleIndex& ArticleIndex();
  // Frees what the record file keeps between reads (TBaseFile::ReleaseReadBuffers).
  void ReleaseReadBuffers() {
    if (FRecordFile != nullptr) FRecordFile->ReleaseReadBuffers();
  }
  // Null below 2.0; loaded from the tag list on first use (its errors as ArticleIndex).
  TTagTranslator* TagTranslator();
  // "taglist.txt", read on first use (empty when missing). Raises EqlFileException 22003
  // ("TIndexedPublication.TagList") when it is larger than MaxTextSize.
  const AnsiString& TagList();
  // Replaces the tag list in memory (the translator follows); the stream is not written.
  void SetTagList(const AnsiString& Text);
  // The open stream of that name; nullptr when it is not open (absent or not yet needed).
  TqLStream* Stream(const AnsiString& Name);
  // Keeps every open stream's container element open (or gives it back after each use).
  void SetStreamsKeepOpen(bool Value);
  // Gives a 2.0 headword index the key directory it asks first (LocalHeadwordIndex.h);
  // other generations have no use for one.
  void SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory);

  // Every headword with its article number, in index order.
  std::vector<TSearchHit> AllHeadwords();
  // The hits of one search item of Text with comparison Mode, as the index gives them
  // (the no-hit hit included when the publication always answers).
  std::vector<TSearchHit> Search(const WideString& Text, std::uint16_t Mode);
  // The text of article Number as the article reader gives it (22301 when the index does
  // not hold it).
  WideString ArticleText(std::int32_t Number);
  // Gives the article index the publication's templates ("LongArt.tpl", "ShortArt.tpl",
  // "NoHit.tpl"; a missing one renders the article text as its page) with Services, so
  // that ArticleIndex().GetArticle renders. Raises the streams' errors.
  void LoadTemplates(const TRenderServices& Services);
  // The whole text stream Name (a template), descrambled as the publication stores it;
  // nullopt when the publication has none. Raises EqlFileException 22003 for a stream of
  // more than MaxTextSize bytes.
  std::optional<std::string> ReadStream(const AnsiString& Name);

 private:
  void OpenIndexes();
  // The stream Name with its stored scrambling undone, kept for the publication's life
  // (opened once); null when the publication has none and streams are not required.
  TqLStream* OpenStream(const AnsiString& Name);
  // The same with the header's PublicationType at hand (opening the indexes looks it up
  // once for all their streams).
  TqLStream* OpenStream(const AnsiString& Name, const AnsiString& PublicationType);
  void Release() noexcept;

  std::unique_ptr<TStreamLoader> FOwnedLoader;
  TStreamLoader* FLoader = nullptr;
  std::unique_ptr<TqLDictionaryHeader> FOwnedHeader;
  const TqLDictionaryHeader* FHeader = nullptr;
  std::string FPath;
  TFormatGeneration FGeneration = TFormatGeneration::Unknown;
  bool FRequireStreams = false;
  bool FKeepStreamsOpen = false;
  // The streams the indexes and the record file read; freed after them.
  std::vector<std::pair<AnsiString, std::unique_ptr<TqLStream>>> FStreams;
  // Where the article offsets are: article.idx, ArtID.bin or Articles.bin.
  TqLStream* FArticleInfo = nullptr;
  std::optional<AnsiString> FTagList;
  std::unique_ptr<TTagTranslator> FTagTranslator;
  std::unique_ptr<TAppendFile> FRecordFile;
  std::unique_ptr<TLocalArticleIndex> FArticleIndex;
  std::unique_ptr<TSearchIndex> FHeadwordIndex;
};

}  // namespace quillon
