#pragma once
// TfrmConfig: the settings window ("Quillon configuration"), three tabs.
//
// General: the check boxes (TaskBar, Sleep, DoubleClick, Docking, and starting at log-in,
// which is the desktop's autostart entry, not a setting), the hot key, the
// background colour, spelling (UseSpellCheck and SpellcheckLang, one entry per installed
// Hunspell dictionary), the interface language and the user dictionary folder.
// Tools: a setup frame per add-on (TfrmGenericSetup, SetAddons) in a scroll box
// (AddonSetupBox); OK copies the changed choices into the add-ons and writes them back
// into the user's add-on folder (TAddonList::WriteBack), Cancel keeps them as they were.
// Products: the active and inactive publications with their logos. Items are dragged
// between the lists (the inactive list takes drops from the active one only) and
// within the active one; the buttons move the current item to the other list, or
// exchange it with its neighbour in the active list (the priority buttons write every
// setting at once, as OK does).
//
// OK writes the autostart entry when its box changed (platform/AutostartEntry), then
// every setting through the settings store under one held notification, so
// every listener hears of the change once, and the lookup service takes the
// publications' Active, Order and LogActive at once: the next lookup uses them. Cancel
// and Escape write nothing. Order is written only when the user moved something.
//
// The window is shown application-modal but without a nested event loop (ShowConfig
// returns at once), so the program goes on serving other starts meanwhile.
//
// Interface thread only. Settings, Lookups (may be nullptr: no Products tab entries)
// and Errors are not owned and must outlive the window. Failures of the settings store
// raised by OK are reported through Errors and leave the window open.

#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "engine/LookupService.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTranslator;

namespace quillon {

class TAddonList;
class TfrmGenericSetup;

// The settings' 16-bit shortcut value (the key's Windows virtual-key code in the low
// byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) of a Qt key with modifiers. A key alone,
// with Shift alone or with Alt alone is no hot key: Ctrl is added. nullopt for a key
// without a virtual-key code here (a modifier alone among them).
std::optional<std::uint16_t> HotKeyShortcut(int Key, Qt::KeyboardModifiers Modifiers);
// The shortcut's text ("Ctrl+F11"); empty for 0 or an unknown key.
QString HotKeyText(std::uint16_t Shortcut);

// The hot-key field: a key pressed in it becomes its shortcut (HotKeyShortcut).
class THotKeyEdit final : public QLineEdit {
 public:
  explicit THotKeyEdit(QWidget* Parent = nullptr);
  std::uint16_t Shortcut() const { return FShortcut; }
  void SetShortcut(std::uint16_t Shortcut);

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  std::uint16_t FShortcut = 0;
};

// One of the Products tab's lists; what is dropped on it is moved there (see above).
class TPublicationList final : public QListWidget {
 public:
  TPublicationList(bool ActiveList, QWidget* Parent);
  bool ActiveList() const { return FActiveList; }
  // Moves Items (in their order in the list they are in) to Row of this list (-1: the
  // end). Called by drops and by the window's buttons.
  void MoveHere(const QList<QListWidgetItem*>& Items, int Row);
  // A drop at At (viewport coordinates) of the items selected in From: they go before
  // the item under At, or to the end. False (nothing moved) when this list takes no
  // drops from From.
  bool Drop(TPublicationList& From, const QPoint& At);
  // A drop moved items.
  std::function<void()> OnMoved;

 protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  bool Accepts(const QObject* Source) const;
  bool FActiveList;
};

class TfrmConfig final : public QDialog {
 public:
  TfrmConfig(TQuillonSettings& Settings, TLookupService* Lookups, TErrorHandler& Errors,
             QWidget* Parent = nullptr);
  ~TfrmConfig() override;
  TfrmConfig(const TfrmConfig&) = delete;
  TfrmConfig& operator=(const TfrmConfig&) = delete;

  // When visible: brought to the front, false. Otherwise filled from the settings (Fill),
  // the first tab selected and shown application-modal; true.
  bool ShowConfig();
  // Loads every tab from the settings and the lookup service's publications.
  void Fill();
  // Writes every setting (see above). Raises what the settings store raises.
  void ApplySettings();

  // What the program does beyond the settings: Help (the button and F1), a colophon of a
  // publication (btnAbout, double click), and spelling switched (after ApplySettings
  // wrote UseSpellCheck and SpellcheckLang). Unset ones do nothing.
  std::function<void()> OnHelp;
  std::function<void(const std::string& DictionaryID)> OnColophon;
  std::function<void()> OnSpellingChanged;
  // The folders searched for spelling dictionaries (empty: the system's).
  std::vector<std::filesystem::path> SpellingFolders;
  // The folder with the interface translations ("quillon_<code>.qm"); empty: none.
  std::filesystem::path TranslationFolder;
  // The autostart entry the log-in box shows and writes (empty: the box is disabled),
  // and the program it starts.
  std::filesystem::path AutostartEntry;
  std::filesystem::path AutostartProgram;

  // The add-ons whose setup frames the Tools tab shows (not owned, outlives the window;
  // nullptr: none), their logos looked for in ProgramFolder. Frames are made again by
  // every Fill.
  void SetAddons(TAddonList* Addons, std::string ProgramFolder);
  // Called after OK wrote changed add-on choices (the speech engine takes them).
  std::function<void()> OnAddonsChanged;
  std::vector<TfrmGenericSetup*> AddonFrames() const { return FAddonFrames; }

  // The controls, for the program's tests.
  QTabWidget* Pages() const { return FPages; }
  QCheckBox* TaskBarBox() const { return FTaskBar; }
  QCheckBox* SleepBox() const { return FSleep; }
  QCheckBox* DoubleClickBox() const { return FDoubleClick; }
  QCheckBox* DockingBox() const { return FDocking; }
  QCheckBox* AutostartBox() const { return FAutostart; }
  THotKeyEdit* HotKey() const { return FHotKey; }
  QPushButton* ColourButton() const { return FColourButton; }
  QCheckBox* SpellcheckBox() const { return FSpellActive; }
  QComboBox* SpellingLanguage() const { return FSpellLang; }
  QListWidget* Languages() const { return FLanguages; }
  QLineEdit* UserRefDir() const { return FUserRefDir; }
  QScrollArea* AddonSetupBox() const { return FAddonSetup; }
  TPublicationList* ActiveList() const { return FActive; }
  TPublicationList* InactiveList() const { return FInactive; }
  QPushButton* SetNotActiveButton() const { return FSetNotActive; }
  QPushButton* SetActiveButton() const { return FSetActive; }
  QPushButton* HigherButton() const { return FHigher; }
  QPushButton* LowerButton() const { return FLower; }
  QPushButton* AboutButton() const { return FAbout; }
  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }
  // The colour the General tab holds (0x00BBGGRR); the button's dialog sets it.
  std::int32_t BackgroundColour() const { return FColour; }
  void SetBackgroundColour(std::int32_t Colour);
  bool OrderChanged() const { return FOrderChanged; }

  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  QWidget* BuildGeneral();
  QWidget* BuildProducts();
  // ApplySettings' writes, with notifications held.
  void WriteSettings();
  void FillPublications();
  void FillLanguages();
  void FillSpelling();
  void FillAutostart();
  void FillAddons();
  // Copies the frames' choices into the add-ons and writes changed ones back.
  void ApplyAddons();
  // The focused item of List goes to the end of the other list.
  void MoveCurrent(TPublicationList& From, TPublicationList& To);
  // Exchanges the active list's current item with its neighbour (Step -1 or 1).
  void ChangePriority(int Step);
  void SelectionChanged(TPublicationList& List);
  void ShowColophonOf(const QListWidgetItem* Item);
  void ChooseColour();
  // The interface language Code ("EN": the built-in texts) is used from now on.
  void SwitchLanguage(const QString& Code);

  TQuillonSettings& FSettings;
  TLookupService* FLookups;
  TErrorHandler& FErrors;
  std::vector<TPublicationEntry> FEntries;
  bool FOrderChanged = false;
  std::int32_t FColour = 0xFFFFFF;
  QString FLanguage = QStringLiteral("EN");

  QTabWidget* FPages;
  QCheckBox* FTaskBar = nullptr;
  QCheckBox* FSleep = nullptr;
  QCheckBox* FDoubleClick = nullptr;
  QCheckBox* FDocking = nullptr;
  QCheckBox* FAutostart = nullptr;
  // What the entry was when the window was filled: OK touches it only when the box differs.
  bool FAutostartWas = false;
  THotKeyEdit* FHotKey = nullptr;
  QPushButton* FColourButton = nullptr;
  QCheckBox* FSpellActive = nullptr;
  QComboBox* FSpellLang = nullptr;
  QListWidget* FLanguages = nullptr;
  QLineEdit* FUserRefDir = nullptr;
  QScrollArea* FAddonSetup = nullptr;
  TAddonList* FAddons = nullptr;
  std::string FProgramFolder;
  std::vector<TfrmGenericSetup*> FAddonFrames;
  TPublicationList* FActive = nullptr;
  TPublicationList* FInactive = nullptr;
  QPushButton* FSetNotActive = nullptr;
  QPushButton* FSetActive = nullptr;
  QPushButton* FHigher = nullptr;
  QPushButton* FLower = nullptr;
  QPushButton* FAbout = nullptr;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
  QPushButton* FHelp = nullptr;
  QTranslator* FTranslator = nullptr;
};

}  // namespace quillon
