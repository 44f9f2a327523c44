#pragma once
// Articles: one entry of one publication as a search hit reaches it. An article turns
// its stored text into two HTML pages through the publication's templates, a short
// form for a collapsed result row and a full form for an expanded one.
//
// Articles are shared by reference counting between the article index's cache and
// the result rows: every holder brackets its use with Acquire and Release, and the
// Release that brings the count to 0 or below calls OnFree and deletes the article.
// So an article lives on the heap and is never deleted by anyone else. One thread
// only; nothing is locked.

#include <cstdint>
#include <functional>
#include <utility>

#include "platform/Text.h"

namespace quillon {

class TTemplateManager;

// Expand button of a result row.
enum class TButtonStyle : std::uint8_t { None = 0, UpDown = 1, Internet = 2 };

inline constexpr std::int32_t NoHitArticleID = -255;

class TBaseArticle {
 public:
  using TFreeNotification = std::function<void(TBaseArticle&)>;

  virtual ~TBaseArticle() = default;
  TBaseArticle(const TBaseArticle&) = delete;
  TBaseArticle& operator=(const TBaseArticle&) = delete;

  // Empty in this class.
  virtual WideString GetFullHtml() { return {}; }
  virtual WideString GetShortHtml() { return {}; }
  virtual WideString GetText() { return {}; }
  virtual void SetHeadword(const AnsiString& Value) { FHeadword = Value; }
  virtual void Prerender() {}
  virtual void ClearCache() {}

  // The hit text up to its first LF (all of it without one).
  AnsiString GetHeadword() const;
  std::int32_t Acquire() { return ++FRefCount; }
  // Returns the new count; the article is gone when it is 0 or less.
  std::int32_t Release();

  std::int32_t ArticleID() const { return FArticleID; }
  std::int32_t RefCount() const { return FRefCount; }
  TButtonStyle ButtonStyle() const { return FButtonStyle; }
  std::int32_t ArticleType() const { return FArticleType; }
  const AnsiString& Headword() const { return FHeadword; }
  // Called just before the article deletes itself; the article index sets it to drop
  // the article from its cache.
  TFreeNotification OnFree;

 protected:
  TBaseArticle(std::int32_t ArticleID, std::int32_t ArticleType, TButtonStyle Button)
      : FArticleID(ArticleID), FButtonStyle(Button), FArticleType(ArticleType) {}

  std::int32_t FArticleID;
  std::int32_t FRefCount = 0;
  TButtonStyle FButtonStyle;
  std::int32_t FArticleType;
  AnsiString FHeadword;
};

// An article rendered through two templates (not owned; they belong to the article
// index and outlive its articles).
class TTemplateArticle : public TBaseArticle {
 public:
  WideString GetFullHtml() override { return RenderWith(LongTemplate); }
  WideString GetShortHtml() override { return RenderWith(ShortTemplate); }

  TTemplateManager* LongTemplate = nullptr;
  TTemplateManager* ShortTemplate = nullptr;

 protected:
  using TBaseArticle::TBaseArticle;
  // Without a template the page is GetText; otherwise the template rendered over the
  // data (GetText, "", ""). What went wrong inside stays in the template's errors.
  WideString RenderWith(TTemplateManager* Template);
};

// Stands in for a publication's entry when a search found nothing there: its text is
// the word looked up, HTML-escaped, because the template inserts it as text.
class TNoHitArticle final : public TTemplateArticle {
 public:
  // Long: the publication's long template; NoHit: the template of its NoHit.tpl, whose
  // OPTIONS Button ("Internet" or "UpDown", any case) gives the button style. Both
  // may be nullptr. Heap only (see above).
  static TNoHitArticle* Create(TTemplateManager* Long, TTemplateManager* NoHit);
  WideString GetText() override;

 private:
  TNoHitArticle() : TTemplateArticle(NoHitArticleID, 0, TButtonStyle::None) {}
};

// One holder of an article: acquires it when made or copied, releases it when
// destroyed or reassigned, so an article lives as long as some holder does. Empty when
// made from nullptr. The article's index (and its templates) must outlive every holder.
class TArticleRef {
 public:
  TArticleRef() = default;
  explicit TArticleRef(TBaseArticle* Article) : FArticle(Article) {
    if (FArticle != nullptr) FArticle->Acquire();
  }
  TArticleRef(const TArticleRef& Other) : TArticleRef(Other.FArticle) {}
  TArticleRef(TArticleRef&& Other) noexcept : FArticle(std::exchange(Other.FArticle, nullptr)) {}
  TArticleRef& operator=(TArticleRef Other) noexcept {
    std::swap(FArticle, Other.FArticle);
    return *this;
  }
  ~TArticleRef() {
    if (FArticle != nullptr) FArticle->Release();
  }

  // Named as std::unique_ptr names it, so the holder reads like the pointers around it.
  TBaseArticle* get() const { return FArticle; }  // NOLINT(readability-identifier-naming)
  TBaseArticle* operator->() const { return FArticle; }
  TBaseArticle& operator*() const { return *FArticle; }
  explicit operator bool() const { return FArticle != nullptr; }

 private:
  TBaseArticle* FArticle = nullptr;
};

}  // namespace quillon
