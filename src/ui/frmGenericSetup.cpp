/*
 * Builds one add-on's setup frame from its TAddonItem. The constructor loads a logo from inside
 * the program folder, attaches a provider note for two known add-ons, and, when the Settings
 * section starts with "Controls", fills one or two combos from it and selects the item's current
 * Config values. The index each combo first shows is remembered in FShown; Apply later compares
 * against it, so only choices the user actually changed are written into the item's Config.
 */
#include "ui/frmGenericSetup.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <filesystem>

#include "addons/AddonList.h"

namespace quillon {

namespace {

const char* const LexinNote =
    "Quillon gir oppslag i eller fra hjemmesiden til nettressursen LEXIN \u00A9 "
    "-ordb\u00F8kene.\r\n"
    "Ordb\u00F8kene er laget spesielt for innvandrere i Norge. Ordb\u00F8kene er en gratis "
    "ressurs som er finansiert av det offentlige.";
const char* const UioNote =
    "Quillon gir oppslag i eller fra hjemmesiden til Universitetet i Oslo sin nettressurs\r\n"
    "for elektronisk ordb\u00F8ker. Ordb\u00F8kene er en gratis ressurs som er finansiert av "
    "det offentlige.\r\n"
    "Ordb\u00F8kene er utarbeidet ved Institutt for lingvistiske og nordiske studier (ILN) "
    "ved\r\n"
    "Universitetet i Oslo i samarbeid med Norsk spr\u00E5kr\u00E5d. Denne elektroniske ordboka "
    "er laget\r\n"
    "av Dokumentasjonsprosjektet/EDD i samarbeid med leksikografene ved ILN.";

// The choice of Combo whose value is Value, else the first.
void Select(QComboBox& Combo, const std::string& Value) {
  // Choices are matched by their data (the Settings value), not by the text shown; a value no
  // choice has selects index 0.
  const int Found = Combo.findData(QString::fromStdString(Value));
  Combo.setCurrentIndex(Found >= 0 ? Found : 0);
}

}  // namespace

TfrmGenericSetup::TfrmGenericSetup(TAddonItem& Item, const std::string& ProgramFolder,
                                   QWidget* Parent)
    : QFrame(Parent),
      FItem(Item),
      FImgLogo(new QLabel(this)),
      FLblAddonDescription(new QLabel(QString::fromStdString(Item.Description), this)),
      FInformation(new QLabel(this)),
      FLblSettings1(new QLabel(this)),
      FCbSettings1(new QComboBox(this)),
      FLblSettings2(new QLabel(this)),
      FCbSettings2(new QComboBox(this)) {
  setMinimumSize(230, 118);
  FLblAddonDescription->setWordWrap(true);
  QFont Bold = FLblAddonDescription->font();
  Bold.setBold(true);
  FLblAddonDescription->setFont(Bold);
  if (!Item.Logo.empty()) {
    // Only a file inside the program folder: the logo names no other place.
    const std::filesystem::path Logo = std::filesystem::path(ProgramFolder) / Item.Logo;
    std::error_code Error;
    const auto Canonical = std::filesystem::weakly_canonical(Logo, Error);
    const auto Folder = std::filesystem::weakly_canonical(ProgramFolder, Error);
    QPixmap Picture;
    // The canonical logo path must begin with the canonical folder plus a separator. Example:
    // folder /opt/q and Logo "../x.png" give /opt/x.png, which does not start with "/opt/q/", so
    // no picture is loaded and the label stays empty.
    if (!Error && Canonical.string().rfind(Folder.string() + "/", 0) == 0 &&
        std::filesystem::is_regular_file(Canonical, Error) &&
        Picture.load(QString::fromStdString(Canonical.string())))
      FImgLogo->setPixmap(Picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  // Only these two exact names get a note; every other add-on hides the icon.
  const char* Note = Item.Name == "Lexin" ? LexinNote : Item.Name == "UIO" ? UioNote : nullptr;
  if (Note != nullptr) {
    FInformation->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    FInformation->setToolTip(QString::fromUtf8(Note));
  }
  FInformation->setVisible(Note != nullptr);

  const auto& Settings = Item.Settings;
  if (!Settings.empty() && Settings.front().Name == "Controls") {
    // Any value but "2" means one combo.
    FCombos = Settings.front().Value == "2" ? 2 : 1;
    std::size_t Next = 1;
    // Captions come from the entries right after "Controls". Example: Controls=2, then values
    // "Voice" and "Speed", then Fast=f and Slow=s: the captions are Voice and Speed, and both
    // combos list Fast (f) and Slow (s).
    for (int Which = 1; Which <= FCombos && Next < Settings.size(); ++Which, ++Next)
      Caption(Which)->setText(QString::fromStdString(Settings[Next].Value));
    // Each remaining entry is added to every shown combo, so both combos offer the same choices.
    for (; Next < Settings.size(); ++Next) {
      for (int Which = 1; Which <= FCombos; ++Which)
        Choices(Which)->addItem(QString::fromStdString(Settings[Next].Name),
                                QString::fromStdString(Settings[Next].Value));
    }
    for (int Which = 1; Which <= FCombos; ++Which) {
      const std::size_t Index = static_cast<std::size_t>(Which) - 1;
      // A Config shorter than the number of combos selects by an empty value.
      Select(*Choices(Which), Index < Item.Config.size() ? Item.Config[Index].Value : "");
      // Recorded after Select, so it is the index the user saw first, 0 when the Config value
      // matched no choice.
      FShown[Index] = Choices(Which)->currentIndex();
    }
  }
  // Runs even without "Controls": FCombos is then 0 and both captions and combos are hidden.
  for (int Which = 1; Which <= 2; ++Which) {
    Caption(Which)->setVisible(Which <= FCombos);
    Choices(Which)->setVisible(Which <= FCombos);
  }

  auto* Layout = new QGridLayout(this);
  Layout->setContentsMargins(6, 6, 6, 6);
  // The logo spans the first two rows on the left; column 1 (captions and description) takes the
  // spare width.
  Layout->addWidget(FImgLogo, 0, 0, 2, 1, Qt::AlignTop);
  Layout->addWidget(FLblAddonDescription, 0, 1);
  Layout->addWidget(FInformation, 0, 2, Qt::AlignTop);
  Layout->addWidget(FLblSettings1, 1, 1);
  Layout->addWidget(FCbSettings1, 1, 2);
  Layout->addWidget(FLblSettings2, 2, 1);
  Layout->addWidget(FCbSettings2, 2, 2);
  Layout->setColumnStretch(1, 1);
}

bool TfrmGenericSetup::Apply() {
  bool Changed = false;
  for (int Which = 1; Which <= FCombos; ++Which) {
    const std::size_t Index = static_cast<std::size_t>(Which) - 1;
    // A value no choice stands for stays until the user picks another choice.
    if (Index >= FItem.Config.size() || Choices(Which)->currentIndex() < 0 ||
        Choices(Which)->currentIndex() == FShown[Index])
      continue;
    const std::string Value = Choices(Which)->currentData().toString().toStdString();
    // Picking a choice whose value equals the stored one is not counted as a change.
    if (FItem.Config[Index].Value == Value) continue;
    FItem.Config[Index].Value = Value;
    Changed = true;
  }
  return Changed;
}

void TfrmGenericSetup::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  QLinearGradient Gradient(0, 0, 0, height());
  Gradient.setColorAt(0, Qt::white);
  Gradient.setColorAt(1, QColor(0xA6, 0xCA, 0xF0));  // sky blue
  // Fills the whole frame top to bottom before QFrame draws its border over the gradient.
  Painter.fillRect(rect(), Gradient);
  QFrame::paintEvent(Event);
}

}  // namespace quillon
