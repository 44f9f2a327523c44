// The small windows: About, the colophon, the progress message and the custom menu in
// the viewer's menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTextDocument>

#include "ui/CustomMenu.h"
#include "ui/CustomMenuView.h"
#include "ui/SimpleMessageFrm.h"
#include "ui/UiFixture.h"
#include "ui/frmAbout.h"
#include "ui/frmKolofon.h"
#include "ui/frmSplash.h"

namespace quillon {
namespace {

TEST(SmallWindowsTest, AboutShowsTheBuildSystemsVersionAndLeavesOutWhatIsMissing) {
  test::Application();
  // ProgramBuild must begin with the version and a dot, and the version label must end with the
  // version itself.
  TfrmAbout About(ProgramVersion(), ProgramBuild());
  EXPECT_EQ(About.windowTitle(), "About Quillon...");
  EXPECT_TRUE(About.VersionLabel()->text().startsWith("Version "));
  EXPECT_TRUE(About.VersionLabel()->text().endsWith(ProgramVersion()));
  EXPECT_TRUE(ProgramBuild().startsWith(ProgramVersion() + "."));
  // The build label starts at least 10 pixels right of the version label's right edge.
  EXPECT_GE(About.BuildLabel()->x(), About.VersionLabel()->geometry().right() + 10)
      << "the build line never covers the version line";

  // An empty version and build give empty labels, not a lone "Version ".
  TfrmAbout Bare({}, {});
  EXPECT_TRUE(Bare.VersionLabel()->text().isEmpty());
  EXPECT_TRUE(Bare.BuildLabel()->text().isEmpty());
}

TEST(SmallWindowsTest, TheColophonComesThroughTheResolverAtItsInternalAddress) {
  test::Application();
  std::vector<std::string> Asked;
  // Records every address asked for, and answers only those containing /KOLOFON/ without NONE.
  const auto Resolve = [&](const std::string& Url) -> std::optional<TResolvedResource> {
    Asked.push_back(Url);
    if (Url.find("/KOLOFON/") == std::string::npos || Url.find("NONE") != std::string::npos)
      return std::nullopt;
    // The body holds a lone byte \xE9 rather than UTF-8, yet the plain text checked below must
    // read équipe.
    return TResolvedResource{"<p>Made by \xE9quipe</p>", "text/html"};
  };
  TfrmKolofon Window;
  ASSERT_TRUE(Window.Load(Resolve, "AAA"));
  // The colophon is asked for at the internal root, then the publication ID, then /KOLOFON/.
  EXPECT_EQ(Asked.front(), "mk:@Quillon::AAA/KOLOFON/");
  // The view's base is that same address, so relative links in the colophon resolve against it.
  EXPECT_EQ(Window.View()->Base(), "mk:@Quillon::AAA/KOLOFON/");
  EXPECT_EQ(Window.View()->document()->toPlainText().trimmed(),
            QString::fromUtf8("Made by équipe"));

  TfrmKolofon Empty;
  // When the resolver finds nothing, Load returns false and the view stays empty.
  EXPECT_FALSE(Empty.Load(Resolve, "NONE"));
  EXPECT_TRUE(Empty.View()->document()->toPlainText().isEmpty());
}

TEST(SmallWindowsTest, TheSplashAppearsOnlyOnceStartUpTakesLongerThanAMoment) {
  test::Application();
  // With 60000 a status update never shows the splash, while with 0 the first status does. In both
  // cases the status also becomes the window title.
  TfrmSplash Quick(60000);
  Quick.SetStatus("Starting up");
  EXPECT_TRUE(Quick.isHidden()) << "a quick start never shows it";
  EXPECT_EQ(Quick.windowTitle(), "Starting up");
  TfrmSplash Slow(0);
  EXPECT_TRUE(Slow.isHidden());
  Slow.SetStatus("Indexing reference files...");
  EXPECT_TRUE(Slow.isVisible());
  EXPECT_EQ(Slow.windowTitle(), "Indexing reference files...");
}

TEST(SmallWindowsTest, TheProgressMessageIgnoresPositionsBeyondItsMaximum) {
  test::Application();
  std::unique_ptr<TSimpleMessageFrm> Window(ShowProgressMessage(nullptr, "Please wait"));
  EXPECT_EQ(Window->Message()->text(), "Please wait");
  EXPECT_TRUE(Window->isVisible());
  // With a maximum of 3, position 2 is taken and position 4 is ignored, so the bar stays at 2.
  SetProgressMax(*Window, 3);
  SetProgress(*Window, 2);
  SetProgress(*Window, 4);
  EXPECT_EQ(Window->ProgressBar()->value(), 2);
}

TEST(SmallWindowsTest, TheCustomMenuRunsOnlyTheActionsOfItsFile) {
  test::Application();
  TCustomMenu Custom;
  // The text defines one top item, Tools, and two sub-items. Only the first sub-item has a
  // MenuAction.
  Custom.LoadFromText(
      "[MenuItem]\nMenuText=Tools\n[SubMenuItem1]\nMenuText=Site\nMenuAction=https://example.org/\n"
      "[SubMenuItem2]\nMenuText=Nothing\n");
  QMenu Popup;
  QAction* Configure = Popup.addAction("Configure");
  std::vector<std::string> Opened;
  // The callback records each action it is given instead of opening it, and returns true.
  QAction* Added = AddCustomMenu(Popup, Configure, Custom, [&](const std::string& Action) {
    Opened.push_back(Action);
    return true;
  });
  ASSERT_NE(Added, nullptr);
  EXPECT_EQ(Added->text(), "Tools");
  // The custom menu is inserted before the Configure item, not after it.
  EXPECT_LT(Popup.actions().indexOf(Added), Popup.actions().indexOf(Configure));
  const auto Items = Added->menu()->actions();
  ASSERT_EQ(Items.size(), 2);
  // Both items are triggered, but only the one with an action reaches the callback.
  Items[0]->trigger();
  Items[1]->trigger();
  EXPECT_EQ(Opened, std::vector<std::string>{"https://example.org/"});

  TCustomMenu Undefined;
  // A menu with nothing loaded adds no item and returns nullptr.
  EXPECT_EQ(AddCustomMenu(Popup, Configure, Undefined), nullptr);
  // Text that is neither an address nor an existing file is never run.
  EXPECT_FALSE(OpenCustomMenuAction("rm -rf /tmp/x"));
  EXPECT_FALSE(OpenCustomMenuAction("relative/program"));
}

}  // namespace
}  // namespace quillon
