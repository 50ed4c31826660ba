// The audio module's device seam: what the voices, volumes, running rule and
// decode jobs above it (audio.cpp, the same on every platform) ask of an
// output device. One implementation per platform, chosen by CMake:
// audio_backend_openal.cpp (OpenAL Soft mixes) and audio_backend_wasapi.cpp
// (our mixer, engine/audio/mixer, feeds a WASAPI shared-mode stream from its
// own thread).
//
// Contract, for the module only (main thread):
// - Slots are the module's own indices: clips 0 .. QV_AUDIO_MAX_JOBS-1 (one
//   per decode job), voices 0 .. QV_AUDIO_MAX_VOICES-1. The module checks
//   handles, groups and volumes before it calls here.
// - open: the default output device, ready but not running. False, with
//   the reason in `why` ("no audio output device could be opened"), when
//   there is no device to use; nothing stays open then. The module logs
//   "<why>: audio off" once.
// - start / stop: the running rule's switch. start answers whether output
//   runs; stop keeps every voice where it is (positions hold until start).
// - connected: false once the device went away (unplugged, invalidated);
//   the module then closes everything.
// - clip_set: hands the decoded frames over (malloc'd, interleaved float
//   stereo at 48000 Hz, at least one frame); from here the backend owns them
//   (frees them at once after copying, or at close) and never changes them.
//   False when the device refuses them (they are freed all the same).
// - voice_start: the clip on the voice from its first frame at `volume`
//   (0..1) in `group` (0 music, 1 effects); the gain applied is the volume
//   x the group's volume, under the master volume. False when refused.
// - voice_playing: false once the voice ended or was stopped;
//   voice_position: frames of the clip played (within the current pass for
//   loops).
// - set_volumes: master, music, sfx, each already within 0..1; applies to
//   playing voices at once.
// - close: stops everything, frees the clips, closes the device.
#pragma once

#include <stddef.h>
#include <stdint.h>

bool qv_audio_backend_open(char* why, size_t why_cap);
void qv_audio_backend_close(void);
// The device's name for the log ("Wave File Writer").
const char* qv_audio_backend_device_name(void);

bool qv_audio_backend_start(void);
void qv_audio_backend_stop(void);
bool qv_audio_backend_connected(void);

bool qv_audio_backend_clip_set(uint32_t clip, float* frames, uint32_t frame_count);

bool qv_audio_backend_voice_start(uint32_t voice, uint32_t clip, uint32_t group, float volume, bool loop);
void qv_audio_backend_voice_stop(uint32_t voice);
bool qv_audio_backend_voice_playing(uint32_t voice);
uint32_t qv_audio_backend_voice_position(uint32_t voice);

void qv_audio_backend_set_volumes(float master, float music, float sfx);
