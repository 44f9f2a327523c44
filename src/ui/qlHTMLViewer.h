#pragma once
// TqlHTMLViewer: one rendered article in a result row, on QTextBrowser. It never
// scrolls by itself (the panel stack scrolls; wheel events go to OnWheel and keys are
// ignored), answers link clicks by the program's rules, serves pictures and style
// sheets of internal addresses through the engine's resolver and nothing else (no
// file, device or FIFO on this machine, no web address: Qt's own loading of resources
// by file name never runs), and filters a page before showing it (tags the view does
// not render go, entities become characters, nesting is flattened).
//
// Links (LinkClicked):
// - a link whose target frame is the product word ("Quillon", any case) is ignored;
// - relative links are resolved against the base (SetBase), the legacy prefix is
//   translated;
// - "mk:@Quillon::" RefId "/WORD/" word goes to OnWord (the panel of that reference
//   follows the link); "mk:@Quillon::" RefId "/KOLOFON/" goes to OnColophon (by
//   default the colophon window opens, from the event loop); other internal addresses
//   are asked of Resolve, and a page it returns is shown in this view;
// - an internal address whose stream is a sound, and a "javascript:" sound link whose
//   quoted file (joined to the folder the page's script names, then resolved like a
//   link) is such an internal address, are played through PlaySound; a sound link
//   naming anything else (a file on this machine, a web address) is refused;
// - http, https and mailto go to the desktop's opener (OpenExternal);
// - everything else (a file, a program, a script, any other scheme, an internal
//   address with no known command) is refused with a beep and never run or opened.
//
// Selected text dragged out of the view goes through the program's one drag source
// (TDragTextObj), which runs the drag from the event loop: a press inside the selection
// starts it once the mouse has moved the system's drag distance.
//
// Interface thread only.

#include <QTextBrowser>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Text.h"
#include "references/QuillonMoniker.h"

namespace quillon {

// What an internal address names, as the engine's moniker gives it.
using TResolvedResource = TInternalResource;

// What LinkClicked did with a link.
enum class TLinkAction : std::uint8_t {
  Ignored,
  Word,
  Colophon,
  Internal,
  Sound,
  External,
  Refused
};

class TqlHTMLViewer : public QTextBrowser {
 public:
  using TResolve = std::function<std::optional<TResolvedResource>(const std::string& Url)>;
  using TOnWord = std::function<void(const std::string& RefId, const std::string& Word)>;
  using TOpenExternal = std::function<bool(const std::string& Url)>;
  // Plays a sound file's bytes (WAV or MP3) from memory and returns at once.
  using TPlaySound = std::function<void(const std::string& Sound)>;

  explicit TqlHTMLViewer(QWidget* Parent = nullptr);

  // The base of relative links and pictures (BaseOf Url).
  void SetBase(const std::string& Url);
  const std::string& Base() const { return FBase; }

  // Filters Html (PrepareArticleHtml) and shows it; the folder of its sound links is
  // taken from its script (ScriptSourceOf).
  void LoadHtml(const WideString& Html);

  // Follows Url as a click on a link with that target frame does (see above).
  TLinkAction LinkClicked(const std::string& Url, const std::string& Target = {});
  // Hands Url to OpenExternal when IsExternalUrl allows it, else beeps. True when it
  // was handed over and the opener succeeded.
  bool OpenWithShell(const std::string& Url);

  // The height the whole page needs at the view's width.
  int DocumentHeight();
  // Scrolls the page to Offset (the row scrolls its view back to 0 on re-layout).
  void ScrollArticle(int Offset);

  TResolve Resolve;
  TOnWord OnWord;
  // A colophon link (RefId: the DictionaryID); by default ShowColophon for RefId through
  // Resolve, posted to the event loop.
  std::function<void(const std::string& RefId)> OnColophon;
  // By default QDesktopServices::openUrl; tests record instead.
  TOpenExternal OpenExternal;
  // By default the program's sound output (SetProgramSoundOutput); without one sound
  // links beep.
  TPlaySound PlaySound;
  // The sound output of views made later; set once by the program.
  static void SetProgramSoundOutput(TPlaySound Output);
  const std::string& ScriptSource() const { return FScriptSource; }
  // Raised on every mouse move over the view, before the selection is extended.
  std::function<void()> OnSelect;
  // The context menu asked for at Pos (view coordinates); the viewer's article menu.
  std::function<void(TqlHTMLViewer& View, const QPoint& Pos)> OnArticleMenu;
  // The selected text with CR and LF taken from both ends.
  std::string SelectedText() const;
  // Wheel events (angle delta in eighths of a degree); the view itself does not scroll.
  std::function<void(int Delta)> OnWheel;
  // The background of a picture that cannot be loaded (0x00BBGGRR); see DebugLevel.
  std::uint32_t BackgroundColor = 0x00FFFFFF;
  // Above 0 a picture that cannot be loaded shows as missing instead of background.
  // New views take the program's level (SetProgramDebugLevel).
  std::int32_t DebugLevel = ProgramDebugLevel();
  // The level of a program started with the debug switch; 0 otherwise.
  static void SetProgramDebugLevel(std::int32_t Level);
  static std::int32_t ProgramDebugLevel();

 protected:
  // A picture or style sheet the page names (other types: none), from Resolve alone:
  // what Resolve does not serve is a dot of BackgroundColor (a marked square with a
  // DebugLevel), or an empty sheet.
  QVariant loadResource(int Type, const QUrl& Name) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  // Whether Pos (view coordinates) lies on a character of the selection.
  bool InSelection(const QPoint& Pos) const;

  // Plays the stream of the internal address Url when it is a sound.
  TLinkAction PlayInternalSound(const std::string& Url);

  std::string FBase;
  std::string FScriptSource;
  QString FPressedAnchor;
  // Where a press inside the selection was: a drag may start from there.
  std::optional<QPoint> FDragFrom;
};

// What the view does to a page before showing it: tags it does not render are
// removed (comments and declarations too), named entities become characters, the page
// is written again by FlattenNesting (so that no page takes the view long to lay out),
// and the links whose target frame is the product word lose their address.
WideString PrepareArticleHtml(const WideString& Html);

}  // namespace quillon
