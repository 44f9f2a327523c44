/*
 * Tests the configuration dialog TfrmConfig against a viewer fixture that has three publications:
 * ALPHA, BETA and GAMMA. Each test fills the dialog from TQuillonSettings, changes its widgets as
 * a user would, then checks what OK, Cancel or Escape leaves in the settings, in the settings
 * file, in the next lookup of "house" and in the listener count. One part covers the General tab:
 * check boxes, hotkey, colour, spelling and interface languages, and the autostart entry file.
 * Another covers the Products lists with their priority buttons and drops. A third covers the
 * Tools tab's add-on setup frames, and the rest covers failed writes, which must be reported while
 * the window stays open.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "addons/AddonList.h"
#include "platform/AutostartEntry.h"
#include "ui/UiFixture.h"
#include "ui/frmConfig.h"
#include "ui/frmGenericSetup.h"

namespace quillon {
namespace {

// Three publications that all know "house", so a lookup shows every active one.
class ConfigTest : public ::testing::Test {
 protected:
  // Each publication gets one article, "house", whose body is its own description in a paragraph,
  // so the order of lookup results names the publications directly.
  ConfigTest() {
    for (const auto& [Id, Description] :
         {std::pair{"ALPHA", "Alpha"}, {"BETA", "Beta"}, {"GAMMA", "Gamma"}})
      test::WriteArticles(FFixture.Data / (std::string(Id) + ".QLD"), Id, Description,
                          {{{u"house"}, u"<p>" + Utf8ToWide(Description) + u"</p>"}});
    // Load must come before the dialog is built, because the dialog reads the settings and lookups
    // that it creates.
    FFixture.Load();
    FConfig =
        std::make_unique<TfrmConfig>(*FFixture.Settings, FFixture.Lookups.get(), FFixture.Errors);
    // Filled once here so that tests may use the widgets at once; tests that change settings first
    // call Fill again.
    FConfig->Fill();
  }

  // The descriptions of the dictionaries the next lookup of "house" shows, in order.
  std::vector<std::string> NextLookup() {
    // An empty vector means no active publication answered the lookup.
    std::vector<std::string> Order;
    const auto Results = FFixture.LookUp(u"house");
    Order.reserve(static_cast<std::size_t>(Results->DictionaryCount()));
    for (std::int32_t I = 0; I < Results->DictionaryCount(); ++I)
      Order.push_back(AnsiToUtf8(Results->Dictionary(I).Description()));
    return Order;
  }

  // Returns the visible texts of a list widget, top to bottom, for comparison with the expected
  // order.
  static std::vector<std::string> Shown(const QListWidget& List) {
    std::vector<std::string> Lines;
    Lines.reserve(static_cast<std::size_t>(List.count()));
    for (int I = 0; I < List.count(); ++I) Lines.push_back(List.item(I)->text().toStdString());
    return Lines;
  }

  // From now on FNotices counts the settings' notifications.
  void CountNotices() {
    // The counter is shared with the listener so the count outlives any copy. Each call adds a new
    // listener with a fresh count, so the count starts from zero at the call.
    auto Count = std::make_shared<int>(0);
    FFixture.Settings->AddListener([Count](TQuillonSettings&) { ++*Count; });
    FNotices = Count;
  }

  // Returns the raw bytes of the settings file, so tests can prove nothing was written; an absent
  // file reads as an empty string.
  std::string SettingsFile() {
    std::ifstream In(FFixture.Temp / "settings.reg", std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
  }

  // Declared before FConfig so it is constructed first and destroyed last, outliving the dialog
  // that refers to its settings.
  test::TViewerFixture FFixture;
  std::unique_ptr<TfrmConfig> FConfig;
  std::shared_ptr<int> FNotices;
};

TEST_F(ConfigTest, ShowsTheThreeTabsAndLoadsTheGeneralTabFromTheSettings) {
  // Each value is chosen to differ from the default, so the test shows the dialog read it from the
  // settings.
  FFixture.Settings->Set(Setting::TaskBar, true);
  FFixture.Settings->Set(Setting::Sleep, true);
  FFixture.Settings->Set(Setting::DoubleClick, false);
  FFixture.Settings->Set(Setting::Docking, false);
  FFixture.Settings->Set(Setting::Hotkey, 0x407A);
  FFixture.Settings->Set(Setting::BackgroundColor, 0x0000FF);
  FFixture.Settings->Set(Setting::UseSpellCheck, true);
  FFixture.Settings->Set(Setting::UserRefDir, "/home/u/refs");
  // Leaves the Products tab current so the test can check that Fill returns to General (index 0).
  FConfig->Pages()->setCurrentIndex(2);
  FConfig->Fill();

  EXPECT_EQ(FConfig->windowTitle(), "Quillon configuration");
  ASSERT_EQ(FConfig->Pages()->count(), 3);
  EXPECT_EQ(FConfig->Pages()->tabText(0), "General");
  EXPECT_EQ(FConfig->Pages()->tabText(1), "Tools");
  EXPECT_EQ(FConfig->Pages()->tabText(2), "Products");
  EXPECT_EQ(FConfig->Pages()->currentIndex(), 0);
  EXPECT_TRUE(FConfig->TaskBarBox()->isChecked());
  EXPECT_TRUE(FConfig->SleepBox()->isChecked());
  EXPECT_FALSE(FConfig->DoubleClickBox()->isChecked());
  EXPECT_FALSE(FConfig->DockingBox()->isChecked());
  // The hotkey is a 16-bit value: modifier bits in the high byte and the key in the low byte; the
  // hotkey test's table shows 0x40 as Ctrl, 0x20 as Shift and 0x80 as Alt.
  EXPECT_EQ(FConfig->HotKey()->Shortcut(), 0x407A);
  EXPECT_EQ(FConfig->HotKey()->text(), "Ctrl+F11");
  EXPECT_EQ(FConfig->BackgroundColour(), 0x0000FF);
  EXPECT_EQ(FConfig->ColourButton()->text(), "#ff0000");  // 0x00BBGGRR: red
  EXPECT_TRUE(FConfig->SpellcheckBox()->isChecked());
  EXPECT_EQ(FConfig->UserRefDir()->text(), "/home/u/refs");
  ASSERT_GE(FConfig->Languages()->count(), 1);
  EXPECT_EQ(FConfig->Languages()->item(0)->data(Qt::UserRole).toString(), "EN");
  EXPECT_EQ(FConfig->Languages()->currentRow(), 0);
}

TEST_F(ConfigTest, OkWritesEverySettingAndNotifiesOnce) {
  // AutoPopup and LookupDelay have no widget changed here. After OK they come back as false and 4,
  // not true and 9, so OK writes the dialog's own values over them.
  FFixture.Settings->Set(Setting::AutoPopup, true);
  FFixture.Settings->Set(Setting::LookupDelay, 9);
  FConfig->Fill();
  // Counting starts after Fill, so only OK's notifications are counted; the single expected notice
  // means all the writes arrive as one batch.
  CountNotices();
  FConfig->TaskBarBox()->setChecked(true);
  FConfig->SleepBox()->setChecked(true);
  FConfig->DoubleClickBox()->setChecked(false);
  FConfig->DockingBox()->setChecked(false);
  FConfig->HotKey()->SetShortcut(0x6041);
  FConfig->SetBackgroundColour(0x123456);
  FConfig->SpellcheckBox()->setChecked(true);
  FConfig->UserRefDir()->setText(QStringLiteral("/data/mine"));
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);

  // One notification for the whole batch of writes, not one per setting.
  EXPECT_EQ(*FNotices, 1);
  EXPECT_EQ(FConfig->result(), QDialog::Accepted);
  EXPECT_TRUE(FFixture.Settings->Get(Setting::TaskBar));
  EXPECT_TRUE(FFixture.Settings->Get(Setting::Sleep));
  EXPECT_EQ(FFixture.Settings->Get(Setting::DoubleClick), 0);
  EXPECT_FALSE(FFixture.Settings->Get(Setting::Docking));
  EXPECT_EQ(FFixture.Settings->Get(Setting::Hotkey), 0x6041);
  EXPECT_EQ(FFixture.Settings->Get(Setting::BackgroundColor), 0x123456);
  EXPECT_TRUE(FFixture.Settings->Get(Setting::UseSpellCheck));
  EXPECT_EQ(FFixture.Settings->Get(Setting::UserRefDir), "/data/mine");
  EXPECT_FALSE(FFixture.Settings->Get(Setting::AutoPopup));
  EXPECT_EQ(FFixture.Settings->Get(Setting::LookupDelay), 4);
  EXPECT_EQ(FFixture.Settings->Get(Setting::GUILanguage), 1033);
  // Nothing was moved: no publication's Order is written.
  EXPECT_EQ(SettingsFile().find("\"Order\""), std::string::npos) << SettingsFile();
}

TEST_F(ConfigTest, CancelAndEscapeWriteNothing) {
  // Runs the same edits twice, closing once by the button and once by the key, to show that both
  // reject the dialog identically.
  for (const char* Way : {"Cancel", "Escape"}) {
    SCOPED_TRACE(Way);
    FConfig->Fill();
    // The file is snapshotted after Fill, so the only thing compared is what the closing step
    // writes.
    const std::string Before = SettingsFile();
    CountNotices();
    FConfig->SleepBox()->setChecked(!FConfig->SleepBox()->isChecked());
    FConfig->HotKey()->SetShortcut(0x4041);
    // Deactivation waits for OK: after cancelling, the lookup still shows all three publications,
    // unlike the priority buttons, which act at once.
    QTest::mouseClick(FConfig->SetNotActiveButton(), Qt::LeftButton);
    if (std::string(Way) == "Cancel")
      QTest::mouseClick(FConfig->CancelButton(), Qt::LeftButton);
    else
      QTest::keyClick(FConfig.get(), Qt::Key_Escape);
    EXPECT_EQ(FConfig->result(), QDialog::Rejected);
    EXPECT_EQ(*FNotices, 0);
    EXPECT_EQ(SettingsFile(), Before);
    // Alpha, Beta, Gamma is the order with no DictOrder set, as the first lookup of the priority
    // test also shows.
    EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  }
}

// Worked examples for the rule: F11 with no modifier becomes 0x407A, Ctrl+F11. Shift+Alt+Z keeps
// 0xA05A with no Ctrl added. Pressing Shift alone keeps the previous 0x4043.
TEST_F(ConfigTest, HotKeyFieldAddsCtrlToKeysThatWouldCatchTyping) {
  struct TCase {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    std::uint16_t Expected;
    const char* Text;
  } Cases[] = {
      {"no modifier", Qt::Key_F11, Qt::NoModifier, 0x407A, "Ctrl+F11"},
      {"Shift alone", Qt::Key_A, Qt::ShiftModifier, 0x6041, "Ctrl+Shift+A"},
      {"Alt alone", Qt::Key_Q, Qt::AltModifier, 0xC051, "Ctrl+Alt+Q"},
      {"Ctrl kept", Qt::Key_F5, Qt::ControlModifier, 0x4074, "Ctrl+F5"},
      {"Shift+Alt kept", Qt::Key_Z, Qt::ShiftModifier | Qt::AltModifier, 0xA05A, "Alt+Shift+Z"},
      {"a modifier alone changes nothing", Qt::Key_Shift, Qt::ShiftModifier, 0x4043, "Ctrl+C"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Reset to Ctrl+C before each case, so a case that changes nothing shows 0x4043 again.
    FConfig->HotKey()->SetShortcut(0x4043);
    QTest::keyClick(FConfig->HotKey(), Case.Key, Case.Modifiers);
    EXPECT_EQ(FConfig->HotKey()->Shortcut(), Case.Expected);
    EXPECT_EQ(FConfig->HotKey()->text().toStdString(), Case.Text);
  }
  // Alt+A becomes 0xC041, Ctrl+Alt+A, which proves OK saves the field's value and not just its
  // text.
  QTest::keyClick(FConfig->HotKey(), Qt::Key_A, Qt::AltModifier);
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  EXPECT_EQ(FFixture.Settings->Get(Setting::Hotkey), 0xC041);
}

TEST_F(ConfigTest, ProductsListsFollowActiveAndOrder) {
  // Beta is made inactive, and Gamma is ranked before Alpha by order 1 versus 2.
  FFixture.Settings->Set("BETA", Setting::DictActive, false);
  FFixture.Settings->Set("ALPHA", Setting::DictOrder, 2);
  FFixture.Settings->Set("GAMMA", Setting::DictOrder, 1);
  // The lookups must take in the new settings before Fill, which lists the publications as the
  // lookups report them.
  FFixture.Lookups->ApplySettings();
  FConfig->Fill();
  EXPECT_EQ(Shown(*FConfig->ActiveList()), (std::vector<std::string>{"Gamma", "Alpha"}));
  EXPECT_EQ(Shown(*FConfig->InactiveList()), (std::vector<std::string>{"Beta"}));
}

TEST_F(ConfigTest, PriorityButtonsWriteEveryOrderAtOnceAndReorderTheNextLookup) {
  // With no order set, the publications come in the order Alpha, Beta, Gamma.
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  struct TCase {
    const char* Name;
    int Row;
    bool Higher;
    std::vector<std::string> Expected;
  } Cases[] = {
      {"Gamma up", 2, true, {"Alpha", "Gamma", "Beta"}},
      {"Gamma up again", 1, true, {"Gamma", "Alpha", "Beta"}},
      {"the first cannot go higher", 0, true, {"Gamma", "Alpha", "Beta"}},
      {"the last cannot go lower", 2, false, {"Gamma", "Alpha", "Beta"}},
      {"Alpha down", 1, false, {"Gamma", "Beta", "Alpha"}},
  };
  // The cases run in sequence, each starting from the previous case's list. Moving the first row
  // up or the last row down leaves the order unchanged.
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    FConfig->ActiveList()->setCurrentRow(Case.Row);
    QTest::mouseClick(Case.Higher ? FConfig->HigherButton() : FConfig->LowerButton(),
                      Qt::LeftButton);
    EXPECT_EQ(Shown(*FConfig->ActiveList()), Case.Expected);
    // Before OK: the lookup already follows the new order.
    EXPECT_EQ(NextLookup(), Case.Expected);
  }
  // The final list Gamma, Beta, Alpha is stored as orders 1, 2 and 3, counting from 1 at the top;
  // every publication's order is rewritten, not just those of the two that swapped.
  EXPECT_EQ(FFixture.Settings->Get("GAMMA", Setting::DictOrder), 1);
  EXPECT_EQ(FFixture.Settings->Get("BETA", Setting::DictOrder), 2);
  EXPECT_EQ(FFixture.Settings->Get("ALPHA", Setting::DictOrder), 3);
}

TEST_F(ConfigTest, ActivateButtonsAndDropsMoveThePublicationsOfTheNextLookup) {
  // Beta and Gamma to the inactive list by the button.
  for (int I = 0; I < 2; ++I) {
    // Row 1 twice: the first click moves Beta from Alpha, Beta, Gamma, and Gamma then slides up
    // into row 1.
    FConfig->ActiveList()->setCurrentRow(1);
    QTest::mouseClick(FConfig->SetNotActiveButton(), Qt::LeftButton);
  }
  EXPECT_EQ(Shown(*FConfig->InactiveList()), (std::vector<std::string>{"Beta", "Gamma"}));
  // Deactivation only reaches the lookup and the settings after OK.
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha"}));
  EXPECT_FALSE(FFixture.Settings->Get("GAMMA", Setting::DictActive));

  // Refills the lists from the saved state: active Alpha, inactive Beta and Gamma.
  FConfig->Fill();
  // The inactive list takes nothing from itself... and the active one none of its own
  // items back by the inactive list's drop.
  EXPECT_FALSE(FConfig->InactiveList()->Drop(*FConfig->InactiveList(), {}));
  // Both inactive ones dropped onto the active list's first item go before it.
  FConfig->InactiveList()->selectAll();
  // The rectangle is taken once and reused later for the first row, which stays at the same spot
  // after each Fill.
  const QRect First = FConfig->ActiveList()->visualItemRect(FConfig->ActiveList()->item(0));
  // Items dropped onto a row are inserted before that row, keeping their own order, so Alpha moves
  // to the end.
  ASSERT_TRUE(FConfig->ActiveList()->Drop(*FConfig->InactiveList(), First.center()));
  EXPECT_EQ(Shown(*FConfig->ActiveList()), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(FConfig->InactiveList()->count(), 0);
  // A drop counts as an order change, so OK writes the orders; the next lookup then shows Beta,
  // Gamma, Alpha.
  EXPECT_TRUE(FConfig->OrderChanged());
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));

  // Within the active list: the last one dropped onto the first.
  FConfig->Fill();
  FConfig->ActiveList()->clearSelection();
  FConfig->ActiveList()->item(2)->setSelected(true);
  // Active list is now Beta, Gamma, Alpha; dropping Alpha (row 2) onto the first row gives Alpha,
  // Beta, Gamma.
  ASSERT_TRUE(FConfig->ActiveList()->Drop(*FConfig->ActiveList(), First.center()));
  // From the active list to the end of the inactive one.
  FConfig->ActiveList()->clearSelection();
  FConfig->ActiveList()->item(1)->setSelected(true);
  // The point (-1,-1) lies on no row, so Beta is appended to the inactive list; active becomes
  // Alpha, Gamma.
  ASSERT_TRUE(FConfig->InactiveList()->Drop(*FConfig->ActiveList(), {-1, -1}));
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha", "Gamma"}));
}

TEST_F(ConfigTest, SpellingLanguagesListTheInstalledDictionaries) {
  // Spelling dictionaries are found by file name only; the files are empty.
  const std::filesystem::path Folder = FFixture.Temp / "hunspell";
  std::filesystem::create_directories(Folder);
  for (const char* Name : {"de_DE", "en_GB"})
    for (const char* Ext : {".aff", ".dic"})
      test::WriteFileBytes(Folder / (std::string(Name) + Ext), "");
  test::WriteFileBytes(Folder / "nb_NO.dic", "");  // without its .aff: not installed
  // Replaces the default search folders, so only this folder's pairs are listed.
  FConfig->SpellingFolders = {Folder};
  FFixture.Settings->Set(Setting::SpellcheckLang, "en_GB");
  bool Switched = false;
  FConfig->OnSpellingChanged = [&] { Switched = true; };
  FConfig->Fill();
  // Two, not three: nb_NO has only a .dic file, and a language needs both files.
  ASSERT_EQ(FConfig->SpellingLanguage()->count(), 2);
  EXPECT_EQ(FConfig->SpellingLanguage()->currentData().toString(), "en_GB");
  // The test relies on index 0 being de_DE, so de_DE is listed before en_GB.
  FConfig->SpellingLanguage()->setCurrentIndex(0);
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  EXPECT_EQ(FFixture.Settings->Get(Setting::SpellcheckLang), "de_DE");
  // The callback fires when OK saves a spelling language different from the one shown at Fill.
  EXPECT_TRUE(Switched);
}

TEST_F(ConfigTest, AnOlderSpellingNameShowsItsDictionaryAndStaysAsWritten) {
  const std::filesystem::path Folder = FFixture.Temp / "hunspell";
  std::filesystem::create_directories(Folder);
  for (const char* Name : {"da_DK", "en_GB"})
    for (const char* Ext : {".aff", ".dic"})
      test::WriteFileBytes(Folder / (std::string(Name) + Ext), "");
  FConfig->SpellingFolders = {Folder};
  // The stored value is not a locale code, yet the combo selects en_GB for it; since the user
  // changed nothing, OK leaves the stored text as it was.
  FFixture.Settings->Set(Setting::SpellcheckLang, "british.adm");
  FConfig->Fill();
  EXPECT_EQ(FConfig->SpellingLanguage()->currentData().toString(), "en_GB");
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  EXPECT_EQ(FFixture.Settings->Get(Setting::SpellcheckLang), "british.adm");
}

TEST(ConfigStoreTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowStaysOpen) {
  test::TViewerFixture F;
  F.Load();
  // Below a plain file: no folder can be made there, whatever the user's rights.
  test::WriteFileBytes(F.Temp / "blocker", "x");
  // The store's file sits below "blocker", a plain file, so creating its folder fails on every
  // system.
  TQuillonSettings Unwritable(
      "Software\\Quillon\\Settings\\",
      std::make_unique<TRegistryStore>(F.Temp / "blocker" / "quillon" / "settings.reg"),
      F.Temp / "quillon", F.Errors);
  int Notices = 0;
  Unwritable.AddListener([&](TQuillonSettings&) { ++Notices; });
  TfrmConfig Config(Unwritable, F.Lookups.get(), F.Errors);
  Config.Fill();
  Config.show();
  QTest::mouseClick(Config.OkButton(), Qt::LeftButton);
  // A failed write keeps the dialog open and not accepted, so the user's choices are not lost.
  EXPECT_TRUE(Config.isVisible());
  EXPECT_NE(Config.result(), QDialog::Accepted);
  // Exactly one message is shown for the failure, and its details include the path that could not
  // be written.
  ASSERT_EQ(F.Presenter.Texts.size(), 1U);
  EXPECT_NE(F.Presenter.Details[0].find("blocker"), std::string::npos) << F.Presenter.Details[0];
  // The failed write left no notification held: a later change is heard at once.
  Notices = 0;
  // If the failed OK had left a batch of notifications open, this change would be held back and
  // the count would stay 0.
  Unwritable.SetArticlePinned(true);
  EXPECT_EQ(Notices, 1);
  // A priority button's write fails the same way, reported, and the window goes on.
  Config.ActiveList()->setCurrentRow(0);
  // Even with only two publications (ALPHA and BETA from the fixture), moving row 0 down writes at
  // once, fails, and must not close the window.
  QTest::mouseClick(Config.LowerButton(), Qt::LeftButton);
  EXPECT_TRUE(Config.isVisible());
  Config.close();
}

TEST(ConfigProductsTest, LogosShowAndAPictureThatIsNoneIsLeftOut) {
  test::TViewerFixture F;
  // A real 60x40 PNG for ALPHA, and bytes that start like a PNG but end early for BETA.
  QImage Picture(60, 40, QImage::Format_RGB32);
  Picture.fill(Qt::red);
  QByteArray Png;
  QBuffer Buffer(&Png);
  Buffer.open(QIODevice::WriteOnly);
  Picture.save(&Buffer, "PNG");
  test::WriteArticles(F.Data / "ALPHA.QLD", "ALPHA", "Alpha", {{{u"house"}, u"<p>a</p>"}},
                      {{"Logo.pic", Png.toStdString()}});
  test::WriteArticles(F.Data / "BETA.QLD", "BETA", "Beta", {{{u"house"}, u"<p>b</p>"}},
                      {{"Logo.pic", std::string("\x89PNG but cut short")}});
  F.Load();
  TfrmConfig Config(*F.Settings, F.Lookups.get(), F.Errors);
  Config.Fill();
  ASSERT_EQ(Config.ActiveList()->count(), 2);
  const QIcon Alpha = Config.ActiveList()->item(0)->icon();
  ASSERT_FALSE(Alpha.isNull());
  // The icon comes out at 42x32, whatever the picture's own 60x40 size.
  EXPECT_EQ(Alpha.availableSizes().front(), QSize(42, 32));
  // The broken picture gives no icon, but Beta is still listed.
  EXPECT_TRUE(Config.ActiveList()->item(1)->icon().isNull());
}

TEST(ConfigLanguagesTest, TheInterfaceLanguagesAreEnglishAndThoseWithTranslations) {
  test::TViewerFixture F;
  F.Load();
  TfrmConfig Config(*F.Settings, F.Lookups.get(), F.Errors);
  const std::filesystem::path Folder = F.Temp / "translations";
  std::filesystem::create_directories(Folder);
  // Only names of the form quillon_<code>.qm count. other_fr has the wrong prefix, and quillon_.qm
  // has no code, so the codes found are DE and NO.
  for (const char* Name : {"quillon_de.qm", "quillon_no.qm", "other_fr.qm", "quillon_.qm"})
    test::WriteFileBytes(Folder / Name, "not a translation");
  Config.TranslationFolder = Folder;
  Config.Fill();
  QStringList Codes;
  for (int I = 0; I < Config.Languages()->count(); ++I)
    Codes << Config.Languages()->item(I)->data(Qt::UserRole).toString();
  // English is built in and always comes first; the others follow in the order shown, upper-cased.
  EXPECT_EQ(Codes.join(QLatin1Char(',')), "EN,DE,NO");
  EXPECT_EQ(Config.Languages()->item(0)->text(), "English");
  EXPECT_EQ(Config.Languages()->currentRow(), 0);
  // A translation that cannot be loaded leaves the built-in texts in use.
  QTest::mouseClick(Config.Languages()->viewport(), Qt::LeftButton, {},
                    Config.Languages()->visualItemRect(Config.Languages()->item(2)).center());
  QTest::mouseClick(Config.OkButton(), Qt::LeftButton);
  EXPECT_EQ(F.Settings->Get(Setting::GUILanguage), 1033);
}

// The log-in box of the General tab and the autostart entry it stands for.
class ConfigAutostartTest : public ConfigTest {
 protected:
  ConfigAutostartTest() {
    // The entry goes under the fixture's temp folder, so the user's own autostart folder is never
    // touched.
    FConfig->AutostartEntry = FEntry;
    // A folder with a space and a quote: the Exec line must quote it.
    FConfig->AutostartProgram = "/opt/My \"Quillon\"/bin/quillon";
  }

  // Fill before checking the box, because Fill resets the box from the entry file on disk.
  void PressOk(bool Autostart) {
    FConfig->Fill();
    FConfig->show();
    FConfig->AutostartBox()->setChecked(Autostart);
    QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  }

  // Initialized before the constructor body runs, so the dialog's entry path is already set when
  // the constructor assigns it.
  std::filesystem::path FEntry = FFixture.Temp / "config" / "autostart" / AutostartEntryName;
};

TEST_F(ConfigAutostartTest, TurningTheBoxOnAndOffWritesAndRemovesAValidEntry) {
  PressOk(true);
  ASSERT_TRUE(std::filesystem::is_regular_file(FEntry));
  EXPECT_TRUE(FFixture.Presenter.Texts.empty());
  const std::string Text = test::ReadFileBytes(FEntry);
  // The desktop-entry rules escape twice: a quote inside a quoted argument gets a backslash, and
  // that backslash is doubled again. The path /opt/My "Quillon"/bin/quillon is written as "/opt/My
  // \\"Quillon\\"/bin/quillon", followed by /tray.
  EXPECT_NE(Text.find("\nExec=\"/opt/My \\\\\"Quillon\\\\\"/bin/quillon\" /tray\n"),
            std::string::npos)
      << Text;
  // The validator is used only where it is installed; otherwise only the text check applies.
  if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
    const std::string Validate = "desktop-file-validate '" + FEntry.string() + "'";
    EXPECT_EQ(std::system(Validate.c_str()), 0) << Text;
  }
  // Refilling reads the written file back, so the box shows checked.
  FConfig->Fill();
  EXPECT_TRUE(FConfig->AutostartBox()->isChecked());

  PressOk(false);
  // Turning the box off deletes the file instead of marking it hidden.
  EXPECT_FALSE(std::filesystem::exists(FEntry));
  EXPECT_TRUE(FFixture.Presenter.Texts.empty());
  FConfig->Fill();
  EXPECT_FALSE(FConfig->AutostartBox()->isChecked());
}

TEST_F(ConfigAutostartTest, TheBoxShowsTheEntryAsTheDesktopSeesIt) {
  struct TCase {
    const char* Name;
    const char* Entry;  // nullptr: none
    bool Checked;
  };
  for (const TCase& Case :
       {TCase{"no entry", nullptr, false},
        TCase{"an entry", "[Desktop Entry]\nType=Application\n", true},
        TCase{"an entry turned off by the desktop", "[Desktop Entry]\nHidden=true\r\n", false},
        TCase{"turned off, written with blanks", "[Desktop Entry]\nHidden = true\n", false},
        TCase{"hidden only in name", "[Desktop Entry]\nXHidden=true\n", true}}) {
    // Every case starts with no entry, so the cases cannot affect each other.
    std::filesystem::remove(FEntry);
    if (Case.Entry != nullptr) {
      std::filesystem::create_directories(FEntry.parent_path());
      // The cases check the Hidden key: it is read with a CRLF line end and with blanks around
      // "=", and XHidden is a different key that does not count.
      test::WriteFileBytes(FEntry, Case.Entry);
    }
    FConfig->Fill();
    EXPECT_EQ(FConfig->AutostartBox()->isChecked(), Case.Checked) << Case.Name;
    EXPECT_TRUE(FConfig->AutostartBox()->isEnabled()) << Case.Name;
  }
  // Without an entry's place the box cannot be used.
  FConfig->AutostartEntry.clear();
  FConfig->Fill();
  EXPECT_FALSE(FConfig->AutostartBox()->isEnabled());
}

TEST_F(ConfigAutostartTest, AFolderInTheEntrysPlaceIsReportedAndLosesNothing) {
  // A folder with content takes the entry's name, so the entry can be neither read nor replaced.
  std::filesystem::create_directories(FEntry / "kept");
  FFixture.Settings->Set(Setting::Sleep, false);
  FConfig->Fill();
  // Reading it is refused, not fatal: the box shows off.
  EXPECT_FALSE(FConfig->AutostartBox()->isChecked());
  // Clears the reading error, so the one message counted below comes from OK.
  FFixture.Presenter.Texts.clear();
  FFixture.Presenter.Details.clear();
  FConfig->show();
  FConfig->SleepBox()->setChecked(true);
  FConfig->AutostartBox()->setChecked(true);
  QTest::mouseClick(FConfig->OkButton(), Qt::LeftButton);
  // One message for the failed write, naming the entry.
  ASSERT_EQ(FFixture.Presenter.Texts.size(), 1U);
  EXPECT_NE(FFixture.Presenter.Details[0].find(AutostartEntryName), std::string::npos)
      << FFixture.Presenter.Details[0];
  // The window stays open with the choices; the folder and its content are untouched.
  EXPECT_TRUE(FConfig->isVisible());
  EXPECT_TRUE(FConfig->SleepBox()->isChecked());
  EXPECT_TRUE(FConfig->AutostartBox()->isChecked());
  EXPECT_TRUE(std::filesystem::is_directory(FEntry / "kept"));
  // The autostart folder still holds only the blocking folder, so no temporary or partial file was
  // left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FEntry.parent_path()), {}), 1);
  FConfig->close();
}

// The Tools tab shows a setup frame per add-on with its predefined choices; OK writes
// changed choices into the user's folder only, Cancel and an unchanged OK write nothing.
TEST_F(ConfigTest, AddonSetupFramesWriteChangedChoicesIntoTheUsersFolder) {
  // Add-ons are read from the shared folder; changes may go only to the user folder, which does
  // not exist yet.
  const std::filesystem::path Shared = FFixture.Temp / "shared";
  const std::filesystem::path User = FFixture.Temp / "user";
  std::filesystem::create_directories(Shared);
  const auto Write = [&](const char* Name, const std::string& Text) {
    std::ofstream(Shared / Name, std::ios::binary) << Text;
  };
  // Two controls share one set of choices (English, Norsk, Deutsch); the saved From is no and the
  // saved To is xx.
  Write("two.qla",
        "[General]\nName=Two\nID=1\nType=0\nDescription=Two combos\n"
        "[Settings]\nControls=2\nCaption1=From\nCaption2=To\nEnglish=en\nNorsk=no\nDeutsch=de\n"
        "[Config]\nFrom=no\nTo=xx\n");
  Write("one.qla",
        "[General]\nName=Lexin\nID=2\nType=1\n"
        "[Settings]\nControls=1\nCaption1=Language\nEnglish=en\nNorsk=no\n[Config]\nLanguage=en\n");
  // Its Settings section has no Controls key, so the frame shows no choices.
  Write("none.qla", "[General]\nName=Plain\nID=3\nType=2\n[Settings]\nOther=1\nA=b\n");
  TAddonList Addons({Shared}, User);
  Addons.Load();
  Addons.ReadAll();
  int Changes = 0;
  FConfig->OnAddonsChanged = [&] { ++Changes; };
  // The dialog is given the add-on list; ShowConfig then builds one frame per add-on.
  FConfig->SetAddons(&Addons, FFixture.Temp.Path().string());
  FConfig->ShowConfig();
  std::map<std::string, TfrmGenericSetup*> Frames;
  // Frames are keyed by the add-on's Name, so the checks do not depend on the order of the frames.
  for (TfrmGenericSetup* Frame : FConfig->AddonFrames()) Frames[Frame->Item().Name] = Frame;
  ASSERT_EQ(Frames.size(), 3U);
  // Returns "Caption:current/all choices" for a visible combo, and an empty string when the combo
  // is hidden.
  const auto Shown = [](TfrmGenericSetup* Frame, int Which) {
    QStringList Items;
    for (int I = 0; I < Frame->Choices(Which)->count(); ++I)
      Items << Frame->Choices(Which)->itemText(I);
    return Frame->Choices(Which)->isVisibleTo(Frame)
               ? Frame->Caption(Which)->text() + ":" + Frame->Choices(Which)->currentText() + "/" +
                     Items.join(QLatin1Char(','))
               : QString();
  };
  const struct {
    const char* Name;
    QString First;
    QString Second;
    bool Information;
  } Cases[] = {
      // The second Config value matches no choice: the first choice shows.
      {"Two", "From:Norsk/English,Norsk,Deutsch", "To:English/English,Norsk,Deutsch", false},
      {"Lexin", "Language:English/English,Norsk", "", true},
      {"Plain", "", "", false},  // Settings that do not start with Controls
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(Shown(Frames.at(C.Name), 1), C.First);
    EXPECT_EQ(Shown(Frames.at(C.Name), 2), C.Second);
    EXPECT_EQ(Frames.at(C.Name)->Information()->isVisibleTo(Frames.at(C.Name)), C.Information);
  }
  // Cancel keeps the add-on as it was; the next showing starts from it again.
  Frames.at("Two")->Choices(1)->setCurrentIndex(2);
  FConfig->CancelButton()->click();
  // Config[0] is the first Config line, From, which still holds "no".
  EXPECT_EQ(Addons.Find(1)->Config[0].Value, "no");
  FConfig->ShowConfig();
  Frames.clear();
  for (TfrmGenericSetup* Frame : FConfig->AddonFrames()) Frames[Frame->Item().Name] = Frame;
  EXPECT_EQ(Frames.at("Two")->Choices(1)->currentText(), "Norsk");
  // OK with no change calls no callback and does not create the user folder.
  FConfig->OkButton()->click();  // nothing changed
  EXPECT_EQ(Changes, 0);
  EXPECT_FALSE(std::filesystem::exists(User));
  FConfig->ShowConfig();
  Frames.clear();
  for (TfrmGenericSetup* Frame : FConfig->AddonFrames()) Frames[Frame->Item().Name] = Frame;
  // Every showing builds new frames, so the pointers are looked up again before use.
  Frames.at("Two")->Choices(1)->setCurrentIndex(2);
  FConfig->OkButton()->click();
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Addons.Find(1)->Config[0].Value, "de");
  // The shared file is untouched; the user's copy has the new choice in the same order.
  std::stringstream SharedText;
  SharedText << std::ifstream(Shared / "two.qla", std::ios::binary).rdbuf();
  EXPECT_NE(SharedText.str().find("From=no\nTo=xx"), std::string::npos);
  std::stringstream UserText;
  UserText << std::ifstream(User / "two.qla", std::ios::binary).rdbuf();
  EXPECT_NE(UserText.str().find("From=de"), std::string::npos) << UserText.str();
  // From=de comes before To=xx, so the user's copy keeps the key order of the shared file.
  EXPECT_LT(UserText.str().find("From=de"), UserText.str().find("To=xx")) << UserText.str();
  // Only the add-on that changed is copied to the user folder.
  EXPECT_FALSE(std::filesystem::exists(User / "one.qla"));
}

}  // namespace
}  // namespace quillon
