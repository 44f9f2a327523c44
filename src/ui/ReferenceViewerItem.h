#pragma once
// TReferenceViewerItem: one article row of a result panel. It shows the article's
// short page collapsed to a few lines; the expand button shows the full page at its
// whole height. The row holds its article (acquired) until it is replaced or the row
// goes.
//
// Geometry: the view is the row's width less 20 pixels; the expand and sound buttons
// sit in that strip. Height collapsed: 68 pixels at text size 10, 78 at 12, 88 at 14
// (68 for any other); expanded: the full page's height, at least 68.

#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "engine/LookupResults.h"
#include "platform/Text.h"

class QToolButton;

namespace quillon {

class TqlHTMLViewer;

// Recorded pronunciations (the program's sound bank) and speech for the rows, set once
// by the program. A row's sound button shows for a headword with a recording, and for
// any other headword of an expanded row when Speak is set; pressing it plays the
// recording, else speaks the headword in the dictionary's language. Without either
// every sound button stays hidden.
struct TRowSounds {
  // Whether the UTF-8 headword has a recording.
  std::function<bool(const std::string& Headword)> HasSound;
  // Plays the headword's recording.
  std::function<void(const std::string& Headword)> Play;
  // Speaks the UTF-8 headword in the voice of LanguageId (the dictionary's language).
  std::function<void(std::int32_t LanguageId, const std::string& Headword)> Speak;
};

class TReferenceViewerItem : public QWidget {
 public:
  // The sounds of every row made later (a copy is kept); empty functions: none.
  static void SetSounds(TRowSounds Sounds);
  QToolButton* SoundButton() const { return FSoundButton; }

  explicit TReferenceViewerItem(QWidget* Parent);
  ~TReferenceViewerItem() override;
  TReferenceViewerItem(const TReferenceViewerItem&) = delete;
  TReferenceViewerItem& operator=(const TReferenceViewerItem&) = delete;

  // Holds Article (may be empty) instead of the previous one.
  void SetArticle(TResultArticle Article);
  const TResultArticle& Article() const { return FArticle; }

  bool Expanded() const { return FExpanded; }
  // Shows the full page (true) or the short one; reloads when it changes.
  void SetExpanded(bool Value);
  // Loads the page of the current form into the view. An article whose full form is
  // an address to open outside (ArticleType 1, 2, 3) collapses again and hands the
  // address to the view's safe opener. An article that cannot be read or rendered (a
  // damaged block, a failing template) shows ShowFailure's page instead; nothing is
  // raised.
  void LoadArticle();
  // Shows in the view that the row's article could not be shown, and why.
  void ShowFailure(const std::exception& Error);
  int RowHeight();
  // The height of a collapsed row at TextSize.
  static int CollapsedHeight(std::int32_t TextSize);
  void SetRowWidth(int Width);
  void ScrollArticle(int Offset);

  TqlHTMLViewer* View() const { return FView; }
  QToolButton* ExpandButton() const { return FExpandButton; }

  std::uint32_t FBackground = 0x00FFFFFF;  // 0x00BBGGRR
  std::int32_t FTextSize = 10;
  std::int32_t FLanguage = 0;
  AnsiString FReferenceId;
  bool FLoadedPending = false;
  // Set by the panel: the stack re-lays out after an expand or collapse.
  std::function<void()> OnReload;
  // Raised after the row (re)loaded its article.
  std::function<void()> OnMoreClick;

 private:
  void ExpandClick();
  void LoadPage();
  void UpdateSoundButton();
  void SoundClick();

  TqlHTMLViewer* FView;
  QToolButton* FExpandButton;
  QToolButton* FSoundButton;
  TResultArticle FArticle;
  bool FExpanded = false;
};

// Every CSS font-size given in points ("font-size: 10pt", "FONT-SIZE:8.5pt"; the
// property name in any case, blanks around the colon) gets Size instead. Other values
// (px, em, %, keywords) and everything else stay as they are.
WideString ForceTextSize(const WideString& Html, std::int32_t Size);
// The first bgcolor="..." value becomes Color (0x00BBGGRR) as "#rrggbb"; without a
// closing quote the page stays as it is.
WideString ForceBackground(const WideString& Html, std::uint32_t Color);

}  // namespace quillon
