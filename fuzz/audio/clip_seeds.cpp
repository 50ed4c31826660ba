// Writes a few short Ogg Vorbis clips into the folder given as the argument,
// as starting inputs for fuzz_audio_clip: stereo at 48000 Hz, mono at 22050.
#include <math.h>
#include <stdio.h>

#include <string>

#include "tools/qvpack/synth/synth.h"

namespace {

bool write_clip(const std::string& path, uint32_t channels, uint32_t rate, uint32_t frames) {
  qvsynth_audio a = {};
  qvsynth_audio_alloc(&a, frames, channels, rate);
  for (uint32_t i = 0; i < frames * channels; ++i) a.samples[i] = 0.4f * sinf(0.05f * (float)i);
  qvpack_buf out = {};
  char err[128];
  bool ok = qvsynth_encode_vorbis(&a, 0.1f, 7, &out, err, sizeof err);
  qvsynth_audio_free(&a);
  FILE* f = ok ? fopen(path.c_str(), "wb") : nullptr;
  if (f) {
    fwrite(out.data, 1, out.size, f);
    fclose(f);
  }
  qvpack_buf_free(&out);
  return f != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string dir = argv[1];
  bool ok = write_clip(dir + "/stereo48k.ogg", 2, 48000, 4800) && write_clip(dir + "/mono22k.ogg", 1, 22050, 2205);
  return ok ? 0 : 1;
}
