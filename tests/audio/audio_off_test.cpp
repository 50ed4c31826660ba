// Without an output device (OpenAL Soft offers only its null device; under
// Wine, ALSA offers none): the module says so once, stays closed, and every
// call is a no-op returning 0, at once; the game's audio layer runs silently
// and logs nothing further.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/audio/audio.h"
#include "game/audio/game_audio.h"
#include "game/platform/platform_sdk.h"
#include "game/state/doc_settings.h"
#include "tests/audio/audio_fixture.h"
#include "tests/audio/audio_output.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace {

using audiofix::LogCapture;

TestTempDir* g_dir = nullptr;
std::string g_off_line;

class NullOutput : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new TestTempDir("lurrow-audio-");
    g_off_line = std::string("audio: ") + audiofix::output_to_null_device(g_dir->path()) + ": audio off";
  }
  void TearDown() override {
    delete g_dir;
    g_dir = nullptr;
  }
};
::testing::Environment* const g_null = ::testing::AddGlobalTestEnvironment(new NullOutput);

class AudioOffTest : public ::testing::Test {
 protected:
  TestWatchdog watchdog_{60.0, "audio without a device"};  // never a hang

  void SetUp() override {
    qv_resource_init();
    audiofix::mount_clips("game", 100,
                          {{"audio/sfx/ui_card_place", audiofix::ogg_sine(0.1)}, {"audio/music/relax", audiofix::ogg_sine(0.5)}});
    // The music clip is requested and polled here so that a 0 from qv_audio_decode comes from the
    // closed module and not from a resource that was never asked for.
    qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
    qv_resource_poll();
  }
  void TearDown() override { qv_resource_shutdown(); }
};

TEST_F(AudioOffTest, EveryCallIsANoOpReturningZero) {
  LogCapture log;
  EXPECT_FALSE(qv_audio_init());
  ASSERT_EQ(log.lines.size(), 1u) << log.all();
  EXPECT_EQ(log.lines[0].second, g_off_line);
  log.lines.clear();
  EXPECT_EQ(qv_audio_status(), 0u);
  EXPECT_FALSE(qv_audio_note_user_gesture());
  qv_audio_set_focus(true);
  qv_audio_set_paused(false);
  qv_audio_set_volumes(0.5f, NAN, 2.0f);
  float m = 1, mu = 1, s = 1;
  qv_audio_get_volumes(&m, &mu, &s);
  EXPECT_EQ(m + mu + s, 0.0f);
  qv_audio_job job = qv_audio_decode(qv_resource_id("audio/music/relax"));
  EXPECT_EQ(job, 0u);
  qv_audio_poll();
  EXPECT_EQ(qv_audio_job_state(257), 0u);
  EXPECT_EQ(qv_audio_play(257, QV_AUDIO_GROUP_MUSIC, 0.6f, true), 0u);
  EXPECT_FALSE(qv_audio_voice_playing(257));
  EXPECT_EQ(qv_audio_voice_position(257), 0u);
  EXPECT_EQ(qv_audio_voice_gain(257), 0.0f);
  EXPECT_EQ(qv_audio_decoded_bytes(), 0u);
  qv_audio_stop_all();
  qv_audio_shutdown();
  EXPECT_EQ(qv_audio_status(), 0u);
  EXPECT_EQ(log.all(), "");
}

// The game goes on: gestures, frames, the card sound, an advertisement's
// pause and resume, shut-down; after the one line nothing is logged.
TEST_F(AudioOffTest, TheGameRunsSilentlyAndLogsNothingFurther) {
  settings_defaults(settings_live());
  platform_reset();
  ASSERT_EQ(platform_init(), PLATFORM_DONE);
  LogCapture log;
  game_audio_init();
  for (int i = 0; i < 30; ++i) {
    qv_resource_poll();
    game_audio_note_user_gesture();
    game_audio_set_focus(i % 2 == 0);
    game_audio_frame();
    EXPECT_FALSE(game_audio_play_card_sound(false));
  }
  platform_show_interstitial("test", nullptr, nullptr);
  game_audio_frame();
  EXPECT_FALSE(game_audio_music_started());
  EXPECT_EQ(game_audio_clip_state(GAME_AUDIO_MUSIC), (uint32_t)GAME_AUDIO_CLIP_IDLE);
  game_audio_stop();
  game_audio_shutdown();
  platform_end();
  platform_reset();
  std::string lines;
  for (const auto& l : log.lines)
    if (l.second.rfind("platform_sdk", 0) != 0) lines += l.second + "\n";
  EXPECT_EQ(lines, g_off_line + "\n");
}

}  // namespace
