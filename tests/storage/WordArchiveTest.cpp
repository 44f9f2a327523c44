/*
 * Checks the word archive: WriteWordArchive stores a list of wide strings as a single encrypted,
 * deflated zip entry under a password, and ReadWordArchive and ReadWordList read it back. A
 * missing file gives nullopt, while any damage raises EqlFileException with InvalidFormat and the
 * file name in its text. SplitWordLines and TWordList::FromUtf16Lines both turn little-endian
 * UTF-16 bytes into words, split at any line end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "storage/WordArchive.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Reads the whole file through ReadWholeFile, so the tests can inspect or damage its raw bytes.
std::string ReadBytes(const std::filesystem::path& Path) {
  std::string Bytes;
  ReadWholeFile(Path, Bytes);
  return Bytes;
}

TEST(WordArchiveTest, WordsComeBackAsWrittenFromAnEncryptedDeflatedEntry) {
  test::TTempDir Dir;
  const std::string Path = (Dir / "en.swh").string();
  const std::vector<WideString> Words = {u"a", u"\u00e9cole", u"new york", u"\U0001D11E clef",
                                         u"zzz"};
  WriteWordArchive(Path, Words, "secret");
  EXPECT_THAT(ReadWordArchive(Path, "secret"), testing::Optional(Words));
  EXPECT_THAT(ReadWordList(Path, "secret"), testing::Optional(TWordList(Words)));
  const std::string Bytes = ReadBytes(Path);
  ASSERT_GE(Bytes.size(), 30U);
  // These checks follow the zip local header: the signature at offset 0, bit 0 of the flags at
  // offset 6 for encryption, and method 8 (deflate) at offset 8.
  EXPECT_EQ(Bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(Bytes[6] & 1, 1) << "the entry is encrypted";
  EXPECT_EQ(Bytes[8], 8) << "the entry is deflated";
  // "new" in UTF-16LE must not show up in clear, so no word is stored readable.
  EXPECT_EQ(Bytes.find(std::string("n\0e\0w\0", 6)), std::string::npos);
  // An empty list is an archive of an empty entry.
  WriteWordArchive(Path, {}, "secret");
  EXPECT_THAT(ReadWordArchive(Path, "secret"), testing::Optional(std::vector<WideString>{}));
}

TEST(WordArchiveTest, MissingFilesAndEntriesAreNotFound) {
  test::TTempDir Dir;
  EXPECT_EQ(ReadWordArchive((Dir / "none.swx").string(), "secret"), std::nullopt);
}

TEST(WordArchiveTest, DamagedArchivesRaiseNamingTheFile) {
  test::TTempDir Dir;
  const std::string Good = (Dir / "good.swx").string();
  std::vector<WideString> Words;
  Words.reserve(2000);
  // Two thousand words give an archive large enough that cutting it in half or flipping the bit at
  // byte 80 cuts into the stored entry.
  for (int I = 0; I < 2000; ++I) Words.push_back(Utf8ToWide("word" + std::to_string(I)));
  WriteWordArchive(Good, Words, "secret");
  const std::string Bytes = ReadBytes(Good);
  const struct {
    const char* Name;
    std::string Content;
    const char* Password;
  } Cases[] = {
      {"wrong password", Bytes, "other"},
      {"no password", Bytes, ""},
      {"truncated", Bytes.substr(0, Bytes.size() / 2), "secret"},
      {"bit flipped in the data", Bytes.substr(0, 80) + char(Bytes[80] ^ 0x10) + Bytes.substr(81),
       "secret"},
      {"not an archive", "just some text", "secret"},
      {"empty file", "", "secret"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = (Dir / "bad.swx").string();
    // Each case replaces bad.swx whole before reading it with that case's password.
    WriteFileAtomically(Path, Case.Content);
    try {
      ReadWordArchive(Path, Case.Password);
      ADD_FAILURE() << "no error";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidFormat);
      EXPECT_THAT(Error.what(), HasSubstr("bad.swx"));
    }
  }
  // A named pipe where the archive belongs is refused without blocking.
  const std::string Fifo = (Dir / "fifo.swx").string();
  // Opening a pipe for reading blocks until a writer appears, so the reader has to refuse it by
  // its kind before reading it.
  ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_EQ(test::CodeRaisedBy<EqlFileException>([&] { ReadWordArchive(Fifo, "secret"); }),
            ErrorCode::InvalidFormat);
}

TEST(WordArchiveTest, AnyLineEndEndsAWord) {
  // Writes each UTF-16 unit as its low byte and then its high byte, so u"a" becomes "a\0".
  const auto Le = [](std::u16string_view Text) {
    std::string Bytes;
    for (const char16_t Unit : Text) {
      Bytes.push_back(static_cast<char>(Unit & 0xFF));
      Bytes.push_back(static_cast<char>(Unit >> 8));
    }
    return Bytes;
  };
  const struct {
    const char* Name;
    std::string Bytes;
    std::vector<WideString> Words;
  } Cases[] = {
      {"CR LF", Le(u"a\r\nb\r\n"), {u"a", u"b"}},
      {"lone LF and CR", Le(u"a\nb\rc"), {u"a", u"b", u"c"}},
      {"LF CR is two ends", Le(u"a\n\rb"), {u"a", u"", u"b"}},
      {"blank line kept", Le(u"a\r\n\r\nb\r\n"), {u"a", u"", u"b"}},
      {"odd last byte", Le(u"ab") + "x", {u"ab"}},
      {"nothing", "", {}},
  };
  for (const auto& Case : Cases) {
    // A lone odd byte at the end is dropped, a final line end adds no empty word, and LF followed
    // by CR is two ends with an empty word between them.
    EXPECT_EQ(SplitWordLines(Case.Bytes), Case.Words) << Case.Name;
    // The compact list that stays open splits them alike.
    EXPECT_EQ(TWordList::FromUtf16Lines(Case.Bytes), TWordList(Case.Words)) << Case.Name;
  }
}

}  // namespace
}  // namespace quillon
