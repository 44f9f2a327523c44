#pragma once
// TfrmViewer: the program's main window, a narrow search bar (grip, search button,
// search field, setup button) that grows downwards to show the result panels of a
// lookup. Every lookup, typed here or started elsewhere (the command line, a later
// start that hands a word over), ends in SearchComplete, which shows the results with
// the focus, shows them without the focus and withdraws them after ten seconds (a word
// captured in another window while the bar is docked), or only signals them by a
// blinking search button (AutoPopup off, a lookup from another program).
//
// When the program goes behind another one, the results close (unless pinned) and the
// close timer retries while the mouse is over the window.
//
// The strip along the left edge of the results resizes the width, which is kept in the
// ViewerWidth setting (not while the window is being created).
//
// Keys: Enter looks the field's text up, Escape closes the results, F3 is the search
// button, F5 beeps when the field's text would find something. A lookup without hits
// shows "Your search did not match any result" for four seconds; a collection without
// any reference shows that no dictionaries are installed. The no-hit panel offers
// spelling suggestions as links; the field underlines unknown words when UseSpellCheck is
// on (SearchSpelling.h).
//
// The menus carry every item; those whose windows come later (configuration, headword
// browser, add-ons, help) are present and disabled; About opens its window. The History submenu:
// HistoryMenu.h.
//
// Interface thread only. The lookup service, settings, shared block and error handler
// are not owned and must outlive the window (or be detached with AttachLookups(nullptr)).

#include <QElapsedTimer>
#include <QPointer>
#include <QPrinter>
#include <cstdint>
#include <functional>
#include <string>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "base/SharedData.h"
#include "engine/LookupService.h"
#include "platform/Text.h"
#include "ui/HookForm.h"
#include "ui/qlHTMLViewer.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolBar;
class QToolButton;

namespace quillon {

class TCustomMenu;
class THistoryMenu;
class TSearchSpelling;
class TViewerCollection2;

class TfrmViewer : public THookForm {
 public:
  // Settings, Shared and Errors may be nullptr (defaults, no Busy guard, no reports).
  TfrmViewer(TQuillonSettings* Settings, TSharedData* Shared, TErrorHandler* Errors);
  ~TfrmViewer() override;
  TfrmViewer(const TfrmViewer&) = delete;
  TfrmViewer& operator=(const TfrmViewer&) = delete;

  // Makes Lookups the target of lookups and the viewer its completion listener;
  // nullptr detaches. Attaching the same service again does nothing.
  void AttachLookups(TLookupService* Lookups);
  // Shows the user's custom menu (when defined) before Configure; once.
  void SetCustomMenu(const TCustomMenu& Menu);
  // How article views resolve internal addresses (the engine's resolver).
  void SetResolver(TqlHTMLViewer::TResolve Resolve);

  // Looks Text up as typed; SetEdit puts it into the search field.
  void LookupText(const WideString& Text, bool SetEdit);
  // Looks Request up as the viewer's own lookup (its results shown at once); SetEdit
  // puts the word into the search field. Returns the lookup's number (-1: refused).
  std::int32_t Lookup(const TLookupRequest& Request, bool SetEdit);
  // The lookup service's completion: shows Results as their caller expects.
  void SearchComplete(const std::shared_ptr<TLookupResults>& Results);
  // Brings the window to the front with the search text selected and the focus in the
  // field.
  void PressFocusHotKey();
  // Empties the results (unless pinned) and hides the window when Sleep is on. False
  // when it did nothing (a lookup runs, or a link is being opened).
  bool CloseResults();
  void StopCloseTimer();
  // The search button, the Search item and F3: the pending results, else a lookup of
  // the field's text.
  void SearchClick();

  // State, for the program and tests.
  bool Hot() const { return FHot; }
  bool NoHit() const { return FNoHit; }
  bool PlaceholderShown() const { return FPlaceholderShown; }
  bool ShownWithoutFocus() const;
  QLineEdit* EditSearch() const { return FEditSearch; }
  QToolButton* SearchButton() const { return FBtnSearch; }
  QFrame* NoHitPanel() const { return FPnlNoHit; }
  QLabel* NoHitLabel() const { return FLblNoHit; }
  QMenu* Popup() const { return FTbPopup; }
  QMenu* ArticlePopup() const { return FArticlePopup; }
  // Opens the article menu for View at Pos (view coordinates); the menu acts on View.
  void ShowArticlePopup(TqlHTMLViewer& View, const QPoint& Pos);
  // Asked by the article menu's Print for the printer to use; false cancels. By default
  // the print dialog; tests print to a file instead.
  std::function<bool(QPrinter& Printer)> AskPrinter;
  TViewerCollection2* ViewerCollection() const { return FViewerCollection; }
  THistoryMenu* HistoryMenu() const { return FHistoryMenu; }
  TSearchSpelling* Spelling() const { return FSpelling; }

 protected:
  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void BuildSearchBar();
  void BuildMenus();
  void BuildArticlePopup();
  void ViewerResized();
  void SetHotState(bool Hot);
  void ResetNoHitState();
  void ShowPlaceholder(bool Show);
  void HideResultNoFocusTick();
  void TimerCloseTick();
  void ChooseTextSize(std::int32_t Size);
  // The application came to the front (Active) or went behind another one.
  void ApplicationStateChanged(bool Active);
  void QuickCheck();
  void ShowNoDictionaries();
  // A lookup of Text found nothing: the no-hit panel offers up to five spelling
  // suggestions as links that look the word up, those with hits first.
  void OfferSuggestions(const WideString& Text);
  bool Busy() const;
  bool Flag(TSetting<bool> Which, bool Default) const;
  // Runs Write, a change of the settings. A store that cannot be written is reported
  // (shown the first time, recorded after that: a resize writes on every step) and the
  // viewer goes on with the change unsaved.
  void StoreSetting(const std::function<void()>& Write);

  TQuillonSettings* FSettings;
  TErrorHandler* FErrors;
  bool FStoreFailureShown = false;
  TSharedData* FShared;
  TLookupService* FLookups = nullptr;

  QFrame* FPnlSearchBar;
  QLabel* FImgMove;
  QToolButton* FBtnSearch;
  QFrame* FPnlEditField;
  QLineEdit* FEditSearch;
  QToolButton* FBtnSetup;
  QFrame* FPnlNoHit;
  QLabel* FLblNoHit;
  QToolBar* FDockAddons;
  QWidget* FLeftEdge;
  QAction* FTbKeepArticleOpen;
  QMenu* FTbPopup;
  QMenu* FArticlePopup;
  QAction* FArticleReplace;
  QAction* FArticleCopy;
  QAction* FArticleLookup;
  // The view the article menu acts on; cleared when that view goes.
  QPointer<TqlHTMLViewer> FArticleView;
  TViewerCollection2* FViewerCollection;
  THistoryMenu* FHistoryMenu;
  QAction* FConfigureItem = nullptr;
  QAction* FCustomMenuItem = nullptr;
  TSearchSpelling* FSpelling;
  QTimer* FTimerNoResHide;
  QTimer* FTimerClose;
  QTimer* FTimeHotSearch;
  QTimer* FHideResultNoFocus;

  bool FOwnLookup = false;
  std::int32_t FLookupId = 0;
  QElapsedTimer FResultShownTick;
  bool FCreating = true;
  bool FResizing = false;
  bool FPlaceholderMode = true;
  bool FPlaceholderShown = false;
  bool FNoHit = false;
  bool FNoDictionaries = false;
  bool FHot = false;
  bool FHotGlyph = false;
  bool FLaunching = false;
  bool FShownWithoutFocus = false;
};

}  // namespace quillon
