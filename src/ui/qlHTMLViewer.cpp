#include "ui/qlHTMLViewer.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDesktopServices>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "articles/Entities.h"
#include "articles/HtmlNesting.h"
#include "platform/Exceptions.h"
#include "ui/ArticleDocument.h"
#include "ui/DragTextObj.h"
#include "ui/GuardedCall.h"
#include "ui/HtmlLinks.h"
#include "ui/frmKolofon.h"

namespace quillon {

namespace {

std::int32_t DebugLevelOfProgram = 0;

TqlHTMLViewer::TPlaySound& ProgramSoundOutput() {
  static TqlHTMLViewer::TPlaySound Output;
  return Output;
}

bool IsEntityChar(unsigned char C) { return std::isalnum(C) != 0; }

// Entities in the UTF-8 page: the code-page characters the names stand for, converted
// to UTF-8, so that text outside the code page survives (the page is never narrowed
// to the code page as a whole).
std::string ConvertEntities(const std::string& In) {
  static const TqlEntities Entities;
  if (In.find('&') == std::string::npos) return In;
  std::string Out;
  Out.reserve(In.size());
  std::size_t From = 0;
  for (std::size_t At = In.find('&'); At != std::string::npos;) {
    std::size_t End = At + 1;
    while (End < In.size() && IsEntityChar(static_cast<unsigned char>(In[End]))) ++End;
    if (End == At + 1 || End >= In.size() || In[End] != ';') {
      At = In.find('&', At + 1);
      continue;
    }
    const auto Found = Entities.Names().find(In.substr(At + 1, End - At - 1));
    if (Found != Entities.Names().end() && Found->second != 0) {
      const std::int32_t Form = (Found->second >> 16) & 0xF;
      const AnsiString Char(1, static_cast<char>(Found->second & 0xFF));
      Out.append(In, From, At - From);
      if (Form == 0 || Form == 1) Out += AnsiToUtf8(Char);
      From = End + 1;
    }
    At = In.find('&', End + 1);
  }
  Out.append(In, From, std::string::npos);
  return Out;
}

bool EqualsNoCaseAscii(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) ==
                  std::tolower(static_cast<unsigned char>(Y));
         });
}

// Qt keeps no target frame with a link, so the links aimed at the product's own frame
// (which the view ignores) lose their address here. Page is as FlattenNesting writes
// it: '<a', then ' name' or ' name="value"' (no '"' in the value), then '>'.
void DropProductFrameLinks(std::string& Page) {
  std::string Out;
  std::size_t From = 0;
  for (std::size_t At = Page.find("<a"); At != std::string::npos; At = Page.find("<a", At + 2)) {
    if (At + 2 >= Page.size() || (Page[At + 2] != ' ' && Page[At + 2] != '>')) continue;
    const std::size_t End = Page.find('>', At);
    if (End == std::string::npos) break;
    struct TAttribute {
      std::size_t From;
      std::size_t To;
      std::string_view Name;
      std::string_view Value;
    };
    std::vector<TAttribute> Attributes;
    const std::string_view Tag(Page.data() + At + 2, End - At - 2);
    for (std::size_t I = 0; I < Tag.size() && Tag[I] == ' ';) {
      TAttribute Attribute;
      Attribute.From = I;
      const std::size_t NameEnd = std::min(Tag.find_first_of(" =", I + 1), Tag.size());
      Attribute.Name = Tag.substr(I + 1, NameEnd - I - 1);
      I = NameEnd;
      if (I < Tag.size() && Tag[I] == '=') {
        const std::size_t Close = Tag.find('"', I + 2);
        if (Close == std::string_view::npos) break;
        Attribute.Value = Tag.substr(I + 2, Close - I - 2);
        I = Close + 1;
      }
      Attribute.To = I;
      Attributes.push_back(Attribute);
    }
    const bool ProductFrame =
        std::any_of(Attributes.begin(), Attributes.end(), [](const TAttribute& A) {
          return A.Name == "target" && EqualsNoCaseAscii(A.Value, "quillon");
        });
    if (!ProductFrame) continue;
    Out.append(Page, From, At + 2 - From);
    for (const TAttribute& Attribute : Attributes) {
      if (Attribute.Name != "href")
        Out.append(Tag.substr(Attribute.From, Attribute.To - Attribute.From));
    }
    From = End;
  }
  if (From == 0) return;
  Out.append(Page, From, std::string::npos);
  Page = std::move(Out);
}

}  // namespace

WideString PrepareArticleHtml(const WideString& Html) {
  // FilterTags reads only the ASCII bytes "<", ">", "/" and blanks and copies every
  // other byte as it stands, so it runs on the UTF-8 form without narrowing the text.
  AnsiString Bytes(WideToUtf8(Html));
  FilterTags(Bytes);
  std::string Page = FlattenNesting(ConvertEntities(Bytes.Bytes()));
  DropProductFrameLinks(Page);
  return Utf8ToWide(Page);
}

TqlHTMLViewer::TqlHTMLViewer(QWidget* Parent) : QTextBrowser(Parent) {
  auto* Document = new TArticleDocument(
      this, [this](int Type, const QUrl& Name) { return loadResource(Type, Name); });
  setDocument(Document);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
  setFocusPolicy(Qt::ClickFocus);
  document()->setDocumentMargin(3);
  QFont Font("Verdana");
  Font.setPointSize(8);
  document()->setDefaultFont(Font);
  setMouseTracking(true);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    if (OnArticleMenu) OnArticleMenu(*this, Pos);
  });
  OpenExternal = [](const std::string& Url) {
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(Url), QUrl::StrictMode));
  };
  PlaySound = ProgramSoundOutput();
  OnColophon = [this](const std::string& RefId) {
    // A window of its own with a loop of its own: not from inside this view's click,
    // since the view may go while it is open.
    QTimer::singleShot(
        0, qApp, [Resolve = Resolve, RefId] { Guarded([&] { ShowColophon(Resolve, RefId); }); });
  };
}

void TqlHTMLViewer::SetProgramDebugLevel(std::int32_t Level) { DebugLevelOfProgram = Level; }

std::int32_t TqlHTMLViewer::ProgramDebugLevel() { return DebugLevelOfProgram; }

void TqlHTMLViewer::SetProgramSoundOutput(TPlaySound Output) {
  ProgramSoundOutput() = std::move(Output);
}

void TqlHTMLViewer::SetBase(const std::string& Url) { FBase = BaseOf(Url); }

std::string TqlHTMLViewer::SelectedText() const {
  // QTextCursor marks paragraph ends with U+2029.
  std::string Text =
      textCursor().selectedText().replace(QChar(0x2029), QLatin1Char('\n')).toStdString();
  const auto Break = [](char C) { return C == '\r' || C == '\n'; };
  while (!Text.empty() && Break(Text.back())) Text.pop_back();
  std::size_t Start = 0;
  while (Start < Text.size() && Break(Text[Start])) ++Start;
  return Text.substr(Start);
}

void TqlHTMLViewer::LoadHtml(const WideString& Html) {
  // The resources kept for the last page go with it: the next may have another base.
  document()->clear();
  FScriptSource = ScriptSourceOf(WideToUtf8(Html));
  setHtml(QString::fromStdU16String(PrepareArticleHtml(Html)));
}

TLinkAction TqlHTMLViewer::LinkClicked(const std::string& Url, const std::string& Target) {
  if (SameTextAscii(Target, "Quillon")) return TLinkAction::Ignored;
  if (UrlScheme(Url) == "javascript") {
    // Only sounds stored in a publication are played: a sound link naming a file on
    // this machine or a web address is refused like any other link of that kind.
    const auto Sound = ScriptSoundArgument(Url);
    if (!Sound || Sound->empty()) {
      QApplication::beep();
      return TLinkAction::Refused;
    }
    const std::string Joined = FScriptSource.empty() ? *Sound : FScriptSource + "/" + *Sound;
    const std::string Named =
        TranslateLegacyPrefix(UrlScheme(Joined).empty() ? ResolveUrl(FBase, Joined) : Joined);
    if (Named.rfind(InternalUrlPrefix, 0) != 0) {
      QApplication::beep();
      return TLinkAction::Refused;
    }
    return PlayInternalSound(Named);
  }
  std::string Resolved = UrlScheme(Url).empty() ? ResolveUrl(FBase, Url) : Url;
  Resolved = TranslateLegacyPrefix(Resolved);
  if (Resolved.rfind(InternalUrlPrefix, 0) == 0) {
    TInternalUrl Parts;
    try {
      Parts = ParseInternalUrl(Resolved);
    } catch (const EQuillonException&) {
      QApplication::beep();
      return TLinkAction::Refused;
    }
    if (Parts.Command == TInternalCommand::Word) {
      if (OnWord) OnWord(AnsiToUtf8(Parts.RefId), Parts.Argument);
      return TLinkAction::Word;
    }
    if (Parts.Command == TInternalCommand::Kolofon) {
      if (OnColophon) OnColophon(AnsiToUtf8(Parts.RefId));
      return TLinkAction::Colophon;
    }
    const auto Page = Resolve ? Resolve(Resolved) : std::nullopt;
    if (Page && !Page->Bytes.empty()) {
      if (Page->MediaType.rfind("text/html", 0) == 0) {
        SetBase(Resolved);
        LoadHtml(Utf8ToWide(Page->Bytes));
      } else if (Page->MediaType.rfind("audio/", 0) == 0 && PlaySound) {
        PlaySound(Page->Bytes);
        return TLinkAction::Sound;
      } else {
        // A picture or another stream named by a link: nothing to show it with here.
        QApplication::beep();
      }
    }
    return TLinkAction::Internal;
  }
  return OpenWithShell(Resolved) ? TLinkAction::External : TLinkAction::Refused;
}

TLinkAction TqlHTMLViewer::PlayInternalSound(const std::string& Url) {
  std::optional<TResolvedResource> Found;
  try {
    ParseInternalUrl(Url);
    if (Resolve) Found = Resolve(Url);
  } catch (const EQuillonException&) {
    Found.reset();
  }
  if (!Found || Found->Bytes.empty() || Found->MediaType.rfind("audio/", 0) != 0 || !PlaySound) {
    QApplication::beep();
    return TLinkAction::Refused;
  }
  PlaySound(Found->Bytes);
  return TLinkAction::Sound;
}

bool TqlHTMLViewer::OpenWithShell(const std::string& Url) {
  const std::string Trimmed = TrimUrlEnd(Url);
  if (IsExternalUrl(Trimmed) && OpenExternal && OpenExternal(Trimmed)) return true;
  QApplication::beep();
  return false;
}

int TqlHTMLViewer::DocumentHeight() {
  document()->setTextWidth(viewport()->width());
  return static_cast<int>(std::lround(document()->size().height()));
}

void TqlHTMLViewer::ScrollArticle(int Offset) { verticalScrollBar()->setValue(Offset); }

QVariant TqlHTMLViewer::loadResource(int Type, const QUrl& Name) {
  // Style sheets and pictures only, never an empty answer for them: an empty one would
  // let Qt look for a file.
  if (Type != QTextDocument::ImageResource && Type != QTextDocument::StyleSheetResource) return {};
  const std::string Source = Name.toString().toStdString();
  std::optional<TResolvedResource> Found;
  // Only internal addresses are served: pictures from the web or from files elsewhere
  // on this machine are not fetched by an article.
  if (UrlScheme(Source).empty() || UrlScheme(Source) == "mk") {
    const std::string Resolved = TranslateLegacyPrefix(ResolveUrl(FBase, Source));
    if (Resolved.rfind(InternalUrlPrefix, 0) == 0 && Resolve) Found = Resolve(Resolved);
  }
  if (Type == QTextDocument::StyleSheetResource)
    return QVariant(Found ? QString::fromStdString(Found->Bytes) : QString(""));
  QImage Image;
  if (Found)
    Image.loadFromData(reinterpret_cast<const uchar*>(Found->Bytes.data()),
                       static_cast<int>(Found->Bytes.size()));
  if (Image.isNull() && DebugLevel == 0) {
    Image = QImage(1, 1, QImage::Format_RGB32);
    Image.fill(QColor(static_cast<int>(BackgroundColor & 0xFF),
                      static_cast<int>((BackgroundColor >> 8) & 0xFF),
                      static_cast<int>((BackgroundColor >> 16) & 0xFF)));
  } else if (Image.isNull()) {
    // Missing, shown as such: a framed square.
    Image = QImage(16, 16, QImage::Format_RGB32);
    Image.fill(Qt::white);
    QPainter Frame(&Image);
    Frame.setPen(Qt::red);
    Frame.drawRect(0, 0, 15, 15);
    Frame.drawLine(0, 0, 15, 15);
  }
  return QVariant(Image);
}

void TqlHTMLViewer::wheelEvent(QWheelEvent* Event) {
  if (OnWheel) OnWheel(Event->angleDelta().y());
  Event->accept();
}

void TqlHTMLViewer::keyPressEvent(QKeyEvent* Event) { Event->ignore(); }

bool TqlHTMLViewer::InSelection(const QPoint& Pos) const {
  const QTextCursor Cursor = textCursor();
  if (!Cursor.hasSelection()) return false;
  const QPointF InDocument(Pos.x() + horizontalScrollBar()->value(),
                           Pos.y() + verticalScrollBar()->value());
  const int At = document()->documentLayout()->hitTest(InDocument, Qt::ExactHit);
  return At >= Cursor.selectionStart() && At < Cursor.selectionEnd();
}

void TqlHTMLViewer::mouseMoveEvent(QMouseEvent* Event) {
  if (FDragFrom) {
    if ((Event->buttons() & Qt::LeftButton) != 0 &&
        (Event->position().toPoint() - *FDragFrom).manhattanLength() >=
            QApplication::startDragDistance()) {
      FDragFrom.reset();
      TDragTextObj::Instance().Start(QString::fromStdString(SelectedText()));
    }
    return;
  }
  if (OnSelect && (Event->buttons() & Qt::LeftButton)) OnSelect();
  QTextBrowser::mouseMoveEvent(Event);
}

void TqlHTMLViewer::mousePressEvent(QMouseEvent* Event) {
  FPressedAnchor =
      Event->button() == Qt::LeftButton ? anchorAt(Event->position().toPoint()) : QString();
  FDragFrom.reset();
  if (Event->button() == Qt::LeftButton && InSelection(Event->position().toPoint())) {
    // The base would start a drag of its own, from inside this view's handler.
    FDragFrom = Event->position().toPoint();
    Event->accept();
    return;
  }
  QTextBrowser::mousePressEvent(Event);
}

void TqlHTMLViewer::mouseReleaseEvent(QMouseEvent* Event) {
  // The raw address of the link, as the page wrote it: QUrl would normalise internal
  // addresses.
  const QString Anchor =
      Event->button() == Qt::LeftButton ? anchorAt(Event->position().toPoint()) : QString();
  if (FDragFrom) {
    // A click inside the selection that started no drag: the selection goes, as after
    // any other click.
    FDragFrom.reset();
    setTextCursor(cursorForPosition(Event->position().toPoint()));
    Event->accept();
  } else {
    QTextBrowser::mouseReleaseEvent(Event);
  }
  if (!Anchor.isEmpty() && Anchor == FPressedAnchor && !textCursor().hasSelection())
    Guarded([&] { LinkClicked(Anchor.toStdString()); });
  FPressedAnchor.clear();
}

}  // namespace quillon
