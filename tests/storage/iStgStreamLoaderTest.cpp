/*
 * Tests TiStgStreamLoader, which keeps named streams inside a compound (OLE) file: it is built
 * from a path, a writable flag and a third flag that decides whether a missing read-only file
 * raises in the constructor or at first use. Streams come from CreateStream and OpenStream, names
 * match without case, and a slash reaches a stream inside a storage. Changes are committed on
 * Flush, when a kept-open stream is given back, or at destruction, and an outside checker run
 * through CheckInOtherProcess confirms the result. Damage and bad names raise EqlFileException,
 * and a failed commit in the destructor is deferred to a TErrorHandler.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ContainerTestSupport.h"
#include "SampleBytes.h"
#include "base/ErrorHandler.h"
#include "platform/FileStream.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;
using test::CodeRaisedBy;
using test::EntryOf;
using test::TTempDir;

void Put(TStreamLoader& Loader, const AnsiString& Name, const std::string& Bytes) {
  auto Stream = Loader.CreateStream(Name);
  // ASSERT_NE returns only from Put, so a null stream fails the test without writing anything.
  ASSERT_NE(Stream, nullptr);
  Stream->WriteString(Bytes);
}

std::string Get(TStreamLoader& Loader, const AnsiString& Name) {
  // OpenStream is dereferenced unchecked, so Get only suits names known to exist.
  return Loader.OpenStream(Name)->ReadToEnd();
}

std::vector<std::string> FilesIn(const std::filesystem::path& Dir) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir))
    Names.push_back(Entry.path().filename().string());
  return Names;
}

TEST(StgStreamLoaderTest, ReadOnlyContainerCreatesNothing) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  // A missing file opened read-only raises 22105 at once with the third flag set, and at the first
  // call without it; neither way creates the file.
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { TiStgStreamLoader(Path, false, true); }), 22105);
  TiStgStreamLoader Lazy(Path, false, false);
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Lazy.StreamExists("Header.txt"); }), 22105);
  EXPECT_FALSE(std::filesystem::exists(Path));

  { TiStgStreamLoader Writer(Path, true, true); }
  ASSERT_TRUE(std::filesystem::exists(Path));
  // The outside checker must accept the freshly created file, with no streams expected in it.
  EXPECT_EQ(test::CheckInOtherProcess(Dir.Path(), "ole", Path, 0, {}), "ok");
  TiStgStreamLoader Reader(Path, false, false);
  // A read-only loader answers CreateStream with nullptr instead of raising.
  EXPECT_EQ(Reader.CreateStream("Header.txt"), nullptr);
  EXPECT_TRUE(Reader.GetStreamNames().empty());
}

TEST(StgStreamLoaderTest, RewritingKeepsUntouchedStreamsByteExact) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  const std::string Big = test::RandomBytes(300000, 7);
  const std::string Small = test::RandomBytes(3000, 8);
  {
    TiStgStreamLoader Writer(Path, true, true);
    Put(Writer, "article.dat", Big);
    Put(Writer, "Logo.pic", Small);
    Put(Writer, "Words.txt", "old words");
    Put(Writer, "Gone.txt", "to be deleted");
    Writer.Flush();
  }
  {
    TiStgStreamLoader Writer(Path, true, false);
    auto Words = Writer.OpenStream("words.txt");
    Words->SetPosition(4);
    // "words.txt" opens "Words.txt"; writing from position 4 overwrites "words" and lengthens the
    // stream, giving "old WORDS and more".
    Words->WriteString("WORDS and more");
    Words.reset();
    EXPECT_TRUE(Writer.DeleteStream("Gone.txt"));
    Put(Writer, "taglist.txt", "b\r\ni\r\n");
  }
  EXPECT_EQ(test::CheckInOtherProcess(Dir.Path(), "ole", Path, 0,
                                      {{"article.dat", {Big, false}},
                                       {"Logo.pic", {Small, false}},
                                       {"Words.txt", {"old WORDS and more", false}},
                                       {"taglist.txt", {"b\r\ni\r\n", false}}}),
            "ok");
  // Nothing but the file itself is left in the folder: no temporary files.
  EXPECT_EQ(FilesIn(Dir.Path()).size(), 3U);  // Pub.QLD and the checker's check.py, expected/
}

TEST(StgStreamLoaderTest, OpenStreamsSurviveACommit) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  {
    TiStgStreamLoader Writer(Path, true, true);
    Put(Writer, "Header.txt", "Name=A");
    auto Kept = Writer.OpenStream("Header.txt");
    // Keeping the stream open lets it outlive the Flush and still be read and written after the
    // commit.
    Kept->SetKeepOpen(true);
    Kept->Seek(0, TSeekOrigin::End);
    Kept->WriteString("\r\nType=U");
    Writer.Flush();
    EXPECT_FALSE(Writer.Modified());
    // The element is still in use, so it cannot be deleted under the stream.
    EXPECT_FALSE(Writer.DeleteStream("Header.txt"));
    Kept->SetPosition(0);
    EXPECT_EQ(Kept->ReadToEnd(), "Name=A\r\nType=U");
    // ReadToEnd left the position at the end, so this write appends, and the destructor commits
    // it.
    Kept->WriteString("\r\n");
  }
  TiStgStreamLoader Reader(Path, false, false);
  EXPECT_EQ(Get(Reader, "Header.txt"), "Name=A\r\nType=U\r\n");
}

TEST(StgStreamLoaderTest, StreamsOfStoragesAreWrittenAndKeptThroughRewrites) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  const std::string Big = test::RandomBytes(20000, 5);
  {
    TiStgStreamLoader Writer(Path, true, true);
    Put(Writer, "Header.txt", "h");
    Put(Writer, "pictures/a.gif", "A");
    Put(Writer, "pictures/b.gif", Big);
    Put(Writer, "pictures/deeper/c.gif", "C");
    Writer.Flush();
  }
  const auto Check = [&](const std::string& Header, const std::string& A) {
    return test::CheckInOtherProcess(Dir.Path(), "ole", Path, 0,
                                     {{"Header.txt", {Header, false}},
                                      {"pictures/a.gif", {A, false}},
                                      {"pictures/b.gif", {Big, false}},
                                      {"pictures/deeper/c.gif", {"C", false}}});
  };
  EXPECT_EQ(Check("h", "A"), "ok");
  {
    // A storage nothing was read from is copied as it stands.
    TiStgStreamLoader Writer(Path, true, false);
    Put(Writer, "Header.txt", "h2");
  }
  EXPECT_EQ(Check("h2", "A"), "ok");
  {
    // A change inside a storage keeps its other streams, and a stream held over the
    // commit reads the new file.
    TiStgStreamLoader Writer(Path, true, true);
    // The held stream is opened with different case, and the later Put into "PICTURES" must leave
    // it readable after the commit.
    auto Held = Writer.OpenStream("Pictures/Deeper/C.GIF");
    Held->SetKeepOpen(true);
    Put(Writer, "PICTURES/a.gif", "A2");
    Writer.Flush();
    EXPECT_EQ(Held->ReadToEnd(), "C");
    EXPECT_FALSE(Writer.DeleteStream("pictures/deeper/c.gif"));
    // One name stands for a storage or a stream, never both.
    EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Writer.CreateStream("pictures"); }), 22003);
    EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Writer.CreateStream("Header.txt/x"); }), 22003);
    // Only the stream at the top level, Header.txt, is listed; the "pictures" storage and its
    // streams are not.
    EXPECT_EQ(Writer.GetStreamNames().size(), 1U);
  }
  EXPECT_EQ(Check("h2", "A2"), "ok");
}

TEST(StgStreamLoaderTest, HeldCommitsReachTheFileAtFlushOnly) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  TiStgStreamLoader Writer(Path, true, true);
  Writer.SetHoldCommits(true);
  const std::string Empty = test::ReadFileBytes(Path);
  Put(Writer, "article.dat", test::RandomBytes(20000, 4));
  Put(Writer, "Header.txt", "Name=A");
  // With commits held, writing streams leaves the file's bytes as they were until Flush.
  EXPECT_EQ(test::ReadFileBytes(Path), Empty);
  EXPECT_TRUE(Writer.Modified());
  Writer.Flush();
  // The file must now be larger than the 20000 random bytes of article.dat, which shows they
  // reached it.
  EXPECT_GT(test::ReadFileBytes(Path).size(), 20000U);
}

TEST(StgStreamLoaderTest, CorruptFilesRaiseFileErrors) {
  TTempDir Dir;
  const auto Good = (Dir / "Good.QLD").string();
  {
    TiStgStreamLoader Writer(Good, true, true);
    Put(Writer, "Header.txt", test::TextBytes(200));
    Put(Writer, "article.dat", test::RandomBytes(10000, 3));
  }
  const std::string Bytes = test::ReadFileBytes(Good);
  struct TCase {
    const char* Name;
    std::string Content;
  };
  const TCase Cases[] = {
      {"empty file", ""},
      {"not a compound file", "Name=Test\r\nFormatVersion=131072\r\n"},
      {"cut inside the header", Bytes.substr(0, 300)},
      {"cut inside the data", Bytes.substr(0, Bytes.size() / 2)},
      {"sector shift 30", Bytes.substr(0, 30) + std::string("\x1e\x00", 2) + Bytes.substr(32)},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Path = (Dir / "Bad.QLD").string();
    test::WriteFileBytes(Path, C.Content);
    try {
      TiStgStreamLoader Reader(Path, false, true);
      // Some damage only shows when stream data is read, so every listed stream is read.
      for (const auto& Info : Reader.GetStreamNames()) Get(Reader, Info.Name);
      ADD_FAILURE() << "read without an error";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), 22003);
    }
  }
}

TEST(StgStreamLoaderTest, PathThatIsNoRegularFileIsRefusedInsteadOfWaitedOn) {
  TTempDir Dir;
  const test::TFifo Pipe(Dir / "Pipe.QLD");
  std::filesystem::create_directory(Dir / "Folder.QLD");
  const struct {
    const char* Name;
    std::string Path;
    const char* Kind;
    bool AlsoWritable;  // a folder cannot even be opened for writing
  } Cases[] = {
      {"named pipe", Pipe.Path().string(), "a named pipe", true},
      {"character device", "/dev/null", "a character device", true},
      {"folder", (Dir / "Folder.QLD").string(), "a folder", false},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // For the folder both passes open read-only, because AlsoWritable is false.
    for (const bool Writable : {false, C.AlsoWritable}) {
      try {
        TiStgStreamLoader Reader(C.Path, Writable, true);
        ADD_FAILURE() << "opened";
      } catch (const EqlFileException& Error) {
        EXPECT_EQ(Error.Code(), 22003);
        EXPECT_NE(Error.Message().find(C.Path), std::string::npos) << Error.Message();
        // The message must name both the path and the kind of file found there.
        EXPECT_NE(Error.Message().find(std::string(C.Kind) + ", not a regular file"),
                  std::string::npos)
            << Error.Message();
      }
    }
  }
}

TEST(StgStreamLoaderTest, DamagedDirectoryEntryIsAnErrorNotAMissingStream) {
  TTempDir Dir;
  const auto Good = (Dir / "Good.QLD").string();
  {
    TiStgStreamLoader Writer(Good, true, true);
    Put(Writer, "Header.txt", "FormatVersion=131072");
    Put(Writer, "article.cbh", test::RandomBytes(40, 1));
    Put(Writer, "taglist.txt", "b\r\n");
    Put(Writer, "Logo.pic", test::RandomBytes(5000, 2));
  }
  const std::string Bytes = test::ReadFileBytes(Good);
  struct TCase {
    const char* Name;
    const char* Entry;
    std::size_t Field;  // offset in the 128-byte entry
    std::uint32_t Value;
    const char* Mention;
  };
  // Offsets follow the compound file directory entry: 72 is the right sibling, 116 the start
  // sector and 120 the stream size.
  const TCase Cases[] = {
      {"size of the first entry all ones", "Header.txt", 120, 0xFFFFFFFF, "'Header.txt'"},
      {"size of a later entry all ones", "taglist.txt", 120, 0xFFFFFFFF, "'taglist.txt'"},
      {"start sector past the end", "Logo.pic", 116, 0x00FFFFFF, "'Logo.pic'"},
      {"sibling outside the directory", "Header.txt", 72, 0x00001000, "outside the directory"},
      {"sibling pointing at the root", "Header.txt", 72, 0, "loops"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Damaged = Bytes;
    const std::size_t At = EntryOf(Damaged, C.Entry) + C.Field;
    // Stores the value little-endian, low byte first, over the four bytes of the field.
    for (int I = 0; I < 4; ++I) Damaged[At + I] = static_cast<char>(C.Value >> (8 * I));
    const auto Path = (Dir / "Bad.QLD").string();
    test::WriteFileBytes(Path, Damaged);
    try {
      TiStgStreamLoader Reader(Path, false, true);
      std::string Listed;
      for (const auto& Info : Reader.GetStreamNames()) Listed += AnsiToUtf8(Info.Name) + " ";
      ADD_FAILURE() << "opened, listing " << Listed;
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), 22003);
      EXPECT_NE(Error.Message().find(Path), std::string::npos) << Error.Message();
      EXPECT_NE(Error.Message().find(C.Mention), std::string::npos) << Error.Message();
    }
  }
}

// Damage was once described on standard error by the compound file library; it is
// the error's detail alone.
TEST(StgStreamLoaderTest, DamageBecomesTheErrorInsteadOfStandardError) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  {
    TiStgStreamLoader Writer(Path, true, true);
    Put(Writer, "Header.txt", "FormatVersion=131072");
    Put(Writer, "taglist.txt", "b\r\n");
  }
  std::string Bytes = test::ReadFileBytes(Path);
  Bytes[61] = static_cast<char>(0xF8);  // the mini FAT's first sector, far past the end
  test::WriteFileBytes(Path, Bytes);

  const auto Captured = Dir / "stderr";
  // Stderr is flushed and redirected to a file before reading, then flushed again and restored, so
  // anything printed during the read lands in that file and nowhere else.
  std::fflush(stderr);
  const int Saved = dup(2);
  const int Into = open(Captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(Into, 0);
  dup2(Into, 2);
  close(Into);
  std::string Message;
  try {
    TiStgStreamLoader Reader(Path, false, true);
    for (const auto& Info : Reader.GetStreamNames()) Get(Reader, Info.Name);
  } catch (const EqlFileException& Error) {
    EXPECT_EQ(Error.Code(), 22003);
    Message = Error.Message();
  }
  std::fflush(stderr);
  dup2(Saved, 2);
  close(Saved);
  // Nothing may reach stderr; the damage must appear only in the error's message.
  EXPECT_EQ(test::ReadFileBytes(Captured), "");
  EXPECT_NE(Message.find(Path), std::string::npos) << Message;
  EXPECT_NE(Message.find("mini FAT"), std::string::npos) << Message;
}

TEST(StgStreamLoaderTest, NamesACompoundFileCannotHoldAreRefused) {
  TTempDir Dir;
  TiStgStreamLoader Writer((Dir / "Pub.QLD").string(), true, true);
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Writer.CreateStream(AnsiString(32, 'n')); }),
            22003);
  // A compound file name holds at most 31 characters, so 31 is taken and 32 is refused.
  EXPECT_NE(Writer.CreateStream(AnsiString(31, 'n')), nullptr);
}

TEST(StgStreamLoaderTest, ReaderWaitsForAWriterThatLetsGoWithinTheRetries) {
  TTempDir Dir;
  const auto Path = (Dir / "Pub.QLD").string();
  {
    TiStgStreamLoader Writer(Path, true, true);
    Put(Writer, "Header.txt", "Name=A");
  }
  // The writable loader holds the file until the thread drops it after 300 ms.
  auto Holder = std::make_unique<TiStgStreamLoader>(Path, true, true);
  std::thread Releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Holder.reset();
  });
  const auto Start = std::chrono::steady_clock::now();
  TiStgStreamLoader Reader(Path, false, false);
  EXPECT_EQ(Get(Reader, "Header.txt"), "Name=A");
  // 250 ms sits below the 300 ms hold to leave room for timer slack, and shows the reader waited
  // for the holder instead of failing.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(250));
  Releaser.join();
}

TEST(StgStreamLoaderTest, CloseDirectStreamOfAStrangerRaises) {
  TTempDir Dir;
  TiStgStreamLoader Writer((Dir / "Pub.QLD").string(), true, true);
  TMemoryStream Stranger;
  TStream* Pointer = &Stranger;
  // Closing a stream this loader did not hand out raises 22000.
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { Writer.CloseDirectStream(Pointer); }), 22000);
}

// The container's destructor once opened the error dialog itself when its last commit
// failed; now the failure is raised by an explicit close, or deferred to the handler.
TEST(StgStreamLoaderTest, CommitFailureInADestructorOpenedADialog) {
  struct TCase {
    const char* Name;
    bool CloseExplicitly;
  };
  for (const TCase C : {TCase{"explicit Close raises", true}, TCase{"destructor defers", false}}) {
    SCOPED_TRACE(C.Name);
    TTempDir Dir;
    fs::create_directory(Dir / "pub");
    test::TRecordingPresenter Presenter;
    TErrorHandler Errors;
    Errors.SetPresenter(test::Lend(Presenter));
    auto Writer =
        std::make_unique<TiStgStreamLoader>((Dir / "pub" / "Pub.QLD").string(), true, true);
    Writer->SetErrorHandler(&Errors);
    Writer->SetHoldCommits(true);
    Put(*Writer, "Header.txt", "Name=A");
    // Removing the folder leaves the held commit nowhere to write.
    fs::remove_all(Dir / "pub");  // the commit has nowhere to write
    if (C.CloseExplicitly) {
      EXPECT_THROW(Writer->Close(), std::exception);
      Writer.reset();
      // An explicit Close raises the failure itself, so nothing is deferred and later reporting
      // shows nothing.
      EXPECT_EQ(Errors.DeferredCount(), 0U);
    } else {
      Writer.reset();
      EXPECT_EQ(Errors.DeferredCount(), 1U);
    }
    EXPECT_TRUE(Presenter.Texts.empty());
    Errors.ReportDeferred();
    // The presenter stays silent until ReportDeferred, which shows only the single failure
    // deferred by the destructor.
    EXPECT_EQ(Presenter.Texts.size(), C.CloseExplicitly ? 0U : 1U);
  }
}

TEST(StgStreamLoaderTest, FreeStreamRaisesTheCommitFailureItsStreamMet) {
  TTempDir Dir;
  fs::create_directory(Dir / "pub");
  TiStgStreamLoader Writer((Dir / "pub" / "Pub.QLD").string(), true, true);
  auto Stream = Writer.CreateStream("Header.txt");
  // The stream is kept open, so FreeStream is what commits, and the commit meets the removed
  // folder.
  Stream->SetKeepOpen(true);  // so that giving the stream back is what commits
  Stream->WriteString("Name=A");
  fs::remove_all(Dir / "pub");
  EXPECT_THROW(Writer.FreeStream(Stream), std::exception);
  EXPECT_EQ(Stream, nullptr);
  // The failure is raised by FreeStream and is not also kept for TakeFailure.
  EXPECT_EQ(Writer.TakeFailure(), nullptr);
}

}  // namespace
}  // namespace quillon
