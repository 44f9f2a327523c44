/*
 * Checks how the INI-style view maps sections onto registry keys under a base path, and how it
 * stores and parses integers and booleans. It writes through a TRegistryStore and inspects the raw
 * values in that store. The integer parser is also checked on its own, across signs, hex prefixes,
 * 32-bit bounds and rejected text.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/RegistryIniFile.h"
#include "platform/RegistryStore.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TTempDir;

constexpr const char* Key = "Software\\Quillon\\Settings\\Default";

TEST(RegistryIniFileTest, StorageFormsOfIntegersAndBooleans) {
  TTempDir Dir;
  TRegistryStore Store(Dir / "settings.reg");
  // The base path ends in a backslash, so section Default lands at Key and the empty section at
  // the base key itself, as the last checks show.
  TRegistryIniFile Ini(Store, "Software\\Quillon\\Settings\\");

  Ini.WriteInteger("Default", "MaxHits", 50);  // new: a DWORD
  EXPECT_EQ(Store.ReadValue(Key, "MaxHits")->Kind, TRegistryValueKind::DWord);
  Store.WriteString(Key, "TextSize", "12");
  Ini.WriteInteger("Default", "textsize", -3);  // a string stays a string
  EXPECT_EQ(Store.ReadValue(Key, "TextSize")->Text, "-3");
  // Section and value names match without case, so writing textsize replaced the string stored as
  // TextSize, and the read parses it back.
  EXPECT_EQ(Ini.ReadInteger("Default", "TextSize", 10), -3);

  Store.WriteString(Key, "Bad", "12abc");
  EXPECT_EQ(Ini.ReadInteger("Default", "Bad", 7), 7);
  EXPECT_EQ(Ini.ReadString("Default", "MaxHits", ""), "50");

  Ini.WriteBool("Default", "Sleep", true);
  EXPECT_EQ(Store.ReadValue(Key, "Sleep")->Text, "1");
  EXPECT_TRUE(Ini.ReadBool("Default", "Sleep", false));
  Store.WriteDWord(Key, "Sleep", 2);  // any non-zero integer is true
  EXPECT_TRUE(Ini.ReadBool("Default", "Sleep", false));
  Store.WriteString(Key, "Sleep", "yes");  // not a number: the default
  EXPECT_FALSE(Ini.ReadBool("Default", "Sleep", false));

  Store.WriteString("Software\\Quillon\\Settings", "SpellcheckLang", "x.adm");
  EXPECT_EQ(Ini.ReadString("", "SpellcheckLang", ""), "x.adm");  // the key itself
  EXPECT_TRUE(Ini.SectionExists("default"));
  EXPECT_FALSE(Ini.SectionExists("Dictionary:X"));
}

TEST(RegistryIniFileTest, ParseInteger) {
  struct TCase {
    const char* Text;
    std::optional<std::int32_t> Value;
  };
  // Hex values fill all 32 bits and wrap to signed, so $FFFFFFFF gives -1; a decimal one past
  // INT32_MAX and nine hex digits give nullopt instead of wrapping.
  const TCase Cases[] = {
      {"125", 125},
      {" -7 ", -7},
      {"+3", 3},
      {"$FF", 255},
      {"0x10", 16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"12abc", std::nullopt},
      {"$", std::nullopt},
      {"0x123456789", std::nullopt},
      {"1 2", std::nullopt},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(ParseInteger(C.Text), C.Value);
  }
}

}  // namespace
}  // namespace quillon
