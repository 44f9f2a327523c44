/*
 * Builds one result row as a widget holding an HTML view, with expand and sound buttons in a strip
 * at its right. SetArticle stores the article and updates the sound button. LoadArticle renders
 * the article through LoadPage, which picks the short or full HTML, fills in the reference id,
 * forces text size and background, and loads the result into the view; on any std::exception it
 * shows ShowFailure's page instead. ExpandClick toggles the form and tells the panel through
 * OnReload. The sound settings live in one function-local static shared by every row, and
 * ForceTextSize and ForceBackground rewrite the HTML.
 */
#include "ui/ReferenceViewerItem.h"

#include <QToolButton>
#include <algorithm>
#include <cstdio>

#include "references/QuillonMoniker.h"
#include "ui/GuardedCall.h"
#include "ui/qlHTMLViewer.h"

namespace quillon {

namespace {

// Width of the button strip at the row's right; the view gets the rest of the row.
constexpr int ButtonStrip = 20;
// The collapsed height at text size 10, and the lower limit of an expanded row's height.
constexpr int MinimumHeight = 68;

// Widens each byte to one UTF-16 unit, so it suits ASCII text only.
WideString Wide(std::string_view Ascii) { return WideString(Ascii.begin(), Ascii.end()); }

char16_t LowerAscii(char16_t C) { return C >= u'A' && C <= u'Z' ? C + (u'a' - u'A') : C; }

// Characters that can continue a CSS name; they reject matches inside longer words such as
// "x-font-size".
bool IsNameChar(char16_t C) {
  return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') ||
         C == u'-' || C == u'_';
}

bool IsBlank(char16_t C) { return C == u' ' || C == u'\t' || C == u'\r' || C == u'\n'; }

// Whether Html holds Name (lower-case ASCII) at At, in any case.
bool NameAt(const WideString& Html, std::size_t At, std::u16string_view Name) {
  // Fails when Name would run past the end, so the loop never reads outside Html.
  if (At + Name.size() > Html.size()) return false;
  for (std::size_t I = 0; I < Name.size(); ++I)
    if (LowerAscii(Html[At + I]) != Name[I]) return false;
  return true;
}

}  // namespace

// Scans every position for the property name as a whole word in any case, then a colon, digits and
// dots, and a "pt" that ends the word; only the number is replaced. "font-size: 8.5pt" with Size
// 12 becomes "font-size: 12pt".
WideString ForceTextSize(const WideString& Html, std::int32_t Size) {
  static constexpr std::u16string_view Property = u"font-size";
  const WideString Value = Wide(std::to_string(Size));
  WideString Out;
  std::size_t From = 0;
  // Only a number directly followed by "pt" is a size in points; a value in other units
  // is left alone rather than everything up to some later "pt" being taken for it.
  for (std::size_t At = 0; At + Property.size() <= Html.size(); ++At) {
    if (!NameAt(Html, At, Property) || (At > 0 && IsNameChar(Html[At - 1]))) continue;
    std::size_t Pos = At + Property.size();
    while (Pos < Html.size() && IsBlank(Html[Pos])) ++Pos;
    if (Pos >= Html.size() || Html[Pos] != u':') continue;
    ++Pos;
    while (Pos < Html.size() && IsBlank(Html[Pos])) ++Pos;
    const std::size_t NumberStart = Pos;
    while (Pos < Html.size() && ((Html[Pos] >= u'0' && Html[Pos] <= u'9') || Html[Pos] == u'.'))
      ++Pos;
    // No digits, a unit other than pt, or a "pt" that continues into a longer word such as "ptx"
    // leaves the text untouched.
    if (Pos == NumberStart || !NameAt(Html, Pos, u"pt") ||
        (Pos + 2 < Html.size() && IsNameChar(Html[Pos + 2])))
      continue;
    // Copies everything since the last replacement up to the number, then appends the new size.
    Out.append(Html, From, NumberStart - From);
    Out += Value;
    From = Pos;
    At = Pos;
  }
  // Appends the tail after the last replacement, or all of Html when nothing matched.
  Out.append(Html, From, WideString::npos);
  return Out;
}

// Only the first bgcolor=" in that exact lower case is rewritten.
WideString ForceBackground(const WideString& Html, std::uint32_t Color) {
  const WideString Key = Wide("bgcolor=\"");
  const std::size_t At = Html.find(Key);
  if (At == WideString::npos) return Html;
  const std::size_t Start = At + Key.size();
  const std::size_t End = Html.find(u'"', Start);
  if (End == WideString::npos) return Html;
  char Text[8];
  // The bytes come out in reverse of storage order: 0x00336699 becomes "#996633", and eight
  // characters hold "#", six digits and the terminator.
  std::snprintf(Text, sizeof(Text), "#%.2x%.2x%.2x", Color & 0xFF, (Color >> 8) & 0xFF,
                (Color >> 16) & 0xFF);
  WideString Out = Html;
  Out.replace(Start, End - Start, Wide(Text));
  return Out;
}

namespace {
// One set of sounds shared by all rows, created on first use.
TRowSounds& RowSounds() {
  static TRowSounds Sounds;
  return Sounds;
}
}  // namespace

void TReferenceViewerItem::SetSounds(TRowSounds Sounds) { RowSounds() = std::move(Sounds); }

TReferenceViewerItem::TReferenceViewerItem(QWidget* Parent)
    : QWidget(Parent),
      FView(new TqlHTMLViewer(this)),
      FExpandButton(new QToolButton(this)),
      FSoundButton(new QToolButton(this)) {
  FExpandButton->setAutoRaise(true);
  FExpandButton->setArrowType(Qt::DownArrow);
  FExpandButton->setToolTip(QStringLiteral("Show the whole article"));
  FExpandButton->setFixedSize(18, 18);
  FExpandButton->setFocusPolicy(Qt::NoFocus);
  QObject::connect(FExpandButton, &QToolButton::clicked, this, [this] { ExpandClick(); });
  FSoundButton->setAutoRaise(true);
  FSoundButton->setFixedSize(18, 18);
  FSoundButton->setToolTip(QStringLiteral("Play the pronunciation"));
  FSoundButton->setText(QStringLiteral("\u266A"));
  FSoundButton->setFocusPolicy(Qt::NoFocus);
  // Stays hidden until UpdateSoundButton finds a headword it can play or speak.
  FSoundButton->hide();
  QObject::connect(FSoundButton, &QToolButton::clicked, this, [this] { SoundClick(); });
  setAutoFillBackground(true);
}

TReferenceViewerItem::~TReferenceViewerItem() = default;

void TReferenceViewerItem::SetArticle(TResultArticle Article) {
  FArticle = std::move(Article);
  UpdateSoundButton();
}

namespace {
bool HasRecording(const TRowSounds& Sounds, const std::string& Headword) {
  // Needs both HasSound and Play, so a recording is reported only when it can be played.
  return Sounds.HasSound && Sounds.Play && Sounds.HasSound(Headword);
}
}  // namespace

void TReferenceViewerItem::UpdateSoundButton() {
  const TRowSounds& Sounds = RowSounds();
  // With no article the headword is empty, and an empty headword keeps the button hidden.
  const std::string Headword = FArticle ? AnsiToUtf8(FArticle.Headword()) : std::string();
  FSoundButton->setToolTip(HasRecording(Sounds, Headword) ? QStringLiteral("Play the pronunciation")
                                                          : QStringLiteral("Speak the headword"));
  // Speech is offered only on expanded rows, while a recording shows the button in either form.
  FSoundButton->setVisible(FArticle && !Headword.empty() &&
                           (HasRecording(Sounds, Headword) || (Sounds.Speak && FExpanded)));
}

void TReferenceViewerItem::SoundClick() {
  if (!FArticle) return;
  const TRowSounds& Sounds = RowSounds();
  const std::string Headword = AnsiToUtf8(FArticle.Headword());
  if (HasRecording(Sounds, Headword)) {
    Sounds.Play(Headword);
  } else if (Sounds.Speak) {
    Sounds.Speak(FLanguage, Headword);
  }
}

void TReferenceViewerItem::SetExpanded(bool Value) {
  // An unchanged value does nothing, not even a reload.
  if (Value == FExpanded) return;
  FExpanded = Value;
  UpdateSoundButton();
  LoadArticle();
}

void TReferenceViewerItem::ExpandClick() {
  SetExpanded(!FExpanded);
  // LoadPage and ShowFailure set FLoadedPending, but an article that opens outside returns before
  // that, so OnReload fires only when this toggle actually loaded a page.
  if (FLoadedPending && OnReload) OnReload();
  FLoadedPending = false;
}

void TReferenceViewerItem::LoadArticle() {
  // With no article, the view keeps whatever it showed before.
  if (!FArticle) return;
  try {
    LoadPage();
  } catch (const std::exception& Error) {
    // A damaged article costs its own row: the other rows and panels show theirs.
    if (TErrorHandler* Errors = GuardErrorHandler()) Errors->HandleError(Error, false);
    ShowFailure(Error);
  }
}

void TReferenceViewerItem::ShowFailure(const std::exception& Error) {
  // Shows the error's main text, plus the raw what() text when it differs; both are HTML-escaped
  // before going into the page.
  const QString Why = QString::fromStdString(TErrorHandler::MainText(Error));
  const QString Message = QString::fromUtf8(Error.what());
  QString Page = QStringLiteral("<p><b>This article cannot be shown.</b></p><p>%1</p>")
                     .arg(Why.toHtmlEscaped());
  if (Message != Why) Page += QStringLiteral("<p>%1</p>").arg(Message.toHtmlEscaped());
  FView->SetBase({});
  FView->LoadHtml(Page.toStdU16String());
  // A row of a failed dictionary has no article to expand.
  if (!FArticle) FExpandButton->hide();
  FLoadedPending = true;
}

void TReferenceViewerItem::LoadPage() {
  WideString Html;
  // For an article that opens outside, the full form is an address: the row stays collapsed and
  // the view hands the address on without loading a page.
  if (FExpanded) {
    Html = FArticle.FullHtml();
    if (FArticle.OpensOutside()) {
      FExpanded = false;
      FView->OpenWithShell(WideToUtf8(Html));
      return;
    }
  } else {
    Html = FArticle.ShortHtml();
  }
  const WideString Pid = Wide("pid=%s");
  // Each literal "pid=%s" gets this dictionary's reference id, so with id "en1" it becomes
  // "pid=en1".
  for (std::size_t At = Html.find(Pid); At != WideString::npos; At = Html.find(Pid, At))
    Html.replace(At, Pid.size(), Wide("pid=") + AnsiToWide(FReferenceId));
  FView->SetBase(ArticleBaseUrl(FReferenceId, FArticle.Number()));
  Html = ForceBackground(ForceTextSize(Html, FTextSize), FBackground);
  FView->LoadHtml(Html);
  FLoadedPending = true;
  // The arrow points up while the full page shows, and the button appears only for expandable
  // articles.
  FExpandButton->setArrowType(FExpanded ? Qt::UpArrow : Qt::DownArrow);
  FExpandButton->setVisible(FArticle.Expandable());
  if (OnMoreClick) OnMoreClick();
}

int TReferenceViewerItem::RowHeight() {
  // An expanded row is as tall as its page, but never less than 68 pixels.
  if (FExpanded) return std::max(MinimumHeight, FView->DocumentHeight());
  return CollapsedHeight(FTextSize);
}

// Only 12 and 14 have heights of their own; 10 and any other size give 68.
int TReferenceViewerItem::CollapsedHeight(std::int32_t TextSize) {
  switch (TextSize) {
    case 12:
      return 78;
    case 14:
      return 88;
    default:
      return MinimumHeight;
  }
}

// The view spans the width less the 20-pixel strip at the row's current height, and the buttons
// stack in the strip at y 1 and 21.
void TReferenceViewerItem::SetRowWidth(int Width) {
  const int ViewWidth = std::max(1, Width - ButtonStrip);
  FView->setGeometry(0, 0, ViewWidth, std::max(1, height()));
  FExpandButton->move(Width - ButtonStrip, 1);
  FSoundButton->move(Width - ButtonStrip, 21);
  resize(Width, height());
}

void TReferenceViewerItem::ScrollArticle(int Offset) {
  FView->ScrollArticle(Offset);
  // The buttons are set back to y 1 and 21 after the view scrolls.
  FExpandButton->move(FExpandButton->x(), 1);
  FSoundButton->move(FSoundButton->x(), 21);
}

}  // namespace quillon
