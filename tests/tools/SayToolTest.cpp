// quillon-lookup --say: what the program would speak, written as a WAV file, through the
// configured speech add-on's service or the computer's voice.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/StubHttpServer.h"
#include "support/TestSupport.h"
#include "support/ToolRun.h"

namespace quillon {
namespace {

using test::ReadFileBytes;
using test::ShellQuote;
using test::TTempDir;
using test::WriteFileBytes;

// Points XDG_CONFIG_HOME and XDG_DATA_HOME into the temporary folder, so the program reads only
// the add-ons and settings a test writes there, and runs it with that folder as the working
// directory, so a relative name such as x.wav lands inside it.
test::TRun Say(const TTempDir& Temp, const std::string& Arguments) {
  const std::string Command = "XDG_CONFIG_HOME=" + ShellQuote((Temp / "config").string()) +
                              " XDG_DATA_HOME=" + ShellQuote((Temp / "data").string()) + " " +
                              ShellQuote(std::string(QUILLON_BIN_DIR) + "/quillon-lookup") + " " +
                              Arguments;
  return test::RunShellCommand(Command, Temp.Path());
}

// The test compares the written file byte for byte with this answer, so whatever the service sends
// must reach the WAV unchanged; only the leading "RIFF" and "WAVE" markers give it the look of a
// sound file.
std::string ServiceWav() {
  std::string Wav = "RIFF";
  Wav += std::string("\x2c\x00\x00\x00", 4);
  Wav += "WAVEfmt stub sound from the service";
  return Wav;
}

TEST(SayToolTest, TheConfiguredServiceSpeaks) {
  TTempDir Temp;
  test::TStubHttpServer Server;
  Server.Answer(200, ServiceWav());
  // The user's copy of the shipped speech add-on, pointed at the stub service.
  std::filesystem::create_directories(Temp / "data/quillon/addons");
  WriteFileBytes(Temp / "data/quillon/addons/speech.qla",
                 "[General]\nName=Speech\nID=3\nType=4\n[Config]\nURL1=" + Server.Base() +
                     "/tts/\nDefault0=1033\n1044=nb-voice/\n");
  // The text holds non-ASCII letters, a space, an ampersand and a question mark, so the expected
  // request path checks that each is percent-encoded.
  const test::TRun Run = Say(Temp, "--say " + ShellQuote("blå & grå?") + " --lang nb --wav " +
                                       ShellQuote((Temp / "out.wav").string()));
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  ASSERT_EQ(Server.Paths().size(), 1U);
  // The path is the add-on's URL1 base "/tts/", then the 1044 entry "nb-voice/" chosen for --lang
  // nb, then the text with å sent as its UTF-8 bytes %C3%A5, space as %20, & as %26 and ? as %3F.
  EXPECT_EQ(Server.Paths()[0], "/tts/nb-voice/bl%C3%A5%20%26%20gr%C3%A5%3F");
  EXPECT_EQ(ReadFileBytes(Temp / "out.wav"), ServiceWav());

  // When the service fails, the program still exits with status 0. It reports the error on stderr
  // and writes a WAV from another voice instead, so only the "RIFF" start is checked.
  Server.Answer(404, "no such voice");
  const test::TRun Failed =
      Say(Temp, "--say other --lang nb --wav " + ShellQuote((Temp / "fallback.wav").string()));
  ASSERT_EQ(Failed.Status, 0) << Failed.Err;
  EXPECT_NE(Failed.Err.find("Error, could not run text-to-speech"), std::string::npos)
      << Failed.Err;
  EXPECT_EQ(ReadFileBytes(Temp / "fallback.wav").substr(0, 4), "RIFF");
}

// With only the shipped add-ons (no service address) the computer's voice speaks: a WAV
// of about the words' length and clearly not silent.
TEST(SayToolTest, WithoutAServiceTheLocalVoiceSpeaks) {
  TTempDir Temp;
  const test::TRun Run =
      Say(Temp, "--say 'the quick brown fox' --wav " + ShellQuote((Temp / "out.wav").string()));
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // With no service configured, nothing is reported on stderr.
  EXPECT_EQ(Run.Err, "");
  const std::string Wav = ReadFileBytes(Temp / "out.wav");
  ASSERT_GT(Wav.size(), 44U);
  EXPECT_EQ(Wav.substr(0, 4), "RIFF");
  EXPECT_EQ(Wav.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Wav.substr(36, 4), "data");
  // The sample rate is read from bytes 24 to 27. The samples are read as 16-bit values from byte
  // 44 on, everything before that being treated as the header.
  std::uint32_t Rate = 0;
  std::memcpy(&Rate, Wav.data() + 24, 4);
  std::vector<std::int16_t> Samples((Wav.size() - 44) / 2);
  std::memcpy(Samples.data(), Wav.data() + 44, Samples.size() * 2);
  // For example, 44100 samples at a rate of 22050 give 2 seconds, which lies within the 0.8 to 10
  // second range expected for four words.
  const double Seconds = static_cast<double>(Samples.size()) / Rate;
  EXPECT_GT(Seconds, 0.8);
  EXPECT_LT(Seconds, 10.0);
  double Sum = 0;
  for (const std::int16_t Sample : Samples) Sum += static_cast<double>(Sample) * Sample;
  // The root mean square of the samples must exceed 500, which a silent or nearly silent file
  // would not reach.
  EXPECT_GT(std::sqrt(Sum / static_cast<double>(Samples.size())), 500.0);
}

TEST(SayToolTest, BadUseIsRefused) {
  struct TCase {
    const char* Name;
    const char* Arguments;
    int Status;
  };
  // Usage errors are expected to exit with status 2, and a file that cannot be written with status
  // 1. Every case must also print something on stderr.
  const TCase Cases[] = {
      {"no --wav", "--say word", 2},
      {"--wav without --say", "--wav x.wav", 2},
      {"empty text", "--say '' --wav x.wav", 2},
      {"unknown language", "--say word --lang zz --wav x.wav", 2},
      {"unwritable file", "--say word --wav /nonexistent/folder/x.wav", 1},
  };
  TTempDir Temp;
  for (const auto& Case : Cases) {
    const test::TRun Run = Say(Temp, Case.Arguments);
    EXPECT_EQ(Run.Status, Case.Status) << Case.Name << ": " << Run.Err;
    EXPECT_NE(Run.Err, "") << Case.Name;
  }
}

}  // namespace
}  // namespace quillon
