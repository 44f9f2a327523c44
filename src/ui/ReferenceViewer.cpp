#include "ui/ReferenceViewer.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

#include "index/SearchIndex.h"
#include "platform/Exceptions.h"
#include "references/ReferenceLocal.h"
#include "ui/GuardedCall.h"
#include "ui/ReferenceViewerItem.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {

namespace {

constexpr int RowLeft = 40;
constexpr int RowMargin = 38;
const QColor LineColor(114, 128, 147);

QColor ColorOf(std::uint32_t Value) {
  return {static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
          static_cast<int>((Value >> 16) & 0xFF)};
}

}  // namespace

TReferenceViewer::TReferenceViewer(QWidget* Parent, TReference& Dictionary, TErrorHandler* Errors)
    : QWidget(Parent),
      FDictionary(Dictionary),
      FErrors(Errors),
      FLogo(new QLabel(this)),
      FPrevButton(new QToolButton(this)),
      FNextButton(new QToolButton(this)) {
  FLogo->setGeometry(3, 5, 42 - 8, 32);
  FLogo->setScaledContents(true);
  FLogo->setAlignment(Qt::AlignCenter);
  for (QToolButton* Button : {FPrevButton, FNextButton}) {
    Button->setAutoRaise(true);
    Button->setFixedSize(14, 16);
    Button->setFocusPolicy(Qt::NoFocus);
  }
  FPrevButton->setArrowType(Qt::LeftArrow);
  FPrevButton->setToolTip(QStringLiteral("Previous article"));
  FNextButton->setArrowType(Qt::RightArrow);
  FNextButton->setToolTip(QStringLiteral("Next article"));
  FPrevButton->move(4, 49);
  FNextButton->move(4 + 14, 49);
  connect(FPrevButton, &QToolButton::clicked, this,
          [this] { Guarded([this] { ShowNeighbour(false); }); });
  connect(FNextButton, &QToolButton::clicked, this,
          [this] { Guarded([this] { ShowNeighbour(true); }); });
}

TReferenceViewer::~TReferenceViewer() { ClearItems(); }

void TReferenceViewer::ClearItems() {
  for (TReferenceViewerItem* Item : FItems) delete Item;
  FItems.clear();
}

TReferenceViewerItem* TReferenceViewer::AddArticle(std::int32_t ArticleNo, TArticleStep Step,
                                                   const AnsiString& Headword, bool Keep) {
  TArticleRef Article;
  try {
    Article = FetchArticle(FDictionary, ArticleNo, Step);
  } catch (const EQuillonException& Error) {
    // A damaged article costs its row, not the lookup.
    if (FErrors != nullptr) FErrors->HandleError(Error, false);
  }
  if (!Article) return nullptr;
  auto* Item = new TReferenceViewerItem(this);
  TBaseArticle* Shown = Article.get();
  Item->SetArticle(std::move(Article));
  Item->FBackground = BackgroundColor;
  Item->FReferenceId = FDictionary.GetDictionaryID();
  Item->FLanguage = FDictionary.GetLanguage();
  if (TextSize > 0) Item->FTextSize = TextSize;
  Item->View()->BackgroundColor = BackgroundColor;
  Item->View()->Resolve = Resolve;
  Item->View()->OnArticleMenu = OnArticleMenu;
  Item->View()->OnWheel = [this](int Delta) {
    if (OnWheel) OnWheel(Delta);
  };
  Item->View()->OnSelect = [this, Item] {
    if (OnSelect) OnSelect(*Item);
  };
  Item->View()->OnWord = [this](const std::string& RefId, const std::string& Word) {
    if (OnWord) OnWord(RefId, Word);
  };
  Item->OnMoreClick = [this] {
    if (OnMoreClick) OnMoreClick();
  };
  Item->OnReload = [this] {
    if (OnResize) OnResize();
  };
  if (!Headword.empty()) {
    Shown->SetHeadword(Headword);
  } else if (TSearchIndex* Index = FDictionary.GetHeadwordIndex()) {
    // The hit text of this article, when the current hits hold it.
    for (std::int32_t I = 0; I < Index->GetHitCount(); ++I)
      if (Index->GetHitArticle(I) == Shown->ArticleID()) {
        Shown->SetHeadword(Index->GetHitText(I));
        break;
      }
  }
  Item->SetRowWidth(std::max(1, width() - RowMargin));
  if (Keep) FItems.push_back(Item);
  return Item;
}

void TReferenceViewer::LoadArticles() {
  ClearItems();
  if (TSearchIndex* Index = FDictionary.GetHeadwordIndex()) {
    for (std::int32_t I = 0; I < Index->GetHitCount(); ++I) {
      AddArticle(Index->GetHitArticle(I), TArticleStep::This, Index->GetHitText(I), true);
    }
  }
  for (TReferenceViewerItem* Item : FItems) {
    Item->LoadArticle();
    Item->FLoadedPending = false;
  }
  ShowLogo();
  StackRows();
}

void TReferenceViewer::ShowFailure(const std::exception& Error) {
  if (FErrors != nullptr) FErrors->HandleError(Error, false);
  ClearItems();
  auto* Item = new TReferenceViewerItem(this);
  Item->FBackground = BackgroundColor;
  Item->View()->BackgroundColor = BackgroundColor;
  Item->SetRowWidth(std::max(1, width() - RowMargin));
  Item->ShowFailure(Error);
  FItems.push_back(Item);
  Guarded([this] { ShowLogo(); });
  StackRows();
}

void TReferenceViewer::ShowLogo() {
  QString Hint = QString::fromStdString(AnsiToUtf8(FDictionary.GetDescription()));
  QPixmap Logo;
  if (auto* Local = dynamic_cast<TReferenceLocal*>(&FDictionary)) {
    const auto& Bytes = Local->GetLogo();
    if (Bytes)
      Logo.loadFromData(reinterpret_cast<const uchar*>(Bytes->data()),
                        static_cast<uint>(Bytes->size()));
    Hint += "\r\n" + QString::fromStdString(AnsiToUtf8(Local->GetPublisher()));
  }
  if (!Logo.isNull()) {
    FLogo->setPixmap(Logo);
  } else {
    // No picture: the first letters of the description stand in.
    FLogo->setScaledContents(false);
    FLogo->setText(QString::fromStdString(AnsiToUtf8(FDictionary.GetDescription())).left(3));
  }
  FLogo->setToolTip(Hint);
}

void TReferenceViewer::ShowNeighbour(bool Next) {
  if (!FDictionary.Active() || FItems.empty()) return;
  TBaseArticle* Last = FItems.back()->Article();
  if (Last == nullptr) return;
  TReferenceViewerItem* Item =
      AddArticle(Last->ArticleID(), Next ? TArticleStep::Next : TArticleStep::Previous, {}, false);
  if (Item == nullptr) return;
  ClearItems();
  FItems.push_back(Item);
  Item->LoadArticle();
  Item->FLoadedPending = false;
  Item->show();
  StackRows();
  if (OnResize) OnResize();
}

int TReferenceViewer::ContentHeight() {
  int Height = 0;
  for (TReferenceViewerItem* Item : FItems) Height += Item->RowHeight() + 1;
  return Height;
}

void TReferenceViewer::SetPanelWidth(int Width) {
  resize(Width, height());
  for (TReferenceViewerItem* Item : FItems) Item->SetRowWidth(std::max(1, Width - RowMargin));
}

void TReferenceViewer::StackRows() {
  int Top = 0;
  for (TReferenceViewerItem* Item : FItems) {
    Item->move(RowLeft, Top);
    Item->SetRowWidth(std::max(1, width() - RowMargin));
    const int Height = Item->RowHeight();
    Item->resize(Item->width(), Height);
    Item->View()->resize(Item->View()->width(), Height);
    Top += Height + 1;
  }
  resize(width(), Top);
  update();
}

void TReferenceViewer::paintEvent(QPaintEvent* /*Event*/) {
  QPainter Painter(this);
  Painter.fillRect(rect(), ColorOf(BackgroundColor));
  Painter.setPen(LineColor);
  for (std::size_t I = 0; I + 1 < FItems.size(); ++I) {
    const QRect Row = FItems[I]->geometry();
    Painter.drawLine(Row.left(), Row.bottom() + 1, Row.right() - 5, Row.bottom() + 1);
  }
  if (!FLast) Painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace quillon
