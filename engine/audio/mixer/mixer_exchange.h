// Where the main thread and an audio thread meet over one mixer. The main
// thread writes what it wants (voices started and stopped, the volumes, the
// pause) into `want`; before each render the audio thread copies that and
// applies what changed to its mixer, and after it writes back what it
// played (each voice's position and whether it still plays).
//
// One mutex guards both halves. The audio thread only ever try-locks it: it
// never waits for the main thread (when the lock is busy it renders with
// what it had and reports on a later render). The main thread holds it for
// a copy of one record, and waits at most for the audio thread's copy of
// about a kilobyte. Nothing queues, so nothing can overflow: the latest
// wish for each voice wins.
//
// A voice's start is known by its serial (bumped by each start of the
// slot), so a report about an earlier start of the same slot is never
// mistaken for the current one; a start the audio thread has not seen yet
// counts as playing at frame 0.
//
// Clip frames handed to a start are read by the audio thread until the
// voice ends; the caller keeps them, unchanged, until the audio thread has
// stopped rendering for good.
#pragma once

#include <stdint.h>

#include <mutex>

#include "engine/audio/mixer/mixer.h"

typedef struct qv_mixer_want_voice {
  uint32_t serial;  // 0: never started
  const float* frames;
  uint32_t length;
  uint8_t group;
  bool loop;
  bool stopped;  // the start `serial` was stopped
  float volume;
} qv_mixer_want_voice;

typedef struct qv_mixer_played_voice {
  uint32_t serial;  // the start this reports on
  uint32_t position;
  bool playing;
} qv_mixer_played_voice;

typedef struct qv_mixer_wants {
  qv_mixer_want_voice voices[QV_MIXER_VOICES];
  float volumes[3];  // master, music, sfx
  bool paused;
} qv_mixer_wants;

typedef struct qv_mixer_exchange {
  std::mutex lock;
  // Guarded by `lock`.
  qv_mixer_wants want;
  qv_mixer_played_voice played[QV_MIXER_VOICES];
  // The audio thread's own.
  qv_mixer_wants applied;
  qv_mixer mixer;
} qv_mixer_exchange;

// Before either thread uses it: nothing playing, volumes 1, not paused.
void qv_mixer_exchange_init(qv_mixer_exchange* x);

// >>main thread
void qv_mixer_exchange_start(qv_mixer_exchange* x, uint32_t voice, const float* frames, uint32_t length,
                             uint32_t group, float volume, bool loop);
void qv_mixer_exchange_stop(qv_mixer_exchange* x, uint32_t voice);
void qv_mixer_exchange_set_volumes(qv_mixer_exchange* x, float master, float music, float sfx);
void qv_mixer_exchange_set_paused(qv_mixer_exchange* x, bool paused);
// Whether the voice's latest start still plays, as last reported, and its
// position then (0 for a start not seen yet, or a voice not playing).
bool qv_mixer_exchange_voice(qv_mixer_exchange* x, uint32_t voice, uint32_t* position);

// >>audio thread
// Applies the latest wishes (when the lock is free), renders `frames`
// stereo frames into `out`, reports (when the lock is free).
void qv_mixer_exchange_render(qv_mixer_exchange* x, float* out, uint32_t frames);
// The mixer is paused and has faded out (qv_mixer_silent).
bool qv_mixer_exchange_silent(const qv_mixer_exchange* x);
