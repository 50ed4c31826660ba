// With no device to open at all (OpenAL's WAV writer without a file to
// write; under Wine, ALSA without any device), audio stays off after one
// line, as with the null device, and opening again later says so again.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "tests/audio/audio_fixture.h"
#include "tests/audio/audio_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

TestTempDir* g_dir = nullptr;
const char* g_reason = "";

class NoDevice : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new TestTempDir("lurrow-audio-");
    g_reason = audiofix::output_to_no_device(g_dir->path());
  }
  void TearDown() override {
    delete g_dir;
    g_dir = nullptr;
  }
};
::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new NoDevice);

TEST(AudioNoDeviceTest, AFailedOpenLeavesAudioOffAndCanBeRetriedLater) {
  TestWatchdog watchdog(30.0, "opening no device");  // a failed open answers at once, never hangs
  audiofix::LogCapture log;
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_FALSE(qv_audio_init());
    EXPECT_EQ(qv_audio_status(), 0u);
    EXPECT_FALSE(qv_audio_note_user_gesture());
    EXPECT_EQ(qv_audio_decode(1), 0u);
    qv_audio_poll();
    qv_audio_shutdown();
  }
  std::string line = std::string("audio: ") + g_reason + ": audio off\n";
  EXPECT_EQ(log.all(), line + line);
}

}  // namespace
