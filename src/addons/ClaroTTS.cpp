/*
 * Speaks text through a speech add-on's web service, falling back to the local voice. Configure
 * reads the add-on's Config into a base address, a default language and language-id/voice-path
 * pairs. Fetch downloads base, path and encoded text, and keeps the answer only when it starts
 * like a WAV file; otherwise it calls SynthesizeLocally. Speak is Fetch followed by playing the
 * sound.
 */
#include "addons/ClaroTTS.h"

#include "addons/AddonUrl.h"
#include "addons/LocalVoice.h"
#include "platform/Text.h"

namespace quillon {

namespace {

// Used when the constructor gets no downloader: 5 s to connect, 10 s in all, at most 16 MiB of
// answer.
std::shared_ptr<TTemplateDownloader> DefaultDownloader() {
  TDownloadLimits Limits;
  Limits.ConnectTimeout = std::chrono::milliseconds(5000);
  Limits.TotalTimeout = std::chrono::milliseconds(10000);
  Limits.MaxBytes = std::size_t{16} * 1024 * 1024;
  return std::make_shared<TCurlDownloader>(Limits);
}

}  // namespace

bool LooksLikeWav(std::string_view Bytes) {
  // Bytes 4 to 7 hold the RIFF size and are not checked.
  return Bytes.size() >= 12 && Bytes.substr(0, 4) == "RIFF" && Bytes.substr(8, 4) == "WAVE";
}

TClaroTTS::TClaroTTS(std::shared_ptr<TTemplateDownloader> Downloader)
    : FHttp(Downloader ? std::move(Downloader) : DefaultDownloader()) {}

void TClaroTTS::Configure(const TAddonItem* Addon) {
  FAddon = Addon;
  FBaseUrl.clear();
  FVoices.clear();
  if (Addon == nullptr) return;
  // FDefaultLanguage is not reset here: without a numeric "Default0" the earlier value stays.
  FBaseUrl = DefaultBaseUrl;
  for (const auto& Pair : Addon->Config) {
    if (SameTextAscii(Pair.Name, std::string_view("URL1"))) {
      FBaseUrl = Pair.Value;
    } else if (SameTextAscii(Pair.Name, std::string_view("Default0"))) {
      if (!Pair.Value.empty()) {
        try {
          FDefaultLanguage = std::stoi(Pair.Value);
        } catch (const std::exception&) {
          // Not a number: the default language stays.
        }
      }
    } else {
      FVoices.emplace_back(Pair.Name, Pair.Value);
    }
  }
}

std::string TClaroTTS::VoiceUrl(std::int32_t LanguageId) const {
  if (FBaseUrl.empty()) return {};
  // Names are compared as text with the decimal id, so "1033" matches 1033 but "01033" does not;
  // the first matching pair wins.
  const std::string Key = std::to_string(LanguageId);
  for (const auto& [Id, Path] : FVoices) {
    if (Id == Key) return FBaseUrl + Path;
  }
  return {};
}

TSpeechResult TClaroTTS::Fetch(std::int32_t LanguageId, std::string_view Text) {
  TSpeechResult Result;
  if (Text.empty()) return Result;
  FBusy = true;
  const std::string Voice = VoiceUrl(LanguageId);
  if (!Voice.empty()) {
    Result.Url = Voice + PercentEncode(Text);
    const TDownloadResult Answer = FHttp->Download(Result.Url);
    if (!Answer.Ok) {
      Result.ServiceError = std::string(ErrorMessage) + ": " + Answer.Status;
    } else if (!LooksLikeWav(Answer.Body)) {
      Result.ServiceError = std::string(ErrorMessage) + ": the service's answer is not a WAV sound";
    } else {
      Result.Wav = Answer.Body;
    }
  }
  FBusy = false;
  // Also reached with no service or no voice for the language, where Url and ServiceError stay
  // empty; SynthesizeLocally raises ESpeechError when it cannot speak either.
  if (Result.Wav.empty()) Result.Wav = SynthesizeLocally(Text, LanguageId);
  return Result;
}

TSpeechResult TClaroTTS::Speak(std::int32_t LanguageId, std::string_view Text,
                               TSoundOutput& Output) {
  TSpeechResult Result = Fetch(LanguageId, Text);
  if (!Result.Wav.empty()) Output.PlayWav(Result.Wav);
  return Result;
}

}  // namespace quillon
