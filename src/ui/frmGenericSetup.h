#pragma once
// TfrmGenericSetup: an add-on's setup frame on the configuration window's Tools tab
// (230x118, white to sky blue). The logo, the description, and up to two labelled
// combo boxes built from the add-on's Settings section: when its first entry is
// "Controls", its value is the number of combos (1 or 2), the next entries give the
// captions, and every further entry is a choice (name shown, value chosen). Combo 1
// shows the choice whose value equals the first Config value, combo 2 the second (the
// first choice when none does). Settings that do not start with "Controls" show no
// combos. Add-ons named "Lexin" and "UIO" show an information icon with their
// provider's note.
//
// A choice is held by the frame until Apply copies it into the item's Config (the
// configuration window's OK); Cancel leaves the item as it was.
//
// Interface thread only. Item is not owned and must outlive the frame.

#include <QFrame>
#include <array>
#include <string>

class QComboBox;
class QLabel;

namespace quillon {

struct TAddonItem;

class TfrmGenericSetup final : public QFrame {
 public:
  // ProgramFolder: where the item's Logo is looked for.
  TfrmGenericSetup(TAddonItem& Item, const std::string& ProgramFolder, QWidget* Parent = nullptr);

  // Copies the values of the choices the user changed into the item's Config (only
  // into values it has); true when one changed.
  bool Apply();

  TAddonItem& Item() const { return FItem; }
  QLabel* Description() const { return FLblAddonDescription; }
  QLabel* Information() const { return FInformation; }
  QLabel* Caption(int Which) const { return Which == 1 ? FLblSettings1 : FLblSettings2; }
  QComboBox* Choices(int Which) const { return Which == 1 ? FCbSettings1 : FCbSettings2; }

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  TAddonItem& FItem;
  QLabel* FImgLogo;
  QLabel* FLblAddonDescription;
  QLabel* FInformation;
  QLabel* FLblSettings1;
  QComboBox* FCbSettings1;
  QLabel* FLblSettings2;
  QComboBox* FCbSettings2;
  int FCombos = 0;
  // The choice each combo showed when the frame was made.
  std::array<int, 2> FShown = {-1, -1};
};

}  // namespace quillon
