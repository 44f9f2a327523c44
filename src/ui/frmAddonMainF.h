#pragma once
// TfrmAddonMainF: the base of add-on windows. A borderless, stay-on-top white window
// (225x300) with a header ("Quillon" on a gradient) holding a close button. It fades in
// when shown (opacity +20/255 every 50 ms) and fades out before it closes (-30/255 per
// tick): the first close request only starts the fade-out, the window closes for real
// at 0. Escape without modifiers and the close button close it.
//
// Interface thread only.

#include <QWidget>
#include <string>

class QLabel;
class QTimer;
class QToolButton;

namespace quillon {

struct TAddonItem;

class TfrmAddonMainF : public QWidget {
 public:
  explicit TfrmAddonMainF(QWidget* Owner = nullptr);

  // What an add-on window is told before it shows; nothing in the base.
  virtual void SetUrl(const std::string& Url);
  virtual void SetText(const std::string& Text);
  virtual void SetAddon(const TAddonItem* Addon);

  QLabel* AddonHeader() const { return FAddonHeader; }
  QToolButton* CloseButton() const { return FBtnCloseForm; }
  QTimer* FadeTimer() const { return FFadeTimer; }
  // The opacity in steps of 1/255.
  int Alpha() const { return FAlpha; }
  bool Closing() const { return FClosing; }

 protected:
  // The area below the header, for the window's own controls.
  QWidget* Body() const { return FBody; }
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void FadeTick();
  void SetAlpha(int Alpha);

  QLabel* FAddonHeader;
  QToolButton* FBtnCloseForm;
  QWidget* FBody;
  QTimer* FFadeTimer;
  int FAlpha = 0;
  bool FClosing = false;
  bool FClosed = false;
};

}  // namespace quillon
