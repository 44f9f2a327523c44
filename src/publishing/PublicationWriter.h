#pragma once
// Writes a complete publication of any generation (1.0, 1.2, 2.0, 2.1, 2.2), as a folder
// or a compound file, product (scrambled streams) or user (type "U"): header, article
// text, article index, headword index, and whatever templates, tag list and pictures the
// caller gives. What each generation holds: docs/formats/publications.md.
//
// Nothing appears at the target path until Commit: the publication is built in a
// temporary folder beside the target (".<name>.XXXXXX") and renamed into place once it
// is complete. A writer destroyed without a successful Commit removes what it built.
//
// Article text goes to the article streams as it is added, so memory holds the
// headwords, not the text. (A compound file's container keeps its elements in memory
// until it writes the file, so there the compressed text is held once.)
//
// Also an import sink: an importer writes its entries through it (AddEntry takes the
// article as UTF-8 HTML and its headwords as UTF-8).
//
// Failures raise the EQuillonException family: EqlFileException 22003 (place
// "TPublicationWriter.<operation>") for a headword or stream name the publication cannot
// hold and for a format version no reader reads; 22103 for use after Commit; the
// containers' and streams' errors (EFileError, EStreamError, EqlFileException)
// propagate. After a failure the writer can only be destroyed.
//
// Once a signal has asked the process to stop (platform/Interruption.h), AddArticle,
// AddHeadword and Commit raise EQuillonException 22116: Commit looks between its long
// steps and last before it renames anything, so an interrupted build leaves the target
// as it was and, once the writer is destroyed, no temporary folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "publishing/ImportSink.h"
#include "storage/ParallelCompress.h"
#include "storage/WordArchive.h"
#include "storage/qLDictionaryHeader.h"

namespace quillon {

class TLocalStreamLoader;
class TqLStream;
class TAppendFile;
class TLocalHeadwordIndex;
class TFixedIndexOwner;
class TArticleIndex20;

enum class TPublicationContainer { Folder, Compound };

struct TPublicationOptions {
  // 65536 (1.0), 65537 (1.1), 65538 and up to 131071 (later 1.x), 131072 (2.0), 131073
  // (2.1), 131074 (2.2). Other values are refused.
  std::int32_t FormatVersion = 0x20002;
  TPublicationContainer Container = TPublicationContainer::Compound;
  // A user publication: PublicationType "U", streams stored plain (Header.txt and
  // NoHit.tpl excepted). Otherwise PublicationType "P" and scrambled streams.
  bool User = false;
  // Threads that compress the article text (TCompressedFile::SetCompressionWorkers);
  // the publication is the same whatever the number.
  std::int32_t CompressionWorkers = TParallelCompress::DefaultWorkers();
  // The password of the word list ("<DictionaryID>.swx", WordArchive.h) written beside
  // the publication; none is written when it is nullopt.
  std::optional<std::string> WordListPassword = std::string(DefaultWordListPassword);
};

class TPublicationWriter final : public TImportSink {
 public:
  // Prepares the temporary folder beside Path. Raises EFileError when it cannot be made,
  // 22003 for an unknown FormatVersion.
  TPublicationWriter(std::string Path, const TPublicationOptions& Options);
  // Without a successful Commit: removes everything built.
  ~TPublicationWriter() override;
  TPublicationWriter(const TPublicationWriter&) = delete;
  TPublicationWriter& operator=(const TPublicationWriter&) = delete;

  const TPublicationOptions& Options() const { return FOptions; }
  // The header to write. FormatVersion and PublicationType are set by the writer (and
  // set again at Commit); every other key is the caller's. Defaults: a new GUID,
  // DictionaryID from the target's file name, AlwaysHit 0, SortLangID 1033.
  TqLDictionaryHeader& Header() { return FHeader; }

  // Adds one article and returns its number. Article numbers count from 1 in the order
  // the articles come (1.2 and 2.x); in 1.0 every headword is its own article, numbered
  // by its place in the sorted headword list, and this number only ties headwords to
  // text (headwords given the same one share the bytes). 1.x and 2.0/2.1 store the text
  // in the code page: a character it lacks becomes '?'.
  std::int32_t AddArticle(const WideString& Text);
  // Adds a headword leading to Article (a number AddArticle returned). Categories are
  // the bits 4 to 15 of the headword's flags (2.x only). Raises 22003 for an empty
  // headword, a NUL, CR or LF in it, or an article this writer did not return.
  void AddHeadword(const WideString& Text, std::int32_t Article, std::uint16_t Categories = 0);

  // Any further stream: templates ("LongArt.tpl", "ShortArt.tpl", "Import.tpl",
  // "NoHit.tpl"), "taglist.txt" (2.x), "Kolofon.htm", pictures. Scrambled as the
  // publication type says for that name. Replaces a stream of the same name given
  // before. Raises 22003 for a name a container refuses or one the writer makes itself.
  void AddStream(const AnsiString& Name, std::string Bytes);

  // Writes the indexes and the header, closes the publication and renames it over Path
  // (a publication already there is replaced); first, with a word-list password, the
  // headwords in the order given go to "<DictionaryID>.swx" beside Path (replaced
  // atomically; not written for an ID that is empty or names a folder). Raises what
  // writing raises; the publication is then unchanged.
  void Commit();

  std::size_t ArticleCount() const { return FArticleCount; }
  std::size_t HeadwordCount() const { return FHeadwordCount; }

  // TImportSink. Description and the source address go to the header, the information
  // text to "Kolofon.htm" as an HTML page, languages given as a number or a two-letter
  // code to Language and LocalLanguage (others are ignored).
  void SetDescription(const std::string& Description) override;
  void SetInformation(const std::string& Information) override;
  void SetSourceUrl(const std::string& Url) override;
  void SetLanguages(const std::string& Source, const std::string& Target) override;
  void AddEntry(const std::vector<std::string>& Headwords, const std::string& Html) override;

 private:
  struct THeadwordEntry {
    WideString Text;
    std::int32_t Article;
    std::uint16_t Categories;
  };
  struct TArticlePlace {
    std::int32_t Offset;
    std::int32_t Length;
  };

  bool IsEarly() const;
  bool IsLater1x() const;
  bool Is1x() const { return IsEarly() || IsLater1x(); }
  std::unique_ptr<TqLStream> MakeStream(const AnsiString& Name);
  void CheckOpen(const char* Place) const;
  void WriteArticleIndex();
  void WriteHeadwords1x();
  void WriteHeadwords20();
  void WriteHeader();
  void WriteStreams();
  void Discard() noexcept;

  std::string FPath;
  TPublicationOptions FOptions;
  TqLDictionaryHeader FHeader;
  std::string FTempFolder;
  std::string FBuiltPath;  // the folder or compound file inside FTempFolder
  std::unique_ptr<TLocalStreamLoader> FLoader;
  std::unique_ptr<TqLStream> FTextIndex;  // .cbh (compressed) or nullptr (plain 1.0)
  std::unique_ptr<TqLStream> FTextData;
  std::unique_ptr<TAppendFile> FTextFile;
  std::unique_ptr<TqLStream> FArticleIndex;  // ArtID.bin (written as it goes) or article.idx
  // 2.x: the article index writes the records and article.idx.
  std::unique_ptr<TArticleIndex20> FArticles;
  std::vector<TArticlePlace> FPlaces;  // 1.0: where each article's bytes lie
  std::size_t FArticleCount = 0;
  std::vector<WideString> FWordList;       // every headword as given, for the word list
  std::vector<THeadwordEntry> FHeadwords;  // 1.x: sorted and written at Commit
  // 2.x: the headword index takes each headword as it comes and writes at Commit.
  std::unique_ptr<TFixedIndexOwner> FIndexOwner;
  std::unique_ptr<TqLStream> FHeadwordData;
  std::unique_ptr<TqLStream> FHeadwordIndex;
  std::unique_ptr<TLocalHeadwordIndex> FHeadwordList;
  std::size_t FHeadwordCount = 0;
  std::vector<std::pair<AnsiString, std::string>> FStreams;
  bool FCommitted = false;
  bool FFailed = false;
};

// The language identifier of a code ("en", "de", ...) or a decimal number; 0 when
// neither. The identifiers are those of the language configuration (9 English,
// 7 German, 12 French, ...).
std::int32_t LanguageIdOf(const std::string& Text);

}  // namespace quillon
