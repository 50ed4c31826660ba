// Test fixture for audio: Ogg Vorbis clips synthesised in the test (a sine
// of a chosen rate, channel count and length, encoded by the pack tool's
// encoder), packs holding them as raw audio resources mounted in the pack
// manager, OpenAL Soft pointed at a WAV file through its configuration
// file, a WAV reader, and a capturing log sink.
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/packwriter.h"
#include "tools/qvpack/synth/synth.h"

namespace audiofix {

// >>clips
// A sine of `freq` Hz at amplitude `amp`; channel c of a multichannel clip
// has amplitude amp / (c + 1), so the channels can be told apart.
inline std::vector<float> sine(uint32_t frames, uint32_t channels, uint32_t rate, float freq, float amp) {
  std::vector<float> s((size_t)frames * channels);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c)
      s[(size_t)f * channels + c] = amp / (float)(c + 1) * sinf(6.2831853f * freq * (float)f / (float)rate);
  return s;
}

inline std::vector<uint8_t> encode(const std::vector<float>& samples, uint32_t channels, uint32_t rate) {
  qvsynth_audio a = {};
  qvsynth_audio_alloc(&a, (uint32_t)(samples.size() / channels), channels, rate);
  for (size_t i = 0; i < samples.size(); ++i) a.samples[i] = samples[i];
  qvpack_buf out = {};
  char err[128] = "";
  bool ok = qvsynth_encode_vorbis(&a, 0.4f, 1234, &out, err, sizeof err);
  qvsynth_audio_free(&a);
  EXPECT_TRUE(ok) << err;
  std::vector<uint8_t> bytes(out.data, out.data + out.size);
  qvpack_buf_free(&out);
  return bytes;
}

inline std::vector<uint8_t> ogg_sine(double seconds, uint32_t channels = 2, uint32_t rate = 48000,
                                     float freq = 440.0f, float amp = 0.5f) {
  return encode(sine((uint32_t)(seconds * rate), channels, rate, freq, amp), channels, rate);
}

inline double rms(const float* s, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (double)s[i] * s[i];
  return n ? sqrt(sum / (double)n) : 0.0;
}

// >>packs
struct Clip {
  std::string path;
  std::vector<uint8_t> ogg;
};

// Writes the clips as raw audio resources (the pack tool's 8-byte prefix,
// then the Ogg bytes) into a pack, mounts it and lets the pack manager see
// it. The pack manager must be initialised.
inline void mount_clips(const char* pack_name, int16_t priority, const std::vector<Clip>& clips) {
  qvpack_writer w;
  qvpack_writer_init(&w);
  char err[128] = "";
  for (const Clip& c : clips) {
    qvpack_buf blob = {};
    qvpack_write_raw(QVPACK_RAW_KIND_OGG_VORBIS, c.ogg.data(), c.ogg.size(), &blob);
    ASSERT_GE(qvpack_writer_add(&w, qv_resource_id(c.path.c_str()), QVPACK_TYPE_RAW, QVPACK_RAW_VERSION, blob.data,
                                blob.size, err, sizeof err),
              0)
        << err;
    qvpack_buf_free(&blob);
  }
  qvpack_buf pack = {};
  ASSERT_TRUE(qvpack_writer_finish(&w, &pack, err, sizeof err)) << err;
  qvpack_writer_free(&w);
  uint32_t id = qv_pack_id(pack_name);
  ASSERT_EQ(qv_resource_mount(id, priority), QV_RESOURCE_OK);
  ASSERT_EQ(qv_resource_parse_pack(id, pack.data, pack.size), QV_RESOURCE_OK);
  qvpack_buf_free(&pack);
  qv_resource_poll();
}

// >>OpenAL output
// Points OpenAL Soft at a WAV file (48000 Hz float stereo, no limiter) for
// this process and its children; must run before the first OpenAL call of
// the process. The test harness's null driver is lifted.
inline std::string use_wave_output(const std::string& dir, const std::string& wav) {
  std::string conf = dir + "/alsoft.conf";
  std::ofstream(conf) << "[general]\ndrivers = wave\nfrequency = 48000\nchannels = stereo\n"
                         "sample-type = float32\noutput-limiter = false\nhrtf = false\n[wave]\nfile = "
                      << wav << "\n";
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  unsetenv("ALSOFT_DRIVERS");
  return conf;
}

inline std::string temp_dir() {
  char pattern[] = "/tmp/lurrow-audio-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "/tmp";
}

// The samples of a float32 stereo WAV file as written so far: everything
// after the "data" chunk header up to the end of the file (the writer fills
// in the chunk size only when it stops).
struct Wav {
  bool ok = false;
  uint16_t format = 0, channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<float> samples;  // interleaved
};

inline Wav read_wav(const std::string& path) {
  Wav w;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string b = ss.str();
  if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return w;
  auto u16 = [&](size_t at) { return (uint16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8); };
  auto u32 = [&](size_t at) { return (uint32_t)u16(at) | (uint32_t)u16(at + 2) << 16; };
  size_t at = 12;
  while (at + 8 <= b.size()) {
    std::string id = b.substr(at, 4);
    uint32_t size = u32(at + 4);
    if (id == "fmt ") {
      w.format = u16(at + 8);
      w.channels = u16(at + 10);
      w.rate = u32(at + 12);
      w.bits = u16(at + 22);
      if (w.format == 0xFFFE && size >= 40) w.format = u16(at + 32);  // extensible: the sub-format
    } else if (id == "data") {
      size_t n = (b.size() - (at + 8)) / 4;
      w.samples.resize(n);
      if (n) memcpy(w.samples.data(), b.data() + at + 8, n * 4);
      w.ok = true;
      return w;
    }
    at += 8 + size + (size & 1);
  }
  return w;
}

// >>log capture
struct LogCapture {
  std::vector<std::pair<int, std::string>> lines;  // level, "tag: message" or the message
  static void sink(int level, const char* tag, const char* message, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    self->lines.push_back({level, tag[0] ? std::string(tag) + ": " + message : std::string(message)});
  }
  LogCapture() { qv_log_add_sink(sink, this); }
  ~LogCapture() { qv_log_remove_sink(sink, this); }
  bool has(const std::string& text) const {
    for (const auto& l : lines)
      if (l.second == text) return true;
    return false;
  }
  std::string all() const {
    std::string s;
    for (const auto& l : lines) s += l.second + "\n";
    return s;
  }
};

}  // namespace audiofix
