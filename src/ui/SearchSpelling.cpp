/*
 * Underlines the search field's misspelt words and fills its spelling submenu from a
 * TSpellChecker, and also gives suggestions for any text. Every method that inspects text splits
 * it with Words into letter runs and asks the checker about each one. A change of the field's text
 * clears and disables the submenu, then redraws the underlines, so FillMenu must run again before
 * the submenu is shown. SetLive and SetChecker decide whether underlines and the submenu appear;
 * live spelling needs a dictionary. A chosen suggestion leaves only through OnChoose.
 */
#include "ui/SearchSpelling.h"

#include <QAction>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTextCharFormat>

namespace quillon {

namespace {

// Words are runs of letters, with inner apostrophes and hyphens ("don't", "well-known").
QList<std::pair<int, int>> Words(const QString& Text) {
  // Offsets are in QString code units, so they index FField.text() directly. Digits and
  // punctuation split words, so "x--y" gives two words and "42" gives none.
  static const QRegularExpression Word(QStringLiteral("\\p{L}+(?:['\\-]\\p{L}+)*"));
  QList<std::pair<int, int>> Result;
  for (auto It = Word.globalMatch(Text); It.hasNext();) {
    const auto Match = It.next();
    Result.append(
        {static_cast<int>(Match.capturedStart()), static_cast<int>(Match.capturedLength())});
  }
  return Result;
}

}  // namespace

TSearchSpelling::TSearchSpelling(QLineEdit& Field, QMenu& Menu,
                                 std::unique_ptr<TSpellChecker> Checker)
    : QObject(&Menu), FField(Field), FMenu(Menu), FChecker(std::move(Checker)) {
  connect(&Field, &QLineEdit::textChanged, this, [this] {
    // A changed text has other suggestions: the submenu waits for the next opening.
    FMenu.clear();
    FMenu.menuAction()->setEnabled(false);
    Underline();
  });
  // The submenu stays hidden until SetLive turns live spelling on.
  FMenu.menuAction()->setVisible(false);
}

void TSearchSpelling::SetLive(bool Live) {
  // Live spelling without a dictionary is refused, so later code can use FChecker whenever FLive
  // is true.
  FLive = Live && FChecker != nullptr;
  FMenu.menuAction()->setVisible(FLive);
  // Turning live spelling off redraws with no underlines, which removes the old ones.
  Underline();
}

void TSearchSpelling::SetChecker(std::unique_ptr<TSpellChecker> Checker, bool Live) {
  FChecker = std::move(Checker);
  FMenu.clear();
  SetLive(Live);
}

QList<std::pair<int, int>> TSearchSpelling::UnknownWords() const {
  QList<std::pair<int, int>> Result;
  if (FChecker == nullptr) return Result;
  const QString Text = FField.text();
  for (const auto& [Start, Length] : Words(Text))
    if (!FChecker->Check(Text.mid(Start, Length).toStdString())) Result.append({Start, Length});
  return Result;
}

// Words are taken in text order and each one's suggestions in the checker's order. A suggestion
// that already came from an earlier word is skipped, so the first occurrence decides its place.
QStringList TSearchSpelling::Suggestions(const QString& Text) const {
  QStringList Result;
  if (FChecker == nullptr) return Result;
  for (const auto& [Start, Length] : Words(Text)) {
    const std::string Word = Text.mid(Start, Length).toStdString();
    if (FChecker->Check(Word)) continue;
    for (const std::string& Suggestion : FChecker->Suggest(Word)) {
      const QString Item = QString::fromStdString(Suggestion);
      if (!Result.contains(Item)) Result.append(Item);
    }
  }
  return Result;
}

void TSearchSpelling::FillMenu() {
  FMenu.clear();
  FMenu.menuAction()->setEnabled(false);
  if (!FLive) return;
  const auto Unknown = UnknownWords();
  if (Unknown.isEmpty()) return;
  // The word under the cursor when it is unknown, else the first unknown one.
  std::pair<int, int> Chosen = Unknown.front();
  // A cursor just after a word's last letter still counts as inside it. For "helo wrld" with the
  // cursor at 4, "helo" (0, 4) is chosen. When several words match, the last match wins.
  for (const auto& Word : Unknown)
    if (FField.cursorPosition() >= Word.first &&
        FField.cursorPosition() <= Word.first + Word.second)
      Chosen = Word;
  const QString Word = FField.text().mid(Chosen.first, Chosen.second);
  for (const std::string& Suggestion : FChecker->Suggest(Word.toStdString())) {
    const QString Item = QString::fromStdString(Suggestion);
    QString Caption = Item;
    // QMenu reads a single '&' as a shortcut marker, so it is doubled to show literally. Item
    // keeps the plain text for OnChoose.
    Caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
    FMenu.addAction(Caption, this, [this, Item] {
      if (OnChoose) OnChoose(Item);
    });
  }
  // The submenu is enabled only when the checker offered at least one suggestion.
  FMenu.menuAction()->setEnabled(!FMenu.isEmpty());
}

void TSearchSpelling::Underline() {
  // A line edit draws formats only as input-method attributes; an empty commit string
  // leaves its text as it is.
  QList<QInputMethodEvent::Attribute> Attributes;
  if (FLive) {
    QTextCharFormat Format;
    Format.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    Format.setUnderlineColor(Qt::red);
    for (const auto& [Start, Length] : UnknownWords())
      Attributes.append(QInputMethodEvent::Attribute(
          QInputMethodEvent::TextFormat, Start - FField.cursorPosition(), Length, Format));
  }
  QInputMethodEvent Event(QString(), Attributes);
  QCoreApplication::sendEvent(&FField, &Event);
}

}  // namespace quillon
