// Test output for a Linux test that starts Windows programs under Wine: a
// HOME of the test's whose .asoundrc makes ALSA's default device its file
// plugin (the build's text, QV_ALSA_FILE_CONFIG, with the file's path in
// it), or a HOME without one; Wine reads it when its audio driver loads.
#include <stdio.h>

#include <fstream>

#include "alsa_file_config.h"  // generated
#include "engine/platform/platform.h"
#include "tests/audio/audio_output.h"

namespace audiofix {

std::string output_to_file(const std::string& dir) {
  std::string raw = dir + "/output.raw";
  char config[2048];
  snprintf(config, sizeof config, QV_ALSA_FILE_CONFIG, raw.c_str());
  std::ofstream(dir + "/.asoundrc") << config;
  qv_platform_set_env("HOME", dir.c_str());
  return raw;
}

const char* output_to_null_device(const std::string& dir) { return output_to_no_device(dir); }

const char* output_to_no_device(const std::string& dir) {
  qv_platform_remove_file((dir + "/.asoundrc").c_str());
  qv_platform_set_env("HOME", dir.c_str());
  return "no audio output device could be opened";
}

}  // namespace audiofix
