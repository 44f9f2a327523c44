#include <gtest/gtest.h>

#include <fstream>

#include "app/ProgramWindows.h"
#include "base/ErrorHandler.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

TEST(ProgramWindowsTest, HelpOpensTheLanguagesPageTheFoldersOrTheAddress) {
  test::TTempDir Temp;
  const std::filesystem::path Help = Temp / "Help";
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
    std::filesystem::remove(Temp / "settings.reg");
    TErrorHandler Errors;
    TQuillonSettings Settings("Software\\Quillon\\Settings\\",
                              std::make_unique<TRegistryStore>(Temp / "settings.reg"),
                              Temp / "quillon", Errors);
    Settings.Set(Setting::GUILanguage, Case.Language);
    Settings.Set(Setting::HelpLocal, Case.Local);
    if (Case.Path != nullptr) Settings.Set(Setting::HelpPath, Case.Path);
    EXPECT_EQ(HelpAddress(Settings).toString().toStdString(), Case.Expected);
  }
}

}  // namespace
}  // namespace quillon
