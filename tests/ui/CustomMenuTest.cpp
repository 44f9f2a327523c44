#include <gtest/gtest.h>

#include <fstream>

#include "support/TestSupport.h"
#include "ui/CustomMenu.h"

namespace quillon {
namespace {

TEST(CustomMenuTest, ItemsStopAtTheFirstGapAndMissingCaptionsAreNumbered) {
  TCustomMenu Menu;
  Menu.LoadFromText(
      "; my links\r\n"
      "[MenuItem]\r\n"
      "MenuText = Links\r\n"
      "[SubMenuItem1]\r\n"
      "MenuAction=https://example.org/\r\n"
      "[submenuitem3]\r\n"
      "MenuText=Never shown\r\n");
  EXPECT_TRUE(Menu.Defined());
  EXPECT_EQ(Menu.Caption(), "Links");
  ASSERT_EQ(Menu.Count(), 1);
  EXPECT_EQ(Menu.Items(0)->Caption, "Menu1");
  EXPECT_EQ(Menu.Items(0)->Action, "https://example.org/");
  EXPECT_EQ(Menu.Items(1), nullptr);
  EXPECT_EQ(Menu.Items(-1), nullptr);
  EXPECT_TRUE(Menu.Problems().empty());
}

TEST(CustomMenuTest, BadLinesAreReportedWithTheirNumbersAndSkipped) {
  TCustomMenu Menu;
  Menu.LoadFromText(
      "stray=before any section\n"
      "[MenuItem]\n"
      "MenuText=Tools\n"
      "[SubMenuItem1\n"
      "MenuText=Editor\n"
      "[SubMenuItem1]\n"
      "just words\n"
      "=no name\n"
      "MenuText=Editor\n"
      "MenuAction=/usr/bin/editor\n",
      "CustomMenu.ini");
  EXPECT_TRUE(Menu.Defined());
  ASSERT_EQ(Menu.Count(), 1);
  EXPECT_EQ(Menu.Items(0)->Caption, "Editor");
  EXPECT_EQ(Menu.Items(0)->Action, "/usr/bin/editor");
  const std::vector<std::string> Expected = {
      "CustomMenu.ini line 1: a value outside any section",
      "CustomMenu.ini line 4: a section name must stand in brackets",
      "CustomMenu.ini line 5: a value outside any section",
      "CustomMenu.ini line 7: expected Name=Value",
      "CustomMenu.ini line 8: expected Name=Value",
  };
  EXPECT_EQ(Menu.Problems(), Expected);
}

TEST(CustomMenuTest, AFolderWithoutTheFileOrTheSectionDefinesNoMenu) {
  test::TTempDir Temp;
  TCustomMenu Menu;
  Menu.Load(Temp.Path());
  EXPECT_FALSE(Menu.Defined());
  EXPECT_EQ(Menu.Caption(), "Custom Menu");
  std::ofstream(Temp.Path() / "CustomMenu.ini") << "[SubMenuItem1]\nMenuText=A\n";
  Menu.Load(Temp.Path());
  EXPECT_FALSE(Menu.Defined());
  std::ofstream(Temp.Path() / "CustomMenu.ini") << "[MenuItem]\n[SubMenuItem1]\nMenuText=A\n";
  Menu.Load(Temp.Path());
  EXPECT_TRUE(Menu.Defined());
  EXPECT_EQ(Menu.Count(), 1);
}

}  // namespace
}  // namespace quillon
