/*
 * Checks TClaroTTS, which fetches speech from the service a speech add-on names and falls back to
 * the computer's voice. A stub HTTP server records request paths and sends the answers each test
 * sets. A downloader with short time-outs keeps failures quick. The tests cover the request path,
 * each kind of failure, languages without a voice, an add-on with no address, the local voice's
 * sound, and the mapping of language codes to ids and voice names.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "addons/ClaroTTS.h"
#include "addons/LocalVoice.h"
#include "support/StubHttpServer.h"

namespace quillon {
namespace {

using test::TStubHttpServer;

// URL1 is the service base, Default0 the default language id, and the key 1044 gives that
// language's voice path. A request goes to the base path, then the voice path, then the encoded
// text: /tts/ + nb/voice/ + to%20hus.
TAddonItem SpeechAddon(const std::string& BaseUrl) {
  TAddonItem Item;
  Item.Kind = static_cast<int>(TAddonKind::Speech);
  Item.Config = {{"URL1", BaseUrl}, {"Default0", "1044"}, {"1044", "nb/voice/"}};
  return Item;
}

// A short WAV of silence, as a service would send it.
std::string ServiceWav() {
  // Made by WavImage from four samples at 8000 Hz, so a fetched body can be compared with it byte
  // for byte.
  const std::int16_t Samples[4] = {1, 2, 3, 4};
  return WavImage(Samples, 4, 8000);
}

// The 16-bit samples of a WAV image written by WavImage or a service (header of 44 bytes).
std::vector<std::int16_t> Samples(const std::string& Wav) {
  // Needs at least 44 bytes and 16-bit samples. A 52-byte image gives (52 - 44) / 2 = 4 samples,
  // and an odd trailing byte is dropped.
  std::vector<std::int16_t> Out((Wav.size() - 44) / 2);
  std::memcpy(Out.data(), Wav.data() + 44, Out.size() * 2);
  return Out;
}

std::shared_ptr<TCurlDownloader> QuickClient() {
  TDownloadLimits Limits;
  // The client allows 1 s to connect and 1.5 s in all. MaxBytes is 16 × 1024 × 1024 = 16,777,216,
  // so the 50 MB body below, 52,428,800 bytes plus its header, is over the cap.
  Limits.ConnectTimeout = std::chrono::milliseconds(1000);
  Limits.TotalTimeout = std::chrono::milliseconds(1500);
  Limits.MaxBytes = std::size_t{16} * 1024 * 1024;
  return std::make_shared<TCurlDownloader>(Limits);
}

// The request path must carry the voice path and the whole text as one encoded value.
TEST(ClaroTTSTest, RequestsCarryTheVoicePathAndTheWholeText) {
  struct TCase {
    const char* Name;
    const char* Text;
    const char* Path;
  };
  const TCase Cases[] = {
      {"blanks", "to hus", "/tts/nb/voice/to%20hus"},
      {"ampersand", "salt&pepper", "/tts/nb/voice/salt%26pepper"},
      {"hash", "C#", "/tts/nb/voice/C%23"},
      {"question mark", "hvem?", "/tts/nb/voice/hvem%3F"},
      {"slash", "../admin", "/tts/nb/voice/..%2Fadmin"},
      {"letters of the code page", "Häuser", "/tts/nb/voice/H%C3%A4user"},
      {"letters outside the code page", "Ωμέγα", "/tts/nb/voice/%CE%A9%CE%BC%CE%AD%CE%B3%CE%B1"},
  };
  TStubHttpServer Server;
  Server.Answer(200, ServiceWav());
  const TAddonItem Addon = SpeechAddon(Server.Base() + "/tts/");
  TClaroTTS Speech(QuickClient());
  Speech.Configure(&Addon);
  EXPECT_EQ(Speech.DefaultLanguage(), 1044);
  for (const auto& Case : Cases) {
    const TSpeechResult Result = Speech.Fetch(1044, Case.Text);
    EXPECT_EQ(Result.Wav, ServiceWav()) << Case.Name;
    EXPECT_EQ(Result.ServiceError, "") << Case.Name;
    ASSERT_FALSE(Server.Paths().empty());
    EXPECT_EQ(Server.Paths().back(), Case.Path) << Case.Name;
  }
}

// A failing service leaves a clear error, the computer's voice speaks instead, and no
// answer holds the caller longer than the client's time-out.
TEST(ClaroTTSTest, AFailingServiceFallsBackToTheLocalVoice) {
  struct TCase {
    const char* Name;
    int Status;
    std::string Body;
    bool Silent;
    const char* Error;
  };
  // Error is a piece the error text must contain. Silent makes the server give no answer, so only
  // the client's 1.5 s limit ends the wait.
  const TCase Cases[] = {
      {"not found", 404, "gone", false, "404"},
      {"garbage", 200, "<html>not a sound</html>", false, "not a WAV sound"},
      {"50 MB body", 200, "RIFF....WAVE" + std::string(50 << 20, 'x'), false,
       "Error, could not run text-to-speech"},
      {"no answer", 200, "", true, "Error, could not run text-to-speech"},
  };
  TStubHttpServer Server;
  const TAddonItem Addon = SpeechAddon(Server.Base() + "/tts/");
  int Number = 0;
  for (const auto& Case : Cases) {
    Server.Answer(Case.Status, Case.Body, Case.Silent);
    TClaroTTS Speech(QuickClient());
    Speech.Configure(&Addon);
    const auto Start = std::chrono::steady_clock::now();
    // Each case its own text: the client remembers addresses that failed.
    const TSpeechResult Result = Speech.Fetch(1044, "ord" + std::to_string(++Number));
    // 8 s leaves ample room above the client's 1.5 s total time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(8)) << Case.Name;
    EXPECT_NE(Result.ServiceError.find(Case.Error), std::string::npos)
        << Case.Name << ": " << Result.ServiceError;
    EXPECT_TRUE(LooksLikeWav(Result.Wav)) << Case.Name;
    EXPECT_NE(Result.Wav, ServiceWav()) << Case.Name;
    EXPECT_FALSE(Speech.Busy()) << Case.Name;
  }
}

TEST(ClaroTTSTest, NoVoiceForTheLanguageAsksNoService) {
  TStubHttpServer Server;
  const TAddonItem Addon = SpeechAddon(Server.Base() + "/tts/");
  TClaroTTS Speech(QuickClient());
  Speech.Configure(&Addon);
  // Config has no key 1031, so there is no voice path. Fetch then speaks locally, with no Url and
  // no error.
  EXPECT_EQ(Speech.VoiceUrl(1031), "");
  const TSpeechResult German = Speech.Fetch(1031, "Haus");
  EXPECT_EQ(German.Url, "");
  EXPECT_EQ(German.ServiceError, "");
  EXPECT_TRUE(LooksLikeWav(German.Wav));
  // Empty text yields an empty Wav, and no call here reached the server.
  EXPECT_TRUE(Speech.Fetch(1044, "").Wav.empty());
  EXPECT_TRUE(Server.Paths().empty());
}

TEST(ClaroTTSTest, AnEmptyServiceAddressLeavesTheLocalVoice) {
  const TAddonItem Addon = SpeechAddon("");
  TClaroTTS Speech(QuickClient());
  Speech.Configure(&Addon);
  EXPECT_FALSE(Speech.HasService());
  EXPECT_EQ(Speech.VoiceUrl(1044), "");
}

// With no service at all the computer's voice must say something audible and about as
// long as the words: not a header around silence.
TEST(ClaroTTSTest, TheLocalVoiceSpeaks) {
  TClaroTTS Speech(QuickClient());
  const std::string Wav = Speech.Fetch(1033, "Good morning, dictionary").Wav;
  ASSERT_TRUE(LooksLikeWav(Wav));
  // Here the chunk id "fmt " sits at offset 12 and the little-endian sample rate at offset 24.
  // Only the rate's three low bytes are read, which is enough for rates under 16,777,216.
  ASSERT_EQ(Wav.substr(12, 4), "fmt ");
  const auto Rate = static_cast<double>(static_cast<unsigned char>(Wav[24]) |
                                        (static_cast<unsigned char>(Wav[25]) << 8) |
                                        (static_cast<unsigned char>(Wav[26]) << 16));
  const std::vector<std::int16_t> Sound = Samples(Wav);
  // Seconds is samples over rate. For example, 22,050 samples at 22,050 Hz is 1 s, which falls
  // between 0.8 and 10.
  const double Seconds = static_cast<double>(Sound.size()) / Rate;
  EXPECT_GT(Seconds, 0.8);
  EXPECT_LT(Seconds, 10.0);
  double Sum = 0;
  for (const std::int16_t Sample : Sound) Sum += static_cast<double>(Sample) * Sample;
  // The root mean square of the samples must pass 500, on a scale up to 32,767, so a header around
  // near-silent samples fails.
  EXPECT_GT(std::sqrt(Sum / static_cast<double>(Sound.size())), 500.0);
}

TEST(ClaroTTSTest, LanguageCodesAndVoices) {
  struct TCase {
    const char* Code;
    std::int32_t Id;
    const char* Voice;
  };
  const TCase Cases[] = {
      {"nb", 1044, "nb"}, {"no", 1044, "nb"},   {"en-GB", 1033, "en"},
      {"DE", 1031, "de"}, {"2057", 2057, "en"}, {"xx", 0, "en"},
  };
  // Case does not matter: DE gives 1031. nb and no both give 1044, and en-GB gives 1033. A number
  // is taken as the id itself. An unknown code gives 0, whose voice is en, the same as 2057's.
  for (const auto& Case : Cases) {
    EXPECT_EQ(LanguageIdOfCode(Case.Code), Case.Id) << Case.Code;
    EXPECT_EQ(LocalVoiceName(Case.Id), Case.Voice) << Case.Code;
  }
}

}  // namespace
}  // namespace quillon
