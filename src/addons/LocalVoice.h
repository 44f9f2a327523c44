#pragma once
// The computer's own voice (espeak-ng): speech with no network and no service. The
// synthesiser is one per process and not reentrant; every call is serialised.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

// The espeak-ng voice name ("nb", "en", "de") for a Windows language id, by its primary
// language; "en" for an id it does not know.
std::string LocalVoiceName(std::int32_t LanguageId);

// The Windows language id for a language code ("nb", "en-GB": its primary part) or a
// decimal id; 0 when it knows neither.
std::int32_t LanguageIdOfCode(std::string_view Code);

// Speaks the UTF-8 Text with the voice for LanguageId into a WAV file image (16-bit
// mono PCM). Raises ESpeechError (addons/ClaroTTS.h) when the synthesiser cannot
// start or produces nothing.
std::string SynthesizeLocally(std::string_view Text, std::int32_t LanguageId);

// A WAV file image around 16-bit mono samples at SampleRate.
std::string WavImage(const std::int16_t* Samples, std::size_t Count, std::int32_t SampleRate);

}  // namespace quillon
