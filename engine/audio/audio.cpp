// The audio module above the device: the running rule, the three volumes,
// decode jobs, voices. The device itself sits behind audio_backend.h.
#include "engine/audio/audio.h"

#include <math.h>
#include <string.h>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_decode.h"
#include "engine/audio/audio_testing.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"

namespace {

const char* const kTag = "audio";
// Decoding time per poll, so a minute of music spreads over a few frames.
const double kDecodeBudgetSeconds = 0.004;
// The clock is looked at between steps, so a poll can overrun its budget by about the length of
// one step.
const uint32_t kDecodeStepFrames = 16384;
// 24 bits of generation and 8 bits of slot number fill a 32-bit handle.
const uint32_t kGenerationMask = 0xFFFFFFu;

struct Job {
  uint32_t generation;
  uint8_t state;  // QV_AUDIO_JOB_*
  qv_resource_handle resource;
  const uint8_t* bytes;  // the raw data being decoded, checked every step
  uint32_t size;
  qv_audio_decoder decoder;
  // This clip's share of Audio::decoded_bytes; zero until the buffer is filled.
  uint64_t bytes_held;
  uint32_t users;  // voices playing it
};

struct Voice {
  uint32_t generation;
  bool used;
  uint8_t group;
  uint8_t job;
  bool loop;
  float volume;
  uint32_t start_counter;  // order of starts: what voice stealing would go by (it is off)
};

struct Audio {
  bool open;
  bool running;
  bool output_allowed;
  bool focus;
  bool paused;
  float volume[3];  // master, music, sfx
  Job jobs[QV_AUDIO_MAX_JOBS];
  Voice voices[QV_AUDIO_MAX_VOICES];
  uint64_t decoded_bytes;
  uint32_t starts;
  uint64_t clip_limit, total_limit;
};

Audio g_audio;
// Kept outside g_audio because init clears that before it reads them. Zero selects the built-in
// limit.
uint64_t g_test_clip_limit, g_test_total_limit;
// Slot generations go on from one init to the next, so a handle from an
// earlier session stays stale.
uint32_t g_job_generations[QV_AUDIO_MAX_JOBS], g_voice_generations[QV_AUDIO_MAX_VOICES];

// >>handles
uint32_t make_handle(uint32_t generation, uint32_t index) { return (generation & kGenerationMask) * 256u + index + 1; }
// Wraps inside 24 bits and skips zero: after 0xFFFFFF comes 1.
uint32_t next_generation(uint32_t g) {
  g = (g + 1) & kGenerationMask;
  return g ? g : 1;
}

// Takes a handle apart again. Generation 3 in slot 5 is 3 * 256 + 6 = 774; 774 & 255 is 6, less
// one is slot 5, and 774 / 256 is 3. A low byte of zero wraps to a huge index and fails the range
// test.
Job* find_job(qv_audio_job h) {
  if (!g_audio.open || h == 0) return nullptr;
  uint32_t index = (h & 255u) - 1;
  if (index >= QV_AUDIO_MAX_JOBS) return nullptr;
  Job* j = &g_audio.jobs[index];
  return j->state != QV_AUDIO_JOB_NONE && j->generation == h / 256u ? j : nullptr;
}

// Same scheme as find_job. Since free_voice advances the generation, the handle of a finished
// sound does not reach the next sound in that slot.
Voice* find_voice(qv_audio_voice h) {
  if (!g_audio.open || h == 0) return nullptr;
  uint32_t index = (h & 255u) - 1;
  if (index >= QV_AUDIO_MAX_VOICES) return nullptr;
  Voice* v = &g_audio.voices[index];
  return v->used && v->generation == h / 256u ? v : nullptr;
}

uint32_t voice_index(const Voice* v) { return (uint32_t)(v - g_audio.voices); }

float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

// >>device
// Runs exactly while open, output allowed, focus on and pause off.
void apply_running_rule() {
  if (!g_audio.open) return;
  bool should = g_audio.output_allowed && g_audio.focus && !g_audio.paused;
  if (should && !g_audio.running) {
    g_audio.running = qv_audio_backend_start();
    if (!g_audio.running) qv_log(QV_LOG_ERROR, kTag, "audio device failed to start");
  } else if (!should && g_audio.running) {
    qv_audio_backend_stop();
    g_audio.running = false;
  }
}

// >>voices
void free_voice(Voice* v) {
  qv_audio_backend_voice_stop(voice_index(v));
  g_audio.jobs[v->job].users -= 1;
  v->used = false;
  v->generation = next_generation(v->generation);
}

// >>jobs
void fail_job(Job* j, uint32_t index, const char* why) {
  qv_log(QV_LOG_ERROR, kTag, "decode job %u failed: %s", index + 1, why);
  qv_audio_decoder_close(&j->decoder);
  // The slot keeps its generation, so the caller's handle still finds the job and can read the
  // failure.
  j->state = QV_AUDIO_JOB_FAILED;
}

// Hands the finished frames to the device, which keeps them unchanged while
// the job lives; they count against the total limit all that time.
void finish_job(Job* j, uint32_t index) {
  uint32_t frames = 0;
  float* data = qv_audio_decoder_take(&j->decoder, &frames);
  if (!qv_audio_backend_clip_set(index, data, frames)) {
    fail_job(j, index, "the device refused the decoded clip");
    return;
  }
  j->bytes_held = (uint64_t)frames * QV_AUDIO_FRAME_BYTES;
  g_audio.decoded_bytes += j->bytes_held;
  j->state = QV_AUDIO_JOB_DECODED;
}

// All decoding jobs share one time budget, served in slot order. When an early clip uses it up,
// later ones wait for another poll, though their resource is still checked.
void advance_jobs() {
  double until = qv_time_now() + kDecodeBudgetSeconds;
  for (uint32_t i = 0; i < QV_AUDIO_MAX_JOBS; ++i) {
    Job* j = &g_audio.jobs[i];
    if (j->state != QV_AUDIO_JOB_DECODING) continue;
    // The pack could have gone while decoding: the bytes must still be there.
    uint32_t size = 0;
    const uint8_t* bytes = qv_resource_raw(j->resource, &size);
    // The decoder reads straight from these bytes. A different address or size means that its
    // input is no longer there, so the job ends before the next step.
    if (bytes != j->bytes || size != j->size) {
      fail_job(j, i, "the clip's resource went away while decoding");
      continue;
    }
    char why[160] = "";
    // With no time left the loop does not run, `r` stays at MORE and the job simply goes on
    // decoding at the next poll.
    int r = QV_AUDIO_DECODE_MORE;
    while (r == QV_AUDIO_DECODE_MORE && qv_time_now() < until)
      r = qv_audio_decoder_step(&j->decoder, kDecodeStepFrames, why, sizeof why);
    if (r == QV_AUDIO_DECODE_DONE)
      finish_job(j, i);
    else if (r == QV_AUDIO_DECODE_FAILED)
      fail_job(j, i, why);
  }
}

}  // namespace

// >>lifecycle
bool qv_audio_init(void) {
  if (g_audio.open) qv_fatal("qv_audio_init", "audio is already open");
  memset(&g_audio, 0, sizeof g_audio);
  g_audio.clip_limit = g_test_clip_limit ? g_test_clip_limit : QV_AUDIO_CLIP_LIMIT_BYTES;
  g_audio.total_limit = g_test_total_limit ? g_test_total_limit : QV_AUDIO_TOTAL_LIMIT_BYTES;
  for (float& v : g_audio.volume) v = 1.0f;
  for (uint32_t i = 0; i < QV_AUDIO_MAX_JOBS; ++i) g_audio.jobs[i].generation = next_generation(g_job_generations[i]);
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i)
    g_audio.voices[i].generation = next_generation(g_voice_generations[i]);
  char why[160] = "";
  if (!qv_audio_backend_open(why, sizeof why)) {
    qv_log(QV_LOG_INFO, kTag, "%s: audio off", why);
    return false;
  }
  g_audio.open = true;
  g_audio.focus = true;
  g_audio.paused = false;
  qv_audio_set_volumes(1.0f, 1.0f, 1.0f);
  qv_log(QV_LOG_INFO, kTag, "audio device open: %s", qv_audio_backend_device_name());
  return true;
}

void qv_audio_shutdown(void) {
  if (!g_audio.open) return;
  qv_audio_stop_all();
  for (Job& j : g_audio.jobs) qv_audio_decoder_close(&j.decoder);
  qv_audio_backend_close();
  for (uint32_t i = 0; i < QV_AUDIO_MAX_JOBS; ++i) g_job_generations[i] = g_audio.jobs[i].generation;
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i) g_voice_generations[i] = g_audio.voices[i].generation;
  memset(&g_audio, 0, sizeof g_audio);
  g_test_clip_limit = g_test_total_limit = 0;
}

// Takes effect at the next qv_audio_init, which copies the values; a session already open keeps
// its own.
void qv_audio_set_memory_limits_for_tests(uint64_t clip_bytes, uint64_t total_bytes) {
  g_test_clip_limit = clip_bytes;
  g_test_total_limit = total_bytes;
}

void qv_audio_poll(void) {
  if (!g_audio.open) return;
  // A device that went away takes audio with it, as if none had been there.
  if (!qv_audio_backend_connected()) {
    qv_log(QV_LOG_INFO, kTag, "audio device disconnected: audio off");
    qv_audio_shutdown();
    return;
  }
  advance_jobs();
  for (Voice& v : g_audio.voices)
    if (v.used && !qv_audio_backend_voice_playing(voice_index(&v))) free_voice(&v);
}

// >>jobs
qv_audio_job qv_audio_decode(uint64_t resource_id) {
  if (!g_audio.open) return 0;
  qv_resource_handle res = qv_resource_find(resource_id);
  uint32_t size = 0;
  const uint8_t* bytes = qv_resource_raw(res, &size);
  // Only an active raw resource with its bytes present can be decoded. This refusal returns 0 and
  // takes no slot.
  if (!res || qv_resource_type(res) != QV_RESOURCE_RAW || !qv_resource_is_active(res) || !bytes) return 0;
  uint32_t index = 0;
  while (index < QV_AUDIO_MAX_JOBS && g_audio.jobs[index].state != QV_AUDIO_JOB_NONE) ++index;
  if (index == QV_AUDIO_MAX_JOBS) return 0;
  Job* j = &g_audio.jobs[index];
  j->state = QV_AUDIO_JOB_DECODING;
  j->resource = res;
  j->bytes = bytes;
  j->size = size;
  j->users = 0;
  j->bytes_held = 0;
  char why[160] = "";
  // What the total limit still allows, held at zero instead of wrapping. With a limit of 100, 60
  // decoded and another clip of 25 in progress, 15 remain for this one.
  uint64_t left = g_audio.total_limit > g_audio.decoded_bytes ? g_audio.total_limit - g_audio.decoded_bytes : 0;
  // Clips still decoding have their output allocated already.
  for (const Job& other : g_audio.jobs)
    if (&other != j && other.state == QV_AUDIO_JOB_DECODING) left = left > other.decoder.out_bytes ? left - other.decoder.out_bytes : 0;
  // A clip refused here still yields a valid handle, whose state reads FAILED. A return of 0 means
  // that no job was made at all.
  if (!qv_audio_decoder_open(&j->decoder, bytes, size, g_audio.clip_limit, left, why, sizeof why))
    fail_job(j, index, why);
  return make_handle(j->generation, index);
}

uint32_t qv_audio_job_state(qv_audio_job job) {
  Job* j = find_job(job);
  return j ? j->state : (uint32_t)QV_AUDIO_JOB_NONE;
}

// >>voices
qv_audio_voice qv_audio_play(qv_audio_job job, uint32_t group, float volume, bool loop) {
  if (!g_audio.open || !g_audio.running || !g_audio.output_allowed || !g_audio.focus || g_audio.paused) return 0;
  if (group > QV_AUDIO_GROUP_SFX || (!isfinite(volume) && volume != 0.0f)) return 0;
  Job* j = find_job(job);
  if (!j || j->state != QV_AUDIO_JOB_DECODED) return 0;
  uint32_t index = 0;
  while (index < QV_AUDIO_MAX_VOICES && g_audio.voices[index].used) ++index;
  if (index == QV_AUDIO_MAX_VOICES) return 0;
  Voice* v = &g_audio.voices[index];
  v->used = true;
  v->group = (uint8_t)group;
  v->job = (uint8_t)(j - g_audio.jobs);
  v->loop = loop;
  v->volume = clamp01(volume);
  v->start_counter = ++g_audio.starts;
  j->users += 1;
  if (!qv_audio_backend_voice_start(index, v->job, group, v->volume, loop)) {
    free_voice(v);
    return 0;
  }
  return make_handle(v->generation, index);
}

bool qv_audio_voice_playing(qv_audio_voice voice) {
  Voice* v = find_voice(voice);
  return v && qv_audio_backend_voice_playing(voice_index(v));
}

uint32_t qv_audio_voice_position(qv_audio_voice voice) {
  Voice* v = find_voice(voice);
  return v ? qv_audio_backend_voice_position(voice_index(v)) : 0;
}

float qv_audio_voice_gain(qv_audio_voice voice) {
  Voice* v = find_voice(voice);
  return v ? v->volume * g_audio.volume[1 + v->group] : 0.0f;
}

// >>volumes and state
void qv_audio_set_volumes(float master, float music, float sfx) {
  if (!g_audio.open) return;
  g_audio.volume[0] = clamp01(master);
  g_audio.volume[1] = clamp01(music);
  g_audio.volume[2] = clamp01(sfx);
  qv_audio_backend_set_volumes(g_audio.volume[0], g_audio.volume[1], g_audio.volume[2]);
}

// Each pointer may be null; a closed module reports zeros.
void qv_audio_get_volumes(float* master, float* music, float* sfx) {
  if (master) *master = g_audio.open ? g_audio.volume[0] : 0.0f;
  if (music) *music = g_audio.open ? g_audio.volume[1] : 0.0f;
  if (sfx) *sfx = g_audio.open ? g_audio.volume[2] : 0.0f;
}

void qv_audio_set_focus(bool focused) {
  if (!g_audio.open) return;
  g_audio.focus = focused;
  apply_running_rule();
}

void qv_audio_set_paused(bool paused) {
  if (!g_audio.open) return;
  g_audio.paused = paused;
  apply_running_rule();
}

// The permission lasts until shutdown. The result says whether the device runs now: without focus
// or while paused it is false, but the permission is kept and takes effect when those change.
bool qv_audio_note_user_gesture(void) {
  if (!g_audio.open) return false;
  g_audio.output_allowed = true;
  apply_running_rule();
  return g_audio.running;
}

// Frees the voices at once without waiting for a poll, so their handles go stale here. Decoded
// clips stay and can be played again.
void qv_audio_stop_all(void) {
  if (!g_audio.open) return;
  for (Voice& v : g_audio.voices)
    if (v.used) free_voice(&v);
}

// Zero means closed, since an open module has at least QV_AUDIO_OPEN set.
uint32_t qv_audio_status(void) {
  if (!g_audio.open) return 0;
  uint32_t flags = QV_AUDIO_OPEN;
  if (g_audio.running) flags |= QV_AUDIO_RUNNING;
  if (g_audio.output_allowed) flags |= QV_AUDIO_OUTPUT_ALLOWED;
  if (g_audio.focus) flags |= QV_AUDIO_FOCUS;
  if (g_audio.paused) flags |= QV_AUDIO_PAUSED;
  return flags;
}

// Finished clips only; output held by jobs still decoding is not in this sum.
uint64_t qv_audio_decoded_bytes(void) { return g_audio.open ? g_audio.decoded_bytes : 0; }
