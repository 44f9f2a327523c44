/*
 * Tests TqlHistory, the list of lookups that back and forward navigation walks through. A lookup
 * made after going back drops the entries ahead of the current one. A lookup equal to the last
 * entry is not added again. A size bound drops the oldest entries. GoTo clamps its index, a
 * cleared flag lets Back show the current entry once more, and MenuEntry maps positions in the
 * back menu to indices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "references/History.h"

namespace quillon {
namespace {

// Collects the entry texts in index order, so a test can compare the whole list at once.
std::vector<WideString> Texts(const TqlHistory& History) {
  std::vector<WideString> Result;
  Result.reserve(static_cast<std::size_t>(History.Count()));
  for (std::int32_t I = 0; I < History.Count(); ++I) Result.push_back(History.Items(I).Text());
  return Result;
}

// Only the word and the context vary. The other AddLookup arguments are always 0, 0 and empty, so
// lookups made through this helper differ only in those two texts.
void Look(TqlHistory& History, const WideString& Word, const WideString& Context = {}) {
  History.AddLookup(Word, Context, 0, 0, {});
}

TEST(HistoryTest, ANewLookupAfterGoingBackDropsTheEntriesAhead) {
  TqlHistory History;
  for (const auto* Word : {u"A", u"B", u"C"}) Look(History, Word);
  History.Back();
  History.Back();
  EXPECT_EQ(History.Current()->Text(), u"A");
  EXPECT_TRUE(History.IsAtStart());
  // B and C lie ahead of the current entry A, so they are dropped before D is appended.
  Look(History, u"D");
  EXPECT_EQ(Texts(History), (std::vector<WideString>{u"A", u"D"}));
  EXPECT_EQ(History.CurrentIndex(), 1);
  EXPECT_TRUE(History.IsAtEnd());
}

TEST(HistoryTest, RevisitingKeepsOneEntryOnlyForTheSameLookup) {
  TqlHistory History;
  Look(History, u"house", u"a house");
  // The same word and context as the last entry: no second entry is added.
  Look(History, u"house", u"a house");
  EXPECT_EQ(History.Count(), 1);
  Look(History, u"house", u"the house");
  EXPECT_EQ(History.Count(), 2);
  // Only the case of the word differs, and that already makes a new entry, so the comparison is
  // case-sensitive.
  Look(History, u"House", u"the house");
  EXPECT_EQ(History.Count(), 3);
  // The same texts as the previous lookup but a different fourth argument still make a new entry.
  History.AddLookup(u"House", u"the house", 0, 4, {});
  EXPECT_EQ(History.Count(), 4) << "another position is another lookup";
  History.AddLookup(u"House", u"the house", 0, 4, "9");
  EXPECT_EQ(History.Count(), 5) << "another language filter is another lookup";
  // Only the last entry is compared: an older equal one stays where it is.
  Look(History, u"house", u"a house");
  EXPECT_EQ(History.Count(), 6);
}

TEST(HistoryTest, TheBoundDropsTheOldestAndKeepsTheCurrentEntry) {
  TqlHistory History;
  // Fifty lookups, w0 to w49, with no SetMaxItems call.
  for (int I = 0; I < 50; ++I) Look(History, u"w" + Utf8ToWide(std::to_string(I)));
  EXPECT_EQ(History.Count(), 50);
  // The 51st lookup keeps the count at 50 and drops w0, so the bound in force here is 50.
  Look(History, u"new");
  EXPECT_EQ(History.Count(), 50);
  EXPECT_EQ(History.Items(0).Text(), u"w1");
  EXPECT_EQ(History.Current()->Text(), u"new");
  EXPECT_EQ(History.CurrentIndex(), 49);

  History.GoTo(10);
  // The five kept entries are the newest: w46, w47, w48, w49 and new. The current entry w10 is
  // among the dropped ones.
  History.SetMaxItems(5);
  EXPECT_EQ(History.Count(), 5);
  EXPECT_EQ(History.Items(0).Text(), u"w46");
  ASSERT_NE(History.Current(), nullptr) << "a dropped current entry leaves the oldest current";
  EXPECT_EQ(History.Current()->Text(), u"w46");
  History.SetMaxItems(0);
  // Adding x0 first drops the entries ahead of the current w46, which are w47, w48, w49 and new.
  // That leaves w46 plus the 60 new entries, which is 61.
  for (int I = 0; I < 60; ++I) Look(History, u"x" + Utf8ToWide(std::to_string(I)));
  EXPECT_EQ(History.Count(), 61) << "0 means unbounded (the entries ahead of w46 went first)";
}

TEST(HistoryTest, AfterClearingBackShowsTheCurrentEntryAgain) {
  TqlHistory History;
  // A history that has never had an entry reports itself as cleared.
  EXPECT_TRUE(History.Cleared());
  EXPECT_TRUE(History.IsAtStart()) << "an empty history is at its start";
  Look(History, u"A");
  EXPECT_FALSE(History.Cleared());
  EXPECT_TRUE(History.IsAtStart());
  // After SetCleared(true), Back can show A again, so MenuEntry(1) gives its index 0 instead of
  // -1.
  History.SetCleared(true);
  EXPECT_FALSE(History.IsAtStart()) << "Back can show the entry again";
  EXPECT_EQ(History.MenuEntry(1), 0);
  History.Back();
  // Back resets the cleared flag, and nothing is left behind the current entry.
  EXPECT_FALSE(History.Cleared());
  EXPECT_EQ(History.Current()->Text(), u"A");
  EXPECT_TRUE(History.IsAtStart());
  EXPECT_EQ(History.MenuEntry(1), -1);
}

TEST(HistoryTest, GoToClampsAndNavigationStopsAtTheEnds) {
  TqlHistory History;
  // On an empty history, GoTo leaves no current entry.
  History.GoTo(3);
  EXPECT_EQ(History.Current(), nullptr);
  for (const auto* Word : {u"A", u"B", u"C"}) Look(History, Word);
  // An index past the end clamps to the last entry (2), and a negative index clamps to the first
  // (0).
  History.GoTo(99);
  EXPECT_EQ(History.Current()->Text(), u"C");
  History.GoTo(-4);
  EXPECT_EQ(History.Current()->Text(), u"A");
  History.Back();
  EXPECT_EQ(History.Current()->Text(), u"A");
  History.Forward();
  History.Forward();
  History.Forward();
  EXPECT_EQ(History.Current()->Text(), u"C");
  // With the current index at 2, MenuEntry(n) gives 2 - n, the index n steps back, and -1 once
  // that passes the first entry.
  EXPECT_EQ(History.MenuEntry(1), 1);
  EXPECT_EQ(History.MenuEntry(2), 0);
  EXPECT_EQ(History.MenuEntry(3), -1);
}

}  // namespace
}  // namespace quillon
