/*
 * Implements the article methods: the headword cut at its first line break, the release that
 * notifies its owner and deletes the article, template rendering with the article's text as field
 * 0, and the making and escaped text of the no-hit article.
 */
#include "articles/BaseArticle.h"

#include "articles/TemplateManager.h"
#include "articles/TextCase.h"

namespace quillon {

AnsiString TBaseArticle::GetHeadword() const {
  // For example, "apple\nfruit" gives "apple".
  const std::size_t Break = FHeadword.find('\n');
  return Break == AnsiString::npos ? FHeadword : FHeadword.substr(0, Break);
}

std::int32_t TBaseArticle::Release() {
  const std::int32_t Count = --FRefCount;
  if (Count <= 0) {
    // OnFree runs before delete, so the index can drop its cache entry while the article still
    // exists.
    if (OnFree) OnFree(*this);
    delete this;
  }
  // Returns the local copy, since the article may already be deleted.
  return Count;
}

WideString TTemplateArticle::RenderWith(TTemplateManager* Template) {
  if (Template == nullptr) return GetText();
  // Built in place: a braced list would copy the article's text once more.
  std::vector<WideString> Data(3);
  Data[0] = GetText();
  Template->SetData(std::move(Data));
  WideString Html;
  Template->Render(Html);
  return Html;
}

TNoHitArticle* TNoHitArticle::Create(TTemplateManager* Long, TTemplateManager* NoHit) {
  auto* Article = new TNoHitArticle();
  Article->LongTemplate = Long;
  Article->ShortTemplate = NoHit;
  if (NoHit != nullptr) {
    // An empty or unknown Button value, like a null NoHit, leaves the style None.
    const AnsiString Button = NoHit->ReadString("OPTIONS", "Button", "");
    if (SameTextAscii(Button, "Internet"))
      Article->FButtonStyle = TButtonStyle::Internet;
    else if (SameTextAscii(Button, "UpDown"))
      Article->FButtonStyle = TButtonStyle::UpDown;
  }
  return Article;
}

WideString TNoHitArticle::GetText() { return EscapeHtml(AnsiToWide(GetHeadword())); }

}  // namespace quillon
