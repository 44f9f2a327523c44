/*
 * Keeps the answer to one lookup as copies. Each TResultDictionary copies its reference's hits
 * when it is built, capped by the limit, and reads articles from the reference only when asked.
 * Every such read goes through Recorded, which keeps the first failure and still rethrows it.
 * TResultArticle handles point back at their dictionary so that their reads are recorded the same
 * way. TLookupResults owns the dictionaries, and TLookupService fills them.
 */
#include "engine/LookupResults.h"

#include <algorithm>

#include "articles/ArticleIndex.h"
#include "base/ErrorHandler.h"
#include "index/SearchIndex.h"
#include "platform/Exceptions.h"
#include "references/ReferenceLocal.h"

namespace quillon {

template <class TRead>
auto TResultDictionary::Recorded(TRead Read) -> decltype(Read()) {
  try {
    return Read();
  } catch (const EQuillonException& Error) {
    // Only the first failure's exception and message are stored. The post-increment still counts
    // every failure, so a FailureCount of 3 means two later ones were counted but not kept.
    if (FFailureCount++ == 0) {
      FFailure = std::current_exception();
      FFailureText = Error.Message();
    }
    throw;
  }
}

WideString TResultArticle::Text() {
  return FOwner->Recorded([this] { return FArticle->GetText(); });
}

WideString TResultArticle::ShortHtml() {
  return FOwner->Recorded([this] { return FArticle->GetShortHtml(); });
}

WideString TResultArticle::FullHtml() {
  return FOwner->Recorded([this] { return FArticle->GetFullHtml(); });
}

bool TResultArticle::OpensOutside() const {
  const std::int32_t Type = FArticle->ArticleType();
  // Types 1 to 3 inclusive are addresses to open outside. Type 0, or anything above 3, renders as
  // a page.
  return Type >= 1 && Type <= 3;
}

TResultDictionary::TResultDictionary(TReference& Reference, std::int32_t MaxHits,
                                     TErrorHandler& Errors)
    : FReference(Reference),
      FErrors(Errors),
      FId(Reference.GetDictionaryID()),
      FDescription(Reference.GetDescription()),
      FLanguage(Reference.GetLanguage()),
      FMaxHits(MaxHits) {
  // Hits are copied once here, so a later search that changes the reference's index leaves this
  // view's hits as they are.
  TakeHits();
}

TResultDictionary::~TResultDictionary() = default;

void TResultDictionary::TakeHits() {
  FHits.clear();
  FLeftOut = 0;
  const TSearchIndex* Index = FReference.GetHeadwordIndex();
  // A reference without a headword index leaves the view with no hits and nothing left out.
  if (Index == nullptr) return;
  const std::int32_t Count = Index->GetHitCount();
  // With 25 hits and FMaxHits 10, Shown is 10 and LeftOut is 15. With FMaxHits 0, all 25 are shown
  // and none are left out.
  const std::int32_t Shown = FMaxHits > 0 ? std::min(Count, FMaxHits) : Count;
  FHits.reserve(static_cast<std::size_t>(Shown));
  for (std::int32_t I = 0; I < Shown; ++I)
    FHits.push_back({Index->GetHitWideText(I), Index->GetHitArticle(I)});
  FLeftOut = Count - Shown;
}

const std::string& TResultDictionary::FileName() const { return FReference.FileName(); }

AnsiString TResultDictionary::Publisher() const {
  const auto* Local = dynamic_cast<const TReferenceLocal*>(&FReference);
  return Local != nullptr ? Local->GetPublisher() : AnsiString();
}

std::int32_t TResultDictionary::ProductNumber() const {
  const auto* Local = dynamic_cast<const TReferenceLocal*>(&FReference);
  return Local != nullptr ? Local->Header().IntegerValue("ProductNumber") : 0;
}

const std::optional<std::string>& TResultDictionary::Logo() {
  // The logo is read at most once, also when that read failed or the reference is not local.
  if (FLogoRead) return FLogo;
  FLogoRead = true;
  if (auto* Local = dynamic_cast<TReferenceLocal*>(&FReference)) {
    try {
      FLogo = Recorded([Local] { return Local->GetLogo(); });
    } catch (const EQuillonException&) {
      // Kept as the dictionary's failure; its articles may still be readable.
      FLogo.reset();
    }
  }
  return FLogo;
}

TResultArticle TResultDictionary::Held(TArticleRef Article) {
  // An empty ref gives an empty handle and does not set FArticlesRead, so ForgetArticles stays a
  // no-op.
  if (!Article) return {};
  FArticlesRead = true;
  return {std::move(Article), *this};
}

TResultArticle TResultDictionary::Article(std::int32_t Hit) {
  if (Hit < 0 || Hit >= HitCount()) return {};
  const TLookupHit& Found = FHits[static_cast<std::size_t>(Hit)];
  TArticleRef Article = Recorded([&] { return FReference.GetArticle(Found.Article); });
  // The hit's text is what the 1.x short form and the no-hit article show.
  if (Article) Article->SetHeadword(WideToAnsi(Found.Text));
  return Held(std::move(Article));
}

TResultArticle TResultDictionary::ArticleNumbered(std::int32_t Number) {
  TArticleRef Article = Recorded([&] { return FReference.GetArticle(Number); });
  if (Article) {
    // Linear search over the copied hits. The first hit that points to Number supplies the
    // headword; an article reached by no hit keeps its own.
    const auto Found = std::find_if(FHits.begin(), FHits.end(), [Number](const TLookupHit& Hit) {
      return Hit.Article == Number;
    });
    if (Found != FHits.end()) Article->SetHeadword(WideToAnsi(Found->Text));
  }
  return Held(std::move(Article));
}

TResultArticle TResultDictionary::Neighbour(std::int32_t Number, bool Next) {
  const std::optional<TArticleLocator> Found = Recorded([&]() -> std::optional<TArticleLocator> {
    TLocalArticleIndex* Index = FReference.GetArticleIndex();
    if (Index == nullptr) return std::nullopt;
    return Index->FindAdjacentInfo(Number, Next);
  });
  // A missing article index and a missing neighbour both give an empty handle. A found locator
  // goes through ArticleNumbered, so a hit's headword is still applied.
  return Found ? ArticleNumbered(Found->ArticleID) : TResultArticle();
}

std::int32_t TResultDictionary::FollowLink(const WideString& Word) {
  auto* Local = dynamic_cast<TReferenceLocal*>(&FReference);
  if (Local == nullptr) return 0;
  // The reference reports a link it cannot follow ("Sorry, this link is not valid.").
  Local->SetErrorHandler(&FErrors);
  AnsiString Followed = WideToAnsi(Word);
  const std::int32_t Found = Local->SearchFromLink(Followed);
  if (Found > 0) TakeHits();
  return Found;
}

void TResultDictionary::ForgetArticles() {
  // When no article of this dictionary was handed out, there is nothing to drop. Otherwise every
  // article the index keeps is cleared.
  if (!FArticlesRead) return;
  if (TLocalArticleIndex* Index = FReference.GetArticleIndex()) Index->ClearArticles();
}

void TResultDictionary::ReleaseReadBuffers() { FReference.ReleaseReadBuffers(); }

TLookupResults::~TLookupResults() = default;

TResultDictionary* TLookupResults::FindDictionary(const AnsiString& Id) const {
  // The first dictionary with a matching Id wins.
  for (const auto& Dictionary : FDictionaries)
    if (Dictionary->Id() == Id) return Dictionary.get();
  return nullptr;
}

}  // namespace quillon
