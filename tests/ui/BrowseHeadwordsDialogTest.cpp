/*
 * Exercises the headword browser dialog against a real THwIndex. The index is built from word
 * archives written into temporary folders and is then rebuilt. Each test shows the dialog and
 * waits until the current language's list has loaded. It then drives the language buttons, the
 * search field, the list and the popup menu, and reads back the selection, the top row, the text
 * colour and the words handed to OnLookup. Dialogs are created with new and deleted by hand at the
 * end of each test.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "references/HwIndex.h"
#include "storage/WordArchive.h"
#include "support/TestSupport.h"
#include "ui/BrowseHeadwordsDialog.h"

namespace quillon {
namespace {

constexpr std::int32_t English = 1033;
constexpr std::int32_t German = 1031;
constexpr std::int32_t French = 1036;

// An index of three languages: English with a long run of "d" words after "cherry" so
// that scrolling shows, German with one word, French with an empty word list.
struct TBrowserFixture {
  test::TTempDir Data;
  test::TTempDir Cache;
  // Members are constructed in declaration order, so Data and Cache exist before Index is built
  // over the cache folder.
  THwIndex Index{Cache.Path().string(), DefaultWordListPassword};
  std::vector<WideString> EnglishWords;

  TBrowserFixture() {
    test::Application();
    EnglishWords = {u"apple", u"apricot", u"banana", u"band", u"cherry"};
    // This adds 300 words, d1000 to d1299, giving 5 + 300 + 2 = 307 English words in all.
    for (int I = 0; I < 300; ++I) {
      const std::string Word = "d" + std::to_string(1000 + I);
      EnglishWords.emplace_back(Word.begin(), Word.end());
    }
    EnglishWords.insert(EnglishWords.end(), {u"zebra", u"\u00e9clair"});
    std::vector<THwSource> Sources;
    const auto Add = [&](const char* Id, std::int32_t Language,
                         const std::vector<WideString>& Words) {
      const std::string Path = (Data.Path() / (std::string(Id) + ".swx")).string();
      WriteWordArchive(Path, Words, DefaultWordListPassword);
      Sources.push_back({AnsiString(std::string_view(Id)), Language, true, Path});
    };
    Add("EN1", English, EnglishWords);
    Add("DE1", German, {u"Haus"});
    Add("FR1", French, {});
    // The caption function turns each language number into the name the buttons show and that
    // SetLastLang and LastLang use.
    Index.NeedsUpdate(Sources, [](std::int32_t Id) {
      return AnsiString(std::string_view(Id == English  ? "English"
                                         : Id == German ? "German"
                                                        : "French"));
    });
    Index.Rebuild(true);
    // Makes English the language loaded when the dialog first opens.
    Index.SetLastLang(AnsiString(std::string_view("English")));
  }
  // Returns the word's position in the written list, or the list's size if the word is absent. The
  // tests use this position as the word's expected row in the grid.
  int RowOf(const WideString& Word) const {
    return static_cast<int>(std::find(EnglishWords.begin(), EnglishWords.end(), Word) -
                            EnglishWords.begin());
  }
};

// Shows the dialog and waits for its first tick to load the current language.
void ShowLoaded(TBrowseHeadwordsDialog& Dialog) {
  Dialog.show();
  // The search field is enabled only once the list has loaded; the wait gives up after 5000 ms.
  QTRY_VERIFY_WITH_TIMEOUT(Dialog.SearchEdit()->isEnabled(), 5000);
}

bool IsRed(const TBrowseHeadwordsDialog& Dialog) {
  // Red text marks a typed prefix that falls between words starting with the same letter.
  return Dialog.SearchEdit()->palette().color(QPalette::Text) == QColor(Qt::red);
}

TEST(BrowseHeadwordsDialogTest, OnlyLanguagesWithHeadwordsGetAButtonAndTheCurrentIsChecked) {
  TBrowserFixture F;
  auto* Dialog = new TBrowseHeadwordsDialog(F.Index);
  ShowLoaded(*Dialog);
  std::vector<std::pair<QString, bool>> Buttons;
  for (QAction* Button : Dialog->Languages()->actions())
    Buttons.emplace_back(Button->text(), Button->isChecked());
  // French gets no button because its word list is empty.
  EXPECT_EQ(Buttons, (std::vector<std::pair<QString, bool>>{{"English", true}, {"German", false}}));
  EXPECT_EQ(Dialog->Grid()->model()->rowCount(), static_cast<int>(F.EnglishWords.size()));
  EXPECT_EQ(Dialog->windowTitle(), "Search Headwords");
  // The German button loads the German list and makes it the one remembered.
  Dialog->Languages()->actions()[1]->trigger();
  EXPECT_EQ(Dialog->Grid()->model()->rowCount(), 1);
  // The row shows "haus" in lower case, although the archive holds "Haus".
  EXPECT_EQ(Dialog->Grid()->model()->index(0, 0).data().toString(), "haus");
  EXPECT_EQ(F.Index.LastLang(), "German");
  delete Dialog;
}

TEST(BrowseHeadwordsDialogTest, TypingScrollsToTheFirstWordStartingWithTheFoldedText) {
  struct TCase {
    const char* Name;
    QString Typed;
    WideString Selected;  // empty: the selection stays on the first row
    bool Red;
  };
  // Red is expected only when the text runs past words of its own letter. A letter with no words
  // at all, including É once folded, leaves the selection on row 0 without turning red. "d11"
  // selects d1100, row 5 + 100 = 105.
  const TCase Cases[] = {
      {"prefix of the first word", "ap", u"apple", false},
      {"longer prefix", "apr", u"apricot", false},
      {"case folded", "BAN", u"banana", false},
      {"a word of the long run scrolled to the top", "d11", u"d1100", false},
      {"a whole word", "cherry", u"cherry", false},
      {"past the last word of its letter", "bane", u"", true},
      {"past the last z word, before the next letter", "zz", u"", true},
      {"accent folded to a letter without words", "\u00c8", u"", false},
      {"letter without words", "q", u"", false},
  };
  TBrowserFixture F;
  auto* Dialog = new TBrowseHeadwordsDialog(F.Index);
  ShowLoaded(*Dialog);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    QLineEdit* Edit = Dialog->SearchEdit();
    // An emptied field returns the list to its top.
    Edit->selectAll();
    QTest::keyClick(Edit, Qt::Key_Backspace);
    ASSERT_EQ(Dialog->Selected(), 0);
    QTest::keyClicks(Edit, Case.Typed);
    if (!Case.Selected.empty()) {
      const int Row = F.RowOf(Case.Selected);
      QTRY_COMPARE_WITH_TIMEOUT(Dialog->Selected(), Row, 3000);
      EXPECT_EQ(Dialog->Grid()->currentIndex().row(), Row);
      EXPECT_EQ(Dialog->TopRow(), Row);
    } else {
      // These cases must not move the selection, so the test waits a fixed 500 ms in case a late
      // search still moves it.
      QTest::qWait(500);
      EXPECT_EQ(Dialog->Selected(), 0);
    }
    EXPECT_EQ(IsRed(*Dialog), Case.Red);
  }
  delete Dialog;
}

TEST(BrowseHeadwordsDialogTest, EnterAndDoubleClickLookTheSelectedWordUp) {
  TBrowserFixture F;
  auto* Dialog = new TBrowseHeadwordsDialog(F.Index);
  std::vector<WideString> LookedUp;
  Dialog->OnLookup = [&](const WideString& Word) { LookedUp.push_back(Word); };
  ShowLoaded(*Dialog);
  QTest::keyClicks(Dialog->SearchEdit(), "ban");
  // "ban" first selects row 2, banana. Return in the field looks it up; the Down key in the list
  // then moves to band, and Return there looks that up.
  QTRY_COMPARE_WITH_TIMEOUT(Dialog->Selected(), 2, 3000);
  QTest::keyClick(Dialog->SearchEdit(), Qt::Key_Return);
  // Down moves to the list, which moves on by keyboard; Enter there looks up its row.
  QTest::keyClick(Dialog->SearchEdit(), Qt::Key_Down);
  QTest::keyClick(Dialog->Grid(), Qt::Key_Down);
  QTest::keyClick(Dialog->Grid(), Qt::Key_Return);
  const QRect Cherry =
      Dialog->Grid()->visualRect(Dialog->Grid()->model()->index(F.RowOf(u"cherry"), 0));
  QTest::mouseClick(Dialog->Grid()->viewport(), Qt::LeftButton, {}, Cherry.center());
  QTest::mouseDClick(Dialog->Grid()->viewport(), Qt::LeftButton, {}, Cherry.center());
  // There are only three lookups, so the single click on cherry only selects it; the double click
  // looks it up.
  EXPECT_EQ(LookedUp, (std::vector<WideString>{u"banana", u"band", u"cherry"}));
  // The menu's Lookup does the same.
  Dialog->SearchPopup()->actions().front()->trigger();
  EXPECT_EQ(LookedUp.back(), u"cherry");
  delete Dialog;
}

// A publication of no known language gives a list without a caption, which the index
// cannot find by name: the browser showed its button but never loaded its words.
TEST(BrowseHeadwordsDialogTest, ALanguageWithoutACaptionStillLoadsItsWords) {
  test::Application();
  test::TTempDir Data;
  test::TTempDir Cache;
  THwIndex Index(Cache.Path().string(), DefaultWordListPassword);
  const std::string Path = (Data.Path() / "X1.swx").string();
  WriteWordArchive(Path, {u"house", u"home"}, DefaultWordListPassword);
  // Language 0 with an empty caption is used, so the index cannot find this list by name.
  Index.NeedsUpdate({{AnsiString(std::string_view("X1")), 0, true, Path}},
                    [](std::int32_t) { return AnsiString(); });
  Index.Rebuild(true);
  auto* Dialog = new TBrowseHeadwordsDialog(Index);
  ShowLoaded(*Dialog);
  ASSERT_EQ(Dialog->Languages()->actions().size(), 1);
  EXPECT_EQ(Dialog->Languages()->actions()[0]->text(), "0");
  EXPECT_EQ(Dialog->Grid()->model()->rowCount(), 2);
  QTest::keyClicks(Dialog->SearchEdit(), "hou");
  // The expected row 1 puts house after home, although house was written first.
  QTRY_COMPARE_WITH_TIMEOUT(Dialog->Selected(), 1, 3000);
  delete Dialog;
}

}  // namespace
}  // namespace quillon
