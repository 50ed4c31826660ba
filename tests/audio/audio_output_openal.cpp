// Test output on Linux: OpenAL Soft configured through a file of the test's
// named in ALSOFT_CONF (the harness's ALSOFT_DRIVERS=null lifted where a
// device is wanted).
#include <stdlib.h>
#include <string.h>

#include <fstream>

#include "engine/platform/platform.h"
#include "tests/audio/audio_output.h"

namespace audiofix {

namespace {

void use_config(const std::string& dir, const char* text) {
  std::string conf = dir + "/alsoft.conf";
  std::ofstream(conf) << text;
  qv_platform_set_env("ALSOFT_CONF", conf.c_str());
  qv_platform_set_env("ALSOFT_DRIVERS", nullptr);
}

uint16_t u16(const char* b, size_t at) { return (uint16_t)((uint8_t)b[at] | (uint8_t)b[at + 1] << 8); }
uint32_t u32(const char* b, size_t at) { return (uint32_t)u16(b, at) | (uint32_t)u16(b, at + 2) << 16; }

}  // namespace

// The WAV writer at 48000 Hz, float stereo, without the limiter, so the
// samples are the mix as it was made.
std::string output_to_file(const std::string& dir) {
  std::string wav = dir + "/output.wav";
  std::string text = "[general]\ndrivers = wave\nfrequency = 48000\nchannels = stereo\nsample-type = float32\n"
                     "output-limiter = false\nhrtf = false\n[wave]\nfile = " + wav + "\n";
  use_config(dir, text.c_str());
  return wav;
}

const char* output_device_name(void) { return "Wave File Writer"; }

const char* output_to_null_device(const std::string&) {
  qv_platform_set_env("ALSOFT_CONF", nullptr);
  qv_platform_set_env("ALSOFT_DRIVERS", "null");
  return "no audio output device (only the null device)";
}

// The WAV writer without a file to write cannot open.
const char* output_to_no_device(const std::string& dir) {
  use_config(dir, "[general]\ndrivers = wave\n");
  return "no audio output device could be opened";
}

// Everything after the "data" chunk header up to the end of the file: the
// writer fills in the chunk size only when it stops, and writes its header
// only when it starts.
Output read_output(const std::string& path) {
  Output o;
  char* b = nullptr;
  size_t size = 0;
  if (qv_platform_read_file(path.c_str(), (size_t)1 << 30, &b, &size, nullptr) != QV_FILE_OK) {
    o.why = "no file " + path;
    return o;
  }
  o.why = "not a WAV file";
  if (size == 0) {  // opened, not started yet: the header comes with the first samples
    o.ok = true;
    o.why.clear();
  } else if (size >= 12 && memcmp(b, "RIFF", 4) == 0 && memcmp(b + 8, "WAVE", 4) == 0) {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    for (size_t at = 12; at + 8 <= size;) {
      uint32_t chunk = u32(b, at + 4);
      if (memcmp(b + at, "fmt ", 4) == 0 && at + 24 <= size) {
        format = u16(b, at + 8);
        channels = u16(b, at + 10);
        rate = u32(b, at + 12);
        bits = u16(b, at + 22);
        if (format == 0xFFFE && chunk >= 40 && at + 34 <= size) format = u16(b, at + 32);  // extensible: the sub-format
      } else if (memcmp(b + at, "data", 4) == 0) {
        if (format != 3 || channels != 2 || rate != 48000 || bits != 32) {
          o.why = "not 48000 Hz float stereo: format " + std::to_string(format) + ", " + std::to_string(channels) +
                  " channels, " + std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits";
          break;
        }
        size_t n = (size - (at + 8)) / 4 & ~(size_t)1;
        o.samples.resize(n);
        if (n) memcpy(o.samples.data(), b + at + 8, n * 4);
        o.ok = true;
        o.why.clear();
        break;
      }
      at += 8 + (size_t)chunk + (chunk & 1);
    }
  }
  free(b);
  return o;
}

bool output_survives_restart(void) { return false; }

}  // namespace audiofix
