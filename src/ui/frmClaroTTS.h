#pragma once
// TfrmClaroTTS: the speech window of a speech add-on (294x286, fading like every add-on
// window). The memo holds the text to speak (SetText, shown as its only line); "Read"
// joins the memo's lines, each followed by a blank, trims the result and hands it to
// Speak (nothing for an empty text or without Speak).
//
// Interface thread only.

#include <functional>
#include <string>

#include "ui/frmAddonMainF.h"

class QPlainTextEdit;
class QPushButton;

namespace quillon {

class TfrmClaroTTS final : public TfrmAddonMainF {
 public:
  // Speaks UTF-8 text in the add-on's default language.
  using TSpeak = std::function<void(const std::string& Text)>;

  explicit TfrmClaroTTS(QWidget* Owner = nullptr, TSpeak Speak = nullptr);

  void SetText(const std::string& Text) override;
  // The header becomes "Quillon - " and the add-on's Description ("Quillon" without one).
  void SetAddon(const TAddonItem* Addon) override;

  QPlainTextEdit* Memo() const { return FMemClaroTTS; }
  QPushButton* SpeakButton() const { return FBtnSpeak; }
  // What "Read" hands to Speak for the memo's text.
  std::string TextToRead() const;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  QPlainTextEdit* FMemClaroTTS;
  QPushButton* FBtnSpeak;
  TSpeak FSpeak;
  std::string FText;
};

}  // namespace quillon
