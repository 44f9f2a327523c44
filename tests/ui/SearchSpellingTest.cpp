/*
 * Tests spell checking of the search field against the installed Hunspell dictionaries. The
 * checker is checked directly first. Then live spelling is checked as it lists unknown words,
 * fills the Spellcheck submenu and reports a chosen suggestion without touching the field. A red
 * underline under unknown words must appear only while live spelling is on. Last, after a lookup
 * with no hits, the viewer offers suggestion links; following one looks the word up and adds it to
 * the search history.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "ui/HistoryMenu.h"
#include "ui/SearchSpelling.h"
#include "ui/SpellChecker.h"
#include "ui/UiFixture.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

TEST(SpellCheckerTest, TheInstalledEnglishDictionaryKnowsHouseAndSuggestsItForHous) {
  // The name "american.adm" still opens the en_US dictionary, as the Name check below shows.
  auto Checker = OpenSpellChecker("american.adm");
  ASSERT_NE(Checker, nullptr) << "hunspell-en-us is installed by scripts/setup";
  EXPECT_EQ(Checker->Name(), "en_US");
  EXPECT_TRUE(Checker->Check("house"));
  // An empty word counts as correctly spelled.
  EXPECT_TRUE(Checker->Check(""));
  EXPECT_FALSE(Checker->Check("hous"));
  const auto Suggestions = Checker->Suggest("hous");
  EXPECT_NE(std::find(Suggestions.begin(), Suggestions.end(), "house"), Suggestions.end());
  // A name with a path never leaves the dictionary folders; it falls back to English.
  auto Escaped = OpenSpellChecker("../../etc/passwd");
  ASSERT_NE(Escaped, nullptr);
  EXPECT_EQ(Escaped->Name(), "en_US");
  // When the only folder searched does not exist, no checker is made and nullptr comes back.
  EXPECT_EQ(OpenSpellChecker("en_US", {"/nonexistent"}), nullptr);
}

TEST(SearchSpellingTest, LiveSpellingOffersTheSuggestionsOfTheUnknownWordUnderTheCursor) {
  test::Application();
  QLineEdit Field;
  QMenu Popup;
  QMenu* Submenu = Popup.addMenu(QStringLiteral("Spellcheck"));
  TSearchSpelling Spelling(Field, *Submenu, OpenSpellChecker("en_US"));
  QString Chosen;
  Spelling.OnChoose = [&](const QString& Word) { Chosen = Word; };
  Field.setText(QStringLiteral("red hous"));
  // The submenu stays hidden, and FillMenu leaves it empty, until SetLive(true) is called.
  EXPECT_FALSE(Submenu->menuAction()->isVisible()) << "off until switched on";
  Spelling.FillMenu();
  EXPECT_TRUE(Submenu->isEmpty());

  Spelling.SetLive(true);
  EXPECT_TRUE(Submenu->menuAction()->isVisible());
  ASSERT_EQ(Spelling.UnknownWords().size(), 1);
  // "hous" starts at index 4 of "red hous" and is 4 characters long, hence the pair (4, 4).
  EXPECT_EQ(Spelling.UnknownWords().front(), std::make_pair(4, 4));
  Field.setCursorPosition(1);
  Spelling.FillMenu();
  ASSERT_FALSE(Submenu->isEmpty());
  EXPECT_TRUE(Submenu->menuAction()->isEnabled());
  QAction* House = nullptr;
  for (QAction* Item : Submenu->actions())
    if (Item->text() == "house") House = Item;
  ASSERT_NE(House, nullptr);
  // Choosing a suggestion only reports the word through OnChoose; the following check shows the
  // field keeps its text.
  House->trigger();
  EXPECT_EQ(Chosen, "house");
  EXPECT_EQ(Field.text(), "red hous") << "the field keeps what was typed";

  // Editing empties the submenu until it opens again.
  Field.setText(QStringLiteral("red house"));
  EXPECT_TRUE(Submenu->isEmpty());
  EXPECT_TRUE(Spelling.UnknownWords().isEmpty());
  // A text whose words are all known yields no suggestions.
  EXPECT_TRUE(Spelling.Suggestions(QStringLiteral("red house")).isEmpty());
}

// Red pixels in the field's picture from column From on.
int RedPixels(QLineEdit& Field, int From) {
  // The field is grabbed as it would be painted, so the count sees any underline the spelling
  // draws.
  const QImage Picture = Field.grab().toImage();
  int Count = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = From; X < Picture.width(); ++X) {
      // For example, a pixel of (200, 100, 100) is counted, but (200, 150, 100) is not, because
      // green comes within 60 of red.
      const QColor C = Picture.pixelColor(X, Y);
      // The wavy line is thin and smoothed: red well above green and blue.
      if (C.red() > C.green() + 60 && C.red() > C.blue() + 60) ++Count;
    }
  return Count;
}

TEST(SearchSpellingTest, UnknownWordsAreUnderlinedOnlyWhileLiveSpellingIsOn) {
  test::Application();
  QLineEdit Field;
  Field.resize(300, 30);
  QMenu Popup;
  TSearchSpelling Spelling(Field, *Popup.addMenu(QStringLiteral("Spellcheck")),
                           OpenSpellChecker("en_US"));
  Field.setText(QStringLiteral("red hous"));
  EXPECT_EQ(RedPixels(Field, 0), 0);
  Spelling.SetLive(true);
  Field.setCursorPosition(0);
  Field.setText(QStringLiteral("red hous"));
  // Known is the pixel width of "red ", so counting starts where "hous" begins and red found there
  // belongs to the unknown word.
  const int Known = Field.fontMetrics().horizontalAdvance(QStringLiteral("red "));
  EXPECT_GT(RedPixels(Field, Known), 0);
  Field.setText(QStringLiteral("red house"));
  EXPECT_EQ(RedPixels(Field, 0), 0);
  // Once live spelling is off, setting the same text again draws no underline.
  Spelling.SetLive(false);
  Field.setText(QStringLiteral("red hous"));
  EXPECT_EQ(RedPixels(Field, 0), 0);
}

TEST(SearchSpellingTest, ANoHitLookupOffersSuggestionLinksThatLookTheWordUp) {
  test::TViewerFixture Fixture;
  test::WriteArticles(Fixture.Data / "a.qld", "AAA", "First",
                      {{{u"house"}, u"<p>house text</p>"}, {{u"red"}, u"<p>red text</p>"}});
  TfrmViewer Viewer(Fixture.Settings.get(), nullptr, &Fixture.Errors);
  Fixture.Load();
  Viewer.AttachLookups(Fixture.Lookups.get());
  Viewer.show();
  // Looking up "red" first leaves a history entry before the no-hit lookup, so going back twice
  // can reach it.
  Viewer.LookupText(u"red", true);
  Viewer.LookupText(u"hous", true);
  ASSERT_TRUE(Viewer.NoHit());
  const QString Text = Viewer.NoHitLabel()->text();
  // "house" is not Hunspell's first guess, but the only one with articles.
  EXPECT_TRUE(Text.contains("Did you mean: <a href=\"suggest:house\">house</a>, "))
      << Text.toStdString();

  // Emitting the signal stands in for a click on the link. The lookup clears the no-hit state and
  // puts the word in the search field.
  emit Viewer.NoHitLabel()->linkActivated(QStringLiteral("suggest:house"));
  EXPECT_FALSE(Viewer.NoHit());
  EXPECT_EQ(Viewer.EditSearch()->text(), "house");
  ASSERT_EQ(Viewer.ViewerCollection() != nullptr, true);
  // The first GoBack returns to the no-hit lookup "hous", which shows that a failed lookup is kept
  // in history too.
  ASSERT_TRUE(Viewer.HistoryMenu()->GoBack());
  EXPECT_EQ(Viewer.EditSearch()->text(), "hous");
  ASSERT_TRUE(Viewer.HistoryMenu()->GoBack());
  EXPECT_EQ(Viewer.EditSearch()->text(), "red");
}

}  // namespace
}  // namespace quillon
