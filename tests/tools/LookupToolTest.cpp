// quillon-lookup end to end: the built tool run as a process on data folders made here
// with the project's own writers.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "articles/IndexedPublication.h"
#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "index/AccentTranslator.h"
#include "index/KeyDirectoryFile.h"
#include "platform/Endian.h"
#include "publishing/PublicationWriter.h"
#include "references/PublicationFixture.h"
#include "support/ManyHits.h"
#include "support/OtherUser.h"
#include "support/TestSupport.h"
#include "support/ToolRun.h"
#include "tools/LyingPublication.h"

extern char** environ;

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

using test::TRun;

// The small dictd fixture written by the project's writer (quillon-pub build) as
// Data/tiny.QLD under Temp; that folder, or an empty path when the writer failed.
fs::path WriteTinyPublication(const fs::path& Temp) {
  const fs::path Data = Temp / "Data";
  fs::create_directories(Data);
  const std::string Build = "XDG_CONFIG_HOME='" + (Temp / "config").string() + "' '" +
                            std::string(QUILLON_BIN_DIR) + "/quillon-pub' build --from dictd '" +
                            std::string(QUILLON_TEST_DATA) + "/dictd/tiny.index' --out '" +
                            (Data / "tiny.QLD").string() + "' >/dev/null";
  return std::system(Build.c_str()) == 0 ? Data : fs::path();
}

// The tool as a child process with its own settings; standard input and output are
// pipes, so a test can talk to it line by line.
class TLookupProcess {
 public:
  TLookupProcess(const std::vector<std::string>& Args, const fs::path& Home) {
    int In[2];
    int Out[2];
    int Err[2];
    if (pipe(In) != 0 || pipe(Out) != 0 || pipe(Err) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, In[0], 0);
    posix_spawn_file_actions_adddup2(&Actions, Out[1], 1);
    posix_spawn_file_actions_adddup2(&Actions, Err[1], 2);
    for (int Fd : {In[0], In[1], Out[0], Out[1], Err[0], Err[1]})
      posix_spawn_file_actions_addclose(&Actions, Fd);
    const std::string Program = std::string(QUILLON_BIN_DIR) + "/quillon-lookup";
    std::vector<std::string> Env = {"XDG_CONFIG_HOME=" + (Home / "config").string(),
                                    "QUILLON_SYSCONF_DIR=" + (Home / "etc").string(),
                                    "HOME=" + Home.string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const auto& Arg : Args) Argv.push_back(const_cast<char*>(Arg.c_str()));
    Argv.push_back(nullptr);
    std::vector<char*> Envp;
    Envp.reserve(Env.size() + 1);
    for (auto& Entry : Env) Envp.push_back(Entry.data());
    Envp.push_back(nullptr);
    const int Error =
        posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data());
    posix_spawn_file_actions_destroy(&Actions);
    close(In[0]);
    close(Out[1]);
    close(Err[1]);
    FIn = In[1];
    FOut = Out[0];
    FErr = Err[0];
    if (Error != 0) throw std::runtime_error("cannot start " + Program);
  }
  ~TLookupProcess() {
    if (FIn >= 0) close(FIn);
    if (FPid > 0) {
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
    }
    close(FOut);
    close(FErr);
  }
  TLookupProcess(const TLookupProcess&) = delete;
  TLookupProcess& operator=(const TLookupProcess&) = delete;

  void Write(const std::string& Text) {
    ASSERT_EQ(write(FIn, Text.data(), Text.size()), static_cast<ssize_t>(Text.size()));
  }
  // The next line of standard output, waiting at most 10 s; empty on time-out or end.
  std::string ReadLine() {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (true) {
      const std::size_t End = FBuffer.find('\n');
      if (End != std::string::npos) {
        std::string Line = FBuffer.substr(0, End);
        FBuffer.erase(0, End + 1);
        return Line;
      }
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
          Deadline - std::chrono::steady_clock::now());
      pollfd Poll{FOut, POLLIN, 0};
      if (Left.count() <= 0 || poll(&Poll, 1, static_cast<int>(Left.count())) <= 0) return {};
      char Chunk[4096];
      const ssize_t Got = read(FOut, Chunk, sizeof Chunk);
      if (Got <= 0) return {};
      FBuffer.append(Chunk, static_cast<std::size_t>(Got));
    }
  }
  // Closes standard input and collects the rest of both outputs, read side by side: a
  // tool that fills one pipe while the other is read would wait for ever.
  TRun Finish() {
    close(FIn);
    FIn = -1;
    TRun Result;
    Result.Out = FBuffer;
    ReadBoth(Result.Out, Result.Err);
    int Raw = 0;
    waitpid(FPid, &Raw, 0);
    FPid = -1;
    Result.Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
    return Result;
  }

 private:
  void ReadBoth(std::string& Out, std::string& Err) const {
    pollfd Polls[] = {{FOut, POLLIN, 0}, {FErr, POLLIN, 0}};
    std::string* Into[] = {&Out, &Err};
    while (Polls[0].fd >= 0 || Polls[1].fd >= 0) {
      if (poll(Polls, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      for (int I = 0; I < 2; ++I) {
        if (Polls[I].fd < 0 || Polls[I].revents == 0) continue;
        char Chunk[4096];
        const ssize_t Got = read(Polls[I].fd, Chunk, sizeof Chunk);
        if (Got > 0)
          Into[I]->append(Chunk, static_cast<std::size_t>(Got));
        else
          Polls[I].fd = -1;  // poll skips a negative descriptor
      }
    }
  }

  pid_t FPid = -1;
  int FIn = -1;
  int FOut = -1;
  int FErr = -1;
  std::string FBuffer;
};

test::TFixturePublication Pub(const char* ID, const char* Description, std::int32_t Language,
                              std::vector<test::TFixtureWord> Words) {
  test::TFixturePublication P;
  P.DictionaryID = AnsiString(std::string_view(ID));
  P.Description = AnsiString(std::string_view(Description));
  P.Language = Language;
  P.Words = std::move(Words);
  return P;
}

class LookupToolTest : public ::testing::Test {
 protected:
  LookupToolTest() {
    test::WriteCompoundPublication(
        FData / "en.QLD",
        Pub("EN", "English", 9, {{u"house", 3}, {u"House", 5}, {u"ice cream", 7}}));
    test::WriteFolderPublication(FData / "de.QLD",
                                 Pub("DE", "Deutsch", 7, {{u"Haus", 2}, {u"house", 9}}));
  }
  TRun Run(std::vector<std::string> Args, const std::string& Input = {}) {
    Args.insert(Args.begin(), {"--data", FData.string()});
    TLookupProcess Process(Args, FTemp.Path());
    if (!Input.empty()) Process.Write(Input);
    return Process.Finish();
  }

  // The same with Input in a file on standard input, as "quillon-lookup < words".
  TRun RunWithFile(const std::vector<std::string>& Args, const std::string& Input) {
    test::WriteFileBytes(FTemp / "input.txt", Input);
    std::string Command = "XDG_CONFIG_HOME=" + test::ShellQuote((FTemp / "config").string()) +
                          " QUILLON_SYSCONF_DIR=" + test::ShellQuote((FTemp / "etc").string()) +
                          " HOME=" + test::ShellQuote(FTemp.Path().string()) + " " +
                          test::ShellQuote(std::string(QUILLON_BIN_DIR) + "/quillon-lookup") +
                          " --data " + test::ShellQuote(FData.string());
    for (const auto& Arg : Args) Command += " " + test::ShellQuote(Arg);
    Command += " <" + test::ShellQuote((FTemp / "input.txt").string());
    const fs::path Dir = FTemp / "run";
    fs::create_directories(Dir);
    return test::RunShellCommand(Command, Dir);
  }

  test::TTempDir FTemp;
  fs::path FData = FTemp / "Data";
};

TEST_F(LookupToolTest, JsonListsTheHitsOfEachDictionaryInResultOrder) {
  const TRun Result = Run({"--json", "house", "nothing"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(Result.Out,
            "{\"word\":\"house\",\"lookupId\":1,\"results\":["
            "{\"dictionaryId\":\"DE\",\"description\":\"Deutsch\",\"language\":7,"
            "\"hits\":[{\"text\":\"house\",\"article\":9}]},"
            "{\"dictionaryId\":\"EN\",\"description\":\"English\",\"language\":9,"
            "\"hits\":[{\"text\":\"house\",\"article\":3},{\"text\":\"House\",\"article\":5}]}]}\n"
            "{\"word\":\"nothing\",\"lookupId\":0,\"results\":[]}\n");
}

TEST_F(LookupToolTest, StandardInputIsAnsweredLineByLineAsItArrives) {
  TLookupProcess Process({"--data", FData.string(), "--json"}, FTemp.Path());
  // Each answer comes before the next line is written: the tool flushes per line.
  Process.Write("ice cream\n");
  auto First = nlohmann::json::parse(Process.ReadLine());
  EXPECT_EQ(First["word"], "ice cream");
  EXPECT_EQ(First["results"][0]["hits"][0]["article"], 7);
  EXPECT_EQ(First["lookupId"], 1);
  Process.Write("(tm)\r\n");
  auto Second = nlohmann::json::parse(Process.ReadLine());
  EXPECT_EQ(Second["word"], "(tm)") << "the line is echoed unchanged";
  EXPECT_TRUE(Second["results"].empty());
  EXPECT_EQ(Second["lookupId"], 0);
  Process.Write("  Haus \n\xFF\xFEhouse\n");
  EXPECT_EQ(nlohmann::json::parse(Process.ReadLine())["word"], "  Haus ");
  // Bytes that are not UTF-8 still give a valid JSON line.
  EXPECT_TRUE(nlohmann::json::accept(Process.ReadLine()));
  const TRun Rest = Process.Finish();
  EXPECT_EQ(Rest.Status, 0);
  EXPECT_EQ(Rest.Out, "");
}

TEST_F(LookupToolTest, TextModeLanguageFilterAndContext) {
  TRun Result = Run({"Haus", "nothing"});
  EXPECT_EQ(Result.Status, 0);
  EXPECT_EQ(Result.Out, "Deutsch\n  Haus\nNo match for nothing\n");

  Result = Run({"--lang", "de", "--json", "house"});
  EXPECT_EQ(nlohmann::json::parse(Result.Out)["results"].size(), 1U);
  EXPECT_EQ(nlohmann::json::parse(Result.Out)["results"][0]["dictionaryId"], "DE");
  Result = Run({"--lang", "9", "--json", "house"});
  EXPECT_EQ(nlohmann::json::parse(Result.Out)["results"][0]["dictionaryId"], "EN");

  // The word at code point 6 of the context ("é" is one code point, "𝄞" one); literally,
  // since the analysis would take the term "ice cream" around it.
  Result = Run({"--json", "--no-analysis", "--context", "\xC3\xA9\xF0\x9D\x84\x9E ice cream!",
                "--pos", "6", ""});
  const auto Answer = nlohmann::json::parse(Result.Out);
  EXPECT_EQ(Answer["word"], "");
  ASSERT_EQ(Answer["results"].size(), 0U) << "the word at the cursor is \"cream\", not known";
  Result = Run({"--json", "--context", "\xC3\xA9\xF0\x9D\x84\x9E house!", "--pos", "3", ""});
  EXPECT_EQ(nlohmann::json::parse(Result.Out)["results"].size(), 2U) << Result.Out;
}

TEST_F(LookupToolTest, BadOptionsAndUnreadableDataFoldersExitWithTwo) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message;
  };
  const TCase Cases[] = {
      {"unknown option", {"--colour", "x"}, "colour"},
      {"json and text together", {"--json", "--text", "x"}, "excludes"},
      {"html and json together", {"--html", "--json", "x"}, "excludes"},
      {"negative position", {"--context", "a b", "--pos", "-1", "x"}, "pos"},
      {"position without context", {"--pos", "1", "x"}, "--pos needs --context"},
      {"unknown language", {"--lang", "tlh", "x"}, "unknown language 'tlh'"},
      {"missing data folder", {"--data", (FTemp / "none").string(), "x"}, "none' cannot be read"},
      {"data folder is a file", {"--data", (FData / "en.QLD").string(), "x"}, "cannot be read"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRun Result = Run(C.Args);
    EXPECT_EQ(Result.Status, 2);
    EXPECT_THAT(Result.Err, HasSubstr(C.Message));
    EXPECT_EQ(Result.Out, "");
  }
}

// "--pos -1" was refused with the largest double written out in 309 digits, and
// positions past the context, or past what 32 bits hold, were taken and cut to fit.
TEST_F(LookupToolTest, OutOfRangeNumbersWereTakenOrRefusedWithAHugeNumber) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    const char* Message;
  };
  const char* const PosRange =
      "a position in the context is a whole number from 0 to 5 (the context's length in "
      "code points)";
  const char* const LangRange = "a language identifier is a number from 1 to 255";
  const TCase Cases[] = {
      {"negative position", {"--pos", "-1"}, "--pos '-1': "},
      {"position past the context", {"--pos", "6"}, "--pos '6': "},
      {"position past 32 bits", {"--pos", "4294967296"}, "--pos '4294967296': "},
      {"position past 64 bits",
       {"--pos", "99999999999999999999"},
       "--pos '99999999999999999999': "},
      {"position in hexadecimal", {"--pos", "0x1"}, "--pos '0x1': "},
      {"position with an exponent", {"--pos", "1e0"}, "--pos '1e0': "},
      {"position with a blank", {"--pos", " 1"}, "--pos ' 1': "},
      {"empty position", {"--pos", ""}, "--pos '': "},
      {"language 0", {"--lang", "0"}, "--lang '0': "},
      {"language past 8 bits", {"--lang", "265"}, "--lang '265': "},
      {"language past 64 bits",
       {"--lang", "99999999999999999999"},
       "--lang '99999999999999999999': "},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::vector<std::string> Args = {"--context", "h\xC3\xA4use"};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    Args.push_back("house");
    const TRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 2);
    const std::string Range = C.Args.front() == "--pos" ? PosRange : LangRange;
    EXPECT_EQ(Result.Err, std::string("quillon-lookup: ") + C.Message + Range + "\n");
    EXPECT_EQ(Result.Out, "");
  }
  // The ends of the ranges are positions and languages like any other.
  for (const char* Position : {"0", "5", "005"}) {
    SCOPED_TRACE(Position);
    const TRun Result = Run({"--json", "--context", "h\xC3\xA4use", "--pos", Position, "house"});
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_THAT(Result.Out, HasSubstr("\"English\""));
  }
  const TRun Result = Run({"--json", "--lang", "9", "house"});
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_THAT(Result.Out, HasSubstr("\"English\""));
}

TEST_F(LookupToolTest, KeyDirectoriesGoToTheUsersCacheAndChangeNoAnswer) {
  auto User = Pub("US", "Mine", 9, {{u"house", 4}});
  User.PublicationType = "U";
  test::WriteCompoundPublication(FData / "user.QLD", User);
  const fs::path Keys = FTemp / ".cache" / "quillon" / "keys";
  auto Files = [&] {
    std::error_code Error;
    return std::distance(fs::directory_iterator(Keys, Error), fs::directory_iterator());
  };
  const TRun First = Run({"--json", "house", "Haus", "nothing"});
  ASSERT_EQ(First.Status, 0) << First.Err;
  EXPECT_EQ(First.Err, "");
  // Only the product publication in a compound file gets one: the folder publication
  // and the user's own, which another process may rewrite, get none.
  EXPECT_EQ(Files(), 1);
  const TRun Second = Run({"--json", "house", "Haus", "nothing"});
  EXPECT_EQ(Second.Out, First.Out);
  EXPECT_EQ(Second.Err, "");
  fs::remove_all(Keys);
  EXPECT_EQ(Run({"--json", "--no-key-cache", "house", "Haus", "nothing"}).Out, First.Out);
  EXPECT_EQ(Files(), 0);
}

// With the cache folder a link to a folder another user could write, that user's key
// directories were read: one that lists no keys made every hit of its publication vanish,
// silently. Now such a folder is neither read nor written, and said so once.
TEST_F(LookupToolTest, KeyDirectoriesAnotherUserPlantedHidEveryHit) {
  std::string Why;
  const auto Other = test::OtherUser(Why);
  if (!Other) GTEST_SKIP() << Why;
  const TRun Honest = Run({"--json", "house"});
  ASSERT_EQ(Honest.Status, 0) << Honest.Err;
  ASSERT_THAT(Honest.Out, HasSubstr("\"EN\""));
  const fs::path Cache = FTemp / ".cache" / "quillon";
  ASSERT_EQ(std::distance(fs::directory_iterator(Cache / "keys"), fs::directory_iterator()), 1);
  const std::string Built = test::ReadFileBytes(fs::directory_iterator(Cache / "keys")->path());

  // The other user's directory for en.QLD: the same publication, the same streams, and
  // not one key.
  const fs::path Staging = FTemp / "staging";
  TKeyDirectoryFile Forged(Staging, (FData / "en.QLD").string(),
                           static_cast<std::int32_t>(ReadLE32(Built.data() + 48)));
  ASSERT_TRUE(Forged.Identify());
  Forged.Build({}, {static_cast<std::int64_t>(ReadLE64(Built.data() + 56)),
                    static_cast<std::int64_t>(ReadLE64(Built.data() + 64))});
  ASSERT_TRUE(fs::exists(Forged.FilePath()));
  fs::permissions(Staging, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(Forged.FilePath(),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  // A folder like /tmp, where the other user makes a cache folder of theirs, and the
  // user's cache folder a link to it.
  const fs::path Shared = FTemp / "tmp";
  fs::create_directory(Shared);
  fs::permissions(Shared, fs::perms::all | fs::perms::sticky_bit);
  const fs::path Theirs = Shared / "cache";
  ASSERT_TRUE(Other->Run("mkdir -p " + test::ShellQuote((Theirs / "keys").string()) + " && cp " +
                         test::ShellQuote(Forged.FilePath().string()) + " " +
                         test::ShellQuote((Theirs / "keys").string()) + " && chmod -R a+rwX " +
                         test::ShellQuote(Theirs.string())));
  fs::remove_all(Cache);
  fs::create_directory_symlink(Theirs, Cache);

  const TRun Planted = Run({"--json", "house", "Haus"});
  EXPECT_EQ(Planted.Status, 0) << Planted.Err;
  EXPECT_EQ(Planted.Out.substr(0, Planted.Out.find('\n') + 1), Honest.Out);
  EXPECT_EQ(Planted.Err, "quillon-lookup: A folder another user can change is not used: '" +
                             (Theirs / "keys").string() + "' (where '" + (Cache / "keys").string() +
                             "' leads) belongs to user " + std::to_string(Other->Uid) + " (" +
                             Other->Name + ").\n");
  // Nothing of ours went there either.
  std::vector<fs::path> There;
  for (const auto& Entry : fs::recursive_directory_iterator(Theirs)) There.push_back(Entry.path());
  EXPECT_EQ(There, (std::vector<fs::path>{Theirs / "keys",
                                          Theirs / "keys" / Forged.FilePath().filename()}));
}

TEST_F(LookupToolTest, ACorruptPublicationIsReportedOnOneLineAndSkipped) {
  test::WriteFileBytes(FData / "broken.QLD", std::string(2048, '\x01'));
  // Once per process, also when many words keep several engines busy.
  for (const std::size_t Words : {1, 200}) {
    SCOPED_TRACE(Words);
    std::vector<std::string> Args{"--json"};
    Args.insert(Args.end(), Words, "house");
    const TRun Result = Run(Args);
    EXPECT_EQ(Result.Status, 0);
    EXPECT_EQ(std::count(Result.Out.begin(), Result.Out.end(), '\n'), Words);
    EXPECT_EQ(nlohmann::json::parse(Result.Out.substr(0, Result.Out.find('\n')))["results"].size(),
              2U);
    EXPECT_THAT(Result.Err, HasSubstr("broken.QLD"));
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
  }
}

// Further engines start beside the first when many words wait, but nothing is
// answered unless the first one has started: a failed start prints no answer.
TEST_F(LookupToolTest, AFailedStartAnswersNothingWhateverTheNumberOfWords) {
  {
    TErrorHandler Errors;
    TQuillonSettings Settings(
        "Software\\Quillon\\Settings\\",
        std::make_unique<TRegistryStore>(FTemp / "config" / "quillon" / "settings.reg"),
        FTemp / "quillon", Errors);
    Settings.Set(Setting::LanguageInit, (FTemp / "missing.ini").string());
  }
  const std::string Input = "house\nHaus\nice cream\n";
  for (const TRun& Result : {Run({"house"}), Run(std::vector<std::string>(40, "house")),
                             Run({}, Input), RunWithFile({}, Input)}) {
    EXPECT_EQ(Result.Status, 1);
    EXPECT_EQ(Result.Out, "");
    EXPECT_THAT(Result.Err, HasSubstr("missing.ini"));
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
  }
}

// Many queries at once are answered on several engines: what comes out is what each
// query gives alone, byte for byte and in query order, and the lookups that found
// anything are numbered 1, 2, 3 ... as one collection numbers them.
TEST_F(LookupToolTest, ManyQueriesAnswerAsEachWouldAlone) {
  const std::vector<std::string> Distinct = {"house", "nothing", "Haus", "ice cream", "HOUSE"};
  std::vector<std::string> Words;
  std::string Input;
  for (std::size_t I = 0; I < 300; ++I) {
    Words.push_back(Distinct[I * 7 % Distinct.size()]);
    Input += Words.back() + "\n";
  }
  auto Body = [](const std::string& Document) {
    const std::size_t From = Document.find("<body>");
    return Document.substr(From, Document.rfind("</body>") - From);
  };
  struct TMode {
    std::string Option;
    // What the words give, from each word's own answer (a run of its own).
    std::function<std::string(const std::vector<std::string>& Alone)> Expected;
  };
  const TMode Modes[] = {
      {"--text",
       [](const std::vector<std::string>& Alone) {
         std::string All;
         for (const auto& Answer : Alone) All += Answer;
         return All;
       }},
      {"--json",
       [](const std::vector<std::string>& Alone) {
         std::string All;
         int Found = 0;
         for (std::string Answer : Alone) {
           const std::string One = ",\"lookupId\":1,";
           if (const std::size_t At = Answer.find(One); At != std::string::npos)
             Answer.replace(At, One.size(), ",\"lookupId\":" + std::to_string(++Found) + ",");
           All += Answer;
         }
         return All;
       }},
      {"--html",
       [&](const std::vector<std::string>& Alone) {
         std::string All = "<body>\n";
         for (const auto& Answer : Alone) All += Body(Answer).substr(7);
         return All;
       }},
  };
  for (const auto& Mode : Modes) {
    SCOPED_TRACE(Mode.Option);
    std::map<std::string, TRun> Each;
    for (const auto& Word : Distinct) Each[Word] = Run({Mode.Option, Word});
    std::vector<std::string> Alone;
    // The fixture's hits have no article text: each is reported, in query order.
    std::string Errors;
    for (const auto& Word : Words) {
      Alone.push_back(Each[Word].Out);
      Errors += Each[Word].Err;
    }
    const std::string Expected = Mode.Expected(Alone);

    std::vector<std::string> Args{Mode.Option};
    Args.insert(Args.end(), Words.begin(), Words.end());
    for (const TRun& Result :
         {Run(Args), Run({Mode.Option}, Input), RunWithFile({Mode.Option}, Input)}) {
      EXPECT_EQ(Result.Status, 0);
      EXPECT_EQ(Result.Err, Errors);
      EXPECT_EQ(Mode.Option == "--html" ? Body(Result.Out) : Result.Out, Expected);
    }
  }
}

// One word with 20,000 hits, each its own article: every form of the answer holds every
// hit with its text, in article order (the answer is written as it is read, never held
// whole; bench/many_hits_bench measures what that costs and takes).
TEST(LookupToolManyHitsTest, TwentyThousandHitsForOneWordComeWholeInEveryForm) {
  constexpr int Hits = 20000;
  test::TTempDir Temp;
  const fs::path Data = Temp / "Data";
  fs::create_directories(Data);
  test::WriteManyHits(Data / "many.QLD", "Many", u"house", Hits);
  TLookupProcess Json({"--data", Data.string(), "--json", "--articles", "house"}, Temp.Path());
  const TRun Result = Json.Finish();
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  ASSERT_EQ(std::count(Result.Out.begin(), Result.Out.end(), '\n'), 1) << "one line";
  const auto Answer = nlohmann::json::parse(Result.Out);
  EXPECT_EQ(Answer["lookupId"], 1);
  const auto& Found = Answer["results"][0]["hits"];
  ASSERT_EQ(Found.size(), static_cast<std::size_t>(Hits));
  for (int I = 0; I < Hits; ++I) {
    ASSERT_EQ(Found[static_cast<std::size_t>(I)]["article"], I + 1);
    ASSERT_EQ(Found[static_cast<std::size_t>(I)]["record"],
              "<p>sense " + std::to_string(I + 1) + "</p>");
  }
  EXPECT_THAT(Found[Hits - 1]["fullHtml"].get<std::string>(), HasSubstr("sense 20000"));

  TLookupProcess Text({"--data", Data.string(), "house"}, Temp.Path());
  const TRun Shown = Text.Finish();
  ASSERT_EQ(Shown.Status, 0) << Shown.Err;
  std::string Expected = "Many\n";
  for (int I = 1; I <= Hits; ++I) Expected += "  house\n    sense " + std::to_string(I) + "\n";
  EXPECT_EQ(Shown.Out, Expected);

  TLookupProcess Html({"--data", Data.string(), "--html", "house"}, Temp.Path());
  const TRun Document = Html.Finish();
  ASSERT_EQ(Document.Status, 0) << Document.Err;
  std::size_t At = 0;
  for (int I = 1; I <= Hits && At != std::string::npos; ++I)
    At = Document.Out.find(">sense " + std::to_string(I) + "<", At);
  EXPECT_NE(At, std::string::npos) << "every article's text, in order";
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// A publication written by the project's writer (quillon-pub build) from the small
// dictd fixture: --articles adds the article text and its pages; text mode shows the
// full page as readable text.
TEST(LookupToolArticlesTest, ArticlesComeWithTheHitsFromAWrittenPublication) {
  test::TTempDir Temp;
  const fs::path Data = WriteTinyPublication(Temp.Path());
  ASSERT_FALSE(Data.empty());
  TLookupProcess Json({"--data", Data.string(), "--json", "--articles", "home"}, Temp.Path());
  const TRun Result = Json.Finish();
  EXPECT_EQ(Result.Status, 0) << Result.Err;
  const auto Answer = nlohmann::json::parse(Result.Out);
  ASSERT_EQ(Answer["results"].size(), 1U);
  EXPECT_EQ(Answer["results"][0]["hits"][0]["text"], "home");
  const auto& Hit = Answer["results"][0]["hits"][0];
  EXPECT_THAT(Hit["record"].get<std::string>(), HasSubstr("zu Hause"));
  // Both pages through the templates the import gave the publication.
  for (const char* Form : {"shortHtml", "fullHtml"}) {
    SCOPED_TRACE(Form);
    ASSERT_TRUE(Hit.contains(Form)) << Result.Out;
    EXPECT_THAT(Hit[Form].get<std::string>(), HasSubstr("<div class=\"article\">"));
    EXPECT_THAT(Hit[Form].get<std::string>(), HasSubstr("zu Hause"));
  }
  TLookupProcess Text({"--data", Data.string(), "cafe"}, Temp.Path());
  const TRun Shown = Text.Finish();
  EXPECT_EQ(Shown.Out,
            "Tiny Test Dictionary\n  caf\xC3\xA9\n    caf\xC3\xA9 /kafe/ <n, masc>\n"
            "    coffee & <small> \"shop\"\n");
  EXPECT_EQ(Shown.Err, "");
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// Every generation in both containers, written by quillon-pub build: each answers, and
// a damaged publication among them is reported on one line and left out.
TEST(LookupToolArticlesTest, EveryGenerationAndContainerAnswers) {
  test::TTempDir Temp;
  const fs::path Data = Temp / "Data";
  fs::create_directories(Data);
  test::WriteFileBytes(Temp / "words.tab", "house\tHaus\nhome\tHeim\n");
  int Built = 0;
  for (const std::string Format : {"1.0", "1.2", "2.0", "2.1", "2.2"}) {
    for (const std::string Container : {"folder", "compound"}) {
      const bool Old = Format[0] == '1';
      // A 1.x compound file is a ".DIC"; every other form a ".QLD".
      std::string Name = "p";
      Name += Format;
      Name += '-';
      Name += Container;
      Name += Old && Container == "compound" ? ".DIC" : ".QLD";
      std::string Build = "XDG_CONFIG_HOME='";
      Build += (Temp / "config").string();
      Build += "' '";
      Build += QUILLON_BIN_DIR;
      Build += "/quillon-pub' build --from tab '";
      Build += (Temp / "words.tab").string();
      Build += "' --out '";
      Build += (Data / Name).string();
      Build += "' --format ";
      Build += Format;
      Build += " --container ";
      Build += Container;
      Build += " --id ";
      Build += Name;
      Build += " --description ";
      Build += Name;
      Build += " >/dev/null";
      ASSERT_EQ(std::system(Build.c_str()), 0) << Name;
      ++Built;
    }
  }
  test::WriteFileBytes(Data / "zz-damaged.DIC", std::string(3000, '\x07'));
  TLookupProcess Process({"--data", Data.string(), "--json", "--articles", "house"}, Temp.Path());
  const TRun Result = Process.Finish();
  EXPECT_EQ(Result.Status, 0);
  const auto Answer = nlohmann::json::parse(Result.Out);
  ASSERT_EQ(Answer["results"].size(), static_cast<std::size_t>(Built)) << Result.Out;
  for (const auto& Dictionary : Answer["results"]) {
    SCOPED_TRACE(Dictionary["dictionaryId"].get<std::string>());
    ASSERT_EQ(Dictionary["hits"].size(), 1U);
    EXPECT_EQ(Dictionary["hits"][0]["text"], "house");
    EXPECT_THAT(Dictionary["hits"][0]["record"].get<std::string>(), HasSubstr("Haus"));
  }
  EXPECT_THAT(Result.Err, HasSubstr("zz-damaged.DIC"));
  EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
}

// A publication whose block table and locator claimed a 400 MB record made a lookup of
// its word allocate it. Each form of answer reports the damage of both lies (a size
// beyond what the data holds, a record within it that no block fills) with the file's
// name, answers from the sound dictionary, and stays small: under 64 MB, or under
// AddressSanitizer within 64 MB of what the same lookup takes without them.
TEST(LookupToolArticlesTest, LyingRecordLengthsAreReportedWithoutAllocatingThem) {
  test::TTempDir Temp;
  const fs::path Data = Temp / "Data";
  fs::create_directories(Data);
  test::WriteLyingPublication(Data / "beyond.qld", test::TLie::BeyondTheData);
  test::WriteLyingPublication(Data / "within.qld", test::TLie::WithinTheData);
  // The first article is the one whose locator lies.
  const std::string Word = test::LyingHeadword(0);
  test::WriteFileBytes(Temp / "words.tab", Word + "\tsound\n");
  const std::string Build = "XDG_CONFIG_HOME=" + test::ShellQuote((Temp / "config").string()) +
                            " " + test::ShellQuote(std::string(QUILLON_BIN_DIR) + "/quillon-pub") +
                            " build --from tab " + test::ShellQuote((Temp / "words.tab").string()) +
                            " --out " + test::ShellQuote((Data / "sound.qld").string()) +
                            " >/dev/null";
  ASSERT_EQ(std::system(Build.c_str()), 0);
  const fs::path SoundOnly = Temp / "SoundOnly";
  fs::create_directories(SoundOnly);
  fs::copy(Data / "sound.qld", SoundOnly / "sound.qld");
  const std::vector<std::string> Env = {"XDG_CONFIG_HOME=" + (Temp / "config").string(),
                                        "QUILLON_SYSCONF_DIR=" + (Temp / "etc").string(),
                                        "HOME=" + Temp.Path().string()};
  const struct {
    const char* Name;
    std::vector<std::string> Options;
  } Cases[] = {
      {"text", {}}, {"json with articles", {"--json", "--articles"}}, {"html", {"--html"}}};
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const auto Measure = [&](const fs::path& Folder) {
      std::vector<std::string> Argv{std::string(QUILLON_BIN_DIR) + "/quillon-lookup", "--data",
                                    Folder.string(), "--no-key-cache"};
      Argv.insert(Argv.end(), C.Options.begin(), C.Options.end());
      Argv.push_back(Word);
      return test::RunMeasured(Argv, Temp.Path(), Env);
    };
    const test::TMeasuredRun Result = Measure(Data);
    EXPECT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_THAT(Result.Out, HasSubstr("sound"));
    EXPECT_THAT(Result.Err, HasSubstr((Data / "beyond.qld").string()));
    EXPECT_THAT(Result.Err, HasSubstr("2147483647"));
    EXPECT_THAT(Result.Err, HasSubstr((Data / "within.qld").string()));
    const long Allowance = test::AddressSanitized ? Measure(SoundOnly).PeakKiB : 0;
    EXPECT_LT(Result.PeakKiB, 64L * 1024 + Allowance) << Result.Err;
  }
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// The linguistic analysis through the tool, over the data the main build compiles into
// the program folder (the sanitizer builds make none).
class LookupToolAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(QUILLON_BIN_DIR) / "lx" / "english") ||
        !fs::exists(fs::path(QUILLON_BIN_DIR) / "lx" / "german"))
      GTEST_SKIP() << "no linguistic data in " << QUILLON_BIN_DIR << "/lx";
    fs::create_directories(FData);
  }
  TRun Run(const std::vector<std::string>& Args) {
    TLookupProcess Process(Args, FTemp.Path());
    return Process.Finish();
  }
  static std::vector<std::string> Texts(const nlohmann::json& Forms) {
    std::vector<std::string> Result;
    for (const auto& Form : Forms) Result.push_back(Form["text"].get<std::string>());
    return Result;
  }

  test::TTempDir FTemp;
  fs::path FData = FTemp / "Data";
};

TEST_F(LookupToolAnalysisTest, AnalyseShowsTheRankedFormsInTheLanguageOfTheSentence) {
  TRun Result = Run({"--data", FData.string(), "--analyse", "--context",
                     "Die Kinder gingen nach Hause", "--pos", "4", "Kinder"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  auto Answer = nlohmann::json::parse(Result.Out);
  EXPECT_EQ(Answer["word"], "Kinder");
  bool KindAsNoun = false;
  for (const auto& Form : Answer["forms"]) {
    if (Form["text"] != "Kind") continue;
    EXPECT_TRUE(Form["common"].get<bool>()) << Form;
    for (const auto& Category : Form["categories"]) KindAsNoun = KindAsNoun || Category == "noun";
  }
  EXPECT_TRUE(KindAsNoun) << "\"Kind\" as a noun among " << Result.Out;

  Result = Run({"--data", FData.string(), "--analyse", "--lang", "en", "went"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  Answer = nlohmann::json::parse(Result.Out);
  EXPECT_THAT(Texts(Answer["forms"]), testing::Contains("go")) << Result.Out;

  // A word no language's word list knows: the first language that finds more than the
  // word itself.
  Result = Run({"--data", FData.string(), "--analyse", "H\xC3\xA4user"});
  Answer = nlohmann::json::parse(Result.Out);
  EXPECT_EQ(Answer["language"], "German") << Result.Out;
  EXPECT_THAT(Texts(Answer["forms"]), testing::Contains("Haus")) << Result.Out;

  Result = Run({"--data", FData.string(), "--analyse", "--no-analysis", "went"});
  EXPECT_EQ(Result.Status, 2);
}

TEST_F(LookupToolAnalysisTest, AnInflectedWordFindsItsBaseFormUnlessAnalysisIsOff) {
  test::WriteFileBytes(FTemp / "words.tab", "go\tgehen\nhouse\tHaus\n");
  const std::string Build = "XDG_CONFIG_HOME='" + (FTemp / "config").string() + "' '" +
                            std::string(QUILLON_BIN_DIR) + "/quillon-pub' build --from tab '" +
                            (FTemp / "words.tab").string() + "' --out '" +
                            (FData / "en.QLD").string() + "' --language 9 >/dev/null";
  ASSERT_EQ(std::system(Build.c_str()), 0);

  TRun Result = Run({"--data", FData.string(), "--json", "went"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  auto Answer = nlohmann::json::parse(Result.Out);
  ASSERT_EQ(Answer["results"].size(), 1U) << Result.Out;
  EXPECT_EQ(Answer["results"][0]["hits"][0]["text"], "go");

  Result = Run({"--data", FData.string(), "--json", "--no-analysis", "went"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  EXPECT_TRUE(nlohmann::json::parse(Result.Out)["results"].empty()) << Result.Out;
}

// A publication with the lemmas, the inflected forms as headwords of their own, and the
// phrases a sentence once put in the lemma's place.
TEST_F(LookupToolAnalysisTest, InASentenceTheLemmasArticleComesFirst) {
  test::WriteFileBytes(FTemp / "words.tab",
                       "fence\tZaun\nfences\tZäune\nfence in\teinzäunen\n"
                       "town\tStadt\ntowns\tStädte\nthe towns\tdie Städte\n"
                       "village\tDorf\nold village\taltes Dorf\nvillages\tDörfer\n"
                       "go\tgehen\nwent\tging\nchild\tKind\nchildren\tKinder\n"
                       "mouse\tMaus\nmice\tMäuse\ntake\tnehmen\ntaken\tgenommen\n"
                       "be\tsein\nwas\twar\nwere\twaren\nbeen\tgewesen\n"
                       "good\tgut\nbetter\tbesser\nfoot\tFuß\nfeet\tFüße\n"
                       "criterion\tKriterium\ncriteria\tKriterien\n"
                       "tooth\tZahn\nteeth\tZähne\nsing\tsingen\nsang\tsang\n");
  const std::string Build = "XDG_CONFIG_HOME='" + (FTemp / "config").string() + "' '" +
                            std::string(QUILLON_BIN_DIR) + "/quillon-pub' build --from tab '" +
                            (FTemp / "words.tab").string() + "' --out '" +
                            (FData / "en.QLD").string() + "' --language 9 >/dev/null";
  ASSERT_EQ(std::system(Build.c_str()), 0);
  const struct {
    const char* Sentence;
    const char* Word;
    const char* Lemma;
  } Cases[] = {
      {"The horses jumped the fences in the field.", "fences", "fence"},
      {"The towns along the coast were quiet.", "towns", "town"},
      {"Old villages lie along the river.", "villages", "village"},
      {"She went home after school.", "went", "go"},
      {"The children played in the garden.", "children", "child"},
      {"The mice ran under the table.", "mice", "mouse"},
      {"He has taken the last train.", "taken", "take"},
      {"They were tired and he was hungry.", "was", "be"},
      {"They were tired and he was hungry.", "were", "be"},
      {"It has been a long day for everyone.", "been", "be"},
      // After "is" the tagger reads "better" as the adverb, whose lemma is "well".
      {"She has a better plan than mine.", "better", "good"},
      {"My feet hurt after the long walk.", "feet", "foot"},
      {"These criteria are used by the committee.", "criteria", "criterion"},
      {"She brushed her teeth before bed.", "teeth", "tooth"},
      {"The choir sang an old song.", "sang", "sing"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Word) + " in \"" + C.Sentence + "\"");
    const std::string Sentence = C.Sentence;
    const TRun Result = Run({"--data", FData.string(), "--json", "--context", Sentence, "--pos",
                             std::to_string(Sentence.find(C.Word)), C.Word});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    const auto Answer = nlohmann::json::parse(Result.Out);
    ASSERT_EQ(Answer["results"].size(), 1U) << Result.Out;
    EXPECT_EQ(Answer["results"][0]["hits"][0]["text"], C.Lemma) << Result.Out;
  }
}

TEST_F(LookupToolAnalysisTest, AGermanWordOfEachClassGivesItsLemmaAloneAndInASentence) {
  struct TCase {
    const char* Class;
    const char* Word;
    const char* Sentence;
    const char* Lemma;
  };
  const TCase Cases[] = {
      {"sein", "waren", "Die Kinder waren sehr froh.", "sein"},
      {"werden", "wurdest", "Du wurdest gestern gefragt.", "werden"},
      {"strong verb", "gesprochen", "Wir haben lange gesprochen.", "sprechen"},
      {"comparative", "h\xC3\xB6her", "Der Turm ist h\xC3\xB6her als das Haus.", "hoch"},
      {"superlative", "\xC3\xA4rmsten", "Die \xC3\xA4rmsten Familien bekommen Hilfe.", "arm"},
      {"noun plural", "Zeichnungen", "Die Zeichnungen h\xC3\xA4ngen an der Wand.", "Zeichnung"},
      {"noun case", "Namen", "Ich kenne seinen Namen nicht.", "Name"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Class) + ": " + C.Word);
    TRun Result = Run({"--data", FData.string(), "--analyse", "--lang", "de", C.Word});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_THAT(Texts(nlohmann::json::parse(Result.Out)["forms"]), testing::Contains(C.Lemma))
        << Result.Out;
    const std::string Sentence = C.Sentence;
    Result = Run({"--data", FData.string(), "--analyse", "--lang", "de", "--context", Sentence,
                  "--pos", std::to_string(Sentence.find(C.Word)), C.Word});
    ASSERT_EQ(Result.Status, 0) << Result.Err;
    EXPECT_THAT(Texts(nlohmann::json::parse(Result.Out)["forms"]), testing::Contains(C.Lemma))
        << Result.Out;
  }
}

// The lemma the sentence reads comes before the word as written, although the word's
// articles come first in the publication.
TEST_F(LookupToolAnalysisTest, TheLemmaOfTheSentencesReadingShowsItsArticlesFirst) {
  test::WriteFileBytes(FTemp / "words.tab", "Waren\tgoods\nsein\tto be\n");
  const std::string Build = "XDG_CONFIG_HOME='" + (FTemp / "config").string() + "' '" +
                            std::string(QUILLON_BIN_DIR) + "/quillon-pub' build --from tab '" +
                            (FTemp / "words.tab").string() + "' --out '" +
                            (FData / "de.QLD").string() + "' --language 7 >/dev/null";
  ASSERT_EQ(std::system(Build.c_str()), 0);
  const TRun Result = Run({"--data", FData.string(), "--json", "--context",
                           "Die Kinder waren sehr froh.", "--pos", "11", "waren"});
  ASSERT_EQ(Result.Status, 0) << Result.Err;
  const auto Answer = nlohmann::json::parse(Result.Out);
  ASSERT_EQ(Answer["results"].size(), 1U) << Result.Out;
  const auto& Hits = Answer["results"][0]["hits"];
  ASSERT_EQ(Hits.size(), 2U) << Result.Out;
  EXPECT_EQ(Hits[0]["text"], "sein") << Result.Out;
  EXPECT_EQ(Hits[1]["text"], "Waren") << Result.Out;
}

}  // namespace
}  // namespace quillon

namespace quillon {
namespace {

// The merged headword list: built from the word list the writer leaves beside each
// publication, it is the lower-cased union of the publications' own headwords, in order.
TEST(LookupToolHeadwordsTest, TheMergedListIsTheLowerCasedUnionOfThePublicationsHeadwords) {
  test::TTempDir Temp;
  const fs::path Data = WriteTinyPublication(Temp.Path());
  ASSERT_FALSE(Data.empty());
  std::set<std::string> Expected;
  {
    TIndexedPublication Publication((Data / "tiny.QLD").string());
    for (const TSearchHit& Hit : Publication.AllHeadwords())
      Expected.insert(WideToUtf8(LowerCaseW(Hit.Text)));
  }
  ASSERT_FALSE(Expected.empty());
  const TRun All =
      TLookupProcess({"--data", Data.string(), "--headwords", "--json", "--count", "1000"},
                     Temp.Path())
          .Finish();
  ASSERT_EQ(All.Status, 0) << All.Err;
  std::vector<std::string> Listed = nlohmann::json::parse(All.Out).get<std::vector<std::string>>();
  std::vector<std::string> Sorted(Expected.begin(), Expected.end());
  std::vector<WideString> Wide;
  Wide.reserve(Sorted.size());
  for (const auto& Word : Sorted) Wide.push_back(Utf8ToWide(Word));
  std::sort(Wide.begin(), Wide.end());
  Sorted.clear();
  for (const auto& Word : Wide) Sorted.push_back(WideToUtf8(Word));
  EXPECT_EQ(Listed, Sorted);
  EXPECT_TRUE(fs::exists(Temp / ".cache" / "quillon" / "headwords" / "HwIndex.ini"));

  const struct {
    const char* Name;
    std::vector<std::string> Args;
    int Status;
    std::string Out;
  } Cases[] = {
      {"from a prefix", {"--from", "HO", "--count", "2"}, 0, "home\nhouse\n"},
      {"past the end", {"--from", "zzz"}, 0, ""},
      {"no words asked", {"--count", "0"}, 0, ""},
      {"unknown language", {"--lang", "xx-nowhere"}, 2, ""},
      {"words besides", {"home"}, 2, ""},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Args = {"--data", Data.string(), "--headwords"};
    Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
    const TRun Run = TLookupProcess(Args, Temp.Path()).Finish();
    EXPECT_EQ(Run.Status, Case.Status) << Case.Name << ": " << Run.Err;
    EXPECT_EQ(Run.Out, Case.Out) << Case.Name;
  }
}

}  // namespace
}  // namespace quillon
