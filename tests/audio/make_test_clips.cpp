// audio_test_clips FOLDER: encodes every clip of tests/audio/test_clips.h
// into FOLDER with the pack tool's Vorbis encoder, then writes
// FOLDER/clips.stamp naming them (what the build waits for).
#include <stdio.h>

#include <string>

#include "engine/platform/platform.h"
#include "tests/audio/test_clips.h"
#include "tools/qvpack/synth/synth.h"

namespace {

bool write_clip(const std::string& dir, const audiofix::TestClip& c, std::string* names) {
  std::vector<float> samples = audiofix::test_clip_samples(c);
  qvsynth_audio a = {};
  qvsynth_audio_alloc(&a, (uint32_t)(samples.size() / c.channels), c.channels, c.rate);
  for (size_t i = 0; i < samples.size(); ++i) a.samples[i] = samples[i];
  qvpack_buf ogg = {};
  char err[256] = "";
  std::string file = audiofix::test_clip_file(c);
  bool ok = qvsynth_encode_vorbis(&a, 0.4f, 1234, &ogg, err, sizeof err) &&
            qv_platform_write_file_atomic((dir + "/" + file).c_str(), ogg.data, ogg.size, err, sizeof err);
  qvsynth_audio_free(&a);
  qvpack_buf_free(&ogg);
  if (!ok) fprintf(stderr, "audio_test_clips: %s: %s\n", file.c_str(), err);
  *names += file + "\n";
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: audio_test_clips FOLDER\n");
    return 2;
  }
  std::string dir = argv[1], names;
  char err[256] = "";
  if (!qv_platform_make_dirs(dir.c_str(), err, sizeof err)) {
    fprintf(stderr, "audio_test_clips: %s: %s\n", dir.c_str(), err);
    return 1;
  }
  bool ok = true;
  for (const audiofix::TestClip& c : audiofix::kTestClips) ok = write_clip(dir, c, &names) && ok;
  if (ok && !qv_platform_write_file_atomic((dir + "/clips.stamp").c_str(), names.data(), names.size(), err, sizeof err)) {
    fprintf(stderr, "audio_test_clips: clips.stamp: %s\n", err);
    ok = false;
  }
  return ok ? 0 : 1;
}
