/*
 * Checks the error-text helpers, where "%%" becomes "%" and an unknown code gets a generic text.
 * It also checks EqlFileException's list of places, which keeps its order and is written one place
 * per line, each line ending in "\r\n".
 */
#include <gtest/gtest.h>

#include "platform/Exceptions.h"

namespace quillon {
namespace {

TEST(ExceptionsTest, TemplatesAndTheDefaultText) {
  EXPECT_EQ(FormatErrorText(22105, "LangConf.ini"), "File not found (LangConf.ini).");
  EXPECT_EQ(ErrorText(22906), "An error was raised with code: 22906");
  EXPECT_EQ(FormatOne("100 %% of %s", "x"), "100 % of x");
}

TEST(ExceptionsTest, PlacesAccumulateAndCanBeReplaced) {
  EqlFileException E(22101, "", 0, "TCompressedFile.GetBlockOffset", "bad");
  E.AddPlace("TCompressedFile.Read");
  EXPECT_EQ(E.PlacesText(), "TCompressedFile.GetBlockOffset\r\nTCompressedFile.Read\r\n");
  E.SetPlaces("a\r\nb\nc");
  EXPECT_EQ(E.Places(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_STREQ(E.ClassName(), "EqlFileException");
}

}  // namespace
}  // namespace quillon
