#pragma once
// TSearchSpelling: spelling for the viewer's search field. With live spelling on, words
// of the field that the dictionary does not know are underlined, and the field's
// "Spellcheck" submenu offers the suggestions for the word under the cursor (else the
// first unknown word); choosing one hands it to OnChoose. Suggestions(Text) serves the
// no-hit panel whether live spelling is on or not.
//
// Interface thread only. Field and Menu belong to the window and outlive this object
// (it is a child of Menu). Without a dictionary nothing is underlined or suggested.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "ui/SpellChecker.h"

class QLineEdit;
class QMenu;

namespace quillon {

class TSearchSpelling final : public QObject {
 public:
  TSearchSpelling(QLineEdit& Field, QMenu& Menu, std::unique_ptr<TSpellChecker> Checker);

  // Live spelling of the field (underlines and the submenu); off at first.
  void SetLive(bool Live);
  bool Live() const { return FLive; }
  // Another dictionary (nullptr: none), live as Live says.
  void SetChecker(std::unique_ptr<TSpellChecker> Checker, bool Live);
  const TSpellChecker* Checker() const { return FChecker.get(); }
  bool HasChecker() const { return FChecker != nullptr; }

  // The suggestions for the unknown words of Text, best first, without repeats; empty
  // when every word is known.
  QStringList Suggestions(const QString& Text) const;
  // The unknown words of the field as (start, length), in order.
  QList<std::pair<int, int>> UnknownWords() const;
  // Fills the submenu for the word under the cursor and shows it when it has items.
  void FillMenu();

  std::function<void(const QString&)> OnChoose;

 private:
  void Underline();

  QLineEdit& FField;
  QMenu& FMenu;
  std::unique_ptr<TSpellChecker> FChecker;
  bool FLive = false;
};

}  // namespace quillon
