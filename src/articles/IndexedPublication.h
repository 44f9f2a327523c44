#pragma once
// A publication of any generation opened at the index level: its container, its header,
// the headword index and the article index of its FormatVersion (1.0/1.1, later 1.x,
// 2.0, 2.1, 2.2) over the right streams and record file, and, for 2.0 publications, the
// tag translator loaded from "taglist.txt". It answers the questions an index asks of
// its publication from the header.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "articles/ArticleIndex.h"
#include "articles/TagTranslator.h"
#include "index/SearchIndex.h"
#include "storage/BaseFile.h"
#include "storage/StreamLoader.h"
#include "storage/qLDictionaryHeader.h"
#include "storage/qLStream.h"

namespace quillon {

class TIndexedPublication final : public TSearchIndexOwner {
 public:
  // Opens the folder or compound file at Path for reading. Raises the containers' errors
  // (EqlFileException 22105 for a missing publication or header, 22003 for a file that is
  // no compound file), EqlReferenceException 22903 ("TIndexedPublication.Open") when
  // FormatVersion names no known format, the tag list's errors (22003, TagTranslator.h),
  // the record file's (CompressedFile.h) and the 1.x headword index's (22000).
  explicit TIndexedPublication(const std::string& Path);
  ~TIndexedPublication() override;
  TIndexedPublication(const TIndexedPublication&) = delete;
  TIndexedPublication& operator=(const TIndexedPublication&) = delete;

  std::int32_t GetFormatVersion() const override;
  bool GetAlwaysHit() const override;
  std::uint32_t GetSortLangID() const override;

  const std::string& Path() const { return FPath; }
  const TqLDictionaryHeader& Header() const { return *FHeader; }
  TStreamLoader& Loader() { return *FLoader; }
  TSearchIndex& HeadwordIndex() { return *FHeadwordIndex; }
  TLocalArticleIndex& ArticleIndex() { return *FArticleIndex; }
  // Null below 2.0.
  TTagTranslator* TagTranslator() { return FTagTranslator.get(); }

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
  // The whole stream Name, descrambled as the publication stores it; nullopt when the
  // publication has none.
  std::optional<std::string> ReadStream(const AnsiString& Name);

 private:
  // The stream Name with its stored scrambling undone; null when the publication has none.
  std::unique_ptr<TqLStream> OpenIfPresent(const AnsiString& Name);

  std::string FPath;
  std::unique_ptr<TLocalStreamLoader> FLoader;
  std::unique_ptr<TqLDictionaryHeader> FHeader;
  // The streams the indexes and the record file read; freed after them.
  std::vector<std::unique_ptr<TqLStream>> FStreams;
  std::unique_ptr<TAppendFile> FRecordFile;
  std::unique_ptr<TTagTranslator> FTagTranslator;
  std::unique_ptr<TLocalArticleIndex> FArticleIndex;
  std::unique_ptr<TSearchIndex> FHeadwordIndex;
};

}  // namespace quillon
