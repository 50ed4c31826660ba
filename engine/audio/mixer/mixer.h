// Quorvane's software mixer: sums up to 32 voices of decoded clips
// (interleaved 32-bit float stereo at 48000 Hz) into a caller's buffer of
// the same format. Each voice has a volume and a group (music 0, effects 1);
// each group has a volume, and a master volume scales everything. Used where
// the system's audio API does not mix for us (WASAPI on Windows); it knows
// nothing of devices, so it is tested offline on every platform.
//
// Gains: a voice starts at its full gain (its first samples are the clip's,
// scaled); every later change of a voice, group or master volume moves the
// voice's gain linearly to the new value over QV_MIXER_RAMP_FRAMES (5 ms),
// so a volume change never clicks. Stopping a voice fades it out the same
// way. Pausing fades the whole output out over the same ramp and then holds
// every voice where it is (output is silence, nothing advances); resuming
// fades back in from there.
//
// Range: the sum is clamped to -1..1 (a hard clip, and NaN becomes 0): the
// game's voices stay far below full scale, where a clamp leaves every
// sample exactly as mixed, and 32 voices at full scale cannot leave the
// range a device accepts.
//
// Not here: threads (qv_mixer_exchange in mixer_exchange.h carries the main
// thread's wishes to the audio thread), decoding, resampling. No OS calls,
// no allocation. Clip frames are only read and must outlive the voice.
//
// Contract: voice index < QV_MIXER_VOICES, group < QV_MIXER_GROUPS, and
// frames present when length > 0; anything else is a programming error and
// aborts. Volumes are clamped to 0..1 (NaN counts as 0).
#pragma once

#include <stdint.h>

enum {
  QV_MIXER_RATE = 48000,
  QV_MIXER_VOICES = 32,
  QV_MIXER_GROUPS = 2,
  QV_MIXER_RAMP_FRAMES = 240,  // 5 ms at 48000 Hz
};

// A gain on its way to `target`: `left` more frames, each `step` closer.
// The current value is target - step x left, so the ramp ends exactly on
// its target and never turns back on the way.
typedef struct qv_mixer_ramp {
  float target;
  float step;
  uint32_t left;
} qv_mixer_ramp;

enum {
  QV_MIXER_VOICE_IDLE = 0,
  QV_MIXER_VOICE_PLAYING = 1,
  QV_MIXER_VOICE_STOPPING = 2,  // fading out, then idle
};

typedef struct qv_mixer_voice {
  const float* frames;  // interleaved stereo, never written
  uint32_t length;      // in frames
  uint32_t position;    // the next frame to mix
  uint8_t state;        // QV_MIXER_VOICE_*
  uint8_t group;
  bool loop;
  float volume;
  qv_mixer_ramp gain;  // volume x group volume x master
} qv_mixer_voice;

typedef struct qv_mixer {
  qv_mixer_voice voices[QV_MIXER_VOICES];
  float master;
  float group[QV_MIXER_GROUPS];
  bool paused;
  qv_mixer_ramp bus;  // the pause fade: 1 while running, 0 once a pause has faded out
} qv_mixer;

// Every voice idle, all volumes 1, not paused.
void qv_mixer_init(qv_mixer* m);

// Starts the clip on the voice from its first frame, replacing whatever the
// voice played. A clip of 0 frames leaves the voice idle.
void qv_mixer_voice_start(qv_mixer* m, uint32_t voice, const float* frames, uint32_t length, uint32_t group,
                          float volume, bool loop);
// Fades the voice out; it is idle after the ramp.
void qv_mixer_voice_stop(qv_mixer* m, uint32_t voice);
void qv_mixer_voice_set_volume(qv_mixer* m, uint32_t voice, float volume);
// Playing: started, not ended, not stopped (a fading-out voice is not).
bool qv_mixer_voice_playing(const qv_mixer* m, uint32_t voice);
// The next frame the voice mixes (within the current pass for loops).
uint32_t qv_mixer_voice_position(const qv_mixer* m, uint32_t voice);
// The voice's gain now (volume x group volume x master, part way along a ramp).
float qv_mixer_voice_gain(const qv_mixer* m, uint32_t voice);

void qv_mixer_set_volumes(qv_mixer* m, float master, float music, float sfx);
void qv_mixer_set_paused(qv_mixer* m, bool paused);
// Paused and faded out: what follows is silence until resumed.
bool qv_mixer_silent(const qv_mixer* m);

// Writes `frames` stereo frames (2 x frames floats) into `out`, advancing
// every playing voice; `out` is overwritten, not added to.
void qv_mixer_render(qv_mixer* m, float* out, uint32_t frames);

// >>device formats
// Sample layouts a device may ask for (shared-mode mix formats).
enum {
  QV_MIXER_SAMPLE_F32 = 0,  // 32-bit float
  QV_MIXER_SAMPLE_S16 = 1,  // 16-bit signed integer
  QV_MIXER_SAMPLE_S32 = 2,  // 32-bit signed integer (also 24 valid bits in 32)
};
// Converts mixed stereo frames (each sample within -1..1) to `channels`
// interleaved channels of `sample` type: one channel gets the mean of left
// and right, two or more get left and right first and silence in the rest.
void qv_mixer_convert(const float* stereo, uint32_t frames, void* out, uint32_t channels, uint32_t sample);
