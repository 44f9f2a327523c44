/*
 * Tests accent folding and comparison on Windows-1252 and UTF-16 text, lower-casing, UTF-8 repair,
 * the choice of collation locale, and the wild-card and sorted string lists. The shared
 * AccentTranslator starts with accent::StartupFlags. Tests that change flags use their own
 * TAccentTranslator, so the shared one never changes under other tests.
 */
#include <gtest/gtest.h>

#include "index/AccentTranslator.h"
#include "index/StringLists.h"
#include "platform/Collation.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

// Windows-1252 bytes of the texts below.
const AnsiString AeroCapital = "\xC6r\xF8";  // Ærø
const AnsiString Strasse =
    "Stra\xDF"
    "e";  // Straße

TEST(AccentTranslatorTest, StartupFlagsKeepStrokeRingAndLigatureButFoldSharpS) {
  const auto& Translator = AccentTranslator();
  EXPECT_EQ(Translator.Flags(), accent::StartupFlags);
  EXPECT_EQ(Translator.FoldAccents(AeroCapital, false), AeroCapital);
  // FoldAllAccents folds even the groups the startup flags keep, turning the ligature into two
  // letters.
  EXPECT_EQ(FoldAllAccents(AeroCapital), "AEro");
  EXPECT_EQ(Translator.FoldAccents(Strasse, false), "Strasse");
  EXPECT_EQ(Translator.FoldAccents("\xC9l\xE8ve \xE7\xE0 \x9A\x83", false), "Eleve ca sf");
}

TEST(AccentTranslatorTest, FlagsSwitchGroupsOnAndOff) {
  TAccentTranslator Translator;
  Translator.SetFlags(accent::AllGroups);
  // With every group on, all three letters fold. With flags 0 nothing folds. With only the ring
  // group on, the first letter folds and the second stays as it was.
  EXPECT_EQ(Translator.FoldAccents("\xE5\xE6\xDF", false), "aaess");
  Translator.SetFlags(0);
  EXPECT_EQ(Translator.FoldAccents("\xE5\xE6\xDF\xE9", false), "\xE5\xE6\xDF\xE9");
  Translator.SetFlags(accent::Ring);
  EXPECT_EQ(Translator.FoldAccents("\xE5\xE9", false), "a\xE9");
}

TEST(AccentTranslatorTest, ComparisonsFoldThenCompare) {
  // CompareFolded folds accents and ignores case. CompareFoldedExact folds accents but keeps case,
  // so only the lower-case accented form equals "elan".
  EXPECT_EQ(CompareFolded("\xC9lan", "elan"), 0);       // Élan
  EXPECT_NE(CompareFoldedExact("\xC9lan", "elan"), 0);  // case kept
  EXPECT_EQ(CompareFoldedExact("\xE9lan", "elan"), 0);
  EXPECT_EQ(CompareIgnoreCase("HAUS", "haus"), 0);
  // CompareIgnoreCase ignores case only; an accented letter still differs from the plain one.
  EXPECT_NE(CompareIgnoreCase("h\xE4us", "haus"), 0);  // accents count
  EXPECT_LT(CompareIgnoreCase("abc", "abd"), 0);
  EXPECT_GT(CompareIgnoreCase("b", "A"), 0);
  // Spaces and punctuation are characters, not ignored.
  EXPECT_NE(CompareIgnoreCase("a b", "ab"), 0);
  EXPECT_NE(CompareIgnoreCase("l'a", "la"), 0);
}

TEST(AccentTranslatorTest, WideFoldingDropsApostrophesAndCombiningAcute) {
  // Wide folding removes apostrophes and combining accents as well as precomposed ones.
  EXPECT_EQ(FoldAccentsW(u"l'\u00E9cole"), u"lecole");
  EXPECT_EQ(FoldAccentsW(u"e\u0301lan"), u"elan");
  EXPECT_EQ(FoldAccentsW(u"\u1EA0\u1EB9\u1E63\u00C7\u0192"), u"AesCf");
  // These letters are returned unchanged by wide folding.
  EXPECT_EQ(FoldAccentsW(u"\u00F8\u00E5\u00E6\u00DF\u00D8"), u"\u00F8\u00E5\u00E6\u00DF\u00D8");
  // FoldedEquals folds accents but keeps case, so the capital must match a capital.
  EXPECT_TRUE(FoldedEquals(u"l'\u00C9cole", u"lEcole"));
  EXPECT_FALSE(FoldedEquals(u"l'\u00C9cole", u"lecole"));
}

TEST(AccentTranslatorTest, EightBitRepairsAndLowerCasing) {
  // Only letters are lowered; the non-letter byte in the middle is kept.
  EXPECT_EQ(LowerLatin1("\xC0\xC9\xD7Z"), "\xE0\xE9\xD7z");  // ÀÉ×Z
  // RepairUtf8Latin turns two-byte UTF-8 sequences back into single Windows-1252 bytes.
  EXPECT_EQ(RepairUtf8Latin("\xC3\xA9t\xC3\xA9"), "\xE9t\xE9");
  EXPECT_EQ(RepairUtf8Latin("\xC5\x92uvre \xC5\x93"), "\x8Cuvre \x9C");
  // A lead byte with nothing after it is left as it is.
  EXPECT_EQ(RepairUtf8Latin("end\xC3"), "end\xC3");
}

TEST(AccentTranslatorTest, WideLowerCasingKeepsLoneSurrogatesAndMapsPairs) {
  EXPECT_EQ(LowerCaseW(u"H\u00C4US"), u"h\u00E4us");
  // A surrogate pair is lowered as one code point, and the following letter is untouched.
  EXPECT_EQ(LowerCaseW(u"\U00010400x"), u"\U00010428x");  // Deseret capital long i
  const std::u16string Lone(1, static_cast<char16_t>(0xD801));
  // A lone surrogate cannot be mapped, so it comes back unchanged.
  EXPECT_EQ(LowerCaseW(Lone), Lone);
  EXPECT_TRUE(LowerEquals(u"\u00C9COLE", u"\u00E9cole"));
  EXPECT_FALSE(LowerEquals(u"ecole", u"\u00E9cole"));
}

TEST(CollationTest, LanguageIdentifiersChooseLocales) {
  EXPECT_EQ(TCollation::LocaleOf(1033), "en-US");
  // A bare primary language number maps like its main sublanguage, and an unknown sublanguage
  // falls back to the same locale. 0 gives no locale.
  EXPECT_EQ(TCollation::LocaleOf(9), "en-US");
  EXPECT_EQ(TCollation::LocaleOf(1053), "sv-SE");
  EXPECT_EQ(TCollation::LocaleOf(0x7C09), "en-US");  // unknown sublanguage of English
  EXPECT_EQ(TCollation::LocaleOf(0), "");
  // Swedish orders ä after z; German does not.
  EXPECT_GT(TCollation::ForLanguage(1053).Compare(u"\u00E4", u"z"), 0);
  EXPECT_LT(TCollation::ForLanguage(1031).Compare(u"\u00E4", u"z"), 0);
  // Width and case are ignored.
  EXPECT_EQ(TCollation::ForLanguage(1033).Compare(u"\uFF21bc", u"ABC"), 0);
  const auto& English = TCollation::ForLanguage(1033);
  EXPECT_LT(English.SortKey(u"apple"), English.SortKey(u"Banana"));
  // SortKey ignores case, and SortKeyAnsi on 8-bit text gives the same key as the wide form.
  EXPECT_EQ(English.SortKey(u"HOUSE"), English.SortKeyAnsi("house"));
}

TEST(StringListsTest, WildCardsMatchWithBackTracking) {
  // Patterns are comma-separated. IndexOfMatch returns the first matching pattern's index, or -1
  // when none matches.
  const TWildCardStrings Patterns("*ing,un*");
  EXPECT_EQ(IndexOfMatch(Patterns, "unable", false), 1);
  // "singing" matches "*ing" only if the star backtracks past the first "ing".
  EXPECT_EQ(IndexOfMatch(Patterns, "singing", false), 0);
  EXPECT_EQ(IndexOfMatch(Patterns, "sing", false), 0);
  // The third argument true ignores case; with false, "UNABLE" matches nothing.
  EXPECT_EQ(IndexOfMatch(Patterns, "UNABLE", true), 1);
  EXPECT_EQ(IndexOfMatch(Patterns, "UNABLE", false), -1);
  EXPECT_TRUE(MatchesWildCard("a?c*x", "abcdddx", false));
  EXPECT_FALSE(MatchesWildCard("a?c*x", "abcdddy", false));
  EXPECT_TRUE(MatchesWildCard("*", "", false));
  // A pattern must cover the whole text, so a longer text fails.
  EXPECT_FALSE(MatchesWildCard("abc", "abcd", false));
}

TEST(StringListsTest, ObjectSortedStringsKeepNumberOrderAndTheirDuplicatePolicy) {
  TObjectSortedStrings List;
  List.AddObject("nine", 9);
  List.AddObject("three", 3);
  List.AddObject("seven", 7);
  // The list is kept in object-number order, not text order, so 3 comes first.
  EXPECT_EQ(List[0].Text, "three");
  EXPECT_EQ(List.IndexOfObject(7), 1);
  EXPECT_EQ(List.IndexOfObject(8), -1);
  // By default a repeated number is not added; the call returns the existing entry's index, 1.
  EXPECT_EQ(List.AddObject("again", 7), 1);
  EXPECT_EQ(List.Count(), 3);
  List.SetDuplicates(TDuplicates::Error);
  EXPECT_THROW(List.AddObject("again", 7), EQuillonException);
  List.SetDuplicates(TDuplicates::Accept);
  List.AddObject("again", 7);
  EXPECT_EQ(List.Count(), 4);
  // Add with no number lands at index 0.
  EXPECT_EQ(List.Add("bare"), 0);
}

TEST(StringListsTest, SortedListsFindEveryEntry) {
  TCaseSensitiveStrings Exact;
  for (const char* T : {"b", "B", "a", "A"}) Exact.Add(AnsiString(std::string_view(T)));
  Exact.Sort();
  std::int32_t Index = -1;
  EXPECT_TRUE(Exact.Find("a", Index));
  EXPECT_EQ(Exact.Items()[static_cast<std::size_t>(Index)], "a");
  EXPECT_FALSE(Exact.Find("C", Index));
  // On a miss, Find sets Index to where the text would be inserted.
  EXPECT_EQ(Index, 2);

  TCaseSensitiveWideStrings Wide;
  for (const char16_t* T : {u"Haus", u"haus", u"H\u00E4us", u"apfel"}) Wide.Add(T);
  Wide.Sort();
  for (const auto& Item : std::vector<WideString>(Wide.Items())) {
    EXPECT_TRUE(Wide.Find(Item, Index));
  }
  // The wide list is case-sensitive, so "HAUS" finds nothing although "Haus" is present.
  EXPECT_FALSE(Wide.Find(u"HAUS", Index));
}

}  // namespace
}  // namespace quillon
