// Test fixture for audio: the Ogg Vorbis clips of test_clips.h (encoded at
// build time, read from QV_TEST_CLIP_DIR), packs holding them as raw audio
// resources mounted in the pack manager, and a capturing log sink. Where
// the device's output goes, and how it is read back, is the platform's
// (audio_output.h).
#pragma once

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "tests/audio/test_clips.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/packwriter.h"

namespace audiofix {

// >>clips
// The clip of test_clips.h with these parameters, as encoded at build time;
// empty (and the test failed) when the table has none or its file is not
// there.
inline std::vector<uint8_t> ogg_sine(double seconds, uint32_t channels = 2, uint32_t rate = 48000,
                                     float freq = 440.0f, float amp = 0.5f) {
  const TestClip want = {seconds, channels, rate, freq, amp};
  for (const TestClip& c : kTestClips) {
    if (test_clip_file(c) != test_clip_file(want)) continue;
    std::string path = std::string(QV_TEST_CLIP_DIR) + "/" + test_clip_file(c);
    char* data = nullptr;
    size_t size = 0;
    int r = qv_platform_read_file(path.c_str(), 64u << 20, &data, &size, nullptr);
    EXPECT_EQ(r, QV_FILE_OK) << "test clip " << path << " not readable (audio_test_clips makes it)";
    std::vector<uint8_t> bytes(data, data + (r == QV_FILE_OK ? size : 0));
    free(data);
    return bytes;
  }
  ADD_FAILURE() << "no test clip " << test_clip_file(want) << ": add it to tests/audio/test_clips.h";
  return {};
}

inline double rms(const float* s, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (double)s[i] * s[i];
  return n ? sqrt(sum / (double)n) : 0.0;
}

inline double peak(const float* s, size_t n) {
  double p = 0;
  for (size_t i = 0; i < n; ++i) p = fmax(p, fabs((double)s[i]));
  return p;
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
