// Test output through ALSA's file plugin, as Wine's audio driver writes it:
// what the Windows programs under Wine (audio_output_alsa_windows.cpp) and
// the Linux tests that start them (audio_output_alsa_wine.cpp) share. The
// file holds raw samples in the stream's format: float stereo at 48000 Hz,
// the shared-mode format Wine's driver gives ALSA's default device.
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"
#include "tests/audio/audio_output.h"

namespace audiofix {

// Wine's ALSA driver names ALSA's default device so.
const char* output_device_name(void) { return "Out: default"; }

Output read_output(const std::string& path) {
  Output o;
  char* b = nullptr;
  size_t size = 0;
  if (path.empty() || qv_platform_read_file(path.c_str(), (size_t)1 << 30, &b, &size, nullptr) != QV_FILE_OK) {
    o.why = "no file " + path;
    return o;
  }
  size_t n = size / 4 & ~(size_t)1;
  o.samples.resize(n);
  if (n) memcpy(o.samples.data(), b, n * 4);
  free(b);
  o.ok = true;
  return o;
}

// The plugin keeps its file open while the stream lives and appends to it.
bool output_survives_restart(void) { return true; }

}  // namespace audiofix
