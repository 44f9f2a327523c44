/*
 * Plays in-memory WAV data and sound files through one lazily created QMediaPlayer. HasDevice
 * checks every request against the system's audio outputs. It builds the player on the first
 * success and reports the first failure once. A new sound stops the current one first. FBuffer
 * keeps the in-memory WAV alive while the player reads it.
 */
#include "ui/SoundPlayer.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QBuffer>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace quillon {

TSoundPlayer::TSoundPlayer(std::function<void(const std::string&)> NoDevice, QObject* Parent)
    : QObject(Parent), FNoDevice(std::move(NoDevice)) {}

TSoundPlayer::~TSoundPlayer() {
  // The buffer member is freed before the QObject base deletes the player, so the player is
  // stopped first and no longer reads it.
  if (FPlayer != nullptr) FPlayer->stop();
}

bool TSoundPlayer::HasDevice() {
  if (!QMediaDevices::audioOutputs().isEmpty()) {
    if (FPlayer == nullptr) {
      FPlayer = new QMediaPlayer(this);
      FOutput = new QAudioOutput(this);
      FPlayer->setAudioOutput(FOutput);
    }
    return true;
  }
  // FReported is set even without a NoDevice callback, so no later call reports anything.
  if (!FReported && FNoDevice) {
    FNoDevice("There is no sound output on this computer: sounds and speech stay silent.");
  }
  FReported = true;
  return false;
}

void TSoundPlayer::PlayWav(const std::string& Wav) {
  if (Wav.empty() || !HasDevice()) return;
  // Stopping before the source changes means the player no longer reads the old buffer when
  // FBuffer replaces it below.
  FPlayer->stop();
  auto Buffer = std::make_unique<QBuffer>();
  Buffer->setData(Wav.data(), static_cast<qsizetype>(Wav.size()));
  Buffer->open(QIODevice::ReadOnly);
  // The URL only gives the player a name for the data. Its .wav suffix lets the backend tell the
  // format.
  FPlayer->setSourceDevice(Buffer.get(), QUrl(QStringLiteral("speech.wav")));
  // The player reads the buffer while it plays: the previous one goes only now.
  FBuffer = std::move(Buffer);
  FPlayer->play();
  // This counts calls that reached play(), not sounds that were heard.
  ++FStarted;
}

void TSoundPlayer::PlayFile(const std::filesystem::path& Path) {
  if (!HasDevice()) return;
  FPlayer->stop();
  FPlayer->setSource(QUrl::fromLocalFile(QString::fromStdString(Path.string())));
  FPlayer->play();
  ++FStarted;
}

}  // namespace quillon
