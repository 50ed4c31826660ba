// The software mixer without a device: known clips at known gains give known
// samples; gain changes ramp without a jump; loops join without a seam;
// pause holds every voice; 32 full-scale voices stay within range; voices
// that end, clips of no frames and gain 0; the conversion to device layouts;
// and the exchange between the main thread and the audio thread. Standard
// C++ only (no POSIX calls), so it runs wherever the mixer does.
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "engine/audio/mixer/mixer.h"
#include "engine/audio/mixer/mixer_exchange.h"

namespace {

const uint32_t kRamp = QV_MIXER_RAMP_FRAMES;

// >>clips
// A stereo sine of `period` frames, the right side at half the left's level.
std::vector<float> sine(uint32_t frames, float period, float amp) {
  std::vector<float> s((size_t)frames * 2);
  for (uint32_t f = 0; f < frames; ++f) {
    s[2 * f] = amp * sinf(6.2831853f * (float)f / period);
    s[2 * f + 1] = 0.5f * s[2 * f];
  }
  return s;
}

std::vector<float> constant(uint32_t frames, float value) { return std::vector<float>((size_t)frames * 2, value); }

std::vector<float> render(qv_mixer* m, uint32_t frames, uint32_t block = 480) {
  std::vector<float> out((size_t)frames * 2);
  for (uint32_t at = 0; at < frames; at += block) qv_mixer_render(m, out.data() + (size_t)at * 2, std::min(block, frames - at));
  return out;
}

class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_mixer_init(&m); }
  qv_mixer m;
};

// >>known samples
TEST_F(MixerTest, AKnownClipAtKnownGainsGivesKnownSamples) {
  const std::vector<float> clip = sine(1000, 97.0f, 0.8f);
  struct Case {
    const char* name;
    uint32_t group;
    float volume, master, music, sfx;
  } cases[] = {
      {"all at 1", 0, 1.0f, 1.0f, 1.0f, 1.0f},
      {"music voice", 0, 0.6f, 0.8f, 0.7f, 0.1f},
      {"effects voice", 1, 0.12f, 0.8f, 0.1f, 0.9f},
      {"over 1 clamps to 1", 1, 1.5f, 2.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_mixer_init(&m);
    qv_mixer_set_volumes(&m, c.master, c.music, c.sfx);
    qv_mixer_voice_start(&m, 3, clip.data(), 1000, c.group, c.volume, false);
    float gain = fminf(c.volume, 1.0f) * fminf(c.group ? c.sfx : c.music, 1.0f) * fminf(c.master, 1.0f);
    EXPECT_FLOAT_EQ(qv_mixer_voice_gain(&m, 3), gain);
    std::vector<float> out = render(&m, 1000, 333);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], clip[i] * gain) << "sample " << i;
  }
}

TEST_F(MixerTest, VoicesOfBothGroupsAddUp) {
  const std::vector<float> a = sine(600, 50.0f, 0.5f), b = sine(600, 31.0f, 0.4f);
  qv_mixer_set_volumes(&m, 0.9f, 0.5f, 0.25f);
  qv_mixer_voice_start(&m, 0, a.data(), 600, 0, 0.6f, false);
  qv_mixer_voice_start(&m, 31, b.data(), 600, 1, 1.0f, false);
  std::vector<float> out = render(&m, 600);
  float ga = 0.6f * 0.5f * 0.9f, gb = 1.0f * 0.25f * 0.9f;
  for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], a[i] * ga + b[i] * gb) << "sample " << i;
}

// >>ramps
// A steady clip makes the output the gain itself: after a change it moves
// one way only, by no more than the whole change over the ramp per frame,
// and sits on the new gain from the ramp's last frame on, whatever the
// render blocks.
TEST_F(MixerTest, GainChangesRampMonotonicallyToTheTargetWithinTheRamp) {
  const std::vector<float> clip = constant(48000, 0.5f);
  struct Case {
    const char* name;
    float from[3], to[3];  // master, music, voice volume
    uint32_t block;
  } cases[] = {
      {"master down", {1.0f, 1.0f, 1.0f}, {0.2f, 1.0f, 1.0f}, 480},
      {"music up from 0", {1.0f, 0.0f, 1.0f}, {1.0f, 0.7f, 1.0f}, 7},
      {"voice volume down to 0", {1.0f, 1.0f, 0.9f}, {1.0f, 1.0f, 0.0f}, 64},
      {"all at once", {0.5f, 0.5f, 0.5f}, {1.0f, 0.9f, 0.8f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_mixer_init(&m);
    qv_mixer_set_volumes(&m, c.from[0], c.from[1], 1.0f);
    qv_mixer_voice_start(&m, 0, clip.data(), 48000, 0, c.from[2], true);
    render(&m, 100);
    float before = 0.5f * c.from[2] * c.from[1] * c.from[0];
    float after = 0.5f * c.to[2] * c.to[1] * c.to[0];
    qv_mixer_set_volumes(&m, c.to[0], c.to[1], 1.0f);
    qv_mixer_voice_set_volume(&m, 0, c.to[2]);
    std::vector<float> out = render(&m, kRamp + 100, c.block);
    float max_step = fabsf(after - before) / (float)kRamp * 1.001f + 1e-7f;
    float last = before;
    for (uint32_t f = 0; f < kRamp; ++f) {
      float g = out[2 * f];
      ASSERT_LE(fabsf(g - last), max_step) << "frame " << f;
      if (after < before)
        ASSERT_LE(g, last) << "frame " << f;
      else
        ASSERT_GE(g, last) << "frame " << f;
      last = g;
    }
    for (uint32_t f = kRamp - 1; f < kRamp + 100; ++f) ASSERT_FLOAT_EQ(out[2 * f], after) << "frame " << f;
  }
}

// A change that turns back half way starts from where the gain is: no jump.
TEST_F(MixerTest, AChangeDuringARampStartsFromTheGainReached) {
  const std::vector<float> clip = constant(4800, 0.5f);
  qv_mixer_voice_start(&m, 0, clip.data(), 4800, 0, 1.0f, true);
  qv_mixer_set_volumes(&m, 0.0f, 1.0f, 1.0f);
  std::vector<float> down = render(&m, kRamp / 2);
  qv_mixer_set_volumes(&m, 1.0f, 1.0f, 1.0f);
  std::vector<float> up = render(&m, kRamp);
  float step = 0.5f / (float)kRamp * 1.001f;
  EXPECT_LE(fabsf(up[0] - down[down.size() - 2]), step);
  EXPECT_FLOAT_EQ(up[up.size() - 2], 0.5f);
}

// >>loops
TEST_F(MixerTest, ALoopJoinsWithoutASeam) {
  struct Case {
    const char* name;
    uint32_t length, block;
  } cases[] = {{"clip longer than a block", 960, 333}, {"clip shorter than a block", 100, 480}, {"one frame", 1, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_mixer_init(&m);
    // Whole periods: the clip's last frame leads into its first.
    std::vector<float> clip = sine(c.length, c.length >= 100 ? (float)c.length / 4.0f : 1.0f, 0.7f);
    qv_mixer_voice_start(&m, 5, clip.data(), c.length, 1, 0.5f, true);
    uint32_t total = c.length * 5 + 17;
    std::vector<float> out = render(&m, total, c.block);
    for (uint32_t f = 0; f < total; ++f) {
      ASSERT_FLOAT_EQ(out[2 * f], clip[2 * (f % c.length)] * 0.5f) << "frame " << f;
      ASSERT_FLOAT_EQ(out[2 * f + 1], clip[2 * (f % c.length) + 1] * 0.5f) << "frame " << f;
    }
    EXPECT_TRUE(qv_mixer_voice_playing(&m, 5));
    EXPECT_EQ(qv_mixer_voice_position(&m, 5), total % c.length) << "within the current pass";
  }
}

// >>pause
TEST_F(MixerTest, PauseFadesOutHoldsThePositionAndResumeGoesOnFromThere) {
  const uint32_t length = 48000;
  const std::vector<float> clip = sine(length, 120.0f, 0.6f);
  qv_mixer_voice_start(&m, 0, clip.data(), length, 0, 1.0f, true);
  render(&m, 1000);
  qv_mixer_set_paused(&m, true);
  EXPECT_FALSE(qv_mixer_silent(&m)) << "fading out first";
  std::vector<float> fade = render(&m, kRamp + 500, 100);
  EXPECT_TRUE(qv_mixer_silent(&m));
  uint32_t held = qv_mixer_voice_position(&m, 0);
  EXPECT_EQ(held, 1000 + kRamp) << "the voice moves on only while the fade is heard";
  for (uint32_t f = 0; f < kRamp; ++f) ASSERT_LE(fabsf(fade[2 * f]), fabsf(clip[2 * (1000 + f)]) + 1e-7f);
  for (uint32_t i = 2 * kRamp; i < fade.size(); ++i) ASSERT_EQ(fade[i], 0.0f) << "sample " << i;
  render(&m, 5000);
  EXPECT_EQ(qv_mixer_voice_position(&m, 0), held) << "held while paused";
  EXPECT_TRUE(qv_mixer_voice_playing(&m, 0));

  qv_mixer_set_paused(&m, false);
  EXPECT_FALSE(qv_mixer_silent(&m));
  std::vector<float> back = render(&m, kRamp + 200);
  for (uint32_t f = 0; f < kRamp; ++f) ASSERT_LE(fabsf(back[2 * f]), fabsf(clip[2 * (held + f)]) + 1e-7f);
  for (uint32_t f = kRamp; f < kRamp + 200; ++f) ASSERT_FLOAT_EQ(back[2 * f], clip[2 * (held + f)]) << "frame " << f;
}

TEST_F(MixerTest, ResumingDuringTheFadeTurnsBackWithoutAJump) {
  const std::vector<float> clip = constant(4800, 0.5f);
  qv_mixer_voice_start(&m, 0, clip.data(), 4800, 0, 1.0f, true);
  qv_mixer_set_paused(&m, true);
  std::vector<float> down = render(&m, kRamp / 4);
  qv_mixer_set_paused(&m, false);
  std::vector<float> up = render(&m, kRamp);
  EXPECT_LE(fabsf(up[0] - down[down.size() - 2]), 0.5f / (float)kRamp * 1.001f);
  EXPECT_FLOAT_EQ(up[up.size() - 2], 0.5f);
  EXPECT_EQ(qv_mixer_voice_position(&m, 0), kRamp / 4 + kRamp) << "never held";
}

// >>range
// Full-scale voices add up far past 1: the output is the sum clamped to
// -1..1, and a NaN sample mixes as silence.
TEST_F(MixerTest, ThirtyTwoVoicesStayWithinRange) {
  std::vector<std::vector<float>> clips;
  for (uint32_t v = 0; v < QV_MIXER_VOICES; ++v) clips.push_back(sine(4800, 40.0f + (float)v, 1.0f));
  clips[7][100] = NAN;
  for (uint32_t v = 0; v < QV_MIXER_VOICES; ++v)
    qv_mixer_voice_start(&m, v, clips[v].data(), 4800, v % 2, 1.0f, false);
  std::vector<float> out = render(&m, 4800);
  for (size_t i = 0; i < out.size(); ++i) {
    float sum = 0.0f;
    for (const auto& c : clips) sum += c[i];
    float expected = i == 100 ? 0.0f : fmaxf(-1.0f, fminf(1.0f, sum));
    ASSERT_NEAR(out[i], expected, 1e-5f) << "sample " << i;
    ASSERT_LE(fabsf(out[i]), 1.0f);
  }
  float loudest = 0.0f;
  for (float s : out) loudest = fmaxf(loudest, fabsf(s));
  EXPECT_EQ(loudest, 1.0f) << "the sum did reach full scale";
}

// >>edges
TEST_F(MixerTest, AVoiceThatEndsMidBufferLeavesSilenceAndStops) {
  const std::vector<float> clip = sine(100, 25.0f, 0.5f);
  qv_mixer_voice_start(&m, 2, clip.data(), 100, 0, 1.0f, false);
  std::vector<float> out = render(&m, 480);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_FLOAT_EQ(out[i], clip[i]);
  for (uint32_t i = 200; i < 960; ++i) ASSERT_EQ(out[i], 0.0f);
  EXPECT_FALSE(qv_mixer_voice_playing(&m, 2));
  // Ending exactly at the block's end: not playing after that block either.
  qv_mixer_voice_start(&m, 2, clip.data(), 100, 0, 1.0f, false);
  render(&m, 100);
  EXPECT_FALSE(qv_mixer_voice_playing(&m, 2));
}

TEST_F(MixerTest, AClipOfNoFramesNeverPlays) {
  for (bool loop : {false, true}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    qv_mixer_voice_start(&m, 0, nullptr, 0, 0, 1.0f, loop);
    EXPECT_FALSE(qv_mixer_voice_playing(&m, 0));
    std::vector<float> out = render(&m, 64);
    for (float s : out) ASSERT_EQ(s, 0.0f);
  }
}

// Silent voices still move on: the music at volume 0 keeps its time.
TEST_F(MixerTest, AVoiceAtGainZeroIsSilentButRunsItsCourse) {
  const std::vector<float> clip = sine(1000, 50.0f, 0.5f);
  struct Case {
    const char* name;
    float volume, master, music;
  } cases[] = {{"voice volume 0", 0.0f, 1.0f, 1.0f}, {"music group 0", 1.0f, 1.0f, 0.0f}, {"master NaN", 1.0f, NAN, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_mixer_init(&m);
    qv_mixer_set_volumes(&m, c.master, c.music, 1.0f);
    qv_mixer_voice_start(&m, 0, clip.data(), 1000, 0, c.volume, false);
    std::vector<float> out = render(&m, 600);
    for (float s : out) ASSERT_EQ(s, 0.0f);
    EXPECT_EQ(qv_mixer_voice_position(&m, 0), 600u);
    render(&m, 400);
    EXPECT_FALSE(qv_mixer_voice_playing(&m, 0));
  }
}

TEST_F(MixerTest, AStoppedVoiceFadesOut) {
  const std::vector<float> clip = constant(4800, 0.5f);
  qv_mixer_voice_start(&m, 0, clip.data(), 4800, 0, 1.0f, true);
  render(&m, 10);
  qv_mixer_voice_stop(&m, 0);
  EXPECT_FALSE(qv_mixer_voice_playing(&m, 0));
  std::vector<float> out = render(&m, kRamp + 10);
  EXPECT_LT(out[0], 0.5f);
  EXPECT_GT(out[0], 0.49f) << "no jump at the stop";
  for (uint32_t f = 1; f < kRamp; ++f) ASSERT_LE(out[2 * f], out[2 * f - 2]);
  for (uint32_t i = 2 * (kRamp - 1); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
  EXPECT_EQ(qv_mixer_voice_gain(&m, 0), 0.0f);
}

// >>device formats
TEST(MixerConvertTest, StereoBecomesTheDeviceLayout) {
  const float stereo[] = {1.0f, -1.0f, 0.5f, -0.25f};
  {
    float out[4];
    qv_mixer_convert(stereo, 2, out, 2, QV_MIXER_SAMPLE_F32);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], stereo[i]);
  }
  {
    float out[2];
    qv_mixer_convert(stereo, 2, out, 1, QV_MIXER_SAMPLE_F32);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.125f);
  }
  {
    int16_t out[12];
    qv_mixer_convert(stereo, 2, out, 6, QV_MIXER_SAMPLE_S16);
    const int16_t expected[12] = {32767, -32767, 0, 0, 0, 0, 16384, -8192, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  }
  {
    int32_t out[4];
    qv_mixer_convert(stereo, 2, out, 2, QV_MIXER_SAMPLE_S32);
    const int32_t expected[4] = {2147483647, -2147483647, 1073741824, -536870912};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  }
}

// >>exchange
class MixerExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_mixer_exchange_init(&x); }
  std::vector<float> render(uint32_t frames) {
    std::vector<float> out((size_t)frames * 2);
    qv_mixer_exchange_render(&x, out.data(), frames);
    return out;
  }
  qv_mixer_exchange x;
};

TEST_F(MixerExchangeTest, TheMainThreadSeesEachStartThroughItsReports) {
  const std::vector<float> clip = sine(1000, 50.0f, 0.5f);
  uint32_t position = 99;
  EXPECT_FALSE(qv_mixer_exchange_voice(&x, 4, &position)) << "never started";
  qv_mixer_exchange_set_volumes(&x, 0.5f, 0.8f, 1.0f);
  qv_mixer_exchange_start(&x, 4, clip.data(), 1000, 0, 1.0f, false);
  EXPECT_TRUE(qv_mixer_exchange_voice(&x, 4, &position)) << "a start not rendered yet plays";
  EXPECT_EQ(position, 0u);
  std::vector<float> out = render(300);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], clip[i] * (0.8f * 0.5f));
  EXPECT_TRUE(qv_mixer_exchange_voice(&x, 4, &position));
  EXPECT_EQ(position, 300u);
  render(700);
  EXPECT_FALSE(qv_mixer_exchange_voice(&x, 4, &position)) << "ended";
  EXPECT_EQ(position, 0u);
  // The slot again: the old report (ended) is not taken for the new start.
  qv_mixer_exchange_start(&x, 4, clip.data(), 1000, 1, 1.0f, true);
  EXPECT_TRUE(qv_mixer_exchange_voice(&x, 4, &position));
  render(10);
  qv_mixer_exchange_stop(&x, 4);
  EXPECT_FALSE(qv_mixer_exchange_voice(&x, 4, &position)) << "stopped at once for the main thread";
}

TEST_F(MixerExchangeTest, AStartStoppedBeforeTheAudioThreadSawItIsNeverHeard) {
  const std::vector<float> clip = constant(1000, 0.5f);
  qv_mixer_exchange_start(&x, 0, clip.data(), 1000, 0, 1.0f, true);
  qv_mixer_exchange_stop(&x, 0);
  std::vector<float> out = render(100);
  for (float s : out) ASSERT_EQ(s, 0.0f);
  EXPECT_FALSE(qv_mixer_exchange_voice(&x, 0, nullptr));
}

TEST_F(MixerExchangeTest, PauseReachesTheMixer) {
  const std::vector<float> clip = constant(48000, 0.5f);
  qv_mixer_exchange_start(&x, 0, clip.data(), 48000, 0, 1.0f, true);
  render(100);
  qv_mixer_exchange_set_paused(&x, true);
  render(kRamp);
  EXPECT_TRUE(qv_mixer_exchange_silent(&x));
  uint32_t held = 0;
  EXPECT_TRUE(qv_mixer_exchange_voice(&x, 0, &held));
  render(1000);
  uint32_t later = 0;
  qv_mixer_exchange_voice(&x, 0, &later);
  EXPECT_EQ(later, held);
  qv_mixer_exchange_set_paused(&x, false);
  std::vector<float> out = render(kRamp + 10);
  EXPECT_FLOAT_EQ(out[out.size() - 1], 0.5f);
}

// The audio thread never waits for the main thread: with the lock held
// elsewhere it renders with what it had, and takes the news next time.
TEST_F(MixerExchangeTest, TheAudioThreadNeverWaitsForTheLock) {
  const std::vector<float> clip = constant(48000, 0.5f);
  qv_mixer_exchange_start(&x, 0, clip.data(), 48000, 0, 1.0f, true);
  render(10);
  std::vector<float> out(2 * 64);
  std::atomic<bool> done{false};
  x.lock.lock();
  x.want.volumes[0] = 0.0f;  // a change the audio thread cannot see yet
  std::thread audio([&] {
    qv_mixer_exchange_render(&x, out.data(), 64);
    done = true;
  });
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  bool rendered_while_locked = done;
  x.lock.unlock();
  audio.join();
  ASSERT_TRUE(rendered_while_locked) << "render waited for the lock";
  EXPECT_FLOAT_EQ(out[0], 0.5f) << "rendered with the wishes it had";
  std::vector<float> next = render(kRamp);
  EXPECT_FLOAT_EQ(next[next.size() - 1], 0.0f) << "the master volume arrived";
}

}  // namespace
