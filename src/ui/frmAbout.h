#pragma once
// TfrmAbout: "About Quillon...", with the product line, the version and build the build
// system gave the program, and the copyright. Escape closes with Cancel, Enter with OK.
// One instance at a time (ShowAbout).
//
// Interface thread only.

#include <QDialog>

class QLabel;

namespace quillon {

class TfrmAbout final : public QDialog {
 public:
  // Version: "1.2.3"; Build: "1.2.3.4" or empty (no build line then).
  TfrmAbout(const QString& Version, const QString& Build, QWidget* Parent = nullptr);

  QLabel* VersionLabel() const { return FLblVersion; }
  QLabel* BuildLabel() const { return FLblBuild; }

 private:
  QLabel* FLblVersion;
  QLabel* FLblBuild;
};

// Brings the open About window to the front, else opens one modally.
void ShowAbout();
// The version and build the program was built with.
QString ProgramVersion();
QString ProgramBuild();

}  // namespace quillon
