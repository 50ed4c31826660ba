// Test fixture: where the audio device's output goes in a test, without a
// sound card, and how it is read back. One file per platform, chosen by
// CMake:
// - audio_output_openal.cpp: OpenAL Soft's configuration, written by the
//   test and named in ALSOFT_CONF (read once per process, at its first
//   OpenAL call): its WAV writer, its null device, or a writer with no file
//   to write (no device at all).
// - ALSA's file plugin, as Wine's audio driver writes through it
//   (audio_output_alsa.cpp reads the file back), from the HOME a Windows
//   program starts with: for the Windows tests under Wine the build
//   chooses it (audio_output_alsa_windows.cpp: a HOME whose .asoundrc makes
//   ALSA's default device the plugin, raw samples into a file the build
//   names, or a HOME without one: Wine then finds no device); a Linux test
//   that starts the Windows game under Wine writes it into a folder of its
//   own (audio_output_alsa_wine.cpp).
// Either way the file holds 48000 Hz float stereo, and children started by
// the test (the game) send their sound to the same place.
#pragma once

#include <string>
#include <vector>

namespace audiofix {

// Sends this process's sound (and its children's) to a file; returns its
// path (a folder `dir` of the test's holds what the platform needs). Before
// the process's first audio call, and again before each child that is to
// write its own file. Opening the device empties the file.
std::string output_to_file(const std::string& dir);
// The name the audio module logs for that device ("audio device open: %s").
const char* output_device_name(void);

// Leaves this process only a null device, or no device at all; returns the
// reason the audio module gives ("<reason>: audio off").
const char* output_to_null_device(const std::string& dir);
const char* output_to_no_device(const std::string& dir);

// The device's output as written so far: interleaved float stereo at
// 48000 Hz; `why` when the file is missing or holds another format.
struct Output {
  bool ok = false;
  std::string why;
  std::vector<float> samples;
  size_t frames() const { return samples.size() / 2; }
};
Output read_output(const std::string& path);

// Whether the file stays readable once the device has stopped and started
// again (the running rule's pause and resume): OpenAL Soft 1.19's WAV writer
// rewrites its header at a stop and goes on writing from there, over its
// own header; ALSA's file plugin simply appends.
bool output_survives_restart(void);

}  // namespace audiofix
