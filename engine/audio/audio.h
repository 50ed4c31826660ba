// Quorvane audio: music and sound effects. Clips are raw audio resources of
// the pack manager (type 4: Ogg Vorbis after the 8-byte prefix the pack tool
// writes), decoded whole into memory as 32-bit float stereo at 48000 Hz,
// then played on voices of two groups, music (0) and sound effects (1).
// The output device sits behind one seam (audio_backend.h): OpenAL Soft on
// Linux, our own mixer feeding WASAPI on Windows; everything here is the
// same on both.
//
// The device runs exactly while it is open, output is allowed (set for good
// by the first user gesture), the window has focus and no pause is asked for
// (the platform bridge pauses during advertisements); until then nothing
// plays. Volumes: master scales everything; the music and effects volumes
// are group gains applied to every voice of their group.
//
// Not here: which clips the game plays and when (game/audio), streaming,
// 3D positioning, voice stealing (a 33rd voice is refused).
//
// Capacities: 64 decode jobs, 32 voices; one decoded clip at most 128 MiB,
// all decoded clips together at most 256 MiB.
//
// Handles: generation (24 bits) x 256 + slot index + 1; 0 is never issued,
// and a handle whose slot was reused is stale (its queries answer 0).
//
// Error policy: when no real output device can be opened (none at all, only
// a null device, or one whose format cannot be fed), and when the device
// goes away while open (unplugged), everything opened so far is closed, one
// "audio" line says so, and every later call is a no-op returning 0. Clips
// that do not decode fail their job with an error line (tag "audio"). Bad
// arguments (a group other than 0 or 1, a volume that is not finite) are
// refused with 0. Main thread only: the device's mixer thread reads the
// decoded buffers, which are never changed and not freed while a voice
// uses them.
#pragma once

#include <stdint.h>

enum {
  QV_AUDIO_MAX_JOBS = 64,
  QV_AUDIO_MAX_VOICES = 32,
};

#define QV_AUDIO_CLIP_LIMIT_BYTES 134217728ull   // 128 MiB
#define QV_AUDIO_TOTAL_LIMIT_BYTES 268435456ull  // 256 MiB

// Job states.
enum {
  QV_AUDIO_JOB_NONE = 0,
  QV_AUDIO_JOB_DECODING = 1,
  QV_AUDIO_JOB_DECODED = 2,
  QV_AUDIO_JOB_FAILED = 3,
};

// Groups.
enum {
  QV_AUDIO_GROUP_MUSIC = 0,
  QV_AUDIO_GROUP_SFX = 1,
};

// Status flags.
enum {
  QV_AUDIO_OPEN = 1u << 0,            // the device and its voices exist
  QV_AUDIO_RUNNING = 1u << 1,         // the device is mixing
  QV_AUDIO_OUTPUT_ALLOWED = 1u << 2,  // a user gesture was seen
  QV_AUDIO_FOCUS = 1u << 3,
  QV_AUDIO_PAUSED = 1u << 4,
};

typedef uint32_t qv_audio_job;
typedef uint32_t qv_audio_voice;

// Resets jobs and voices, opens the default output device (not yet running),
// applies the volumes, focus on, pause off. False when audio stays off.
bool qv_audio_init(void);
// Stops every voice, frees the decoded clips, closes the device.
void qv_audio_shutdown(void);

// Per frame: closes audio when the device went away (one line, then audio
// is off), advances decode jobs, frees voices whose sound has ended.
void qv_audio_poll(void);

// Starts decoding a resource: it must be an active type 4 resource of the
// pack manager with raw data. 0 when no job is free or the resource is not
// there; a clip that cannot be decoded gets a job that fails.
qv_audio_job qv_audio_decode(uint64_t resource_id);
// QV_AUDIO_JOB_*; NONE for 0 and stale handles.
uint32_t qv_audio_job_state(qv_audio_job job);

// Plays a decoded clip on a free voice of `group` at `volume` (clamped to
// 0..1). 0 when refused: the device is not running, output is not allowed,
// no focus, paused, a bad group, a job that is not decoded, a volume that is
// not finite, or no free voice.
qv_audio_voice qv_audio_play(qv_audio_job job, uint32_t group, float volume, bool loop);
// Whether the voice still plays (false for 0, stale and ended voices).
bool qv_audio_voice_playing(qv_audio_voice voice);
// Frames of its clip the voice has played since its last start (for
// loops, within the current pass); 0 for a voice that is not playing.
uint32_t qv_audio_voice_position(qv_audio_voice voice);
// The gain the device applies to the voice: its volume x its group's volume.
float qv_audio_voice_gain(qv_audio_voice voice);

// Each value clamped to 0..1, NaN counting as 0.
void qv_audio_set_volumes(float master, float music, float sfx);
void qv_audio_get_volumes(float* master, float* music, float* sfx);
// Store the flag, then start or stop the device by the running rule.
void qv_audio_set_focus(bool focused);
void qv_audio_set_paused(bool paused);
// Allows output for good (while open) and applies the running rule; returns
// whether the device is running. False, doing nothing, when not open.
bool qv_audio_note_user_gesture(void);

void qv_audio_stop_all(void);
// QV_AUDIO_* flags; 0 when audio is off.
uint32_t qv_audio_status(void);
// Bytes of decoded clips held (counted against the total limit).
uint64_t qv_audio_decoded_bytes(void);
