/*
 * Checks BuildUrl, which makes the address an add-on opens for a word. Address templates get their
 * %...% placeholders filled: the word is percent-encoded as UTF-8, and other placeholders take
 * Config values by name. Translation and encyclopaedia kinds build fixed addresses from their
 * Config. Speech, an empty template or an empty word give an empty string.
 */
#include <gtest/gtest.h>

#include "addons/AddonUrl.h"

namespace quillon {
namespace {

// Builds an address-template item with the given Url and Config, leaving the other fields at their
// defaults.
TAddonItem Template(std::string Url, std::vector<TAddonPair> Config = {}) {
  TAddonItem Item;
  Item.Kind = static_cast<int>(TAddonKind::AddressTemplate);
  Item.Url = std::move(Url);
  Item.Config = std::move(Config);
  return Item;
}

// The word must reach the service as one value: nothing in it may start a new
// parameter, a fragment, a path step or end the address.
TEST(AddonUrlTest, TheWordIsEncodedWhole) {
  struct TCase {
    const char* Name;
    const char* Word;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"blanks", "ice cream", "https://x.test/s?q=ice%20cream&l=nb"},
      {"ampersand", "salt&pepper", "https://x.test/s?q=salt%26pepper&l=nb"},
      {"hash", "C#", "https://x.test/s?q=C%23&l=nb"},
      {"question mark", "why?x=1", "https://x.test/s?q=why%3Fx%3D1&l=nb"},
      {"slash", "a/../b", "https://x.test/s?q=a%2F..%2Fb&l=nb"},
      {"percent", "100%", "https://x.test/s?q=100%25&l=nb"},
      {"letters of the code page", "Häuser", "https://x.test/s?q=H%C3%A4user&l=nb"},
      {"letters outside the code page", "Ωμέγα",
       "https://x.test/s?q=%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1&l=nb"},
      {"line break", "a\r\nb", "https://x.test/s?q=a%0D%0Ab&l=nb"},
  };
  // %search% in lower case still matches, and %LANG% takes the Config value named Lang. Häuser
  // shows the encoding: ä is the UTF-8 bytes C3 A4, so it becomes %C3%A4.
  const TAddonItem Item = Template("https://x.test/s?q=%search%&l=%LANG%", {{"Lang", "nb"}});
  for (const auto& Case : Cases) {
    EXPECT_EQ(BuildUrl(Item, Case.Word), Case.Expected) << Case.Name;
  }
}

TEST(AddonUrlTest, KindsBuildTheirAddresses) {
  struct TCase {
    const char* Name;
    TAddonItem Item;
    const char* Word;
    const char* Expected;
  };
  TAddonItem Translation;
  // 0x100 & 0xFF is 0, the translation kind.
  Translation.Kind = 0x100;  // only the low byte is the kind
  TAddonItem NorwegianToEnglish = Translation;
  NorwegianToEnglish.Config = {{"From", "no"}, {"To", "en"}};
  TAddonItem Encyclopaedia;
  Encyclopaedia.Kind = static_cast<int>(TAddonKind::Encyclopaedia);
  TAddonItem NorwegianEncyclopaedia = Encyclopaedia;
  NorwegianEncyclopaedia.Config = {{"Language", "no"}};
  TAddonItem HostileLanguage = Encyclopaedia;
  HostileLanguage.Config = {{"Language", "evil.test/x?"}};
  TAddonItem Speech;
  Speech.Kind = static_cast<int>(TAddonKind::Speech);
  // A translation with no Config uses en for both languages. The separator between the two
  // languages is encoded as %7C, while the one before the word stays a bare |. A hostile Language
  // keeps only its letters, so evil.test/x? becomes eviltestx and the host stays under the
  // service's domain.
  const TCase Cases[] = {
      {"translation without Config", Translation, "hus",
       "https://translate.google.com/#en%7Cen|hus"},
      {"translation with two languages", NorwegianToEnglish, "to hus",
       "https://translate.google.com/#no%7Cen|to%20hus"},
      {"encyclopaedia without language", Encyclopaedia, "Oslo", "https://wikipedia.org/wiki/Oslo"},
      {"encyclopaedia in a language", NorwegianEncyclopaedia, "Blå bok",
       "https://no.wikipedia.org/wiki/Bl%C3%A5%20bok"},
      {"language cannot change the host", HostileLanguage, "x",
       "https://eviltestx.wikipedia.org/wiki/x"},
      {"template placeholder twice, any case", Template("https://t.test/%Search%/%SEARCH%"), "a b",
       "https://t.test/a%20b/a%20b"},
      {"template with an empty Url", Template(""), "hus", ""},
      {"empty word", Template("https://t.test/%SEARCH%"), "", ""},
      {"speech has no address", Speech, "hus", ""},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(BuildUrl(Case.Item, Case.Word), Case.Expected) << Case.Name;
  }
}

}  // namespace
}  // namespace quillon
