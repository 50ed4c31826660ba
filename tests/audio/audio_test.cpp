// The engine audio module on a device that writes to a file (OpenAL Soft's
// WAV writer; under Wine, ALSA's file plugin): the running rule, volumes,
// decode jobs and their limits, voices and their handles, and what the
// device writes: a known tone at its gains, silence at volume 0 and while
// paused.
#include <gtest/gtest.h>
#include <math.h>

#include "engine/audio/audio.h"
#include "engine/audio/audio_decode.h"
#include "engine/audio/audio_testing.h"
#include "engine/platform/platform.h"
#include "tests/audio/audio_fixture.h"
#include "tests/audio/audio_output.h"
#include "tests/support/temp_dir.h"

namespace {

using audiofix::LogCapture;

TestTempDir* g_dir = nullptr;
std::string g_output;  // the file the device writes

class FileOutput : public ::testing::Environment {
 public:
  void SetUp() override {
    g_dir = new TestTempDir("lurrow-audio-");
    g_output = audiofix::output_to_file(g_dir->path());
  }
  void TearDown() override {
    delete g_dir;
    g_dir = nullptr;
  }
};
::testing::Environment* const g_file = ::testing::AddGlobalTestEnvironment(new FileOutput);

const char* const kMusic = "audio/test/music";  // 2 s
const char* const kBlip = "audio/test/blip";    // 50 ms
const char* const kLong = "audio/test/long";    // 2 s, for the limits
// Six bytes that start like an Ogg page and stop there: the resource mounts like the others, and
// the failure comes from the decoder.
const char* const kBroken = "audio/test/broken";

// Each test gets a fresh resource manager with the four clips requested, but opens audio itself,
// since some tests set limits first or check the state before a gesture. The clips are encoded
// once for the suite because the bytes never change. TearDown closes audio before the resources
// its jobs were made from.
class AudioTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    music_ogg = audiofix::ogg_sine(2.0);
    blip_ogg = audiofix::ogg_sine(0.05);
  }
  void SetUp() override {
    qv_resource_init();
    audiofix::mount_clips("test", 100,
                          {{kMusic, music_ogg}, {kBlip, blip_ogg}, {kLong, music_ogg}, {kBroken, {'O', 'g', 'g', 'S', 1, 2}}});
    for (const char* path : {kMusic, kBlip, kLong, kBroken}) qv_resource_request(qv_resource_id(path), QV_RESOURCE_RAW);
    qv_resource_poll();
  }
  void TearDown() override {
    qv_audio_shutdown();
    qv_resource_shutdown();
  }
  // The gesture returns true here because a newly opened module already has focus and is not
  // paused, so permission was the last condition missing.
  void open_and_allow() {
    ASSERT_TRUE(qv_audio_init());
    ASSERT_TRUE(qv_audio_note_user_gesture());
  }
  // Polls until the job has finished decoding.
  static qv_audio_job decoded(const char* path) {
    // The loop ends on any state other than decoding, so a failed job or a 0 handle comes back as
    // well and callers check the state themselves. The cap of 10000 polls turns a stuck decode
    // into a failed check instead of a hang.
    qv_audio_job job = qv_audio_decode(qv_resource_id(path));
    for (int i = 0; i < 10000 && qv_audio_job_state(job) == QV_AUDIO_JOB_DECODING; ++i) qv_audio_poll();
    return job;
  }
  static std::vector<uint8_t> music_ogg, blip_ogg;
};
std::vector<uint8_t> AudioTest::music_ogg, AudioTest::blip_ogg;

// >>running rule
TEST_F(AudioTest, TheDeviceRunsOnlyWithOutputAllowedFocusAndNoPause) {
  ASSERT_TRUE(qv_audio_init());
  EXPECT_EQ(qv_audio_status(), (uint32_t)(QV_AUDIO_OPEN | QV_AUDIO_FOCUS));
  // The steps build on each other, and `running` is the state expected after the action. After the
  // gesture in step 2 output is allowed but focus is still off, so nothing runs until step 3. Step
  // 6 lifts the pause while focus is off, which shows that the two are tracked apart.
  struct Step {
    const char* name;
    int action;  // 0 gesture, 1 focus off, 2 focus on, 3 pause, 4 resume
    bool running;
  } steps[] = {
      {"focus off before any gesture", 1, false}, {"gesture without focus", 0, false},
      {"focus back", 2, true},                    {"pause", 3, false},
      {"focus off while paused", 1, false},       {"resume without focus", 4, false},
      {"focus back after resume", 2, true},       {"a second gesture", 0, true},
  };
  bool allowed = false;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    switch (s.action) {
      case 0:
        // The return value tells whether the device runs now, not whether the gesture counted:
        // step 2 returns false and still grants permission for good.
        EXPECT_EQ(qv_audio_note_user_gesture(), s.running);
        allowed = true;
        break;
      case 1: qv_audio_set_focus(false); break;
      case 2: qv_audio_set_focus(true); break;
      case 3: qv_audio_set_paused(true); break;
      default: qv_audio_set_paused(false); break;
    }
    EXPECT_EQ((qv_audio_status() & QV_AUDIO_RUNNING) != 0, s.running);
    EXPECT_EQ((qv_audio_status() & QV_AUDIO_OUTPUT_ALLOWED) != 0, allowed) << "allowed for good once seen";
  }
}

TEST_F(AudioTest, NothingPlaysBeforeTheFirstGesture) {
  ASSERT_TRUE(qv_audio_init());
  qv_audio_job job = decoded(kBlip);
  ASSERT_EQ(qv_audio_job_state(job), (uint32_t)QV_AUDIO_JOB_DECODED);  // decoding needs no output
  EXPECT_EQ(qv_audio_play(job, QV_AUDIO_GROUP_SFX, 1.0f, false), 0u);
  ASSERT_TRUE(qv_audio_note_user_gesture());
  // The same job plays now, so the refused call did not use it up.
  EXPECT_NE(qv_audio_play(job, QV_AUDIO_GROUP_SFX, 1.0f, false), 0u);
}

// >>volumes
TEST_F(AudioTest, VolumesAreClampedAndNaNCountsAsZero) {
  open_and_allow();
  // The columns are master, music and effects. Infinities clamp to the nearer end, while NaN has
  // no nearer end and needs its own rule.
  struct {
    float in[3];
    float out[3];
  } cases[] = {
      {{1.5f, 0.25f, -0.5f}, {1.0f, 0.25f, 0.0f}},
      {{NAN, INFINITY, -INFINITY}, {0.0f, 1.0f, 0.0f}},
      {{0.8f, 0.7f, 0.9f}, {0.8f, 0.7f, 0.9f}},
  };
  for (const auto& c : cases) {
    qv_audio_set_volumes(c.in[0], c.in[1], c.in[2]);
    // -1 lies outside the valid range, so an output left unwritten cannot pass.
    float m = -1, mu = -1, s = -1;
    qv_audio_get_volumes(&m, &mu, &s);
    EXPECT_FLOAT_EQ(m, c.out[0]);
    EXPECT_FLOAT_EQ(mu, c.out[1]);
    EXPECT_FLOAT_EQ(s, c.out[2]);
  }
}

// The group volume reaches the playing voice at once; the track keeps its
// voice and its place.
TEST_F(AudioTest, AMusicVolumeChangeAppliesWithoutRestartingTheTrack) {
  open_and_allow();
  qv_audio_job job = decoded(kMusic);
  qv_audio_voice music = qv_audio_play(job, QV_AUDIO_GROUP_MUSIC, 0.6f, true);
  qv_audio_voice blip = qv_audio_play(decoded(kBlip), QV_AUDIO_GROUP_SFX, 1.0f, true);
  ASSERT_NE(music, 0u);
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(music), 0.6f);
  qv_platform_sleep_ms(150);
  uint32_t before = qv_audio_voice_position(music);
  EXPECT_GT(before, 0u);
  qv_audio_set_volumes(1.0f, 0.5f, 1.0f);
  qv_audio_poll();
  EXPECT_TRUE(qv_audio_voice_playing(music));
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(music), 0.3f);
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(blip), 1.0f) << "the effects group is not touched";
  EXPECT_GE(qv_audio_voice_position(music), before);
  qv_audio_set_volumes(1.0f, 1.5f, 1.0f);
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(music), 0.6f);
}

// >>pause
TEST_F(AudioTest, WhilePausedNothingStartsAndTheMusicHoldsItsPlace) {
  open_and_allow();
  qv_audio_job music_job = decoded(kMusic), blip = decoded(kBlip);
  qv_audio_voice music = qv_audio_play(music_job, QV_AUDIO_GROUP_MUSIC, 0.6f, true);
  ASSERT_NE(music, 0u);
  qv_platform_sleep_ms(100);
  qv_audio_set_paused(true);
  uint32_t at_pause = qv_audio_voice_position(music);
  qv_platform_sleep_ms(200);
  qv_audio_poll();
  EXPECT_EQ(qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 0.12f, false), 0u);
  EXPECT_EQ(qv_audio_voice_position(music), at_pause) << "the device mixes nothing while paused";
  qv_audio_set_paused(false);
  qv_platform_sleep_ms(150);
  qv_audio_poll();
  EXPECT_TRUE(qv_audio_voice_playing(music));
  EXPECT_GT(qv_audio_voice_position(music), at_pause);
  EXPECT_NE(qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 0.12f, false), 0u);
}

// >>what the device writes
// The output read back once it holds `frames` frames (at most about three
// seconds of waiting). The file's length says nothing of time (Wine's ALSA
// driver fills it faster than real time): only levels and silence count.
audiofix::Output heard(size_t frames) {
  audiofix::Output out = audiofix::read_output(g_output);
  for (int i = 0; i < 300 && out.frames() < frames; ++i) {
    qv_platform_sleep_ms(10);
    out = audiofix::read_output(g_output);
  }
  return out;
}

// The first frame that is not silent: the device may mix silence before the
// voice starts.
size_t onset(const audiofix::Output& out, size_t from = 0) {
  size_t f = from;
  while (f < out.frames() && fabs(out.samples[2 * f]) < 1e-4f) ++f;
  return f;
}

// Where a millisecond of silence begins, from `from` on (a single quiet
// sample is only a sine crossing zero).
size_t silence(const audiofix::Output& out, size_t from) {
  size_t run = 0, f = from;
  for (; f < out.frames() && run < 48; ++f) run = fabs(out.samples[2 * f]) < 1e-4f ? run + 1 : 0;
  return f - run;
}

// RMS of one side (0 left, 1 right) over `frames` frames from `first`.
double side_rms(const float* stereo, size_t first, size_t frames, int side) {
  std::vector<float> s(frames);
  for (size_t f = 0; f < frames; ++f) s[f] = stereo[2 * (first + f) + side];
  return audiofix::rms(s.data(), frames);
}

const size_t kSettle = 480;     // frames after the onset, before measuring
const size_t kWindow = 12000;   // a quarter of a second measured

// The 2 s sine (0.5 on the left, 0.25 on the right) looped at known gains:
// each side comes out at the decoded clip's level x the gain, and at a gain
// of 0 nothing but silence comes out.
TEST_F(AudioTest, AKnownToneIsWrittenAtItsGainAndSilenceAtVolumeZero) {
  uint32_t clip_frames = 0;
  float* clip = qv_audio_decode_clip(music_ogg.data(), (uint32_t)music_ogg.size(), QV_AUDIO_CLIP_LIMIT_BYTES,
                                     &clip_frames, nullptr, 0);
  ASSERT_NE(clip, nullptr);
  ASSERT_GE(clip_frames, kSettle + kWindow);
  struct {
    const char* name;
    float master, music, sfx;
    uint32_t group;
    float volume;
    float gain;  // what the voice's samples are multiplied by
  } cases[] = {
      {"music at 0.6, master 0.8, music group 0.5", 0.8f, 0.5f, 1.0f, QV_AUDIO_GROUP_MUSIC, 0.6f, 0.24f},
      {"an effect at full volume beside a music group at 0.25", 1.0f, 0.25f, 1.0f, QV_AUDIO_GROUP_SFX, 1.0f, 1.0f},
      {"music with the music volume at 0", 1.0f, 0.0f, 1.0f, QV_AUDIO_GROUP_MUSIC, 0.6f, 0.0f},
      {"an effect with the master volume at 0", 0.0f, 1.0f, 1.0f, QV_AUDIO_GROUP_SFX, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_and_allow();
    qv_audio_set_volumes(c.master, c.music, c.sfx);
    ASSERT_NE(qv_audio_play(decoded(kMusic), c.group, c.volume, true), 0u);
    audiofix::Output out = heard(kWindow * 2);
    qv_audio_shutdown();
    ASSERT_TRUE(out.ok) << out.why;
    ASSERT_GE(out.frames(), kWindow * 2) << "the device wrote too little";
    if (c.gain == 0.0f) {
      EXPECT_LT(audiofix::peak(out.samples.data(), out.samples.size()), 1e-6) << out.frames() << " frames";
      continue;
    }
    size_t at = onset(out);
    ASSERT_GE(out.frames(), at + kSettle + kWindow) << "the tone began at frame " << at;
    for (int side = 0; side < 2; ++side) {
      double expected = side_rms(clip, kSettle, kWindow, side) * c.gain;
      double measured = side_rms(out.samples.data(), at + kSettle, kWindow, side);
      printf("%s, %s: %.5f RMS written, %.5f expected (%+.3f dB)\n", c.name, side ? "right" : "left", measured,
             expected, 20.0 * log10(measured / expected));
      EXPECT_NEAR(20.0 * log10(measured / expected), 0.0, 0.1) << (side ? "right" : "left");
    }
  }
  free(clip);
}

// Once the pause has faded out the device writes nothing that can be heard;
// after resume the tone goes on at its level, where the file survives the
// device's restart (elsewhere the voice's position shows it:
// WhilePausedNothingStartsAndTheMusicHoldsItsPlace).
TEST_F(AudioTest, WhilePausedNothingIsWrittenAndTheToneGoesOnAfterResume) {
  open_and_allow();
  ASSERT_NE(qv_audio_play(decoded(kMusic), QV_AUDIO_GROUP_MUSIC, 0.5f, true), 0u);
  audiofix::Output before = heard(kWindow * 2);
  ASSERT_TRUE(before.ok) << before.why;
  size_t at = onset(before);
  ASSERT_GE(before.frames(), at + kSettle + kWindow);
  double level = side_rms(before.samples.data(), at + kSettle, kWindow, 0);
  EXPECT_NEAR(level, 0.3536 * 0.5, 0.01);

  qv_audio_set_paused(true);
  qv_platform_sleep_ms(150);  // the fade, and what the device still held
  audiofix::Output paused = audiofix::read_output(g_output);
  qv_platform_sleep_ms(300);
  audiofix::Output later = audiofix::read_output(g_output);
  ASSERT_TRUE(paused.ok && later.ok) << paused.why << later.why;
  ASSERT_GE(later.frames(), paused.frames());
  printf("paused: %zu frames written in the 300 ms after the fade\n", later.frames() - paused.frames());
  EXPECT_LT(audiofix::peak(later.samples.data() + 2 * paused.frames(), 2 * (later.frames() - paused.frames())), 1e-6)
      << "sound written while paused";

  qv_audio_set_paused(false);
  if (!audiofix::output_survives_restart()) return;
  audiofix::Output after = heard(later.frames() + kWindow * 2);
  ASSERT_TRUE(after.ok) << after.why;
  // The fade's last frames may still have been in the device's buffer when
  // it stopped: they come out first, then its silence, then the tone.
  size_t again = onset(after, silence(after, later.frames()));
  ASSERT_GE(after.frames(), again + kSettle + kWindow) << "nothing written after resume";
  double resumed = side_rms(after.samples.data(), again + kSettle, kWindow, 0);
  printf("tone: %.5f RMS before the pause, %.5f after resume\n", level, resumed);
  EXPECT_NEAR(20.0 * log10(resumed / level), 0.0, 0.1);
}

// >>voices
TEST_F(AudioTest, AnEndedVoiceIsFreedAndItsHandleGoesStale) {
  open_and_allow();
  qv_audio_job blip = decoded(kBlip);
  qv_audio_voice first = qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 1.0f, false);
  ASSERT_NE(first, 0u);
  for (int i = 0; i < 100 && qv_audio_voice_playing(first); ++i) qv_platform_sleep_ms(10);
  qv_audio_poll();
  EXPECT_FALSE(qv_audio_voice_playing(first));
  EXPECT_EQ(qv_audio_voice_gain(first), 0.0f);
  qv_audio_voice second = qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 1.0f, true);
  ASSERT_NE(second, 0u);
  EXPECT_EQ(second & 255u, first & 255u) << "the slot is reused";
  EXPECT_NE(second, first);
  EXPECT_FALSE(qv_audio_voice_playing(first));
  EXPECT_TRUE(qv_audio_voice_playing(second));
  qv_audio_stop_all();
  EXPECT_FALSE(qv_audio_voice_playing(second));
  EXPECT_EQ(qv_audio_voice_position(second), 0u);
}

TEST_F(AudioTest, ThirtyTwoVoicesAndNoStealing) {
  open_and_allow();
  qv_audio_job blip = decoded(kBlip);
  std::vector<qv_audio_voice> voices;
  // Looping keeps each 50 ms voice in its slot for the whole test, so the call after the loop
  // finds none free. It must return 0 and leave the earlier voices playing.
  for (int i = 0; i < QV_AUDIO_MAX_VOICES; ++i) voices.push_back(qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 0.1f, true));
  for (qv_audio_voice v : voices) EXPECT_NE(v, 0u);
  EXPECT_EQ(qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 0.1f, true), 0u);
  for (qv_audio_voice v : voices) EXPECT_TRUE(qv_audio_voice_playing(v));
}

TEST_F(AudioTest, PlayRefusesBadArguments) {
  open_and_allow();
  qv_audio_job blip = decoded(kBlip);
  EXPECT_EQ(qv_audio_play(blip, 2, 1.0f, false), 0u);
  // A gain that is not finite is refused outright, unlike in qv_audio_set_volumes, where infinity
  // counts as 1. Finite gains out of range are clamped instead, as the 1.5 and -1 below show.
  EXPECT_EQ(qv_audio_play(blip, QV_AUDIO_GROUP_SFX, INFINITY, false), 0u);
  EXPECT_EQ(qv_audio_play(blip, QV_AUDIO_GROUP_SFX, NAN, false), 0u);
  EXPECT_EQ(qv_audio_play(0, QV_AUDIO_GROUP_SFX, 1.0f, false), 0u);
  // Adding 256 keeps the slot byte and changes only the generation.
  EXPECT_EQ(qv_audio_play(blip + 256, QV_AUDIO_GROUP_SFX, 1.0f, false), 0u) << "another generation";
  qv_audio_voice loud = qv_audio_play(blip, QV_AUDIO_GROUP_SFX, 1.5f, true);
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(loud), 1.0f);
  qv_audio_voice silent = qv_audio_play(blip, QV_AUDIO_GROUP_SFX, -1.0f, true);
  // A gain clamped to 0 still takes a voice; silence is no reason to refuse.
  EXPECT_NE(silent, 0u);
  EXPECT_FLOAT_EQ(qv_audio_voice_gain(silent), 0.0f);
}

// >>decode jobs
TEST_F(AudioTest, DecodeNeedsAnActiveRawResource) {
  ASSERT_TRUE(qv_audio_init());
  LogCapture log;
  EXPECT_EQ(qv_audio_decode(qv_resource_id("audio/test/missing")), 0u);
  qv_audio_job broken = decoded(kBroken);
  ASSERT_NE(broken, 0u) << "a clip that does not decode gets a job that fails";
  EXPECT_EQ(qv_audio_job_state(broken), (uint32_t)QV_AUDIO_JOB_FAILED);
  // One line in all: the missing resource was turned down without logging, and only the broken
  // clip reports an error.
  ASSERT_EQ(log.lines.size(), 1u) << log.all();
  EXPECT_EQ(log.lines[0].first, QV_LOG_ERROR);
  EXPECT_EQ(log.lines[0].second.rfind("audio: decode job ", 0), 0u) << log.all();
  qv_audio_job music = decoded(kMusic);
  EXPECT_EQ(qv_audio_job_state(music), (uint32_t)QV_AUDIO_JOB_DECODED);
  // 2 s * 48000 frames * 8 bytes per float stereo frame = 768000. The failed job adds nothing.
  EXPECT_EQ(qv_audio_decoded_bytes(), 2ull * 48000 * 8);
}

// 2 s clips decode to 768000 bytes: with a per-clip limit below that the
// clip fails; with room for one clip in the total, the second fails.
TEST_F(AudioTest, ClipsOverAMemoryLimitFail) {
  // The limits are set before qv_audio_init, here and in the second half. A 0 does not mean that
  // no bytes are allowed: with 0 as the per-clip limit below, a clip of 768000 bytes still
  // decodes.
  qv_audio_set_memory_limits_for_tests(768000 - 1, 0);
  ASSERT_TRUE(qv_audio_init());
  {
    LogCapture log;
    EXPECT_EQ(qv_audio_job_state(decoded(kMusic)), (uint32_t)QV_AUDIO_JOB_FAILED);
    EXPECT_TRUE(log.has("audio: decode job 1 failed: clip of 768000 bytes over the limit of 767999")) << log.all();
    // 50 ms is 2400 frames or 19200 bytes, well under the limit, and the failure before it does
    // not block later jobs.
    EXPECT_EQ(qv_audio_job_state(decoded(kBlip)), (uint32_t)QV_AUDIO_JOB_DECODED);
  }
  qv_audio_shutdown();
  qv_audio_set_memory_limits_for_tests(0, 768000 + 1000);
  ASSERT_TRUE(qv_audio_init());
  LogCapture log;
  EXPECT_EQ(qv_audio_job_state(decoded(kMusic)), (uint32_t)QV_AUDIO_JOB_DECODED);
  // kLong holds the same bytes as kMusic under another id. Of the 769000 bytes allowed the first
  // clip took 768000, which leaves the 1000 named in the message. The job number is 2 because
  // numbering starts again with each session.
  EXPECT_EQ(qv_audio_job_state(decoded(kLong)), (uint32_t)QV_AUDIO_JOB_FAILED);
  EXPECT_TRUE(log.has("audio: decode job 2 failed: clip of 768000 bytes over the 1000 bytes left for decoded clips"))
      << log.all();
  EXPECT_EQ(qv_audio_decoded_bytes(), 768000u);
}

TEST_F(AudioTest, SixtyFourJobsThenRefusal) {
  ASSERT_TRUE(qv_audio_init());
  // Nothing is polled in between, so the jobs stay pending. Asking for the same resource again
  // takes a further job instead of sharing the first.
  for (int i = 0; i < QV_AUDIO_MAX_JOBS; ++i) ASSERT_NE(qv_audio_decode(qv_resource_id(kBlip)), 0u) << i;
  EXPECT_EQ(qv_audio_decode(qv_resource_id(kBlip)), 0u);
}

TEST_F(AudioTest, HandlesFromAnEarlierSessionAreStale) {
  open_and_allow();
  qv_audio_job job = decoded(kBlip);
  qv_audio_voice voice = qv_audio_play(job, QV_AUDIO_GROUP_SFX, 1.0f, true);
  qv_audio_shutdown();
  // Asking about a job is allowed while the module is closed and gives the same answer as for a
  // stale handle.
  EXPECT_EQ(qv_audio_job_state(job), (uint32_t)QV_AUDIO_JOB_NONE);
  open_and_allow();
  qv_audio_job again = decoded(kBlip);
  // The new session hands out the same slot again but with another generation, so generations must
  // carry on across a shutdown. If they started over, the old handle would name the new job.
  EXPECT_EQ(again & 255u, job & 255u);
  EXPECT_NE(again, job);
  EXPECT_EQ(qv_audio_job_state(job), (uint32_t)QV_AUDIO_JOB_NONE);
  EXPECT_EQ(qv_audio_play(job, QV_AUDIO_GROUP_SFX, 1.0f, false), 0u);
  EXPECT_NE(qv_audio_play(again, QV_AUDIO_GROUP_SFX, 1.0f, true), voice);
  EXPECT_FALSE(qv_audio_voice_playing(voice));
}

}  // namespace
