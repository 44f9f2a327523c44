// Our own templates for publications imported from dictd, rendered over what the
// importer's formatter makes of real article layouts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "articles/TemplateManager.h"
#include "publishing/DictdArticleFormatter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Template files live under resources, two directories up from the test data.
const std::string Templates = std::string(QUILLON_TEST_DATA) + "/../../resources/templates/dictd/";

// The entry holds a headword line, five numbered senses, a bracketed source line and an indented
// quotation. Senses 1 and 5 supply the words the short-form test looks for.
const char* const Gcide =
    "House \\House\\, n.; pl. {Houses}. [AS. h[=u]s.]\n"
    "   1. A structure intended or used as a habitation.\n"
    "      [1913 Webster]\n"
    "\n"
    "            Houses are built to live in; not to look on. --Bacon.\n"
    "\n"
    "   2. A building for any purpose; as, a {house} of worship.\n"
    "   3. A family of ancestors.\n"
    "   4. One of the estates of a kingdom.\n"
    "   5. A firm.\n";

// Loads one template file and puts the fragment in the first of three data slots, leaving the
// other two empty, then renders. A load failure, a nonzero result or a logged error fails the
// test, but the page is still returned.
std::string RenderWith(const std::string& File, const std::string& Fragment) {
  TTemplateManager M(0x20002);
  EXPECT_TRUE(M.Load({}, AnsiString(test::ReadFileBytes(Templates + File))));
  M.SetData(std::vector<WideString>{Utf8ToWide(Fragment), u"", u""});
  WideString Html;
  EXPECT_EQ(M.Render(Html), 0);
  EXPECT_TRUE(M.Errors().empty());
  return WideToUtf8(Html);
}

TEST(DictdTemplatesTest, LongFormShowsTheWholeArticle) {
  const std::string Fragment = TDictdArticleFormatter(TDictdStyle::Gcide).Format(Gcide);
  const std::string Page = RenderWith("LongArt.tpl", Fragment);
  // The long template embeds the formatted article whole, bar its last character.
  EXPECT_THAT(Page, HasSubstr(Fragment.substr(0, Fragment.size() - 1)));
  EXPECT_THAT(Page, HasSubstr("<body bgcolor=\"#FFFFFF\">"));
  EXPECT_THAT(Page, Not(HasSubstr("<script")));
}

TEST(DictdTemplatesTest, ShortFormIsAPreview) {
  const std::string Fragment = TDictdArticleFormatter(TDictdStyle::Gcide).Format(Gcide);
  const std::string Page = RenderWith("ShortArt.tpl", Fragment);
  EXPECT_THAT(Page, HasSubstr("<div class=\"hw\">"));
  EXPECT_THAT(Page, HasSubstr("habitation"));
  EXPECT_THAT(Page, Not(HasSubstr("class=\"quote\"")));
  // The preview stops before sense 5 and leaves out the quotation, marking the cut with an
  // ellipsis div.
  EXPECT_THAT(Page, Not(HasSubstr("firm")));
  EXPECT_THAT(Page, HasSubstr("<div class=\"more\">&hellip;</div>"));
  // A short article stays whole.
  const std::string Small =
      TDictdArticleFormatter(TDictdStyle::Generic).Format("cat\n  a small pet\n");
  // An article of one short sense is not cut, so no ellipsis div appears.
  EXPECT_THAT(RenderWith("ShortArt.tpl", Small), Not(HasSubstr("class=\"more\"")));
}

}  // namespace
}  // namespace quillon
