#include "articles/LocalArticle.h"

#include "articles/TextCase.h"
#include "platform/Exceptions.h"
#include "storage/BaseFile.h"

namespace quillon {

namespace {

TButtonStyle ButtonFor(std::int32_t ArticleType) {
  return ArticleType >= 1 && ArticleType <= 3 ? TButtonStyle::Internet : TButtonStyle::UpDown;
}

template <class T>
T* Made(T* Article, TBaseArticle::TFreeNotification OnFree) {
  Article->OnFree = std::move(OnFree);
  return Article;
}

}  // namespace

TLocalArticle::TLocalArticle(TBaseFile* Reader, std::int32_t ArticleType,
                             const TArticleLocator& Locator)
    : TTemplateArticle(Locator.ArticleID, ArticleType, ButtonFor(ArticleType)),
      FReader(Reader),
      FLocator(Locator) {}

TLocalArticle* TLocalArticle::Create(TBaseFile* Reader, std::int32_t ArticleType,
                                     const TArticleLocator& Locator, TFreeNotification OnFree) {
  return Made(new TLocalArticle(Reader, ArticleType, Locator), std::move(OnFree));
}

TArticle1x* TArticle1x::Create(TBaseFile* Reader, std::int32_t ArticleType,
                               const TArticleLocator& Locator, TFreeNotification OnFree) {
  return Made(new TArticle1x(Reader, ArticleType, Locator), std::move(OnFree));
}

TArticle20* TArticle20::Create(TBaseFile* Reader, std::int32_t ArticleType,
                               const TArticleLocator& Locator, TFreeNotification OnFree) {
  return Made(new TArticle20(Reader, ArticleType, Locator), std::move(OnFree));
}

std::string TLocalArticle::ReadRecord() {
  if (FReader == nullptr) return {};
  // The locator comes from the publication's article index: checked against the record
  // file before anything is allocated for it.
  const std::int64_t Size = FReader->GetSize();
  if (FLocator.Offset < 0 || FLocator.Length < 0 ||
      std::int64_t{FLocator.Offset} + FLocator.Length > Size)
    Raise<EqlFileException>(
        ErrorCode::InvalidOffset, "TLocalArticle.ReadRecord",
        "Article " + std::to_string(FLocator.ArticleID) + " lies outside its record file (offset " +
            std::to_string(FLocator.Offset) + ", length " + std::to_string(FLocator.Length) +
            ", file size " + std::to_string(Size) + ")");
  std::string Bytes(static_cast<std::size_t>(FLocator.Length), '\0');
  const std::int32_t Got = FReader->Read(Bytes.data(), FLocator.Offset, FLocator.Length);
  Bytes.resize(static_cast<std::size_t>(std::max(0, Got)));
  return Bytes;
}

AnsiString TLocalArticle::ReadAnsiRecord() { return AnsiString(ReadRecord()); }

WideString TLocalArticle::ReadWideRecord() {
  const std::string Bytes = ReadRecord();
  WideString Text(Bytes.size() / 2, u'\0');
  for (std::size_t I = 0; I < Text.size(); ++I)
    Text[I] = static_cast<char16_t>(static_cast<unsigned char>(Bytes[2 * I]) |
                                    (static_cast<unsigned char>(Bytes[2 * I + 1]) << 8));
  return Text;
}

WideString TLocalArticle::GetText() {
  if (FTextCache.empty())
    FTextCache = FormatVersion < 0x20002 ? AnsiToWide(ReadAnsiRecord()) : ReadWideRecord();
  return FTextCache;
}

WideString TLocalArticle::GetFullHtml() {
  if (FFullCache.empty()) {
    FFullCache = RenderWith(LongTemplate);
    if (!FShortCache.empty()) FTextCache.clear();
  }
  return FFullCache;
}

WideString TLocalArticle::GetShortHtml() {
  if (FShortCache.empty()) {
    FShortCache = RenderWith(ShortTemplate);
    if (!FFullCache.empty()) FTextCache.clear();
  }
  return FShortCache;
}

void TLocalArticle::Prerender() {
  (void)GetShortHtml();
  (void)GetFullHtml();
}

void TLocalArticle::ClearCache() {
  FFullCache.clear();
  FShortCache.clear();
  FTextCache.clear();
}

WideString TArticle1x::GetShortHtml() {
  WideString Text = TLocalArticle::GetShortHtml();
  if (Text.find(u"<!--FULLHTML-->") != WideString::npos) return Text;
  if (Text.size() > 500) Text.resize(500);
  ReplaceAll(Text, u"\r\n", u"<br>", false);
  WideString Body;
  if (Text.find(u"<!--NOHW-->") == WideString::npos)
    // The headword is the hit text: set in as text, not as mark-up.
    Body = u"<b>" + EscapeHtml(AnsiToWide(GetHeadword())) + u"</b> \r\n" + Text;
  else
    Body = Text;
  return u"<HTML><HEAD>\r\n  <TITLE>QUILLON</TITLE>  <STYLE>                 A {cursor:hand;}      "
         u"  "
         u".skrift {FONT-FAMILY: Verdana;           FONT-SIZE: 8pt;                 color: black;} "
         u"  "
         u"    </STYLE>                        </HEAD>                         <BODY "
         u"bgcolor=\"#FFFFDF\" class=\"skrift\"       alink=\"blue\" link=\"blue\" "
         u"vlink=\"blue\"> " +
         Body + u"</BODY> </HTML> ";
}

AnsiString TArticle20::ReadAnsiRecord() {
  AnsiString Text = TLocalArticle::ReadAnsiRecord();
  if (TagTranslator != nullptr) Text = TagTranslator->Expand(Text);
  return Text;
}

}  // namespace quillon
