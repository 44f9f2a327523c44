#include <gtest/gtest.h>

#include <QAudioDevice>
#include <QMediaDevices>

#include "addons/LocalVoice.h"
#include "ui/SoundPlayer.h"

namespace quillon {
namespace {

// Without a sound output the first sound says so once; the rest stay silent without a
// word, whether they come from speech or from the sound bank.
TEST(SoundPlayerTest, NoSoundOutputIsReportedOnce) {
  std::vector<std::string> Reports;
  TSoundPlayer Player([&](const std::string& Message) { Reports.push_back(Message); });
  const std::int16_t Samples[3] = {0, 1000, -1000};
  const std::string Wav = WavImage(Samples, 3, 8000);
  Player.PlayWav(Wav);
  Player.PlayWav(Wav);
  Player.PlayFile("/nonexistent/hus.wav");
  if (!QMediaDevices::audioOutputs().isEmpty()) {
    EXPECT_TRUE(Reports.empty());
    EXPECT_EQ(Player.Started(), 3);
    return;
  }
  ASSERT_EQ(Reports.size(), 1U);
  EXPECT_NE(Reports[0].find("no sound output"), std::string::npos);
  EXPECT_EQ(Player.Started(), 0);
}

}  // namespace
}  // namespace quillon
