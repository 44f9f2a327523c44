/*
 * Drives the program windows from two sides: a whole engine, and the help-address function fed
 * settings directly. The first test starts an engine over a temporary folder that holds its own
 * language list, data folder and registry-style settings file. It swaps the windows' URL opener
 * for a recorder, so the tray's shift-click and the viewer's web-site item can be checked without
 * a browser. It then changes the web-site setting between clicks. The second test runs a table of
 * language, local-help and help-path cases through HelpAddress.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <fstream>
#include <vector>

#include "app/ProgramWindows.h"
#include "app/ViewerCommands.h"
#include "base/ErrorHandler.h"
#include "base/SharedData.h"
#include "engine/Engine.h"
#include "platform/RegistryStore.h"
#include "support/OffscreenApplication.h"
#include "support/TestSupport.h"
#include "ui/CustomMenu.h"
#include "ui/TrayIcon.h"
#include "ui/frmViewer.h"

namespace quillon {
namespace {

using test::OffscreenApplication;

TEST(ProgramWindowsTest, TheTraysShiftClickAndTheWebSiteButtonOpenTheWebSiteSetting) {
  OffscreenApplication();
  test::TTempDir Temp;
  // The language list and the Data folder are written before the engine is built, so that starting
  // it finds them in the temporary folder.
  std::ofstream(Temp / "LangConf.ini") << "[Languages]\r\n09=English\r\n";
  std::filesystem::create_directories(Temp / "Data");
  TEngineOptions Options =
      TEngineOptions::ForProgram(Temp / "quillon", TSharedData::PathIn(Temp.Path().string()));
  // The machine data path and the settings are both redirected into the temporary folder, so the
  // test writes only to settings.reg there.
  Options.MachineDataPath = [&Temp](TErrorHandler&) { return (Temp / "Data").string(); };
  Options.MakeSettings = [&Temp](TErrorHandler& Errors) {
    return std::make_unique<TQuillonSettings>(
        "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(Temp / "settings.reg"),
        Temp / "quillon", Errors);
  };
  TEngine Engine(std::move(Options));
  // CreateSettings runs before Start, and each is asserted, because the window objects below need
  // both the settings and a running engine.
  ASSERT_TRUE(Engine.CreateSettings());
  ASSERT_TRUE(Engine.Start());
  {
    // The windows live in an inner block, so they are destroyed before Engine.Stop runs at the
    // end.
    TfrmViewer Viewer(Engine.Settings(), Engine.SharedData(), &Engine.Errors());
    TViewerCommands Commands(Viewer, Engine, [] {});
    const TCustomMenu CustomMenu;
    TProgramWindows Windows(Viewer, Engine, Commands, CustomMenu, {}, [] {});
    std::vector<std::string> Opened;
    // The recorder reports success and appends each address in click order, so the expected vector
    // also checks the order of the two paths.
    Windows.OpenUrl = [&Opened](const QUrl& Address) {
      Opened.push_back(Address.toString().toStdString());
      return true;
    };
    // A Trigger click with Shift held on the tray, then the viewer's web-site item, each open the
    // default address once, giving two equal entries.
    Windows.Tray().Clicked(QSystemTrayIcon::Trigger, Qt::ShiftModifier);
    Viewer.WebSiteItem()->trigger();
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://quillon.org/", "https://quillon.org/"}));

    // A changed address reaches both at the next click.
    Opened.clear();
    Engine.Settings()->Set(Setting::WebSite, std::string("https://example.org/quillon/"));
    // This time the viewer goes first, so the expected pair shows that neither path keeps the
    // address it used on its earlier click.
    Viewer.WebSiteItem()->trigger();
    Windows.Tray().Clicked(QSystemTrayIcon::Trigger, Qt::ShiftModifier);
    EXPECT_EQ(Opened, (std::vector<std::string>{"https://example.org/quillon/",
                                                "https://example.org/quillon/"}));
  }
  // Stop comes only after the block above has destroyed the viewer, commands and windows that
  // refer to the engine.
  Engine.Stop();
}

TEST(ProgramWindowsTest, HelpOpensTheLanguagesPageTheFoldersOrTheAddress) {
  test::TTempDir Temp;
  const std::filesystem::path Help = Temp / "Help";
  // Only language 1044 gets a page of its own, in a folder named by its number; the English case
  // expects the index page directly in the Help folder.
  std::filesystem::create_directories(Help / "1044");
  std::ofstream(Help / "1044" / "index.html") << "<p>norsk</p>";
  struct TCase {
    const char* Name;
    std::int32_t Language;
    bool Local;
    const char* Path;  // nullptr: the default
    std::string Expected;
  } Cases[] = {
      {"English: the folder's page", 1033, true, nullptr,
       "file://" + (Help / "index.html").string()},
      {"a language with its own page", 1044, true, nullptr,
       "file://" + (Help / "1044" / "index.html").string()},
      {"a folder of the user's", 1033, true, "/srv/help", "file:///srv/help/index.html"},
      {"help on the web", 1044, false, nullptr, RemoteHelpAddress},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The settings file is removed before each case, so a value set in an earlier case, such as
    // HelpPath, cannot carry into the next.
    std::filesystem::remove(Temp / "settings.reg");
    TErrorHandler Errors;
    TQuillonSettings Settings("Software\\Quillon\\Settings\\",
                              std::make_unique<TRegistryStore>(Temp / "settings.reg"),
                              Temp / "quillon", Errors);
    Settings.Set(Setting::GUILanguage, Case.Language);
    Settings.Set(Setting::HelpLocal, Case.Local);
    // HelpPath is set only when the case gives one; without it the default leads to the Help
    // folder, as the first two cases expect.
    if (Case.Path != nullptr) Settings.Set(Setting::HelpPath, Case.Path);
    // With HelpLocal false the result is RemoteHelpAddress even for 1044, which has a local page;
    // a user folder /srv/help becomes a file URL to index.html inside it.
    EXPECT_EQ(HelpAddress(Settings).toString().toStdString(), Case.Expected);
  }
}

}  // namespace
}  // namespace quillon
