/*
 * Implements the configuration dialog and two helpers. One is a hot-key field that records key
 * presses as a 16-bit code, with the virtual key in the low byte and Shift, Ctrl and Alt flags
 * above it. The other is a pair of drag-and-drop publication lists. ShowConfig calls Fill, which
 * reloads every control from TQuillonSettings, the lookup service's publications and the add-on
 * list. Settings are written on OK and on Up/Down, where ApplySettings wraps WriteSettings in one
 * BeginUpdate/EndUpdate pair and add-on frames then apply their own changes.
 */
#include "ui/frmConfig.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTranslator>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <utility>

#include "addons/AddonList.h"
#include "platform/AutostartEntry.h"
#include "platform/Text.h"
#include "ui/GuardedCall.h"
#include "ui/SpellChecker.h"
#include "ui/frmGenericSetup.h"

namespace quillon {

namespace {

// Modifier flags ORed above the virtual-key byte of a hot-key code; HotKeyShortcut builds the code
// and HotKeyText reads it back.
constexpr std::uint16_t ShortcutShift = 0x2000;
constexpr std::uint16_t ShortcutCtrl = 0x4000;
constexpr std::uint16_t ShortcutAlt = 0x8000;
// Per-item data roles: IdRole holds the publication or language code, IndexRole the publication's
// position in FEntries.
constexpr int IdRole = Qt::UserRole;
constexpr int IndexRole = Qt::UserRole + 1;

// Keys whose virtual-key codes are not their Qt code's low byte.
constexpr std::array<std::pair<int, std::uint8_t>, 16> OtherKeys{{
    {Qt::Key_Backspace, 0x08},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
}};

// Letters, digits and Space pass through with their Qt code. F1..F24 map to consecutive codes from
// 0x70, other keys come from OtherKeys, and anything else has no code.
std::optional<std::uint8_t> VirtualKey(int Key) {
  if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9) ||
      Key == Qt::Key_Space)
    return static_cast<std::uint8_t>(Key);
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
    return static_cast<std::uint8_t>(0x70 + (Key - Qt::Key_F1));
  for (const auto& [Qt, Vk] : OtherKeys)
    if (Qt == Key) return Vk;
  return std::nullopt;
}

// Inverse of VirtualKey; 0x70..0x87 covers the 24 function keys. For 0x0D the first match,
// Key_Return, wins over Key_Enter.
std::optional<int> QtKey(std::uint8_t Vk) {
  if ((Vk >= 'A' && Vk <= 'Z') || (Vk >= '0' && Vk <= '9') || Vk == ' ') return Vk;
  if (Vk >= 0x70 && Vk <= 0x87) return Qt::Key_F1 + (Vk - 0x70);
  for (const auto& [Qt, Key] : OtherKeys)
    if (Key == Vk) return Qt;
  return std::nullopt;
}

// A Windows colour value (0x00BBGGRR) and back.
QColor ColourOf(std::int32_t Value) {
  // Example: 0x0000FF gives red 255, green 0, blue 0, named "#ff0000"; any top byte is ignored.
  const auto Bits = static_cast<std::uint32_t>(Value);
  return {static_cast<int>(Bits & 0xFFU), static_cast<int>((Bits >> 8U) & 0xFFU),
          static_cast<int>((Bits >> 16U) & 0xFFU)};
}

std::int32_t ValueOf(const QColor& Colour) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(Colour.red()) |
                                   (static_cast<std::uint32_t>(Colour.green()) << 8U) |
                                   (static_cast<std::uint32_t>(Colour.blue()) << 16U));
}

std::string IdOf(const QListWidgetItem* Item) {
  return Item->data(IdRole).toString().toStdString();
}

QCheckBox* AddCheck(QVBoxLayout& Layout, const char* Caption) {
  auto* Box = new QCheckBox(QString::fromUtf8(Caption));
  Layout.addWidget(Box);
  return Box;
}

}  // namespace

// Example: Shift+A gives 0x41 | 0x2000. Shift alone counts as a bare modifier set, so Ctrl is
// added and the result is 0x6041. Keys VirtualKey does not know return nothing.
std::optional<std::uint16_t> HotKeyShortcut(int Key, Qt::KeyboardModifiers Modifiers) {
  const std::optional<std::uint8_t> Vk = VirtualKey(Key);
  if (!Vk) return std::nullopt;
  std::uint16_t Value = *Vk;
  if (Modifiers.testFlag(Qt::ShiftModifier)) Value |= ShortcutShift;
  if (Modifiers.testFlag(Qt::ControlModifier)) Value |= ShortcutCtrl;
  if (Modifiers.testFlag(Qt::AltModifier)) Value |= ShortcutAlt;
  // A key alone, or with Shift or Alt alone, would be taken from every program's
  // typing: such a hot key gets Ctrl.
  const std::uint16_t Mods = Value & (ShortcutShift | ShortcutCtrl | ShortcutAlt);
  if (Mods == 0 || Mods == ShortcutShift || Mods == ShortcutAlt) Value |= ShortcutCtrl;
  return Value;
}

QString HotKeyText(std::uint16_t Shortcut) {
  const std::optional<int> Key = QtKey(static_cast<std::uint8_t>(Shortcut & 0xFFU));
  // Shortcut 0 and a low byte with no Qt key both give an empty text, which SetShortcut treats as
  // no hot key.
  if (Shortcut == 0 || !Key) return {};
  Qt::KeyboardModifiers Modifiers;
  if ((Shortcut & ShortcutShift) != 0) Modifiers |= Qt::ShiftModifier;
  if ((Shortcut & ShortcutCtrl) != 0) Modifiers |= Qt::ControlModifier;
  if ((Shortcut & ShortcutAlt) != 0) Modifiers |= Qt::AltModifier;
  return QKeySequence(QKeyCombination(Modifiers, static_cast<Qt::Key>(*Key)))
      .toString(QKeySequence::PortableText);
}

THotKeyEdit::THotKeyEdit(QWidget* Parent) : QLineEdit(Parent) {
  setReadOnly(true);
  setPlaceholderText(QStringLiteral("None"));
}

void THotKeyEdit::SetShortcut(std::uint16_t Shortcut) {
  // Codes HotKeyText cannot show are stored as 0, so Shortcut() holds either 0 or a code with a
  // known key.
  FShortcut = HotKeyText(Shortcut).isEmpty() ? 0 : Shortcut;
  setText(HotKeyText(FShortcut));
}

void THotKeyEdit::keyPressEvent(QKeyEvent* Event) {
  // Tab and Escape leave the field and close the window as everywhere else.
  if (Event->modifiers() == Qt::NoModifier &&
      (Event->key() == Qt::Key_Tab || Event->key() == Qt::Key_Escape)) {
    QLineEdit::keyPressEvent(Event);
    return;
  }
  // A bare modifier press or an unknown key yields no code and keeps the current value. The event
  // is accepted either way, so the read-only field does not process it further.
  if (const std::optional<std::uint16_t> Value = HotKeyShortcut(Event->key(), Event->modifiers()))
    SetShortcut(*Value);
  Event->accept();
}

TPublicationList::TPublicationList(bool ActiveList, QWidget* Parent)
    : QListWidget(Parent), FActiveList(ActiveList) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // The move itself is done by Drop, so Qt's own row handling is bypassed.
  setDefaultDropAction(Qt::MoveAction);
  setIconSize(QSize(42, 32));
}

bool TPublicationList::Accepts(const QObject* Source) const {
  const auto* From = qobject_cast<const QListWidget*>(Source);
  const auto* List = dynamic_cast<const TPublicationList*>(From);
  // Drags from any other widget, or with no source widget, are refused. Because of the rule below,
  // the inactive list cannot be reordered by dragging inside it, while the active list can.
  if (List == nullptr) return false;
  // The active list takes drops from both lists; the inactive one from the active only.
  return FActiveList || List->FActiveList;
}

void TPublicationList::dragEnterEvent(QDragEnterEvent* Event) {
  if (Accepts(Event->source()))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TPublicationList::dragMoveEvent(QDragMoveEvent* Event) {
  if (Accepts(Event->source()))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TPublicationList::dropEvent(QDropEvent* Event) {
  auto* From = dynamic_cast<TPublicationList*>(qobject_cast<QListWidget*>(Event->source()));
  if (From == nullptr || !Accepts(From)) {
    Event->ignore();
    return;
  }
  // Moves From's selected items to just before the row under the cursor.
  Drop(*From, Event->position().toPoint());
  // The items are moved here; Qt must not remove them from the source as well.
  Event->setDropAction(Qt::CopyAction);
  Event->accept();
}

bool TPublicationList::Drop(TPublicationList& From, const QPoint& At) {
  if (!Accepts(&From)) return false;
  QListWidgetItem* Under = itemAt(At);
  // With no item under the cursor the row is -1, which MoveHere treats as append.
  MoveHere(From.selectedItems(), Under != nullptr ? row(Under) : -1);
  if (OnMoved) OnMoved();
  return true;
}

void TPublicationList::MoveHere(const QList<QListWidgetItem*>& Items, int Row) {
  // The items in their list's order, whatever order they were selected in.
  QList<QListWidgetItem*> Ordered = Items;
  std::sort(Ordered.begin(), Ordered.end(), [](QListWidgetItem* A, QListWidgetItem* B) {
    // Sorting by row keeps the items' relative order after the move.
    return A->listWidget()->row(A) < B->listWidget()->row(B);
  });
  QList<QListWidgetItem*> Taken;
  for (QListWidgetItem* Item : Ordered) {
    QListWidget* Owner = Item->listWidget();
    const int At = Owner->row(Item);
    // Taking an item above the target within this list moves the target up.
    if (Owner == this && Row >= 0 && At < Row) --Row;
    Taken.push_back(Owner->takeItem(At));
  }
  // Row -1, or a row past the end, appends.
  int Target = Row < 0 || Row > count() ? count() : Row;
  clearSelection();
  for (QListWidgetItem* Item : Taken) {
    insertItem(Target++, Item);
    Item->setSelected(true);
  }
  // The first moved item becomes current without touching the selection, which marks every moved
  // item.
  if (!Taken.isEmpty()) setCurrentItem(Taken.front(), QItemSelectionModel::NoUpdate);
}

TfrmConfig::TfrmConfig(TQuillonSettings& Settings, TLookupService* Lookups, TErrorHandler& Errors,
                       QWidget* Parent)
    : QDialog(Parent),
      FSettings(Settings),
      FLookups(Lookups),
      FErrors(Errors),
      FPages(new QTabWidget(this)) {
  setWindowTitle(QStringLiteral("Quillon configuration"));
  setObjectName(QStringLiteral("frmConfig"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(467, 437);
  FPages->addTab(BuildGeneral(), QStringLiteral("General"));
  // FillAddons rebuilds the vertical layout of this scroll area's inner widget, so that layout
  // must exist before the first fill.
  FAddonSetup = new QScrollArea;
  FAddonSetup->setWidgetResizable(true);
  auto* Frames = new QWidget;
  new QVBoxLayout(Frames);
  FAddonSetup->setWidget(Frames);
  FPages->addTab(FAddonSetup, QStringLiteral("Tools"));
  FPages->addTab(BuildProducts(), QStringLiteral("Products"));

  FOk = new QPushButton(QStringLiteral("OK"));
  FOk->setDefault(true);
  FCancel = new QPushButton(QStringLiteral("Cancel"));
  FHelp = new QPushButton(QStringLiteral("Help"));
  connect(FOk, &QPushButton::clicked, this, &TfrmConfig::accept);
  connect(FCancel, &QPushButton::clicked, this, &TfrmConfig::reject);
  connect(FHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) Guarded(OnHelp);
  });
  auto* Buttons = new QHBoxLayout;
  Buttons->addStretch();
  Buttons->addWidget(FOk);
  Buttons->addWidget(FCancel);
  Buttons->addWidget(FHelp);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(FPages);
  Layout->addLayout(Buttons);
}

// Uninstalls the translator SwitchLanguage installed, so the application no longer uses it once
// the dialog is gone.
TfrmConfig::~TfrmConfig() {
  if (FTranslator != nullptr) QCoreApplication::removeTranslator(FTranslator);
}

QWidget* TfrmConfig::BuildGeneral() {
  auto* Page = new QWidget;
  auto* Layout = new QVBoxLayout(Page);
  FTaskBar = AddCheck(*Layout, "Show on taskbar (requires restart of Quillon)");
  FSleep = AddCheck(*Layout, "&SLEEP");
  FDoubleClick = AddCheck(*Layout, "&Double-click");
  FDocking = AddCheck(*Layout, "Dock to &Title Bar");
  FAutostart = AddCheck(*Layout, "Start Quillon when I &log in");

  auto* Keys = new QHBoxLayout;
  Keys->addWidget(new QLabel(QStringLiteral("Hot-key")));
  FHotKey = new THotKeyEdit;
  Keys->addWidget(FHotKey);
  Keys->addWidget(new QLabel(QStringLiteral("Background Colour")));
  FColourButton = new QPushButton;
  FColourButton->setObjectName(QStringLiteral("cbBackgroundColor"));
  connect(FColourButton, &QPushButton::clicked, this, [this] { ChooseColour(); });
  Keys->addWidget(FColourButton);
  Layout->addLayout(Keys);

  auto* Spelling = new QGroupBox(QStringLiteral("Spellcheck"));
  auto* SpellingLayout = new QHBoxLayout(Spelling);
  FSpellActive = new QCheckBox(QStringLiteral("Active"));
  SpellingLayout->addWidget(FSpellActive);
  SpellingLayout->addWidget(new QLabel(QStringLiteral("Language")));
  FSpellLang = new QComboBox;
  SpellingLayout->addWidget(FSpellLang, 1);
  Layout->addWidget(Spelling);

  auto* Display = new QGroupBox(QStringLiteral("Display Language"));
  auto* DisplayLayout = new QVBoxLayout(Display);
  FLanguages = new QListWidget;
  FLanguages->setMaximumHeight(60);
  // Clicking a language installs its translation at once; the GUILanguage setting is written only
  // by WriteSettings.
  connect(FLanguages, &QListWidget::itemClicked, this, [this](QListWidgetItem* Item) {
    Guarded([&] { SwitchLanguage(Item->data(IdRole).toString()); });
  });
  DisplayLayout->addWidget(FLanguages);
  Layout->addWidget(Display);

  auto* Folder = new QGroupBox(QStringLiteral("User Dictionary Folder"));
  auto* FolderLayout = new QHBoxLayout(Folder);
  FUserRefDir = new QLineEdit;
  FolderLayout->addWidget(FUserRefDir, 1);
  auto* Browse = new QPushButton(QStringLiteral("..."));
  connect(Browse, &QPushButton::clicked, this, [this] {
    // A cancelled folder dialog returns an empty string and leaves the field unchanged.
    const QString Chosen = QFileDialog::getExistingDirectory(this, QString(), FUserRefDir->text());
    if (!Chosen.isEmpty()) FUserRefDir->setText(Chosen);
  });
  FolderLayout->addWidget(Browse);
  Layout->addWidget(Folder);
  Layout->addStretch();
  return Page;
}

QWidget* TfrmConfig::BuildProducts() {
  auto* Page = new QWidget;
  FActive = new TPublicationList(true, Page);
  FInactive = new TPublicationList(false, Page);
  for (TPublicationList* List : {FActive, FInactive}) {
    // Only drops call OnMoved; setting FOrderChanged makes WriteSettings rewrite DictOrder for
    // every item.
    List->OnMoved = [this] { FOrderChanged = true; };
    connect(List, &QListWidget::itemSelectionChanged, this,
            [this, List] { Guarded([&] { SelectionChanged(*List); }); });
    connect(List, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* Item) { Guarded([&] { ShowColophonOf(Item); }); });
  }
  auto* Lists = new QVBoxLayout;
  Lists->addWidget(new QLabel(QStringLiteral("Active products")));
  Lists->addWidget(FActive, 3);
  Lists->addWidget(new QLabel(QStringLiteral("Inactive products")));
  Lists->addWidget(FInactive, 2);

  FSetNotActive = new QPushButton(QStringLiteral("Deactivate"));
  FSetActive = new QPushButton(QStringLiteral("Activate"));
  FHigher = new QPushButton(QStringLiteral("Up"));
  FLower = new QPushButton(QStringLiteral("Down"));
  FAbout = new QPushButton(QStringLiteral("About"));
  FAbout->setEnabled(false);
  connect(FSetNotActive, &QPushButton::clicked, this,
          [this] { Guarded([this] { MoveCurrent(*FActive, *FInactive); }); });
  connect(FSetActive, &QPushButton::clicked, this,
          [this] { Guarded([this] { MoveCurrent(*FInactive, *FActive); }); });
  connect(FHigher, &QPushButton::clicked, this,
          [this] { Guarded([this] { ChangePriority(-1); }); });
  connect(FLower, &QPushButton::clicked, this, [this] { Guarded([this] { ChangePriority(1); }); });
  connect(FAbout, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      QListWidgetItem* Item = FActive->currentItem();
      // Uses the active list's current item when it is selected, else the inactive list's current
      // item, which may be null. In that case ShowColophonOf does nothing.
      if (Item == nullptr || !Item->isSelected()) Item = FInactive->currentItem();
      ShowColophonOf(Item);
    });
  });
  auto* Buttons = new QVBoxLayout;
  for (QPushButton* Button : {FSetNotActive, FSetActive, FHigher, FLower, FAbout})
    Buttons->addWidget(Button);
  Buttons->addStretch();

  auto* Layout = new QHBoxLayout(Page);
  Layout->addLayout(Lists, 1);
  Layout->addLayout(Buttons);
  return Page;
}

bool TfrmConfig::ShowConfig() {
  // A second call only brings the open dialog forward and returns false. Otherwise the controls
  // are reloaded, the dialog is shown application-modal without blocking, and true is returned.
  if (isVisible()) {
    raise();
    activateWindow();
    return false;
  }
  Fill();
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  return true;
}

void TfrmConfig::Fill() {
  // Runs first because it resets FOrderChanged and FEntries, which WriteSettings reads. Reloading
  // on every open drops choices from a cancelled session.
  FillPublications();
  FTaskBar->setChecked(FSettings.Get(Setting::TaskBar));
  FSleep->setChecked(FSettings.Get(Setting::Sleep));
  FDoubleClick->setChecked(FSettings.Get(Setting::DoubleClick) != 0);
  FDocking->setChecked(FSettings.Get(Setting::Docking));
  // Only the low 16 bits of the stored value form the shortcut code.
  FHotKey->SetShortcut(static_cast<std::uint16_t>(FSettings.Get(Setting::Hotkey) & 0xFFFF));
  SetBackgroundColour(FSettings.Get(Setting::BackgroundColor));
  FSpellActive->setChecked(FSettings.Get(Setting::UseSpellCheck));
  FillSpelling();
  FillAutostart();
  FUserRefDir->setText(QString::fromStdString(FSettings.Get(Setting::UserRefDir)));
  FPages->setCurrentIndex(0);
  FillLanguages();
  FillAddons();
}

void TfrmConfig::FillPublications() {
  FActive->clear();
  FInactive->clear();
  FOrderChanged = false;
  FEntries = FLookups != nullptr ? FLookups->Publications() : std::vector<TPublicationEntry>{};
  // Sorts indices instead of FEntries itself, so the positions stored in IndexRole stay valid. The
  // stable sort keeps equal Order values in the lookup service's order.
  std::vector<std::size_t> ByOrder(FEntries.size());
  for (std::size_t I = 0; I < ByOrder.size(); ++I) ByOrder[I] = I;
  std::stable_sort(ByOrder.begin(), ByOrder.end(), [this](std::size_t A, std::size_t B) {
    return FEntries[A].Order < FEntries[B].Order;
  });
  for (const std::size_t Index : ByOrder) {
    const TPublicationEntry& Entry = FEntries[Index];
    QString Text = QString::fromStdString(AnsiToUtf8(Entry.Description));
    if (!Entry.Publisher.empty())
      Text += QLatin1Char('\n') + QString::fromStdString(AnsiToUtf8(Entry.Publisher));
    auto* Item = new QListWidgetItem(Text);
    Item->setData(IdRole, QString::fromStdString(AnsiToUtf8(Entry.Id)));
    Item->setData(IndexRole, static_cast<qulonglong>(Index));
    // Rows 48 px high fit the description and publisher lines. Logos are scaled to 42x32, the
    // list's icon size; a logo that fails to decode leaves the item without an icon.
    Item->setSizeHint(QSize(0, 48));
    QPixmap Logo;
    if (Entry.Logo && Logo.loadFromData(reinterpret_cast<const uchar*>(Entry.Logo->data()),
                                        static_cast<uint>(Entry.Logo->size())))
      Item->setIcon(QIcon(Logo.scaled(42, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    (Entry.Active ? FActive : FInactive)->addItem(Item);
  }
}

void TfrmConfig::FillSpelling() {
  FSpellLang->clear();
  const std::string Current =
      SpellCheckerName(FSettings.Get(Setting::SpellcheckLang), SpellingFolders);
  for (const std::string& Name : InstalledSpellCheckers(SpellingFolders)) {
    const QLocale Locale(QString::fromStdString(Name));
    QString Title = QString::fromStdString(Name);
    // QLocale gives language C for a name it cannot parse, and such a name is shown as is; a
    // parsed name such as de_DE shows as "German (Germany)".
    if (Locale.language() != QLocale::C)
      Title = QLocale::languageToString(Locale.language()) + QStringLiteral(" (") +
              QLocale::territoryToString(Locale.territory()) + QStringLiteral(")");
    FSpellLang->addItem(Title, QString::fromStdString(Name));
    if (Current == Name) FSpellLang->setCurrentIndex(FSpellLang->count() - 1);
  }
  // If the configured checker is not installed, the first one is selected. With none installed the
  // combo stays empty and WriteSettings leaves SpellcheckLang unchanged.
  if (FSpellLang->currentIndex() < 0 && FSpellLang->count() > 0) FSpellLang->setCurrentIndex(0);
}

void TfrmConfig::FillLanguages() {
  FLanguages->clear();
  QStringList Codes{QStringLiteral("EN")};
  if (!TranslationFolder.empty()) {
    const QDir Folder(QString::fromStdString(TranslationFolder.string()));
    for (const QString& File :
         Folder.entryList({QStringLiteral("quillon_*.qm")}, QDir::Files, QDir::Name)) {
      // Strips "quillon_" (8 characters) and ".qm" (3): "quillon_no.qm" gives "NO". A file named
      // "quillon_.qm" gives an empty code and is skipped, and EN or a repeated code is listed
      // once.
      const QString Code = File.mid(8, File.size() - 11).toUpper();
      if (!Code.isEmpty() && !Codes.contains(Code)) Codes.push_back(Code);
    }
  }
  for (const QString& Code : Codes) {
    const QLocale Locale(Code.toLower());
    QString Name = Locale.nativeLanguageName();
    // English locales always show as "English". A missing native name falls back to the code, and
    // the first letter is capitalised either way.
    if (Locale.language() == QLocale::English) Name = QStringLiteral("English");
    if (Name.isEmpty()) Name = Code;
    Name[0] = Name[0].toUpper();
    auto* Item = new QListWidgetItem(Name, FLanguages);
    Item->setData(IdRole, Code);
    if (Code == FLanguage) FLanguages->setCurrentItem(Item);
  }
  // When FLanguage is not in the list, the first row (EN) is marked.
  if (FLanguages->currentItem() == nullptr) FLanguages->setCurrentRow(0);
}

void TfrmConfig::SwitchLanguage(const QString& Code) {
  if (FTranslator != nullptr) {
    QCoreApplication::removeTranslator(FTranslator);
    delete FTranslator;
    FTranslator = nullptr;
  }
  // FLanguage stays EN unless a translation loads, so a failed load leaves the program
  // untranslated and saves the setting as for EN. The unique_ptr frees a translator that failed to
  // load; it is released only after a successful load.
  FLanguage = QStringLiteral("EN");
  if (Code == QLatin1String("EN")) return;
  auto Translator = std::make_unique<QTranslator>();
  if (!Translator->load(QStringLiteral("quillon_") + Code.toLower(),
                        QString::fromStdString(TranslationFolder.string())))
    return;
  FTranslator = Translator.release();
  QCoreApplication::installTranslator(FTranslator);
  FLanguage = Code;
}

void TfrmConfig::SetBackgroundColour(std::int32_t Colour) {
  // Only the low 24 bits are kept, so the stored value always has a zero top byte.
  FColour = Colour & 0xFFFFFF;
  const QColor Shown = ColourOf(FColour);
  FColourButton->setText(Shown.name());
  FColourButton->setStyleSheet(QStringLiteral("background-color: %1").arg(Shown.name()));
}

void TfrmConfig::ChooseColour() {
  const QColor Chosen = QColorDialog::getColor(ColourOf(FColour), this);
  if (Chosen.isValid()) SetBackgroundColour(ValueOf(Chosen));
}

void TfrmConfig::MoveCurrent(TPublicationList& From, TPublicationList& To) {
  QListWidgetItem* Item = From.currentItem();
  if (Item == nullptr) return;
  To.MoveHere({Item}, -1);
}

void TfrmConfig::ChangePriority(int Step) {
  const int Row = FActive->currentRow();
  const int Other = Row + Step;
  if (Row < 0 || Other < 0 || Other >= FActive->count()) return;
  // Example: current row 2 with Step -1 swaps with row 1. At row 0 going up, at the last row going
  // down, or with no current row, nothing happens. The move is written at once through
  // ApplySettings, together with every other control's current value.
  QListWidgetItem* Item = FActive->takeItem(Row);
  FActive->insertItem(Other, Item);
  FActive->setCurrentItem(Item);
  FOrderChanged = true;
  ApplySettings();
}

void TfrmConfig::SelectionChanged(TPublicationList& List) {
  if (List.selectedItems().isEmpty()) {
    FAbout->setEnabled(!FActive->selectedItems().isEmpty() ||
                       !FInactive->selectedItems().isEmpty());
    return;
  }
  // Selecting in one list clears the other; the blocker stops that clearing from re-entering this
  // slot for the other list.
  TPublicationList& Other = &List == FActive ? *FInactive : *FActive;
  const QSignalBlocker Quiet(Other);
  Other.clearSelection();
  // About is enabled only when a colophon handler is set.
  FAbout->setEnabled(OnColophon != nullptr);
}

void TfrmConfig::ShowColophonOf(const QListWidgetItem* Item) {
  if (Item != nullptr && OnColophon) OnColophon(IdOf(Item));
}

void TfrmConfig::FillAutostart() {
  FAutostartWas = false;
  // With no entry name the box stays disabled and unchecked.
  if (!AutostartEntry.empty()) {
    try {
      FAutostartWas = AutostartEnabled(AutostartEntry);
    } catch (const EQuillonException& Error) {
      // An entry that cannot be read shows as off; turning the box on replaces it.
      FErrors.HandleError(Error, false);
    }
  }
  FAutostart->setEnabled(!AutostartEntry.empty());
  FAutostart->setChecked(FAutostartWas);
}

void TfrmConfig::ApplySettings() {
  // One notification at the end: the listeners see every change at once.
  FSettings.BeginUpdate();
  try {
    WriteSettings();
  } catch (...) {
    // EndUpdate runs even when writing throws, so the settings never stay in update mode, and the
    // error then passes on to accept.
    FSettings.EndUpdate();
    throw;
  }
  FSettings.EndUpdate();
}

void TfrmConfig::WriteSettings() {
  // Only NO gets a value of its own; every other code, including a loaded translation, writes the
  // same value as EN.
  FSettings.Set(Setting::GUILanguage, FLanguage == QLatin1String("NO") ? 1044 : 1033);
  for (TPublicationList* List : {FActive, FInactive}) {
    for (int Row = 0; Row < List->count(); ++Row) {
      const QListWidgetItem* Item = List->item(Row);
      const std::string Id = IdOf(Item);
      const auto Index = Item->data(IndexRole).toULongLong();
      // Each item's DictActive follows the list it ends up in. DictOrder is its 1-based row within
      // that list, so the third inactive item gets 3, and it is written only after a reorder.
      // LogActive is copied from FEntries through IndexRole and skipped for an index out of range.
      FSettings.Set(Id, Setting::DictActive, List->ActiveList());
      if (FOrderChanged) FSettings.Set(Id, Setting::DictOrder, static_cast<std::int32_t>(Row + 1));
      if (Index < FEntries.size())
        FSettings.Set(Id, Setting::DictLogActive, static_cast<bool>(FEntries[Index].LogActive));
    }
  }
  FSettings.Set(Setting::Sleep, FSleep->isChecked());
  FSettings.Set(Setting::Docking, FDocking->isChecked());
  FSettings.Set(Setting::Hotkey, static_cast<std::int32_t>(FHotKey->Shortcut()));
  FSettings.Set(Setting::DoubleClick, FDoubleClick->isChecked());
  FSettings.Set(Setting::BackgroundColor, FColour);
  FSettings.Set(Setting::TaskBar, FTaskBar->isChecked());
  // AutoPopup and LookupDelay get fixed values on every apply.
  FSettings.Set(Setting::AutoPopup, false);
  FSettings.Set(Setting::UserRefDir, FUserRefDir->text().toStdString());
  FSettings.Set(Setting::LookupDelay, 4);
  FSettings.Set(Setting::UseSpellCheck, FSpellActive->isChecked());
  // The spelling language is written only when the selection differs from the checker the current
  // setting resolves to.
  const std::string Language = FSpellLang->currentData().toString().toStdString();
  if (!Language.empty() &&
      Language != SpellCheckerName(FSettings.Get(Setting::SpellcheckLang), SpellingFolders))
    FSettings.Set(Setting::SpellcheckLang, Language);
  // The next lookup sees the publications as the lists hold them.
  if (FLookups != nullptr) FLookups->ApplySettings();
  if (OnSpellingChanged) OnSpellingChanged();
  ApplyAddons();
}

void TfrmConfig::SetAddons(TAddonList* Addons, std::string ProgramFolder) {
  FAddons = Addons;
  FProgramFolder = std::move(ProgramFolder);
  FillAddons();
}

void TfrmConfig::FillAddons() {
  QWidget* Frames = FAddonSetup->widget();
  // Deleting the frames drops any add-on edits not yet applied. The remaining layout items,
  // including the old stretch, are removed before one frame per add-on and a new stretch are
  // added.
  for (TfrmGenericSetup* Frame : FAddonFrames) delete Frame;
  FAddonFrames.clear();
  auto* Layout = static_cast<QVBoxLayout*>(Frames->layout());
  while (QLayoutItem* Item = Layout->takeAt(0)) delete Item;
  if (FAddons != nullptr) {
    for (int I = 0; I < FAddons->Count(); ++I) {
      auto* Frame = new TfrmGenericSetup(*FAddons->Items(I), FProgramFolder, Frames);
      Layout->addWidget(Frame);
      FAddonFrames.push_back(Frame);
    }
  }
  Layout->addStretch(1);
}

void TfrmConfig::ApplyAddons() {
  bool Changed = false;
  // Apply is on the left so every frame applies even after an earlier one reported a change; with
  // the operands swapped, || would skip the rest.
  for (TfrmGenericSetup* Frame : FAddonFrames) Changed = Frame->Apply() || Changed;
  if (!Changed || FAddons == nullptr) return;
  FAddons->WriteBack();
  if (OnAddonsChanged) OnAddonsChanged();
}

void TfrmConfig::accept() {
  try {
    // The entry first: when it cannot be written the window stays open with every
    // choice and nothing was written yet.
    const bool Autostart = FAutostart->isChecked();
    if (!AutostartEntry.empty() && Autostart != FAutostartWas) {
      SetAutostart(AutostartEntry, Autostart, AutostartProgram);
      // Remembering the new state means a second OK after a settings failure does not write the
      // entry again.
      FAutostartWas = Autostart;
    }
    ApplySettings();
  } catch (const EQuillonException& Error) {
    // The settings could not be written: the window stays open with the choices.
    FErrors.HandleError(Error, true);
    return;
  }
  QDialog::accept();
}

void TfrmConfig::keyPressEvent(QKeyEvent* Event) {
  // F1 without modifiers shows help. Other keys go to QDialog, which rejects on Escape and presses
  // the default OK button on Enter.
  if (Event->key() == Qt::Key_F1 && Event->modifiers() == Qt::NoModifier) {
    if (OnHelp) Guarded(OnHelp);
    return;
  }
  QDialog::keyPressEvent(Event);
}

}  // namespace quillon
