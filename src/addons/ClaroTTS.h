#pragma once
// The program's speech: a speech add-on's web service (base address + voice path +
// text, answered with a WAV sound), else the computer's own voice (addons/LocalVoice).
// The sound comes back as a WAV file image; playing it is the caller's (TSoundOutput).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "addons/AddonList.h"
#include "articles/TemplateDownloader.h"
#include "platform/Exceptions.h"

namespace quillon {

class ESpeechError : public EQuillonException {
 public:
  // The computer's voice could not start or said nothing.
  static constexpr std::int32_t NoLocalVoice = 23101;
  // The speech service failed or answered something that is not a WAV sound.
  static constexpr std::int32_t ServiceFailed = 23102;
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "ESpeechError"; }
};

// Plays a WAV file image. Implemented by the windows (Qt Multimedia) and by tests.
class TSoundOutput {
 public:
  virtual ~TSoundOutput() = default;
  virtual void PlayWav(const std::string& Wav) = 0;
};

// True when Bytes begin like a WAV file ("RIFF" size "WAVE").
bool LooksLikeWav(std::string_view Bytes);

struct TSpeechResult {
  std::string Wav;           // empty when there is nothing to play
  std::string Url;           // the service address asked, empty when none was
  std::string ServiceError;  // why the service's answer was not used (then the local voice spoke)
};

class TClaroTTS {
 public:
  static constexpr const char* DefaultBaseUrl = "https://speech.quillon.invalid/tts/";
  static constexpr const char* ErrorMessage = "Error, could not run text-to-speech";

  // Downloader: the HTTP client for the service (bounded in time and size); nullptr
  // makes a TCurlDownloader with a 16 MB cap and a 10-second total time-out.
  explicit TClaroTTS(std::shared_ptr<TTemplateDownloader> Downloader = nullptr);

  // Takes the service from a speech add-on's Config: "URL1" the base address,
  // "Default0" the default language id, every other pair a language id and its voice
  // path. nullptr (or an add-on with an empty "URL1") leaves only the local voice.
  void Configure(const TAddonItem* Addon);
  const TAddonItem* Addon() const { return FAddon; }
  std::int32_t DefaultLanguage() const { return FDefaultLanguage; }
  bool HasService() const { return !FBaseUrl.empty(); }

  // The base address and the voice path for LanguageId; empty when there is no voice.
  std::string VoiceUrl(std::int32_t LanguageId) const;
  // The sound for the UTF-8 Text in LanguageId's voice. With a service and a voice for
  // the language the service is asked (the text percent-encoded whole); when it fails,
  // or there is no service or voice, the local voice speaks and ServiceError says why
  // the service was not used. Empty Text gives an empty result. Raises ESpeechError
  // when the local voice cannot speak either.
  TSpeechResult Fetch(std::int32_t LanguageId, std::string_view Text);
  // Fetch, then Output plays it. Raises what Fetch raises.
  TSpeechResult Speak(std::int32_t LanguageId, std::string_view Text, TSoundOutput& Output);
  bool Busy() const { return FBusy; }

 private:
  std::shared_ptr<TTemplateDownloader> FHttp;
  std::string FBaseUrl;
  const TAddonItem* FAddon = nullptr;
  std::vector<std::pair<std::string, std::string>> FVoices;
  std::int32_t FDefaultLanguage = 1033;
  bool FBusy = false;
};

}  // namespace quillon
