/*
 * Turns text into a WAV image with espeak-ng in the calling thread. SynthesizeLocally starts the
 * synthesiser on first use and picks a voice through LocalVoiceName. The 16-bit samples espeak-ng
 * hands to Collect go into a vector that Collected points to only while one call runs under
 * VoiceLock. WavImage then wraps the samples in a 44-byte PCM header. LanguageIdOfCode maps the
 * other way, from a language code to a Windows language id.
 */
#include "addons/LocalVoice.h"

#include <espeak-ng/speak_lib.h>

#include <mutex>
#include <vector>

#include "addons/ClaroTTS.h"
#include "platform/Text.h"

namespace quillon {

namespace {

std::mutex VoiceLock;
// The rate espeak_Initialize returned; 0 or less means not started, so a failed start is tried
// again on the next call.
std::int32_t SampleRate = 0;
std::vector<std::int16_t>* Collected = nullptr;

// Returning 0 lets espeak-ng go on synthesising.
int Collect(short* Samples, int Count, espeak_EVENT* /*Events*/) {
  if (Samples != nullptr && Count > 0 && Collected != nullptr) {
    Collected->insert(Collected->end(), Samples, Samples + Count);
  }
  return 0;
}

void Append32(std::string& Out, std::uint32_t Value) {
  // Little-endian: 0x12345678 is written as the bytes 78 56 34 12.
  for (int Shift = 0; Shift < 32; Shift += 8) Out += static_cast<char>((Value >> Shift) & 0xFF);
}

void Append16(std::string& Out, std::uint16_t Value) {
  Out += static_cast<char>(Value & 0xFF);
  Out += static_cast<char>(Value >> 8);
}

}  // namespace

std::string LocalVoiceName(std::int32_t LanguageId) {
  // The mask keeps the primary language of the id: 1044 (0x414) & 0x3FF is 0x14, giving "nb".
  switch (LanguageId & 0x3FF) {
    case 0x06:
      return "da";
    case 0x07:
      return "de";
    case 0x09:
      return "en";
    case 0x0A:
      return "es";
    case 0x0B:
      return "fi";
    case 0x0C:
      return "fr";
    case 0x10:
      return "it";
    case 0x13:
      return "nl";
    case 0x14:
      return "nb";
    case 0x15:
      return "pl";
    case 0x16:
      return "pt";
    case 0x19:
      return "ru";
    case 0x1D:
      return "sv";
    default:
      return "en";
  }
}

std::int32_t LanguageIdOfCode(std::string_view Code) {
  if (!Code.empty() && Code.find_first_not_of("0123456789") == std::string_view::npos) {
    // At most five digits, so std::stoi cannot overflow; longer numbers give 0.
    return Code.size() <= 5 ? std::stoi(std::string(Code)) : 0;
  }
  // Without '-' or '_' the whole code is the primary part: "en-GB" gives "en" and so 1033, and an
  // empty code matches nothing and gives 0.
  const std::string Primary = AsciiLower(Code.substr(0, Code.find_first_of("-_")));
  static const std::pair<const char*, std::int32_t> Ids[] = {
      {"da", 1030}, {"de", 1031}, {"en", 1033}, {"es", 1034}, {"fi", 1035},
      {"fr", 1036}, {"it", 1040}, {"nl", 1043}, {"nb", 1044}, {"no", 1044},
      {"pl", 1045}, {"pt", 1046}, {"ru", 1049}, {"sv", 1053}};
  for (const auto& [Name, Id] : Ids) {
    if (Primary == Name) return Id;
  }
  return 0;
}

std::string WavImage(const std::int16_t* Samples, std::size_t Count, std::int32_t Rate) {
  const auto DataSize = static_cast<std::uint32_t>(Count * 2);
  std::string Out = "RIFF";
  // The RIFF size counts everything after its own field: the 36 remaining header bytes plus the
  // data, so 1000 samples give 2000 + 36 = 2036.
  Append32(Out, 36 + DataSize);
  Out += "WAVEfmt ";
  Append32(Out, 16);
  Append16(Out, 1);  // PCM
  Append16(Out, 1);  // mono
  Append32(Out, static_cast<std::uint32_t>(Rate));
  // Byte rate and block align follow from mono 16-bit: two bytes per sample.
  Append32(Out, static_cast<std::uint32_t>(Rate) * 2);
  Append16(Out, 2);
  Append16(Out, 16);
  Out += "data";
  Append32(Out, DataSize);
  for (std::size_t I = 0; I < Count; ++I) Append16(Out, static_cast<std::uint16_t>(Samples[I]));
  return Out;
}

std::string SynthesizeLocally(std::string_view Text, std::int32_t LanguageId) {
  const std::lock_guard<std::mutex> Guard(VoiceLock);
  if (SampleRate <= 0) {
    SampleRate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0);
    if (SampleRate <= 0) {
      Raise<ESpeechError>(ESpeechError::NoLocalVoice, "SynthesizeLocally",
                          "the computer's voice (espeak-ng) could not start");
    }
    espeak_SetSynthCallback(Collect);
  }
  const std::string Voice = LocalVoiceName(LanguageId);
  // An unknown voice name falls back to English.
  if (espeak_SetVoiceByName(Voice.c_str()) != EE_OK) espeak_SetVoiceByName("en");
  std::vector<std::int16_t> Samples;
  Collected = &Samples;
  // The copy supplies the terminating NUL that a string_view need not have; size + 1 counts it.
  const std::string Copy(Text);
  const espeak_ERROR Result = espeak_Synth(Copy.c_str(), Copy.size() + 1, 0, POS_CHARACTER, 0,
                                           espeakCHARS_UTF8, nullptr, nullptr);
  espeak_Synchronize();
  // Cleared before Samples goes out of scope or an error is raised, so the callback never writes
  // through a pointer to a vector that is gone.
  Collected = nullptr;
  if (Result != EE_OK || Samples.empty()) {
    Raise<ESpeechError>(ESpeechError::NoLocalVoice, "SynthesizeLocally",
                        "the computer's voice (espeak-ng) produced no sound");
  }
  return WavImage(Samples.data(), Samples.size(), SampleRate);
}

}  // namespace quillon
