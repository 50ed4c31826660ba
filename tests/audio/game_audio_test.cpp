// The game's audio layer on a device that writes to a file (OpenAL Soft's
// WAV writer; under Wine, ALSA's file plugin): the clips follow their
// resources and log each change once, the music starts at 0.6 looping after
// the first gesture, the settings volumes reach the mixer on the next frame,
// the platform bridge's pause silences everything and refuses the card
// sound, and the music goes on after resume.
#include <gtest/gtest.h>

#include "engine/audio/audio.h"
#include "engine/platform/platform.h"
#include "game/audio/game_audio.h"
#include "game/platform/platform_sdk.h"
#include "game/state/doc_settings.h"
#include "tests/audio/audio_fixture.h"
#include "tests/audio/audio_output.h"
#include "tests/support/temp_dir.h"

namespace {

using audiofix::LogCapture;

TestTempDir* g_dir = nullptr;

class FileOutput : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new TestTempDir("lurrow-audio-");
    audiofix::output_to_file(g_dir->path());
  }
  void TearDown() override {
    delete g_dir;
    g_dir = nullptr;
  }
};
::testing::Environment* const g_file = ::testing::AddGlobalTestEnvironment(new FileOutput);

// The expected log lines below spell these two names out again, so a change here has to be made
// there as well.
const char* const kSound = "audio/sfx/ui_card_place";
const char* const kMusic = "audio/music/relax";

// A host whose advertisements stay up until the test completes them.
int32_t pending_ad(void*, const char*) { return PLATFORM_HOST_PENDING; }
// The fields are filled by position, so the order of the members in platform_host matters. Both
// advertisement slots answer pending, which keeps the platform in its paused state until a test
// completes the advertisement itself.
const platform_host kHost = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, pending_ad, pending_ad, nullptr};

class GameAudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sound_ogg = audiofix::ogg_sine(0.1, 2, 48000, 880.0f, 0.3f);
    music_ogg = audiofix::ogg_sine(3.0, 2, 44100, 220.0f, 0.4f);
  }
  void SetUp() override {
    qv_resource_init();
    audiofix::mount_clips("game", 100, {{kSound, sound_ogg}});
    settings_defaults(settings_live());
    platform_reset();
    platform_set_host(&kHost, nullptr);
    ASSERT_EQ(platform_init(), PLATFORM_DONE);
  }
  void TearDown() override {
    game_audio_shutdown();
    platform_end();
    platform_reset();
    qv_resource_shutdown();
  }
  void mount_music(const std::vector<uint8_t>& ogg) { audiofix::mount_clips("music", 90, {{kMusic, ogg}}); }
  // One game frame as the run sequence has it: the pack manager's step
  // (handles resolve there), then the audio layer's.
  static void frame() {
    qv_resource_poll();
    game_audio_frame();
  }
  // Frames until `done` holds (at most about two seconds).
  template <typename F>
  static void frames_until(F done) {
    for (int i = 0; i < 400 && !done(); ++i) {
      frame();
      qv_platform_sleep_ms(5);
    }
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static std::vector<uint8_t> sound_ogg, music_ogg;
};
std::vector<uint8_t> GameAudioTest::sound_ogg, GameAudioTest::music_ogg;

TEST_F(GameAudioTest, MusicWaitsForItsPackAndTheFirstGestureThenLoopsAt06) {
  LogCapture log;
  game_audio_init();
  frames(3);
  EXPECT_EQ(game_audio_clip_state(GAME_AUDIO_SOUND), (uint32_t)GAME_AUDIO_CLIP_IDLE) << "no decoding before output runs";
  game_audio_note_user_gesture();
  frames_until([] { return game_audio_clip_state(GAME_AUDIO_SOUND) == GAME_AUDIO_CLIP_DECODED; });
  EXPECT_FALSE(game_audio_music_started());
  mount_music(music_ogg);
  frames_until([] { return game_audio_music_started(); });
  ASSERT_TRUE(game_audio_music_started());
  qv_audio_voice music = game_audio_music_voice();
  EXPECT_TRUE(qv_audio_voice_playing(music));
  // Defaults: master 0.8 is the listener's; the music group's 0.7 scales the voice.
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(music), 0.6f * 0.7f);
  frames(5);
  std::vector<std::string> expected = {
      std::string("audio: audio device open: ") + audiofix::output_device_name(),
      "[audio] resource audio/sfx/ui_card_place state=3",
      "[audio] decoded: audio/sfx/ui_card_place",
      "[audio] resource audio/music/relax state=3",
      "[audio] decoded: audio/music/relax",
      "[audio] music started: audio/music/relax",
  };
  ASSERT_EQ(log.lines.size(), expected.size()) << log.all();
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(log.lines[i].second, expected[i]);
}

TEST_F(GameAudioTest, AMusicVolumeChangeAppliesOnTheNextFrameWithoutRestarting) {
  mount_music(music_ogg);
  game_audio_init();
  game_audio_note_user_gesture();
  frames_until([] { return game_audio_music_started(); });
  qv_audio_voice music = game_audio_music_voice();
  ASSERT_NE(music, 0u);
  qv_platform_sleep_ms(100);
  uint32_t before = qv_audio_voice_position(music);
  struct {
    float music;
    float gain;
  } steps[] = {{0.25f, 0.6f * 0.25f}, {1.5f, 0.6f}, {0.0f, 0.0f}};
  for (const auto& s : steps) {
    settings_live()->music_volume = s.music;  // the slider's setter clamps; the mixer clamps too
    frame();
    EXPECT_EQ(game_audio_music_voice(), music) << "same voice";
    EXPECT_TRUE(qv_audio_voice_playing(music));
    EXPECT_FLOAT_EQ(qv_audio_voice_gain(music), s.gain);
  }
  settings_set_music_volume(0.5f);
  frame();
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(music), 0.3f);
  EXPECT_GE(qv_audio_voice_position(music), before) << "the track was not restarted";
}

TEST_F(GameAudioTest, AnAdvertisementPausesEverythingAndTheMusicGoesOnAfter) {
  mount_music(music_ogg);
  game_audio_init();
  game_audio_note_user_gesture();
  frames_until([] {
    return game_audio_music_started() && game_audio_clip_state(GAME_AUDIO_SOUND) == GAME_AUDIO_CLIP_DECODED;
  });
  qv_audio_voice music = game_audio_music_voice();
  ASSERT_NE(music, 0u);
  EXPECT_FALSE(game_audio_play_card_sound(true)) << "muted";
  EXPECT_TRUE(game_audio_play_card_sound(false));
  qv_platform_sleep_ms(100);
  ASSERT_EQ(platform_show_interstitial("test", nullptr, nullptr), PLATFORM_DONE);
  EXPECT_NE(qv_audio_status() & QV_AUDIO_PAUSED, 0u);
  EXPECT_EQ(qv_audio_status() & QV_AUDIO_RUNNING, 0u);
  uint32_t at_pause = qv_audio_voice_position(music);
  qv_platform_sleep_ms(150);
  frames(3);
  EXPECT_FALSE(game_audio_play_card_sound(false));
  EXPECT_EQ(qv_audio_voice_position(music), at_pause);
  platform_ad_result done = {PLATFORM_AD_COMPLETED, true, true, false};
  platform_complete_interstitial(&done);
  EXPECT_NE(qv_audio_status() & QV_AUDIO_RUNNING, 0u);
  qv_platform_sleep_ms(150);
  frames(1);
  EXPECT_TRUE(qv_audio_voice_playing(music));
  EXPECT_GT(qv_audio_voice_position(music), at_pause);
  EXPECT_TRUE(game_audio_play_card_sound(false));
}

TEST_F(GameAudioTest, FocusLossStopsOutputUntilFocusReturns) {
  game_audio_init();
  game_audio_note_user_gesture();
  EXPECT_NE(qv_audio_status() & QV_AUDIO_RUNNING, 0u);
  game_audio_set_focus(false);
  // Both bits are masked together, so the check passes only if running and focus are both clear.
  EXPECT_EQ(qv_audio_status() & (QV_AUDIO_RUNNING | QV_AUDIO_FOCUS), 0u);
  game_audio_set_focus(true);
  EXPECT_NE(qv_audio_status() & QV_AUDIO_RUNNING, 0u);
}

TEST_F(GameAudioTest, ARefusedDecodeIsLoggedOnceAndNeverRetried) {
  mount_music(music_ogg);
  game_audio_init();
  // This frame resolves the resources, so that the decode calls below can be accepted. Without a
  // gesture the layer does not start decoding itself and leaves the job slots to the test.
  frame();
  // Every decode job taken: the layer's requests are refused.
  for (int i = 0; i < QV_AUDIO_MAX_JOBS; ++i) ASSERT_NE(qv_audio_decode(qv_resource_id(kMusic)), 0u);
  // The capture begins only now, which keeps earlier messages out of the count of exactly two
  // lines.
  LogCapture log;
  game_audio_note_user_gesture();
  frames(20);
  EXPECT_EQ(game_audio_clip_state(GAME_AUDIO_SOUND), (uint32_t)GAME_AUDIO_CLIP_FAILED);
  EXPECT_EQ(game_audio_clip_state(GAME_AUDIO_MUSIC), (uint32_t)GAME_AUDIO_CLIP_FAILED);
  ASSERT_EQ(log.lines.size(), 2u) << log.all();
  EXPECT_EQ(log.lines[0], std::make_pair((int)QV_LOG_ERROR, std::string("[audio] failed to start decode: audio/sfx/ui_card_place")));
  EXPECT_EQ(log.lines[1], std::make_pair((int)QV_LOG_ERROR, std::string("[audio] failed to start decode: audio/music/relax")));
  EXPECT_FALSE(game_audio_music_started());
  EXPECT_FALSE(game_audio_play_card_sound(false));
}

TEST_F(GameAudioTest, ADecodeFailureIsLoggedOnce) {
  // Only the first 60 bytes are kept: the resource still loads, but decoding it fails. That gives
  // a different message from a decode that could not be started.
  std::vector<uint8_t> cut(music_ogg.begin(), music_ogg.begin() + 60);
  mount_music(cut);
  game_audio_init();
  game_audio_note_user_gesture();
  LogCapture log;
  frames_until([] { return game_audio_clip_state(GAME_AUDIO_MUSIC) == GAME_AUDIO_CLIP_FAILED; });
  frames(10);
  int failed = 0;
  // The log also holds lines about the sound and the resources, so only the exact failure message
  // is counted.
  for (const auto& l : log.lines) failed += l.second == "[audio] decode failed: audio/music/relax";
  EXPECT_EQ(failed, 1) << log.all();
  EXPECT_FALSE(game_audio_music_started());
}

}  // namespace
