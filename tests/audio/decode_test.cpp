// Whole-clip decoding without a device: clips of every rate and channel
// layout come out as 48000 Hz float stereo of the right length and level;
// data that is not Vorbis, and clips over a memory limit, are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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

// >>damaged setup headers
// A three-page stream built here: a mono 48000 Hz identification packet, an
// empty comment packet and a setup packet holding one codebook, stopping
// right after it (a real stream goes on with floors, residues and modes).
struct BitWriter {
  std::vector<uint8_t> bytes;
  uint64_t bits = 0;
  void put(uint64_t value, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i, ++bits) {
      if (bits % 8 == 0) bytes.push_back(0);
      bytes.back() |= (uint8_t)((value >> i & 1) << (bits % 8));
    }
  }
};

uint32_t ogg_crc(const std::vector<uint8_t>& page) {
  uint32_t crc = 0;
  for (uint8_t b : page) {
    crc ^= (uint32_t)b << 24;
    for (int i = 0; i < 8; ++i) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

void put_page(std::vector<uint8_t>* out, const std::vector<uint8_t>& packet, uint32_t sequence) {
  std::vector<uint8_t> page = {'O', 'g', 'g', 'S', 0, (uint8_t)(sequence == 0 ? 2 : 0)};
  page.resize(14, 0);                           // granule position
  page.insert(page.end(), {1, 0, 0, 0});        // serial number
  for (int i = 0; i < 4; ++i) page.push_back((uint8_t)(sequence >> (8 * i)));
  page.resize(page.size() + 4, 0);              // checksum, filled in below
  size_t n = packet.size();
  page.push_back((uint8_t)(n / 255 + 1));
  for (size_t i = 0; i < n / 255; ++i) page.push_back(255);
  page.push_back((uint8_t)(n % 255));
  page.insert(page.end(), packet.begin(), packet.end());
  uint32_t crc = ogg_crc(page);
  for (int i = 0; i < 4; ++i) page[22 + i] = (uint8_t)(crc >> (8 * i));
  out->insert(out->end(), page.begin(), page.end());
}

struct Codebook {
  uint32_t sync;
  uint32_t dimensions;
  uint32_t entries;  // a power of two (or 0): one ordered run of equal lengths
  uint32_t lookup;
  uint32_t value_bits;
  uint32_t values_written;  // multiplicands actually present
};

std::vector<uint8_t> one_codebook_stream(const Codebook& c) {
  std::vector<uint8_t> ident = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 1, 0x80, 0xBB, 0, 0};
  ident.resize(28, 0);  // bitrates
  ident.insert(ident.end(), {0xB8, 1});  // block sizes 256 and 2048, framing
  std::vector<uint8_t> comment = {3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  BitWriter w;
  for (char ch : std::string("\x05vorbis")) w.put((uint8_t)ch, 8);
  w.put(0, 8);  // one codebook
  w.put(c.sync, 24);
  w.put(c.dimensions, 16);
  w.put(c.entries, 24);
  w.put(1, 1);  // ordered
  uint32_t length = 0;
  while ((1u << length) < c.entries) ++length;
  w.put(length ? length - 1 : 0, 5);
  if (c.entries) {
    uint32_t bits = 0;
    for (uint32_t v = c.entries; v; v >>= 1) ++bits;
    w.put(c.entries, bits);
  }
  w.put(c.lookup, 4);
  if (c.lookup == 1 || c.lookup == 2) {
    w.put(0x60100000u, 32);  // minimum: 1.0
    w.put(0x60100000u, 32);  // delta: 1.0
    w.put(c.value_bits - 1, 4);
    w.put(0, 1);
    for (uint32_t i = 0; i < c.values_written; ++i) w.put(i, c.value_bits);
  }
  std::vector<uint8_t> ogg;
  put_page(&ogg, ident, 0);
  put_page(&ogg, comment, 1);
  put_page(&ogg, w.bytes, 2);
  return ogg;
}

// Codebooks that would lead the stream decoder into undefined behaviour
// (float results cast to int out of range, int products that overflow) are
// refused before it reads them, each with its reason; a sound codebook
// passes the check and the stream decoder then refuses the cut setup itself.
TEST(AudioDecodeTest, SetupHeadersWithDamagedCodebooksAreRefused) {
  const char* prefix = "not a readable Ogg Vorbis stream (codebook 1 of 1";
  struct {
    const char* name;
    Codebook book;
    const char* reason;  // after the prefix; null: passes the check
  } cases[] = {
      {"no dimensions, no entries", {0x564342, 0, 0, 1, 8, 1}, ": no dimensions)"},
      {"2^40 overflows int", {0x564342, 40, 2, 1, 1, 1}, ": lookup table too large for its dimensions)"},
      {"2^200 overflows float", {0x564342, 200, 2, 1, 1, 1}, ": lookup table too large for its dimensions)"},
      {"3^23 overflows int", {0x564342, 23, 1u << 23, 1, 1, 2}, ": lookup table too large for its dimensions)"},
      {"entries x dimensions overflows int", {0x564342, 65535, 65536, 2, 1, 0}, ": lookup table too large)"},
      {"lookup type 3", {0x564342, 2, 4, 3, 8, 0}, ": unknown lookup type)"},
      {"no sync", {0x564343, 2, 4, 1, 8, 2}, ": no codebook sync)"},
      {"multiplicands cut short", {0x564342, 2, 4, 1, 8, 1}, " cut short)"},
      {"sound", {0x564342, 2, 4, 1, 8, 2}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> ogg = one_codebook_stream(c.book);
    char why[160] = "";
    EXPECT_EQ(qv_audio_decode_clip(ogg.data(), (uint32_t)ogg.size(), 1ull << 30, nullptr, why, sizeof why), nullptr);
    if (c.reason)
      EXPECT_EQ(std::string(why), std::string(prefix) + c.reason);
    else
      EXPECT_EQ(std::string(why).rfind("not a readable Ogg Vorbis stream (error ", 0), 0u) << why;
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
