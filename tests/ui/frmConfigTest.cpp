#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "ui/UiFixture.h"
#include "ui/frmConfig.h"

namespace quillon {
namespace {

// Three publications that all know "house", so a lookup shows every active one.
class ConfigTest : public ::testing::Test {
 protected:
  ConfigTest() {
    for (const auto& [Id, Description] :
         {std::pair{"ALPHA", "Alpha"}, {"BETA", "Beta"}, {"GAMMA", "Gamma"}})
      test::WriteArticles(F.Data / (std::string(Id) + ".QLD"), Id, Description,
                          {{{u"house"}, u"<p>" + Utf8ToWide(Description) + u"</p>"}});
    F.Load();
    Config = std::make_unique<TfrmConfig>(*F.Settings, F.Lookups.get(), F.Errors);
    Config->Fill();
  }

  // The descriptions of the dictionaries the next lookup of "house" shows, in order.
  std::vector<std::string> NextLookup() {
    std::vector<std::string> Order;
    const auto Results = F.LookUp(u"house");
    for (std::int32_t I = 0; I < Results->DictionaryCount(); ++I)
      Order.push_back(AnsiToUtf8(Results->Dictionary(I).Description()));
    return Order;
  }

  static std::vector<std::string> Shown(const QListWidget& List) {
    std::vector<std::string> Lines;
    for (int I = 0; I < List.count(); ++I) Lines.push_back(List.item(I)->text().toStdString());
    return Lines;
  }

  // From now on Notices counts the settings' notifications.
  void CountNotices() {
    auto Count = std::make_shared<int>(0);
    F.Settings->AddListener([Count](TQuillonSettings&) { ++*Count; });
    Notices = Count;
  }

  std::string SettingsFile() {
    std::ifstream In(F.Temp / "settings.reg", std::ios::binary);
    return {std::istreambuf_iterator<char>(In), {}};
  }

  test::TViewerFixture F;
  std::unique_ptr<TfrmConfig> Config;
  std::shared_ptr<int> Notices;
};

TEST_F(ConfigTest, ShowsTheThreeTabsAndLoadsTheGeneralTabFromTheSettings) {
  F.Settings->Set(Setting::TaskBar, true);
  F.Settings->Set(Setting::Sleep, true);
  F.Settings->Set(Setting::DoubleClick, false);
  F.Settings->Set(Setting::Docking, false);
  F.Settings->Set(Setting::Hotkey, 0x407A);
  F.Settings->Set(Setting::BackgroundColor, 0x0000FF);
  F.Settings->Set(Setting::UseSpellCheck, true);
  F.Settings->Set(Setting::UserRefDir, "/home/u/refs");
  Config->Pages()->setCurrentIndex(2);
  Config->Fill();

  EXPECT_EQ(Config->windowTitle(), "Quillon configuration");
  ASSERT_EQ(Config->Pages()->count(), 3);
  EXPECT_EQ(Config->Pages()->tabText(0), "General");
  EXPECT_EQ(Config->Pages()->tabText(1), "Tools");
  EXPECT_EQ(Config->Pages()->tabText(2), "Products");
  EXPECT_EQ(Config->Pages()->currentIndex(), 0);
  EXPECT_TRUE(Config->TaskBarBox()->isChecked());
  EXPECT_TRUE(Config->SleepBox()->isChecked());
  EXPECT_FALSE(Config->DoubleClickBox()->isChecked());
  EXPECT_FALSE(Config->DockingBox()->isChecked());
  EXPECT_EQ(Config->HotKey()->Shortcut(), 0x407A);
  EXPECT_EQ(Config->HotKey()->text(), "Ctrl+F11");
  EXPECT_EQ(Config->BackgroundColour(), 0x0000FF);
  EXPECT_EQ(Config->ColourButton()->text(), "#ff0000");  // 0x00BBGGRR: red
  EXPECT_TRUE(Config->SpellcheckBox()->isChecked());
  EXPECT_EQ(Config->UserRefDir()->text(), "/home/u/refs");
  ASSERT_GE(Config->Languages()->count(), 1);
  EXPECT_EQ(Config->Languages()->item(0)->data(Qt::UserRole).toString(), "EN");
  EXPECT_EQ(Config->Languages()->currentRow(), 0);
}

TEST_F(ConfigTest, OkWritesEverySettingAndNotifiesOnce) {
  F.Settings->Set(Setting::AutoPopup, true);
  F.Settings->Set(Setting::LookupDelay, 9);
  Config->Fill();
  CountNotices();
  Config->TaskBarBox()->setChecked(true);
  Config->SleepBox()->setChecked(true);
  Config->DoubleClickBox()->setChecked(false);
  Config->DockingBox()->setChecked(false);
  Config->HotKey()->SetShortcut(0x6041);
  Config->SetBackgroundColour(0x123456);
  Config->SpellcheckBox()->setChecked(true);
  Config->UserRefDir()->setText(QStringLiteral("/data/mine"));
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);

  EXPECT_EQ(*Notices, 1);
  EXPECT_EQ(Config->result(), QDialog::Accepted);
  EXPECT_TRUE(F.Settings->Get(Setting::TaskBar));
  EXPECT_TRUE(F.Settings->Get(Setting::Sleep));
  EXPECT_EQ(F.Settings->Get(Setting::DoubleClick), 0);
  EXPECT_FALSE(F.Settings->Get(Setting::Docking));
  EXPECT_EQ(F.Settings->Get(Setting::Hotkey), 0x6041);
  EXPECT_EQ(F.Settings->Get(Setting::BackgroundColor), 0x123456);
  EXPECT_TRUE(F.Settings->Get(Setting::UseSpellCheck));
  EXPECT_EQ(F.Settings->Get(Setting::UserRefDir), "/data/mine");
  EXPECT_FALSE(F.Settings->Get(Setting::AutoPopup));
  EXPECT_EQ(F.Settings->Get(Setting::LookupDelay), 4);
  EXPECT_EQ(F.Settings->Get(Setting::GUILanguage), 1033);
  // Nothing was moved: no publication's Order is written.
  EXPECT_EQ(SettingsFile().find("\"Order\""), std::string::npos) << SettingsFile();
}

TEST_F(ConfigTest, CancelAndEscapeWriteNothing) {
  for (const char* Way : {"Cancel", "Escape"}) {
    SCOPED_TRACE(Way);
    Config->Fill();
    const std::string Before = SettingsFile();
    CountNotices();
    Config->SleepBox()->setChecked(!Config->SleepBox()->isChecked());
    Config->HotKey()->SetShortcut(0x4041);
    QTest::mouseClick(Config->SetNotActiveButton(), Qt::LeftButton);
    if (std::string(Way) == "Cancel")
      QTest::mouseClick(Config->CancelButton(), Qt::LeftButton);
    else
      QTest::keyClick(Config.get(), Qt::Key_Escape);
    EXPECT_EQ(Config->result(), QDialog::Rejected);
    EXPECT_EQ(*Notices, 0);
    EXPECT_EQ(SettingsFile(), Before);
    EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  }
}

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
    Config->HotKey()->SetShortcut(0x4043);
    QTest::keyClick(Config->HotKey(), Case.Key, Case.Modifiers);
    EXPECT_EQ(Config->HotKey()->Shortcut(), Case.Expected);
    EXPECT_EQ(Config->HotKey()->text().toStdString(), Case.Text);
  }
  QTest::keyClick(Config->HotKey(), Qt::Key_A, Qt::AltModifier);
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);
  EXPECT_EQ(F.Settings->Get(Setting::Hotkey), 0xC041);
}

TEST_F(ConfigTest, ProductsListsFollowActiveAndOrder) {
  F.Settings->Set("BETA", Setting::DictActive, false);
  F.Settings->Set("ALPHA", Setting::DictOrder, 2);
  F.Settings->Set("GAMMA", Setting::DictOrder, 1);
  F.Lookups->ApplySettings();
  Config->Fill();
  EXPECT_EQ(Shown(*Config->ActiveList()), (std::vector<std::string>{"Gamma", "Alpha"}));
  EXPECT_EQ(Shown(*Config->InactiveList()), (std::vector<std::string>{"Beta"}));
}

TEST_F(ConfigTest, PriorityButtonsWriteEveryOrderAtOnceAndReorderTheNextLookup) {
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
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Config->ActiveList()->setCurrentRow(Case.Row);
    QTest::mouseClick(Case.Higher ? Config->HigherButton() : Config->LowerButton(), Qt::LeftButton);
    EXPECT_EQ(Shown(*Config->ActiveList()), Case.Expected);
    // Before OK: the lookup already follows the new order.
    EXPECT_EQ(NextLookup(), Case.Expected);
  }
  EXPECT_EQ(F.Settings->Get("GAMMA", Setting::DictOrder), 1);
  EXPECT_EQ(F.Settings->Get("BETA", Setting::DictOrder), 2);
  EXPECT_EQ(F.Settings->Get("ALPHA", Setting::DictOrder), 3);
}

TEST_F(ConfigTest, ActivateButtonsAndDropsMoveThePublicationsOfTheNextLookup) {
  // Beta and Gamma to the inactive list by the button.
  for (int I = 0; I < 2; ++I) {
    Config->ActiveList()->setCurrentRow(1);
    QTest::mouseClick(Config->SetNotActiveButton(), Qt::LeftButton);
  }
  EXPECT_EQ(Shown(*Config->InactiveList()), (std::vector<std::string>{"Beta", "Gamma"}));
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha"}));
  EXPECT_FALSE(F.Settings->Get("GAMMA", Setting::DictActive));

  Config->Fill();
  // The inactive list takes nothing from itself... and the active one none of its own
  // items back by the inactive list's drop.
  EXPECT_FALSE(Config->InactiveList()->Drop(*Config->InactiveList(), {}));
  // Both inactive ones dropped onto the active list's first item go before it.
  Config->InactiveList()->selectAll();
  const QRect First = Config->ActiveList()->visualItemRect(Config->ActiveList()->item(0));
  ASSERT_TRUE(Config->ActiveList()->Drop(*Config->InactiveList(), First.center()));
  EXPECT_EQ(Shown(*Config->ActiveList()), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
  EXPECT_EQ(Config->InactiveList()->count(), 0);
  EXPECT_TRUE(Config->OrderChanged());
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));

  // Within the active list: the last one dropped onto the first.
  Config->Fill();
  Config->ActiveList()->clearSelection();
  Config->ActiveList()->item(2)->setSelected(true);
  ASSERT_TRUE(Config->ActiveList()->Drop(*Config->ActiveList(), First.center()));
  // From the active list to the end of the inactive one.
  Config->ActiveList()->clearSelection();
  Config->ActiveList()->item(1)->setSelected(true);
  ASSERT_TRUE(Config->InactiveList()->Drop(*Config->ActiveList(), {-1, -1}));
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);
  EXPECT_EQ(NextLookup(), (std::vector<std::string>{"Alpha", "Gamma"}));
}

TEST_F(ConfigTest, SpellingLanguagesListTheInstalledDictionaries) {
  const std::filesystem::path Folder = F.Temp / "hunspell";
  std::filesystem::create_directories(Folder);
  for (const char* Name : {"de_DE", "en_GB"})
    for (const char* Ext : {".aff", ".dic"}) std::ofstream(Folder / (std::string(Name) + Ext));
  std::ofstream(Folder / "nb_NO.dic");  // without its .aff: not installed
  Config->SpellingFolders = {Folder};
  F.Settings->Set(Setting::SpellcheckLang, "en_GB");
  bool Switched = false;
  Config->OnSpellingChanged = [&] { Switched = true; };
  Config->Fill();
  ASSERT_EQ(Config->SpellingLanguage()->count(), 2);
  EXPECT_EQ(Config->SpellingLanguage()->currentData().toString(), "en_GB");
  Config->SpellingLanguage()->setCurrentIndex(0);
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);
  EXPECT_EQ(F.Settings->Get(Setting::SpellcheckLang), "de_DE");
  EXPECT_TRUE(Switched);
}

TEST_F(ConfigTest, AnOlderSpellingNameShowsItsDictionaryAndStaysAsWritten) {
  const std::filesystem::path Folder = F.Temp / "hunspell";
  std::filesystem::create_directories(Folder);
  for (const char* Name : {"da_DK", "en_GB"})
    for (const char* Ext : {".aff", ".dic"}) std::ofstream(Folder / (std::string(Name) + Ext));
  Config->SpellingFolders = {Folder};
  F.Settings->Set(Setting::SpellcheckLang, "british.adm");
  Config->Fill();
  EXPECT_EQ(Config->SpellingLanguage()->currentData().toString(), "en_GB");
  QTest::mouseClick(Config->OkButton(), Qt::LeftButton);
  EXPECT_EQ(F.Settings->Get(Setting::SpellcheckLang), "british.adm");
}

TEST(ConfigProductsTest, LogosShowAndAPictureThatIsNoneIsLeftOut) {
  test::TViewerFixture F;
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
  EXPECT_EQ(Alpha.availableSizes().front(), QSize(42, 32));
  EXPECT_TRUE(Config.ActiveList()->item(1)->icon().isNull());
}

TEST(ConfigLanguagesTest, TheInterfaceLanguagesAreEnglishAndThoseWithTranslations) {
  test::TViewerFixture F;
  F.Load();
  TfrmConfig Config(*F.Settings, F.Lookups.get(), F.Errors);
  const std::filesystem::path Folder = F.Temp / "translations";
  std::filesystem::create_directories(Folder);
  for (const char* Name : {"quillon_de.qm", "quillon_no.qm", "other_fr.qm", "quillon_.qm"})
    std::ofstream(Folder / Name) << "not a translation";
  Config.TranslationFolder = Folder;
  Config.Fill();
  QStringList Codes;
  for (int I = 0; I < Config.Languages()->count(); ++I)
    Codes << Config.Languages()->item(I)->data(Qt::UserRole).toString();
  EXPECT_EQ(Codes.join(QLatin1Char(',')), "EN,DE,NO");
  EXPECT_EQ(Config.Languages()->item(0)->text(), "English");
  EXPECT_EQ(Config.Languages()->currentRow(), 0);
  // A translation that cannot be loaded leaves the built-in texts in use.
  QTest::mouseClick(Config.Languages()->viewport(), Qt::LeftButton, {},
                    Config.Languages()->visualItemRect(Config.Languages()->item(2)).center());
  QTest::mouseClick(Config.OkButton(), Qt::LeftButton);
  EXPECT_EQ(F.Settings->Get(Setting::GUILanguage), 1033);
}

}  // namespace
}  // namespace quillon
