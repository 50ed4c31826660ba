// When OpenAL finds no device to open (here: its WAV writer without a file
// to write), audio stays off after one line, as with the null device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "engine/audio/audio.h"
#include "tests/audio/audio_fixture.h"

namespace {

class NoDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string conf = audiofix::temp_dir() + "/alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers = wave\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new NoDevice);

TEST(AudioNoDeviceTest, AFailedOpenLeavesAudioOffAndCanBeRetriedLater) {
  audiofix::LogCapture log;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(qv_audio_init());
    EXPECT_EQ(qv_audio_status(), 0u);
    EXPECT_FALSE(qv_audio_note_user_gesture());
    EXPECT_EQ(qv_audio_decode(1), 0u);
    qv_audio_poll();
    qv_audio_shutdown();
  }
  EXPECT_EQ(log.all(), "audio: no audio output device could be opened: audio off\n"
                       "audio: no audio output device could be opened: audio off\n");
}

}  // namespace
