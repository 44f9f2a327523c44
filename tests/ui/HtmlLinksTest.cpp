/*
 * Tests the link helpers the HTML views rely on. Relative addresses are resolved against a base
 * without climbing above its root, and a base, root and scheme are split from an address. A legacy
 * internal prefix is rewritten, and trailing whitespace is trimmed. The last test decides which
 * addresses may be handed outside the program. Each check is a fixed input with its expected
 * output.
 */
#include <gtest/gtest.h>

#include "ui/HtmlLinks.h"

namespace quillon {
namespace {

TEST(HtmlLinksTest, RelativeLinksResolveAgainstTheBaseWithinItsRoot) {
  struct TCase {
    const char* Base;
    const char* Url;
    const char* Expected;
  };
  // With the base mk:@Quillon::REF/ARTID/, "../../../x" goes from ARTID up to REF, then to the
  // root mk:@Quillon::. The third ".." has nothing left to climb, so the result is mk:@Quillon::x.
  const TCase Cases[] = {
      // An article's internal base: one level up leaves the article for the command.
      {"mk:@Quillon::REF/ARTID/", "../WORD/house", "mk:@Quillon::REF/WORD/house"},
      {"mk:@Quillon::REF/ARTID/", "FILE/a.gif", "mk:@Quillon::REF/ARTID/FILE/a.gif"},
      // Climbing past the root stops at the root; the root ends in a colon, so no slash.
      {"mk:@Quillon::REF/ARTID/", "../../../x", "mk:@Quillon::x"},
      {"mk:@Quillon::REF/ARTID/", "/REF2/WORD/a", "mk:@Quillon::REF2/WORD/a"},
      {"http://example.org/a/b/", "../c.html", "http://example.org/a/c.html"},
      {"http://example.org/a/b/", "/top.html", "http://example.org/top.html"},
      {"http://example.org/a/", "../../../x", "http://example.org/x"},
      {"http://example.org/a/", "./x/./y", "http://example.org/a/x/y"},
      // Anything with a colon is absolute.
      {"mk:@Quillon::REF/ARTID/", "https://example.org/", "https://example.org/"},
      {"mk:@Quillon::REF/ARTID/", "mailto:a@b", "mailto:a@b"},
  };
  for (const auto& C : Cases) {
    // The trace names base and link, so a failing row identifies itself.
    SCOPED_TRACE(std::string(C.Base) + " + " + C.Url);
    EXPECT_EQ(ResolveUrl(C.Base, C.Url), C.Expected);
  }
}

TEST(HtmlLinksTest, BaseSchemeAndLegacyPrefix) {
  EXPECT_EQ(BaseOf("mk:@Quillon::REF/ARTID/12"), "mk:@Quillon::REF/ARTID/");
  EXPECT_EQ(BaseOf("http://example.org"), "http://example.org/");
  EXPECT_EQ(BaseOf("dir\\file.htm"), "dir\\");
  EXPECT_EQ(RootOf("mk:@Quillon::REF/ARTID/"), "mk:@Quillon::");
  EXPECT_EQ(RootOf("http://example.org/a/"), "http://example.org");
  // The scheme comes back lowercased. In "../x:y" a path character comes before the colon, so
  // there is no scheme.
  EXPECT_EQ(UrlScheme("HTTP://x"), "http");
  EXPECT_EQ(UrlScheme("../x:y"), "");
  EXPECT_EQ(UrlScheme("mk:@Quillon::A"), "mk");
  // Only the exact legacy prefix is rewritten; other mk: addresses pass through unchanged.
  EXPECT_EQ(TranslateLegacyPrefix("mk:@QUILLONBHO.QuillonMon::REF/WORD/x"),
            "mk:@Quillon::REF/WORD/x");
  EXPECT_EQ(TranslateLegacyPrefix("mk:@Other::x"), "mk:@Other::x");
  EXPECT_EQ(TrimUrlEnd("http://x/ \r\n"), "http://x/");
}

TEST(HtmlLinksTest, OnlyWebAndMailAddressesLeaveTheProgram) {
  for (const char* Url : {"http://example.org/", "HTTPS://example.org/a", "mailto:a@b.org"})
    EXPECT_TRUE(IsExternalUrl(Url)) << Url;
  for (const char* Url : {"file:///etc/passwd", "/usr/bin/xterm", "c:\\windows\\notepad.exe",
                          "javascript:x()", "ftp://example.org/", "http:///etc/passwd", "http:foo",
                          "mailto:", "smb://host/share", "x-scheme-handler:run", ""})
    EXPECT_FALSE(IsExternalUrl(Url)) << Url;
}

}  // namespace
}  // namespace quillon
