// Whole-clip decoding without a device: clips of every rate and channel
// layout come out as 48000 Hz float stereo of the right length and level;
// data that is not Vorbis, and clips over a memory limit, are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/audio/audio_decode.h"
#include "tests/audio/audio_fixture.h"

namespace {

using audiofix::ogg_sine;
using audiofix::rms;

struct LayoutCase {
  const char* name;
  uint32_t channels;
  uint32_t rate;
};

// A 1 s sine at 0.5: RMS 0.354 on channel 0, half of that on channel 1 of a
// stereo clip (the fixture scales later channels down), and the mono
// channel on both sides.
TEST(AudioDecodeTest, EveryLayoutBecomes48kStereoOfTheSameDuration) {
  const LayoutCase cases[] = {
      {"stereo 48000", 2, 48000}, {"mono 48000", 1, 48000}, {"stereo 44100", 2, 44100},
      {"mono 22050", 1, 22050},   {"stereo 96000", 2, 96000},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> ogg = ogg_sine(1.0, c.channels, c.rate, 440.0f, 0.5f);
    uint32_t frames = 0;
    char why[128] = "";
    float* out = qv_audio_decode_clip(ogg.data(), (uint32_t)ogg.size(), 1ull << 30, &frames, why, sizeof why);
    ASSERT_NE(out, nullptr) << why;
    EXPECT_NEAR((double)frames, 48000.0, 1.0);
    std::vector<float> left(frames), right(frames);
    for (uint32_t f = 0; f < frames; ++f) {
      left[f] = out[2 * f];
      right[f] = out[2 * f + 1];
    }
    // Skip the edges, where the encoder's window shapes the signal.
    double l = rms(left.data() + 4800, frames - 9600), r = rms(right.data() + 4800, frames - 9600);
    double expect_right = c.channels == 1 ? 0.3536 : 0.1768;
    EXPECT_NEAR(l, 0.3536, 0.01);
    EXPECT_NEAR(r, expect_right, 0.01);
    free(out);
  }
}

// The decoded waveform follows the source: a 1 kHz sine resampled from
// 44100 Hz still crosses zero 2000 times a second.
TEST(AudioDecodeTest, ResamplingKeepsThePitch) {
  std::vector<uint8_t> ogg = ogg_sine(1.0, 1, 44100, 1000.0f, 0.5f);
  uint32_t frames = 0;
  float* out = qv_audio_decode_clip(ogg.data(), (uint32_t)ogg.size(), 1ull << 30, &frames, nullptr, 0);
  ASSERT_NE(out, nullptr);
  int crossings = 0;
  for (uint32_t f = 1; f < frames; ++f) crossings += (out[2 * f - 2] < 0) != (out[2 * f] < 0);
  EXPECT_NEAR(crossings, 2000, 4);
  free(out);
}

TEST(AudioDecodeTest, DataThatIsNotVorbisIsRefusedWithAReason) {
  std::vector<uint8_t> ogg = ogg_sine(0.5);
  std::vector<uint8_t> garbage(4096, 0x5A);
  std::vector<uint8_t> head(ogg.begin(), ogg.begin() + 40);  // cut inside the first page
  struct {
    const char* name;
    const std::vector<uint8_t>* bytes;
  } cases[] = {{"garbage", &garbage}, {"first page cut", &head}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t frames = 7;
    char why[128] = "";
    EXPECT_EQ(qv_audio_decode_clip(c.bytes->data(), (uint32_t)c.bytes->size(), 1ull << 30, &frames, why, sizeof why),
              nullptr);
    EXPECT_EQ(frames, 0u);
    EXPECT_NE(why[0], '\0');
  }
  EXPECT_EQ(qv_audio_decode_clip(nullptr, 0, 1ull << 30, nullptr, nullptr, 0), nullptr);
}

// A comment header that claims a billion comments (and so more memory than
// there is) is refused before the stream decoder walks a list it could not
// allocate; one that claims more bytes than its packet holds likewise.
TEST(AudioDecodeTest, CommentHeadersThatDoNotFitAreRefused) {
  std::vector<uint8_t> ogg = ogg_sine(0.5);
  const char tag[] = "\x03vorbis";
  auto at = std::search(ogg.begin(), ogg.end(), tag, tag + 7);
  ASSERT_NE(at, ogg.end());
  size_t packet = (size_t)(at - ogg.begin());
  uint32_t vendor = ogg[packet + 7] | ogg[packet + 8] << 8 | ogg[packet + 9] << 16 | (uint32_t)ogg[packet + 10] << 24;
  struct {
    const char* name;
    size_t offset;
    uint32_t value;
  } cases[] = {
      {"a billion comments", packet + 11 + vendor, 0x40000000u},
      {"a vendor text longer than the packet", packet + 7, 0x00100000u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bad = ogg;
    for (int i = 0; i < 4; ++i) bad[c.offset + i] = (uint8_t)(c.value >> (8 * i));
    char why[128] = "";
    EXPECT_EQ(qv_audio_decode_clip(bad.data(), (uint32_t)bad.size(), 1ull << 30, nullptr, why, sizeof why), nullptr);
    EXPECT_STREQ(why, "not a readable Ogg Vorbis stream (broken headers)");
  }
}

// 1 s at 48000 Hz is 384000 bytes decoded: a limit one byte short refuses
// it before anything is allocated, for the clip and for the total alike.
TEST(AudioDecodeTest, MemoryLimitsRefuseBeforeDecoding) {
  std::vector<uint8_t> ogg = ogg_sine(1.0);
  qv_audio_decoder d;
  char why[160] = "";
  ASSERT_TRUE(qv_audio_decoder_open(&d, ogg.data(), (uint32_t)ogg.size(), 384000, 384000, why, sizeof why)) << why;
  EXPECT_EQ(d.out_bytes, 384000u);
  qv_audio_decoder_close(&d);
  EXPECT_FALSE(qv_audio_decoder_open(&d, ogg.data(), (uint32_t)ogg.size(), 383999, 1ull << 30, why, sizeof why));
  EXPECT_STREQ(why, "clip of 384000 bytes over the limit of 383999");
  EXPECT_FALSE(qv_audio_decoder_open(&d, ogg.data(), (uint32_t)ogg.size(), 1ull << 30, 383999, why, sizeof why));
  EXPECT_STREQ(why, "clip of 384000 bytes over the 383999 bytes left for decoded clips");
  EXPECT_EQ(d.out, nullptr);
}

// Stepping in small pieces gives the same frames as one call.
TEST(AudioDecodeTest, SteppedDecodingMatchesOneCall) {
  std::vector<uint8_t> ogg = ogg_sine(0.75, 2, 44100);
  uint32_t whole_frames = 0;
  float* whole = qv_audio_decode_clip(ogg.data(), (uint32_t)ogg.size(), 1ull << 30, &whole_frames, nullptr, 0);
  ASSERT_NE(whole, nullptr);
  qv_audio_decoder d;
  ASSERT_TRUE(qv_audio_decoder_open(&d, ogg.data(), (uint32_t)ogg.size(), 1ull << 30, 1ull << 30, nullptr, 0));
  int steps = 0, r = QV_AUDIO_DECODE_MORE;
  while (r == QV_AUDIO_DECODE_MORE) {
    r = qv_audio_decoder_step(&d, 1000, nullptr, 0);
    ++steps;
  }
  ASSERT_EQ(r, QV_AUDIO_DECODE_DONE);
  EXPECT_GE(steps, 33);
  uint32_t frames = 0;
  float* stepped = qv_audio_decoder_take(&d, &frames);
  qv_audio_decoder_close(&d);
  ASSERT_EQ(frames, whole_frames);
  EXPECT_EQ(memcmp(stepped, whole, (size_t)frames * 8), 0);
  free(whole);
  free(stepped);
}

}  // namespace
