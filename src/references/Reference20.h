#pragma once
// A publication of the 2.0 generation (FormatVersion 131072 and its 2.1 and 2.2 forms):
// the streams "article.cbh", "article.dat", "article.idx", "headword.idx" and
// "headword.dat", scrambled unless the publication is a user publication, the
// headword index TLocalHeadwordIndex over the last two, and the article index
// TArticleIndex20 over the compressed article text, with the tag translator of
// "taglist.txt", all through TIndexedPublication. Opening reads the header only: the
// article index, its block table and the tag list are read on first use, the headword
// index reads what a lookup needs.
//
// Failures: a missing stream raises the container's EqlFileException 22105 from the
// constructor; Search on a reference that is not opened raises EqlReferenceException
// 22902 ("TReference20.Search").

#include <filesystem>
#include <memory>

#include "articles/ArticleIndex.h"
#include "references/ReferenceLocal.h"
#include "storage/qLStream.h"

namespace quillon {

class TReference20 final : public TReferenceLocal {
 public:
  // Takes the container; raises what opening the header and the streams raises.
  explicit TReference20(std::unique_ptr<TStreamLoader> Loader);
  ~TReference20() override;

  std::int32_t Search(TSearchItem& Item) override;
  std::unique_ptr<TSearchItem> CreateSearchItem() override;
  // Keeps the five streams open for the whole search (a user publication otherwise
  // opens its storage per operation).
  void BeginSearch() override;
  // Gives the streams back to the container's keep-open mode.
  void EndSearch() override;

  // "taglist.txt", read on first use (empty when missing; 22003 when larger than
  // MaxTextSize).
  const AnsiString& GetTagList();
  void SetTagList(const AnsiString& Text);
  // Writes "taglist.txt" when it changed, then what the local reference writes.
  void Save() override;

  // The stream of that name among the five (nullptr for any other name).
  TqLStream* Stream(const AnsiString& Name);
  // Keeps the headword keys of a 2.2 product publication in a file of Folder for later
  // processes (index/KeyDirectoryFile.h). User publications, which another process may
  // rewrite between lookups, and older generations get none.
  void UseKeyDirectory(const std::filesystem::path& Folder);

 private:
  bool FTagListModified = false;
};

}  // namespace quillon
