/*
 * Checks two portal helpers. One builds a request object path from a bus unique name and a token.
 * The other decides which strings are valid object paths for a session handle.
 */
#include <gtest/gtest.h>

#include "app/PortalShortcuts.h"

namespace quillon {
namespace {

TEST(PortalShortcutsTest, RequestPathsAreFormedFromTheUniqueNameAndToken) {
  // The leading colon of the unique name is dropped and each dot becomes an underscore, so ":1.42"
  // becomes "1_42".
  EXPECT_EQ(PortalRequestPath(":1.42", "quillon1"),
            "/org/freedesktop/portal/desktop/request/1_42/quillon1");
  EXPECT_EQ(PortalRequestPath(":12.3.4", "t"), "/org/freedesktop/portal/desktop/request/12_3_4/t");
}

struct TPathCase {
  const char* Name;
  const char* Path;
  bool Valid;
};

// A session handle that is no object path is not taken from the portal.
TEST(PortalShortcutsTest, OnlyObjectPathsAreTakenForSessions) {
  const TPathCase Cases[] = {
      {"a session handle", "/org/freedesktop/portal/desktop/session/1_42/quillon", true},
      {"the root", "/", true},
      {"underscores and digits", "/a_1/B2", true},
      {"empty", "", false},
      {"relative", "org/freedesktop", false},
      {"a trailing slash", "/org/", false},
      {"an empty element", "/org//desktop", false},
      {"a dot", "/org/freedesktop.portal", false},
      {"a dash", "/org/free-desktop", false},
      {"a space", "/org/free desktop", false},
      {"a letter beyond ASCII", "/org/caf\u00e9", false},
  };
  for (const TPathCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The path is decoded from UTF-8, so the "café" row reaches the check as a non-ASCII letter.
    EXPECT_EQ(IsObjectPath(QString::fromUtf8(Case.Path)), Case.Valid);
  }
}

}  // namespace
}  // namespace quillon
