#pragma once
// A reference over a publication in a local stream container (a folder or a compound
// file). It reads the header ("Header.txt", always scrambled; a publication without
// one has empty values), serves the header values, loads the colophon, the pictures
// and the templates on first use, and searches its headword index. The format
// generations (TReference20, TReference1x) open the publication's indexes over the
// container and the header (TIndexedPublication).
//
// Product publications (PublicationType other than "U") keep their container open for
// the reference's lifetime; user publications ("U") open it per operation, so another
// process may write them between lookups.
//
// Failures: errors of the container and its streams propagate (EqlFileException,
// EStreamError); Save without a container raises EqlReferenceException 22906.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "articles/ArticleIndex.h"
#include "articles/IndexedPublication.h"
#include "base/ErrorHandler.h"
#include "references/Reference.h"
#include "storage/StreamLoader.h"
#include "storage/qLDictionaryHeader.h"

namespace quillon {

class TReferenceLocal : public TReference {
 public:
  ~TReferenceLocal() override;

  TStreamLoader* Loader() const { return FLoader; }
  // The container's path; empty for a container that is not local.
  const std::string& FileName() const override { return FFileName; }
  const TqLDictionaryHeader& Header() const { return FHeader; }
  // Where SearchFromLink reports a link it cannot follow; nullptr: nowhere.
  void SetErrorHandler(TErrorHandler* Errors) { FErrors = Errors; }

  TSearchIndex* GetHeadwordIndex() override {
    return FPublication != nullptr ? &FPublication->HeadwordIndex() : nullptr;
  }
  void ReleaseReadBuffers() override {
    if (FPublication != nullptr) FPublication->ReleaseReadBuffers();
  }
  // The publication's article index, made on first use; nullptr before the generation
  // opened the publication. Raises the record file's errors when its block table is
  // damaged, and the tag list's (TagTranslator.h).
  TLocalArticleIndex* GetArticleIndex() override;
  bool WritesNothingOnClose() override;

  AnsiString GetDescription() const override { return FHeader.GetDescription(); }
  AnsiString GetDictionaryID() const override { return FHeader.GetDictionaryID(); }
  std::int32_t GetOrder() const override { return FOrder; }
  void SetOrder(std::int32_t Value) override { FOrder = Value; }
  std::int32_t GetLanguage() const override { return FHeader.GetLanguage(); }
  std::int32_t GetLocalLanguage() const override { return FHeader.GetLocalLanguage(); }
  std::int32_t GetIndepLanguage() const override { return FHeader.GetIndepLanguage(); }
  AnsiString GetPublicationType() const override { return FHeader.GetPublicationType(); }
  bool GetOpened() const override { return FOpened; }
  void SetOpened(bool Value) override { FOpened = Value; }
  // What the headword index asks.
  std::int32_t GetFormatVersion() const override { return FHeader.GetFormatVersion(); }
  bool GetAlwaysHit() const override { return FHeader.GetAlwaysHit(); }
  std::uint32_t GetSortLangID() const override {
    return static_cast<std::uint32_t>(FHeader.GetSortLangID());
  }

  AnsiString GetEditorEMail() const { return FHeader.GetEditorEMail(); }
  AnsiString GetEMailSubject() const { return FHeader.GetEMailSubject(); }
  AnsiString GetPublisher() const { return FHeader.GetPublisher(); }
  AnsiString GetPublisherURL() const { return FHeader.GetPublisherURL(); }
  std::int32_t GetSortLangIDValue() const { return FHeader.GetSortLangID(); }
  AnsiString GetVersion() const { return FHeader.GetVersion(); }
  std::int32_t GetHtmlEntities() const { return FHeader.GetHtmlEntities(); }
  AnsiString GetGUID() const { return FHeader.GetGUID(); }
  std::int32_t GetUsage() const { return FHeader.GetUsage(); }
  std::int32_t GetArticleType() const { return FHeader.GetArticleType(); }
  std::int32_t GetUseLX() const { return FHeader.GetUseLX(); }
  bool IsUser() const { return FHeader.IsUser(); }

  // Header values, changed in memory only ("Header.txt" is never rewritten).
  TqLDictionaryHeader& EditHeader() { return FHeader; }

  // The pictures' bytes ("Branding.bmp", "Logo.pic"); nullopt when the stream is
  // missing. Read on first use.
  const std::optional<std::string>& GetBranding();
  const std::optional<std::string>& GetLogo();
  void SetBranding(std::optional<std::string> Bytes);
  void SetLogo(std::optional<std::string> Bytes);
  // "Kolofon.htm" as it stands; empty when missing. Read on first use.
  const AnsiString& GetKolofon();
  void SetKolofon(const AnsiString& Text);

  // The templates "LongArt.tpl", "ShortArt.tpl", "Import.tpl", "NoHit.tpl"; read on
  // first use. A user publication without a long or short template gets the built-in
  // one.
  const AnsiString& GetLongArtTemplate();
  const AnsiString& GetShortArtTemplate();
  const AnsiString& GetImportTemplate();
  const AnsiString& GetNoHitTemplate();
  // Each stores the text and marks it changed when it differs, and the article index
  // renders (imports) through the new template from then on; true when it differed.
  bool SetLongArtTemplate(const AnsiString& Text);
  bool SetShortArtTemplate(const AnsiString& Text);
  bool SetImportTemplate(const AnsiString& Text);
  bool SetNoHitTemplate(const AnsiString& Text);

  // Also drops the article index's cached articles.
  void ClearHits() override;

  bool Exists(TSearchItem& Item) override;
  // Follows a link's word: a leading homograph number ("II. ") is dropped, then the
  // word is searched exactly, shortened at its last blank or , ; : . until a prefix is
  // found. Word becomes what was found. When nothing is, the hits of before come back
  // and EqlReferenceException 22907 ("The word '<Word>' is not found in
  // '<Description>'.", place "TReferenceLocal.SearchFromLink") goes to the error handler
  // with display on. Returns the number of hits.
  std::int32_t SearchFromLink(AnsiString& Word);

  // Writes the changed pictures, templates and colophon, then flushes the container.
  // Raises EqlReferenceException 22906 without a container; errors of the container
  // propagate.
  virtual void Save();

  // The built-in templates of user publications.
  static AnsiString BuiltInLongTemplate();
  static AnsiString BuiltInShortTemplate();

 protected:
  // Reads the header of Loader and, for a product publication, keeps the container
  // open. The derived constructor then creates its internal objects and sets Opened.
  TReferenceLocal(std::unique_ptr<TStreamLoader> Loader);
  // For a new publication: reads nothing; MarkAsUser sets PublicationType "U".
  TReferenceLocal(std::unique_ptr<TStreamLoader> Loader, bool MarkAsUser);

  // Gives the article index the publication's templates, its ArticleType and the
  // render services, once (later calls with the same index do nothing); ClearHits
  // clears its articles from then on. GetArticleIndex calls it.
  void PrepareArticleIndex(TLocalArticleIndex& Index);
  // Before the article index goes.
  void ForgetArticleIndex() noexcept { FArticles = nullptr; }
  // Drops the articles the article index keeps for the last search (a new one starts).
  void ClearArticleCache() {
    if (FArticles != nullptr) FArticles->ClearArticles();
  }

  // The indexes over the container and the header; freed before the container.
  std::unique_ptr<TIndexedPublication> FPublication;

 private:
  struct TTemplate {
    std::optional<AnsiString> Text;
    bool Changed = false;
  };
  struct TPicture {
    std::optional<std::string> Bytes;
    bool Loaded = false;
    bool Changed = false;
  };

  const AnsiString& LoadTemplate(TTemplate& Template, const AnsiString& Name, bool AlwaysKeyed,
                                 AnsiString (*BuiltIn)());
  bool SetTemplate(TTemplate& Template, const AnsiString& Name, bool AlwaysKeyed,
                   AnsiString (*BuiltIn)(), TArticleTemplate Kind, const AnsiString& Text);
  const std::optional<std::string>& LoadPicture(TPicture& Picture, const AnsiString& Name);
  AnsiString ReadStream(const AnsiString& Name, bool Keyed);
  void WriteStream(const AnsiString& Name, bool Keyed, const std::string& Bytes);

  std::unique_ptr<TStreamLoader> FOwnedLoader;
  TStreamLoader* FLoader;
  std::int32_t FOrder = 0;
  TPicture FBranding;
  TPicture FLogo;
  std::optional<AnsiString> FKolofon;
  bool FKolofonChanged = false;
  TTemplate FShortArt;
  TTemplate FLongArt;
  TTemplate FImport;
  TTemplate FNoHit;
  std::string FFileName;
  bool FOpened = false;
  TqLDictionaryHeader FHeader;
  TErrorHandler* FErrors = nullptr;
  TLocalArticleIndex* FArticles = nullptr;
};

}  // namespace quillon
