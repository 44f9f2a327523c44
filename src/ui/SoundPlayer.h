#pragma once
// Sounds through Qt Multimedia: WAV images from memory (speech) and recording files
// (the sound bank), on the desktop's default output (PipeWire, PulseAudio or ALSA).
// A machine without an output is not worth a dialog on every row: it is reported once,
// through NoDevice, and every later sound is dropped quietly.

#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "addons/ClaroTTS.h"
#include "articles/SoundBank.h"

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

namespace quillon {

class TSoundPlayer final : public QObject, public TSoundOutput, public TSoundFilePlayer {
 public:
  // NoDevice: called with a message the first time a sound finds no output.
  explicit TSoundPlayer(std::function<void(const std::string&)> NoDevice,
                        QObject* Parent = nullptr);
  ~TSoundPlayer() override;
  TSoundPlayer(const TSoundPlayer&) = delete;
  TSoundPlayer& operator=(const TSoundPlayer&) = delete;

  // Both start playing and return; the sound goes on in the background, replacing a
  // sound that still plays.
  void PlayWav(const std::string& Wav) override;
  void PlayFile(const std::filesystem::path& Path) override;
  // How many sounds were started on an output.
  int Started() const { return FStarted; }

 private:
  bool HasDevice();

  std::function<void(const std::string&)> FNoDevice;
  bool FReported = false;
  int FStarted = 0;
  QMediaPlayer* FPlayer = nullptr;
  QAudioOutput* FOutput = nullptr;
  std::unique_ptr<QBuffer> FBuffer;
};

}  // namespace quillon
