// The Ogg Vorbis clips the audio tests decode and play: sines of a chosen
// length, channel count, rate, pitch and level. They are encoded at build
// time by audio_test_clips (a host tool: the pack tool's encoder is
// libvorbis, which the Windows build has not), one file each, and a cross
// build takes the host build's files. A test asks for a clip by its
// parameters (audiofix::ogg_sine); one missing from this table fails, named.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace audiofix {

struct TestClip {
  double seconds;
  uint32_t channels;
  uint32_t rate;
  float freq;
  float amp;
};

inline constexpr TestClip kTestClips[] = {
    // The decoder: every layout, resampled pitch, stepped decoding, damage.
    {1.0, 2, 48000, 440.0f, 0.5f},
    {1.0, 1, 48000, 440.0f, 0.5f},
    {1.0, 2, 44100, 440.0f, 0.5f},
    {1.0, 1, 22050, 440.0f, 0.5f},
    {1.0, 2, 96000, 440.0f, 0.5f},
    {1.0, 1, 44100, 1000.0f, 0.5f},
    {0.5, 2, 48000, 440.0f, 0.5f},
    {0.75, 2, 44100, 440.0f, 0.5f},
    // The engine module: music, a blip.
    {2.0, 2, 48000, 440.0f, 0.5f},
    {0.05, 2, 48000, 440.0f, 0.5f},
    {0.1, 2, 48000, 440.0f, 0.5f},
    // The game's audio layer: its card sound and a music track at 44100 Hz.
    {0.1, 2, 48000, 880.0f, 0.3f},
    {3.0, 2, 44100, 220.0f, 0.4f},
};

// "sine-2000ms-2ch-48000hz-440hz-a50.ogg": the file of a clip.
inline std::string test_clip_file(const TestClip& c) {
  char name[96];
  snprintf(name, sizeof name, "sine-%ldms-%uch-%uhz-%ldhz-a%ld.ogg", lround(c.seconds * 1000.0), c.channels, c.rate,
           lround(c.freq), lround(c.amp * 100.0f));
  return name;
}

// The samples before encoding: a sine of `freq` Hz at amplitude `amp`;
// channel c of a multichannel clip has amplitude amp / (c + 1), so the
// channels can be told apart.
inline std::vector<float> test_clip_samples(const TestClip& c) {
  uint32_t frames = (uint32_t)(c.seconds * c.rate);
  std::vector<float> s((size_t)frames * c.channels);
  for (uint32_t f = 0; f < frames; ++f)
    for (uint32_t ch = 0; ch < c.channels; ++ch)
      s[(size_t)f * c.channels + ch] = c.amp / (float)(ch + 1) * sinf(6.2831853f * c.freq * (float)f / (float)c.rate);
  return s;
}

}  // namespace audiofix
