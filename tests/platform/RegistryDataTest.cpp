/*
 * Tests TRegistryData and its text form, a registry export with [key] lines and "name"=value lines
 * holding strings or dwords. FormatRegistryText writes the data, and ParseRegistryText reads it
 * back, taking a file name to put in its errors. Key and value names compare without regard to
 * case but keep the spelling first given. The parser accepts loose hand-written layout, and it
 * rejects bad text with an ERegistryFormatError that carries the file, the line and a reason.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/RegistryData.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using ::testing::HasSubstr;

constexpr const char* Key = "Software\\Quillon\\Settings\\Default";

TEST(RegistryDataTest, TextRoundTripsEveryCharacterAndBothKinds) {
  TRegistryData Data;
  // 125 is 0x7d, written as exactly eight hex digits: dword:0000007d.
  Data.SetValue(Key, TRegistryValue::MakeDWord("MaxHits", 125));
  // In the text form, backslash and quote are escaped, \r, \n and \t get named escapes, and other
  // control bytes become \xNN.
  Data.SetValue(Key, TRegistryValue::MakeString("UserRefDir", "C:\\dicts \"mine\"\r\n\t\x01\x7f"));
  // The empty name is the key's default value and is written as @.
  Data.SetValue(Key, TRegistryValue::MakeString("", "default"));
  Data.SetValue(Key, TRegistryValue::MakeString("Caf\xC3\xA9", "na\xC3\xAFve"));  // UTF-8
  Data.SetValue("Software\\Quillon\\Settings\\LogError", TRegistryValue::MakeString("22105", "0"));
  // A key with no values is still written as its own [key] line.
  Data.CreateKey("Software\\Quillon\\Empty");

  const std::string Text = FormatRegistryText(Data);
  EXPECT_THAT(Text, HasSubstr("[Software\\Quillon\\Settings\\Default]\n"));
  EXPECT_THAT(Text, HasSubstr("\"MaxHits\"=dword:0000007d\n"));
  EXPECT_THAT(Text, HasSubstr("\"UserRefDir\"=\"C:\\\\dicts \\\"mine\\\"\\r\\n\\t\\x01\\x7f\"\n"));
  EXPECT_THAT(Text, HasSubstr("@=\"default\"\n"));
  EXPECT_THAT(Text, HasSubstr("\"Caf\xC3\xA9\"=\"na\xC3\xAFve\"\n"));  // UTF-8 in the file
  EXPECT_THAT(Text, HasSubstr("[Software\\Quillon\\Empty]\n"));
  // A parse of the formatted text must equal the data it came from.
  EXPECT_TRUE(ParseRegistryText(Text, "x") == Data);
}

TEST(RegistryDataTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
  TRegistryData Data;
  // Leading and trailing backslashes are dropped, so the key is stored as "Software\\Quillon".
  Data.SetValue("\\Software\\Quillon\\", TRegistryValue::MakeString("DataPath", "/a"));
  // SetValue returns true for this call, which changes "/a" to "/b", and false for the next one,
  // which sets the same text again under other spellings.
  EXPECT_TRUE(Data.SetValue("SOFTWARE\\quillon", TRegistryValue::MakeString("DATAPATH", "/b")));
  EXPECT_FALSE(Data.SetValue("software\\QUILLON", TRegistryValue::MakeString("datapath", "/b")));

  const TRegistryValue* Value = Data.FindValue("software\\quillon", "datapath");
  ASSERT_NE(Value, nullptr);
  // The name keeps its first spelling even after later calls spelled it differently.
  EXPECT_EQ(Value->Name, "DataPath");
  EXPECT_EQ(Value->Text, "/b");
  EXPECT_EQ(Data.Keys().size(), 1u);
  EXPECT_EQ(Data.Keys()[0]->Path, "Software\\Quillon");
  // A path that is a leading part of a stored key exists. "Software\\Quill" does not, because
  // parts must match whole.
  EXPECT_TRUE(Data.KeyExists("software"));  // a parent of a key exists
  EXPECT_FALSE(Data.KeyExists("Software\\Quill"));
  // No default value was set, so the empty name finds nothing.
  EXPECT_EQ(Data.FindValue("Software\\Quillon", ""), nullptr);
}

TEST(RegistryDataTest, DefaultValueIsTheEmptyName) {
  const TRegistryData Data =
      ParseRegistryText("[Software\\Quillon\\Settings\\LinguistX]\n@=\"/opt/lx\"\n", "f");
  const TRegistryValue* Value = Data.FindValue("Software\\Quillon\\Settings\\LinguistX", "");
  ASSERT_NE(Value, nullptr);
  EXPECT_EQ(Value->Text, "/opt/lx");
}

TEST(RegistryDataTest, HandWrittenFilesAreAccepted) {
  // The parser must accept a UTF-8 byte order mark, a comment, blank lines, spaces around the key
  // and '=', "DWORD" in capitals, a raw tab inside a string, and a second [key] line that matches
  // the first without regard to case.
  const TRegistryData Data = ParseRegistryText(
      "\xEF\xBB\xBF; comment\r\n\r\n  [Software\\Q]  \r\n"
      "  \"A\" = \"x\"  \r\n\"B\"=DWORD:FFFFFFFF\n[software\\q]\n\"C\"=\"\ttab\"",
      "f");
  EXPECT_EQ(Data.FindValue("Software\\Q", "a")->Text, "x");
  EXPECT_EQ(Data.FindValue("Software\\Q", "b")->DWord, 0xFFFFFFFFu);
  EXPECT_EQ(Data.FindValue("Software\\Q", "c")->Text, "\ttab");  // merged into one key
}

TEST(RegistryDataTest, MalformedAndTruncatedTextNamesFileAndLine) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::size_t Line;
    const char* Reason;
  };
  // Line is the 1-based line where the error is reported. Text cut off at the end reports its last
  // line.
  const TCase Cases[] = {
      {"value before any key", "; x\n\"a\"=\"b\"\n", 2, "before the first [key]"},
      {"unterminated string", "[k]\n\"a\"=\"b\n", 2, "unterminated"},
      {"unterminated name", "[k]\n\"a\n", 2, "unterminated"},
      {"escape cut off", "[k]\n\"a\"=\"b\\", 2, "unterminated"},
      {"dword cut short", "[k]\n\"a\"=dword:0000\n", 2, "exactly 8"},
      {"dword too long", "[k]\n\"a\"=dword:000000001\n", 2, "exactly 8"},
      {"dword not hex", "[k]\n\"a\"=dword:0000007g\n", 2, "exactly 8"},
      {"key line cut short", "[k]\n[Software\\Qu", 2, "closing ']'"},
      {"empty key", "[]\n", 1, "empty key"},
      {"empty key part", "[a\\\\b]\n", 1, "empty part"},
      {"stray text", "[k]\nhello\n", 2, "not a [key] line"},
      {"value without =", "[k]\n\"a\" \"b\"\n", 2, "'=' missing"},
      {"value missing", "[k]\n\"a\"=\n", 2, "unknown value type"},
      {"unsupported type", "[k]\n\"a\"=hex:00\n", 2, "unknown value type"},
      {"unknown escape", "[k]\n\"a\"=\"\\q\"\n", 2, "unknown escape"},
      {"escape of a printable byte", "[k]\n\"a\"=\"\\x41\"\n", 2, "only control"},
      {"text after the value", "[k]\n\"a\"=\"b\" c\n", 2, "unexpected text"},
      {"value given twice", "[k]\n\"a\"=\"1\"\n\"A\"=dword:00000001\n", 3, "given twice"},
      {"default given twice", "[k]\n@=\"1\"\n\"\"=\"2\"\n", 3, "given twice"},
      {"raw control character", "[k]\n\"a\"=\"x\x01y\"\n", 2, "control character"},
      {"NUL byte", std::string("[k]\n\"a\"=\"x\0y\"\n", 14), 2, "control character"},
      {"invalid UTF-8", "[k]\n\"a\"=\"\xFF\"\n", 2, "UTF-8"},
      {"UTF-8 cut inside a character", "[k]\n\"a\"=\"\xC3", 2, "UTF-8"},
      {"control character in a key", "[a\x01]\n", 1, "control character"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      ParseRegistryText(C.Text, "/cfg/settings.reg");
      ADD_FAILURE() << "no error";
    } catch (const ERegistryFormatError& E) {
      EXPECT_EQ(E.File(), "/cfg/settings.reg");
      EXPECT_EQ(E.Line(), C.Line);
      EXPECT_THAT(E.Reason(), HasSubstr(C.Reason));
      // what() starts with "file:line: " before the reason.
      EXPECT_THAT(E.what(), HasSubstr("/cfg/settings.reg:" + std::to_string(C.Line) + ": "));
    }
  }
}

// A scan of the key's values per line made a key with many values cost the square
// of their number (80,000 values, a 1.2 MB file: 29 seconds).
TEST(RegistryDataTest, KeyWithAHundredThousandValuesIsParsedInLinearTime) {
  constexpr int Count = 100000;
  std::string Text = "[Software\\Quillon\\Settings]\n";
  for (int I = 0; I < Count; ++I)
    Text += "\"Value" + std::to_string(I) + "\"=\"" + std::to_string(I) + "\"\n";
  const TRegistryData Data = ParseRegistryText(Text, "big.reg");
  ASSERT_EQ(Data.Keys().size(), 1U);
  ASSERT_EQ(Data.Keys()[0]->Values.size(), static_cast<std::size_t>(Count));
  for (int I = 0; I < Count; ++I) {
    const TRegistryValue* Value =
        Data.FindValue("software\\quillon\\settings", "VALUE" + std::to_string(I));
    ASSERT_NE(Value, nullptr) << I;
    ASSERT_EQ(Value->Text, std::to_string(I));
  }
  // The big key must also survive a format and parse round trip unchanged.
  EXPECT_EQ(ParseRegistryText(FormatRegistryText(Data), "again.reg"), Data);
  // A repeated name is still found, at the end of the long key.
  try {
    ParseRegistryText(Text + "\"value5\"=\"again\"\n", "twice.reg");
    ADD_FAILURE() << "a repeated value name passed";
  } catch (const ERegistryFormatError& E) {
    EXPECT_EQ(E.Line(), static_cast<std::size_t>(Count + 2));
  }
}

TEST(RegistryDataTest, KeyNamesTheFileCannotHoldAreRefused) {
  TRegistryData Data;
  // An empty key path and a key holding a newline both throw. Neither call adds anything, so the
  // data stays empty.
  EXPECT_THROW(Data.SetValue("", TRegistryValue::MakeString("a", "b")), ERegistryError);
  EXPECT_THROW(Data.SetValue("a\nb", TRegistryValue::MakeString("a", "b")), ERegistryError);
  EXPECT_TRUE(Data.Empty());
}

}  // namespace
}  // namespace quillon
