#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Collation.h"

namespace quillon {
namespace {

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

}  // namespace
}  // namespace quillon
