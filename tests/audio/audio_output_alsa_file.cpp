// Test output under Wine: ALSA's file plugin as the default device, from the
// HOME the build starts the test with (tests/audio/CMakeLists.txt). The file
// holds raw samples in the stream's format: float stereo at 48000 Hz, the
// shared-mode format Wine's driver gives ALSA's default device.
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"
#include "tests/audio/audio_output.h"

namespace audiofix {

// Named by the build for the executables it gives the file route (empty for
// the others); `dir` is not needed.
std::string output_to_file(const std::string&) { return QV_TEST_AUDIO_OUTPUT; }

// Wine's ALSA driver names ALSA's default device so.
const char* output_device_name(void) { return "Out: default"; }

// Windows has no null device; both are the HOME without an .asoundrc.
const char* output_to_null_device(const std::string&) { return "no audio output device could be opened"; }
const char* output_to_no_device(const std::string&) { return "no audio output device could be opened"; }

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

bool output_survives_restart(void) { return true; }

}  // namespace audiofix
