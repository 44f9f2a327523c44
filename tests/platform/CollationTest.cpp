#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/Collation.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

// Language identifiers whose collations tailor the Latin letters in the ways that could
// trip the byte tables: contractions ("aa", "ch", "ll", "cs", "dz"), expansions, the
// dotless i, phone-book umlauts.
constexpr std::uint32_t TailoredLanguages[] = {
    1033,   // English (the root order)
    1030,   // Danish: "aa" sorts as the ring a
    1034,   // Spanish, traditional: "ch" and "ll" are letters
    1038,   // Hungarian: "cs", "dzs", "ssz" and their doubled forms
    1051,   // Slovak: "ch"
    1055,   // Turkish: dotted and dotless i
    1106,   // Welsh: "ff", "ll", "rh", "th"
    66567,  // German phone book: the umlauts as "ae", "oe", "ue"
};

class TCodePageScope {
 public:
  explicit TCodePageScope(const std::string& Name) : FBefore(AnsiCodePage()) {
    SetAnsiCodePage(Name);
  }
  ~TCodePageScope() { SetAnsiCodePage(FBefore); }
  TCodePageScope(const TCodePageScope&) = delete;
  TCodePageScope& operator=(const TCodePageScope&) = delete;

 private:
  std::string FBefore;
};

TEST(CollationTest, SharpSEqualsDoubleSAsWindowsComparesIt) {
  const AnsiString Strasse =
      "Stra\xDF"
      "e";
  const struct {
    const char* Name;
    AnsiString Other;
  } Equal[] = {
      {"lower case", "strasse"},
      {"upper case", "STRASSE"},
      {"written with ss", "Strasse"},
      {"sharp s in lower case",
       "stra\xDF"
       "e"},
  };
  for (const std::uint32_t Language : {1033U, 1031U, 66567U, 9U}) {
    const TCollation& Collation = TCollation::ForLanguage(Language);
    for (const auto& C : Equal) {
      SCOPED_TRACE(std::string(C.Name) + " in " + std::to_string(Language));
      EXPECT_EQ(Collation.CompareAnsi(Strasse, C.Other), 0);
      EXPECT_EQ(Collation.SortKeyAnsi(Strasse), Collation.SortKeyAnsi(C.Other));
    }
    // Still a place in the order like any other text.
    EXPECT_LT(Collation.CompareAnsi(Strasse, "strassen"), 0);
    EXPECT_GT(Collation.CompareAnsi(Strasse, "strass"), 0);
    EXPECT_LT(Collation.CompareAnsi("stra\xDF", "strasse"), 0);
  }
  const TCollation& English = TCollation::ForLanguage(1033);
  EXPECT_EQ(English.Compare(u"Stra\u00DFe", u"STRASSE"), 0);
  EXPECT_EQ(English.Compare(u"STRA\u1E9EE", u"strasse"), 0);  // the capital sharp s
  EXPECT_EQ(English.SortKey(u"Stra\u00DFe"), English.SortKeyAnsi("strasse"));
}

// Every byte, every pair of letters and of the bytes above ASCII (where the contractions
// and expansions are), and random texts over the bytes that the tailorings above treat
// specially, with their variants: texts that compare equal must share their primary
// hash, however each of them is hashed (through the table or the collator).
TEST(CollationTest, TextsThatCompareEqualShareTheirPrimaryHash) {
  const std::string Alphabet =
      "aAbBcChHlLsSyYzZdDgGnNtTeEiIoOuUfFrRw\xE5\xC5\xE6\xC6\xDF\xF8\xD8\xE4\xC4\xF6\xD6\xFC"
      "\xDC\xE9\xC9\xF1\xFD\x99\x85\x9C\x8C\xAD\x01\xB7-' .";
  for (const std::string CodePage : {"windows-1252", "UTF-8"}) {
    const TCodePageScope Scope(CodePage);
    for (const std::uint32_t Language : TailoredLanguages) {
      SCOPED_TRACE(CodePage + " " + std::to_string(Language));
      const TCollation& Collation = TCollation::ForLanguage(Language);
      const auto Hash = Collation.PrimaryHasherAnsi();
      std::map<std::string, std::pair<std::uint64_t, std::string>> First;
      int Failures = 0;
      auto Check = [&](const std::string& Text) {
        const auto [At, Made] =
            First.try_emplace(Collation.SortKeyAnsi(AnsiString(Text)), Hash(Text), Text);
        if (!Made && At->second.first != Hash(Text) && ++Failures <= 5)
          ADD_FAILURE() << "equal texts hash apart: "
                        << testing::PrintToString(AnsiString(At->second.second)) << " and "
                        << testing::PrintToString(AnsiString(Text));
      };
      if (CodePage == "windows-1252") {
        std::string Pairable = "-' .\x01";
        for (int Byte = 0; Byte < 256; ++Byte) {
          Check(std::string(1, static_cast<char>(Byte)));
          if (Byte >= 0x80 || std::isalpha(Byte) != 0) Pairable += static_cast<char>(Byte);
        }
        for (const char A : Pairable)
          for (const char B : Pairable) Check(std::string{A, B});
      }
      std::mt19937 Random(Language);
      for (int N = 0; N < 4000; ++N) {
        std::string Text;
        const auto Length = 1 + Random() % 7;
        for (std::uint32_t I = 0; I < Length; ++I) Text += Alphabet[Random() % Alphabet.size()];
        Check(Text);
        // The same text in other case, with a soft hyphen and sharp s for ss.
        std::string Variant;
        for (std::size_t I = 0; I < Text.size(); ++I) {
          const char C = Text[I];
          if (Random() % 4 == 0) Variant += '\xAD';
          if (C == 's' && I + 1 < Text.size() && Text[I + 1] == 's' && Random() % 2 == 0) {
            Variant += '\xDF';
            ++I;
          } else {
            Variant += (C >= 'a' && C <= 'z' && Random() % 2 == 0) ? static_cast<char>(C - 32) : C;
          }
        }
        Check(Variant);
      }
      EXPECT_EQ(Failures, 0);
    }
  }
}

TEST(CollationTest, DifferentWordsSeldomShareAPrimaryHash) {
  // Ten thousand distinct words in the shape of a word list: a degenerate hash would
  // still keep equal texts together, but would make every miss read many headwords.
  const std::string Letters = "abcdefghijklmnopqrstuvwxyz";
  std::mt19937 Random(11);
  std::set<std::string> Words;
  while (Words.size() < 10000) {
    std::string Word;
    const auto Length = 3 + Random() % 9;
    for (std::uint32_t I = 0; I < Length; ++I) Word += Letters[Random() % 26];
    Words.insert(Word);
  }
  const auto Hash = TCollation::ForLanguage(1033).PrimaryHasherAnsi();
  std::set<std::uint64_t> Top20;  // the buckets of a table of a million headwords
  for (const auto& Word : Words) Top20.insert(Hash(Word) >> 44);
  EXPECT_GT(Top20.size(), Words.size() * 99 / 100);
}

}  // namespace
}  // namespace quillon
