#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// A file with lone carriage returns (as old Mac editors write) was read as one long
// line and defined no menu; a byte-order mark and blanks around the brackets are
// forgiven as in the program's other ini files.
TEST(CustomMenuTest, LoneCarriageReturnsMadeTheWholeFileOneBadLine) {
  TCustomMenu Menu;
  Menu.LoadFromText(
      "\xEF\xBB\xBF[ MenuItem ]\rMenuText=Mac\r\r# note\r[SubMenuItem1]\rMenuAction=x\rjunk\r",
      "CustomMenu.ini");
  EXPECT_TRUE(Menu.Defined());
  EXPECT_EQ(Menu.Caption(), "Mac");
  ASSERT_EQ(Menu.Count(), 1);
  EXPECT_EQ(Menu.Items(0)->Action, "x");
  const std::vector<std::string> Expected = {"CustomMenu.ini line 7: expected Name=Value"};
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

// A named pipe in the file's place held the start-up for ever, a huge file was read
// whole, and a directory was taken for an empty file.
TEST(CustomMenuTest, WhatIsNoPlainFileOrTooLargeIsReportedWithoutBeingRead) {
  test::TTempDir Temp;
  const auto Path = Temp.Path() / "CustomMenu.ini";
  const auto Check = [&](const char* Name) {
    SCOPED_TRACE(Name);
    TCustomMenu Menu;
    const auto Started = std::chrono::steady_clock::now();
    Menu.Load(Temp.Path());
    EXPECT_LT(std::chrono::steady_clock::now() - Started, std::chrono::seconds(1));
    EXPECT_FALSE(Menu.Defined());
    ASSERT_EQ(Menu.Problems().size(), 1U);
    EXPECT_NE(Menu.Problems()[0].find(Path.string()), std::string::npos) << Menu.Problems()[0];
  };
  {
    test::TFifo Fifo(Path);
    Check("named pipe");
  }
  std::filesystem::remove(Path);
  std::filesystem::create_directory(Path);
  Check("directory");
  std::filesystem::remove(Path);
  std::ofstream(Path) << "[MenuItem]\n";
  std::filesystem::resize_file(Path, std::int64_t{64} * 1024 * 1024);  // sparse
  Check("far larger than any menu");
}

// Every line of a binary file was listed, and the start-up showed them all in one
// dialog taller than the screen.
TEST(CustomMenuTest, ABinaryFileListsAFewOfItsBadLinesAndCountsTheRest) {
  std::string Text;
  for (int I = 0; I < 5000; ++I) Text += std::string("\x01\xFF\x00garbage", 10) + "\n";
  TCustomMenu Menu;
  Menu.LoadFromText(Text, "CustomMenu.ini");
  EXPECT_FALSE(Menu.Defined());
  ASSERT_EQ(Menu.Problems().size(), TCustomMenu::MaxProblemsListed + 1);
  EXPECT_EQ(Menu.Problems().front(), "CustomMenu.ini line 1: expected Name=Value");
  EXPECT_EQ(Menu.Problems().back(),
            "CustomMenu.ini: " + std::to_string(5000 - TCustomMenu::MaxProblemsListed) +
                " more lines skipped");
}

// Two hundred thousand items held the start-up for 20 seconds: a menu takes time
// quadratic in its items to build.
TEST(CustomMenuTest, ItemsBeyondTheMostAMenuCanShowAreLeftOutAndCounted) {
  std::string Text = "[MenuItem]\n";
  const int Written = TCustomMenu::MaxItems + 5;
  for (int N = 1; N <= Written; ++N) Text += "[SubMenuItem" + std::to_string(N) + "]\n";
  TCustomMenu Menu;
  Menu.LoadFromText(Text, "CustomMenu.ini");
  EXPECT_TRUE(Menu.Defined());
  EXPECT_EQ(Menu.Count(), TCustomMenu::MaxItems);
  EXPECT_EQ(Menu.Items(TCustomMenu::MaxItems - 1)->Caption,
            "Menu" + std::to_string(TCustomMenu::MaxItems));
  const std::vector<std::string> Expected = {"CustomMenu.ini: 5 more items left out (at most " +
                                             std::to_string(TCustomMenu::MaxItems) + ")"};
  EXPECT_EQ(Menu.Problems(), Expected);
}

}  // namespace
}  // namespace quillon
