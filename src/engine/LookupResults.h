#pragma once
// The answer to one lookup as every caller outside the engine reads it (the viewer,
// quillon-lookup, and later the tray, plug-ins, D-Bus automation and a network
// server): the dictionaries with hits in display order, each with its hits and the
// number of hits left out, and the articles behind them. No caller names a reference,
// a headword index or an article index.
//
// A view keeps its own copy of the hits, so a later lookup does not change what an
// earlier view says; its articles are read from the publications when asked for.
//
// Lifetime: views are made by TLookupService and shared (std::shared_ptr). A view, and
// every TResultArticle taken from it, must be given up before the engine stops (they
// point into its publications); a TResultArticle must not outlive its view.
//
// Threads: a view is made on the engine's thread. Its dictionaries' articles may be
// read on other threads while the engine's thread leaves the engine alone (starts no
// lookup), as long as each dictionary is read on one thread at a time: dictionaries
// share nothing that is not guarded (quillon-lookup renders one dictionary per thread
// of its render pool). Everything else belongs to the engine's thread.
//
// Failures: reading or rendering an article raises what the publication raises
// (EqlFileException for damaged data, EqlIndexException 22301 for a number it lacks);
// each such failure is also kept by its dictionary (Failure), so that a caller can
// show a failing dictionary's error beside the answers of the others.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "articles/BaseArticle.h"
#include "engine/LookupRequest.h"
#include "platform/Text.h"

namespace quillon {

class TErrorHandler;
class TReference;
class TResultDictionary;

struct TLookupHit {
  // The headword as its index holds it.
  WideString Text;
  // The article's number; NoHitArticleID for the hit of a dictionary that answers
  // every lookup.
  std::int32_t Article = 0;
};

// One article of a result, held (the publication's article stays alive while a
// handle to it does). Pages are rendered once and kept by the article.
class TResultArticle {
 public:
  TResultArticle() = default;
  explicit operator bool() const { return static_cast<bool>(FArticle); }

  std::int32_t Number() const { return FArticle->ArticleID(); }
  bool IsNoHit() const { return Number() == NoHitArticleID; }
  // The hit's text up to its first line feed.
  AnsiString Headword() const { return FArticle->GetHeadword(); }
  // The article's stored text; its pages through the publication's templates. Raise
  // (and record with the dictionary) what reading the article raises.
  WideString Text();
  WideString ShortHtml();
  WideString FullHtml();
  // Whether the full form is an address to open outside (ArticleType 1, 2 or 3)
  // rather than a page.
  bool OpensOutside() const;
  // Whether a row shows the button that expands the article.
  bool Expandable() const { return FArticle->ButtonStyle() != TButtonStyle::None; }

 private:
  friend class TResultDictionary;
  TResultArticle(TArticleRef Article, TResultDictionary& Owner)
      : FArticle(std::move(Article)), FOwner(&Owner) {}

  TArticleRef FArticle;
  TResultDictionary* FOwner = nullptr;
};

// One dictionary of a result, with the hits the request let through.
class TResultDictionary {
 public:
  ~TResultDictionary();
  TResultDictionary(const TResultDictionary&) = delete;
  TResultDictionary& operator=(const TResultDictionary&) = delete;

  // Header values, as the publication holds them (code page).
  const AnsiString& Id() const { return FId; }
  const AnsiString& Description() const { return FDescription; }
  AnsiString Publisher() const;
  // The product number (header "ProductNumber", decimal); 0 when the publication has
  // none. It names the documents that come with the product (the viewer's Appendix).
  std::int32_t ProductNumber() const;
  // The file or folder the publication lies in; empty for one that lies in none.
  const std::string& FileName() const;
  // The language identifier (the language configuration's).
  std::int32_t Language() const { return FLanguage; }
  // The logo's bytes ("Logo.pic"), read on first use; nullopt when there is none or it
  // cannot be read (the failure is kept, see Failure).
  const std::optional<std::string>& Logo();

  std::int32_t HitCount() const { return static_cast<std::int32_t>(FHits.size()); }
  const TLookupHit& Hit(std::int32_t Index) const { return FHits[static_cast<std::size_t>(Index)]; }
  // How many hits the dictionary had beyond those shown (the request's MaxHits).
  std::int32_t LeftOut() const { return FLeftOut; }

  // The article of hit Hit, its headword the hit's text; empty for a hit number out of
  // range.
  TResultArticle Article(std::int32_t Hit);
  // The article numbered Number (its headword the text of the hit that leads to it,
  // when one does); raises 22301 for a number the publication lacks.
  TResultArticle ArticleNumbered(std::int32_t Number);
  // The article after (Next) or before Number in the publication's number order;
  // empty when there is none.
  TResultArticle Neighbour(std::int32_t Number, bool Next);

  // Follows a link to Word inside this dictionary: a leading homograph number
  // ("II. ") is dropped, then the word is searched exactly, shortened at its last
  // blank or , ; : . until something is found. The hits become those found, and the
  // number of hits is returned. When nothing is found the hits stay as they were,
  // 0 is returned and EqlReferenceException 22907 ("The word '<Word>' is not found in
  // '<Description>'.") goes to the error handler with display on.
  std::int32_t FollowLink(const WideString& Word);

  // The first failure met reading this dictionary's articles (nullptr when none), its
  // message, and how many there were.
  std::exception_ptr Failure() const { return FFailure; }
  const std::string& FailureText() const { return FFailureText; }
  std::int32_t FailureCount() const { return FFailureCount; }

  // For a caller that reads many articles once each (a tool): drops the articles the
  // publication keeps for later reads (those still held live on).
  void ForgetArticles();
  // Frees what reading keeps between reads (the expanded block of the article text);
  // a caller that reads many dictionaries in turn calls it after each.
  void ReleaseReadBuffers();

 private:
  friend class TLookupService;
  friend class TResultArticle;
  TResultDictionary(TReference& Reference, std::int32_t MaxHits, TErrorHandler& Errors);

  // Copies the reference's current hits, at most FMaxHits of them (0: all).
  void TakeHits();
  // Runs Read; a failure of the program's family is kept before it goes on up.
  template <class TRead>
  auto Recorded(TRead Read) -> decltype(Read());
  TResultArticle Held(TArticleRef Article);

  TReference& FReference;
  TErrorHandler& FErrors;
  AnsiString FId;
  AnsiString FDescription;
  std::int32_t FLanguage;
  std::int32_t FMaxHits;
  std::vector<TLookupHit> FHits;
  std::int32_t FLeftOut = 0;
  bool FLogoRead = false;
  std::optional<std::string> FLogo;
  bool FArticlesRead = false;
  std::exception_ptr FFailure;
  std::string FFailureText;
  std::int32_t FFailureCount = 0;
};

class TLookupResults {
 public:
  ~TLookupResults();
  TLookupResults(const TLookupResults&) = delete;
  TLookupResults& operator=(const TLookupResults&) = delete;

  const TLookupRequest& Request() const { return FRequest; }
  // -1 when the lookup was refused (another one was running), 0 when nothing was
  // found, else the lookup's number.
  std::int32_t LookupId() const { return FLookupId; }
  bool Refused() const { return FLookupId < 0; }
  // The word the lookup settled on (the word itself, or the form the analysis found
  // in the context), for the search field and the history.
  const WideString& Word() const { return FWord; }
  // For the counting scopes: how many dictionaries know the word.
  std::int32_t Known() const { return FKnown; }

  // The dictionaries with hits, in display order.
  std::int32_t DictionaryCount() const { return static_cast<std::int32_t>(FDictionaries.size()); }
  TResultDictionary& Dictionary(std::int32_t Index) const {
    return *FDictionaries[static_cast<std::size_t>(Index)];
  }
  // The dictionary whose Id is Id (exact comparison); nullptr when none.
  TResultDictionary* FindDictionary(const AnsiString& Id) const;

 private:
  friend class TLookupService;
  explicit TLookupResults(TLookupRequest Request) : FRequest(std::move(Request)) {}

  TLookupRequest FRequest;
  std::int32_t FLookupId = 0;
  WideString FWord;
  std::int32_t FKnown = 0;
  std::vector<std::unique_ptr<TResultDictionary>> FDictionaries;
};

}  // namespace quillon
