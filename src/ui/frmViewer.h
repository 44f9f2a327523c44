#pragma once
// TfrmViewer: the program's main window, a narrow search bar (grip, search button,
// search field, setup button) that grows downwards to show the result panels of a
// lookup. Every lookup, typed here or started elsewhere (the command line, a later
// start that hands a word over), ends in SearchComplete, which shows the results with
// the focus, shows them without the focus and withdraws them after ten seconds (a word
// captured in another window while the bar is docked), or only signals them by a
// blinking search button (AutoPopup off, a lookup from another program). Those rules,
// the timers and the closing of the results are TViewerDisplay's (ViewerDisplay.h); the
// window is their Qt face.
//
// Text dropped on the search field is looked up from the event loop once the drop is
// done: the drag may come from an article view that the new results replace.
//
// Every place where Qt calls into the window runs through Guarded (GuardedCall.h): a
// failure of the engine is reported and the window carries on; a dictionary whose
// article fails shows the failure in its panel.
//
// The strip along the left edge of the results resizes the width, which is kept in the
// ViewerWidth setting (not while the window is being created).
//
// What the surface the bar is shown on asks (a fixed size on a floating Wayland window,
// the keyboard of a layer-shell overlay, a move through the compositor): BarSurface.h.
//
// Keys: Enter looks the field's text up, Escape closes the results, F3 is the search
// button, F5 beeps when the field's text would find something. A lookup without hits
// shows "Your search did not match any result" for four seconds; a collection without
// any reference shows that no dictionaries are installed. The no-hit panel offers
// spelling suggestions as links; the field underlines unknown words when UseSpellCheck is
// on (SearchSpelling.h).
//
// The menus carry every item; those whose windows come later (headword browser,
// add-ons) are present and disabled, as are Configure, Help and Restart until the
// program gives them (SetProgramActions); About opens its window. The History submenu:
// HistoryMenu.h.
//
// The article menu's Appendix submenu lists the documents of the article's publication
// (AppendixFiles.h) in the "resource" folder beside the program, read each time the
// menu opens; it shows only when there is one. The add-on toolbar's web-site button
// runs what SetWebSiteAction gives (disabled until then).
//
// Docking (HookForm.h): the Docking setting says whether the bar docks onto the caption
// bar of the window in front; the window follows the setting as it changes and writes it
// when the user docks or undocks the bar by dragging its grip. The menu's "Dock to Title
// Bar" switches it; where no window watcher is given, docking is unavailable, the item is
// disabled and Docking is never written. The grip shows the docked state by its colour.
// The results of a plug-in's lookup (a word captured in another program, or
// "quillon /capture") appear at the pointer the lookup names while the bar sits on no
// window, centred at the top of the screen when it names none; the bar goes back once
// they are closed. A floating Wayland window cannot be placed by the program.
//
// Interface thread only. The lookup service, settings, shared block, error handler and
// window watcher are not owned and must outlive the window (or be detached with
// AttachLookups(nullptr)).

#include <QPointer>
#include <QPrinter>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "addons/AddonList.h"
#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "base/SharedData.h"
#include "engine/LookupService.h"
#include "platform/Text.h"
#include "ui/BarSurface.h"
#include "ui/HookForm.h"
#include "ui/ViewerDisplay.h"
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

class TfrmClaroTTS;

class TCustomMenu;
class THistoryMenu;
class TSearchSpelling;
class TViewerCollection2;

class TfrmViewer : public THookForm, private TDisplayWindow {
 public:
  // Settings, Shared and Errors may be nullptr (defaults, no Busy guard, no reports).
  // Clock (not owned) runs the display's timers; nullptr: the steady clock. Watcher: the
  // other windows the bar docks onto; nullptr: docking unavailable.
  TfrmViewer(TQuillonSettings* Settings, TSharedData* Shared, TErrorHandler* Errors,
             const TDisplayClock* Clock = nullptr, TWindowWatcher* Watcher = nullptr);
  ~TfrmViewer() override;
  TfrmViewer(const TfrmViewer&) = delete;
  TfrmViewer& operator=(const TfrmViewer&) = delete;

  // Makes Lookups the target of lookups and the viewer its completion listener;
  // nullptr detaches. Attaching the same service again does nothing.
  void AttachLookups(TLookupService* Lookups);
  // The menu's Configure, Help (F1) and Restart run these program-wide commands and are
  // enabled; an unset one stays disabled. Once.
  void SetProgramActions(const std::function<void()>& Configure, const std::function<void()>& Help,
                         const std::function<void()>& Restart);
  // The add-on toolbar's web-site button runs WebSite and is enabled; once.
  void SetWebSiteAction(const std::function<void()>& WebSite);
  // The menu's "Alpha Search..." and F2 run Open (the headword browser) and are enabled;
  // unset, they stay disabled. Once.
  void SetAlphaSearch(const std::function<void()>& Open);
  // Shows the user's custom menu (when defined) before Configure; once.
  void SetCustomMenu(const TCustomMenu& Menu);
  // One button per active add-on of Addons (not owned, outlives the viewer) on the
  // add-on toolbar, tagged with its ID, its Description as hint; IDs above 198 come after
  // the others. Pressing a web add-on's button hands the address built from the search
  // field's text (BuildUrl) to Open; nothing happens for an empty field. Open: the
  // desktop's opener (QDesktopServices) when not set. Once.
  void SetAddons(const TAddonList& Addons,
                 std::function<void(const std::string& Url)> Open = nullptr);
  // A speech add-on's button opens the speech window (TfrmClaroTTS) with the search
  // field's text, placed by AddonWindowPos, modal; its "Read" hands the text to Speak.
  // Without Speak the button does nothing. Once, before or after SetAddons.
  void SetSpeech(std::function<void(const std::string& Text)> Speak);
  // The speech window while it is open, else nullptr.
  TfrmClaroTTS* SpeechWindow() const { return FSpeechWindow; }
  // Where an add-on window opens: at the viewer's left, below the viewer when its bottom
  // is less than 303 pixels down the screen, else 302 pixels above its bottom.
  QPoint AddonWindowPos() const;
  // The add-on toolbar, for the program and tests.
  QToolBar* AddonBar() const { return FDockAddons; }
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
  // Whether a word captured in another program may be looked up now: not while Sleep
  // is on or the article is pinned.
  bool WantsLookups() const;
  // Empties the results (unless pinned) and hides the window when Sleep is on. False
  // when it did nothing (a lookup runs, or a link is being opened).
  bool CloseResults();
  void StopCloseTimer();
  // A plug-in withdraws the lookup LookupId (TViewerDisplay::CancelLookup).
  void CancelLookup(std::int32_t LookupId, bool CloseIfOutside) {
    FDisplay.CancelLookup(LookupId, CloseIfOutside);
  }
  // The search button, the Search item and F3: the pending results, else a lookup of
  // the field's text.
  void SearchClick();

  // State, for the program and tests.
  bool Hot() const { return FDisplay.Hot(); }
  bool NoHit() const { return FDisplay.NoHit(); }
  bool PlaceholderShown() const { return FPlaceholderShown; }
  bool ShownWithoutFocus() const { return FDisplay.ShownWithoutFocus(); }
  // The display's rules and timers; Tick runs what is due on the window's clock.
  TViewerDisplay& Display() { return FDisplay; }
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
  // Opens an appendix document; by default QDesktopServices::openUrl, tests record.
  std::function<bool(const QUrl& File)> OpenDocument;
  QMenu* AppendixMenu() const { return FAppendixMenu; }
  QAction* WebSiteItem() const { return FWebSiteItem; }
  QAction* AlphaItem() const { return FAlphaItem; }
  TViewerCollection2* ViewerCollection() const { return FViewerCollection; }
  THistoryMenu* HistoryMenu() const { return FHistoryMenu; }
  TSearchSpelling* Spelling() const { return FSpelling; }
  QLabel* Grip() const { return FImgMove; }
  // The menu's "Dock to Title Bar".
  QAction* DockItem() const { return FDockItem; }
  // The kind of surface the bar is shown on; tests put another platform's in.
  TBarSurface& BarSurface() { return FBarSurface; }

 protected:
  // Docking (THookForm).
  void DockedWindowChanged(TWindowId Window) override;
  void Placed(bool IsDocked, int X) override;
  void DockingChanged(int Kind, bool Value) override;
  void ActiveLookUpdate() override;
  // DockX and DockY from the decorations of the window docked onto (else the window in
  // front, else a normal window's), the result area below the bar, the grip repainted.
  void UpdateDockOffsets() override;
  void changeEvent(QEvent* Event) override;
  // Each time it shows, the window is kept off the taskbar when TaskBar was off at start.
  void showEvent(QShowEvent* Event) override;

  void keyPressEvent(QKeyEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void OpenSpeechWindow(const TAddonItem& Item);
  // TDisplayWindow
  TDisplaySettings Settings() const override;
  bool Visible() const override;
  bool Foreground() const override;
  bool CursorInside() const override;
  bool BarDocked() const override;
  bool MayClose() const override;
  bool HotKeyShowing() const override { return FHotKeyShow; }
  void ShowWithFocus() override;
  void ShowWithoutFocus() override;
  void Show() override;
  void BringToFront() override;
  void Hide() override;
  void ShowPanels() override;
  void EmptyResults() override;
  void SetSearchGlyph(bool Hot) override;
  void NoHitEnded() override;
  void TimersChanged() override;

  void BuildSearchBar();
  void BuildMenus();
  // The menu's "Dock to Title Bar", before Configure.
  void BuildDockItem();
  // Subscribes to the settings and takes Docking from them (at creation).
  void StartDocking();
  // A setting changed (not one the window wrote itself): Docking is applied.
  void SettingsChanged();
  // The grip in the colour of the docking state.
  void PaintGrip();
  void BuildArticlePopup();
  // Fills the Appendix submenu for the publication of View's panel.
  void BuildAppendixMenu(const TqlHTMLViewer& View);
  void ViewerResized();
  void ShowPlaceholder(bool Show);
  void ChooseTextSize(std::int32_t Size);
  // Text dropped on the search field, looked up once the drop is done.
  void LookupDropped(const QString& Dropped);
  // The article views' Copy and Print (the menu and Ctrl+C, Ctrl+P).
  void CopyArticleSelection();
  void PrintArticle();
  // The application came to the front (Active) or went behind another one.
  void ApplicationStateChanged(bool Active);
  void QuickCheck();
  void ShowNoDictionaries();
  // A lookup of Text found nothing: the no-hit panel offers up to five spelling
  // suggestions as links that look the word up, those with hits first.
  void OfferSuggestions(const WideString& Text);
  // A plug-in's results at the pointer of Origin, where the surface lets the program place
  // the bar (THookForm::PlaceAtPointer).
  void ShowAtPointer(const TLookupOrigin& Origin);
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
  TBarSurface FBarSurface;

  QFrame* FPnlSearchBar;
  QLabel* FImgMove;
  QToolButton* FBtnSearch;
  QFrame* FPnlEditField;
  QLineEdit* FEditSearch;
  QToolButton* FBtnSetup;
  QFrame* FPnlNoHit;
  QLabel* FLblNoHit;
  QToolBar* FDockAddons;
  std::function<void(const std::string& Text)> FSpeak;
  TfrmClaroTTS* FSpeechWindow = nullptr;
  QWidget* FLeftEdge;
  QAction* FTbKeepArticleOpen;
  QMenu* FTbPopup;
  QMenu* FArticlePopup;
  QAction* FArticleReplace;
  QAction* FArticleCopy;
  QAction* FArticleLookup;
  QAction* FArticlePrint;
  QMenu* FAppendixMenu;
  // The documents the Appendix items open, in the items' order.
  std::vector<std::filesystem::path> FAppendixFiles;
  QAction* FWebSiteItem;
  QAction* FAlphaItem;
  // The view the article menu and its keys act on: the article view that last had the
  // focus; cleared when that view goes.
  QPointer<TqlHTMLViewer> FArticleView;
  TViewerCollection2* FViewerCollection;
  THistoryMenu* FHistoryMenu;
  QAction* FConfigureItem = nullptr;
  QAction* FHelpItem = nullptr;
  QAction* FRestartItem = nullptr;
  QAction* FDockItem = nullptr;
  QAction* FCustomMenuItem = nullptr;
  TSearchSpelling* FSpelling;
  TSteadyDisplayClock FSteadyClock;
  TViewerDisplay FDisplay;
  // Runs the display's Tick when its next timer is due.
  QTimer* FDisplayTimer = nullptr;

  bool FOwnLookup = false;
  bool FCreating = true;
  bool FResizing = false;
  bool FPlaceholderMode = true;
  bool FPlaceholderShown = false;
  bool FLaunching = false;
  // Set while the window writes a setting itself: its own write is not applied again.
  bool FIgnoreSettingsChange = false;
  // TaskBar as it was when the window was made: it takes a restart to change.
  bool FSkipTaskbar = false;
  std::optional<TQuillonSettings::TListenerId> FSettingsListener;
};

}  // namespace quillon
