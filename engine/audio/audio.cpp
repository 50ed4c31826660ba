// The audio module over OpenAL Soft: the device and its running rule, the
// three volumes, decode jobs, voices.
#include "engine/audio/audio.h"

// The extension entry points (device pause, direct channels) by name.
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/audio/audio_decode.h"
#include "engine/audio/audio_testing.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"

namespace {

const char* const kTag = "audio";
// OpenAL Soft's stand-in device when nothing can play: treated as no device.
const char* const kNullDeviceName = "No Output";
// Decoding time per poll, so a minute of music spreads over a few frames.
const double kDecodeBudgetSeconds = 0.004;
// The clock is looked at between steps, so a poll can overrun its budget by about the length of
// one step.
const uint32_t kDecodeStepFrames = 16384;
// 24 bits of generation and 8 bits of slot number fill a 32-bit handle.
const uint32_t kGenerationMask = 0xFFFFFFu;

// One clip, from the request to its OpenAL buffer. The state goes from NONE to DECODING and from
// there to DECODED or FAILED. Nothing sets it back to NONE before shutdown clears the table, so
// QV_AUDIO_MAX_JOBS bounds the clips of a whole session, failed ones included.
struct Job {
  uint32_t generation;
  uint8_t state;  // QV_AUDIO_JOB_*
  qv_resource_handle resource;
  const uint8_t* bytes;  // the raw data being decoded, checked every step
  uint32_t size;
  qv_audio_decoder decoder;
  ALuint buffer;  // the decoded clip, immutable once filled
  // This clip's share of Audio::decoded_bytes; zero until the buffer is filled.
  uint64_t bytes_held;
  uint32_t users;  // voices playing it
};

// A slot that plays one job at a time. Its source is given at init and stays with it; only the
// buffer, looping and gain change between sounds.
struct Voice {
  uint32_t generation;
  bool used;
  uint8_t group;
  // Index into Audio::jobs, not a handle; free_voice uses it to give back the job's user count.
  uint8_t job;
  bool loop;
  float volume;
  ALuint source;
  uint32_t start_counter;  // order of starts: what voice stealing would go by (it is off)
};

// The whole state of the module. Shutdown and init clear it with memset, so what must outlive a
// session is kept outside it.
struct Audio {
  bool open;
  // What the module last knew of the device: set and cleared by apply_running_rule, and cleared by
  // qv_audio_poll on a disconnect.
  bool running;
  // Off after init, and turned on only by qv_audio_note_user_gesture.
  bool output_allowed;
  bool focus;
  bool paused;
  ALCdevice* device;
  ALCcontext* context;
  bool direct_channels;
  float volume[3];  // master, music, sfx
  Job jobs[QV_AUDIO_MAX_JOBS];
  Voice voices[QV_AUDIO_MAX_VOICES];
  ALuint sources[QV_AUDIO_MAX_VOICES];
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

float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

// >>device
void close_device() {
  // A context must not be current when it is destroyed, and it has to go before its device. The
  // null tests let open_device call this from its failure paths, where the context may not exist
  // yet.
  if (g_audio.context) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(g_audio.context);
  }
  if (g_audio.device) alcCloseDevice(g_audio.device);
  g_audio.context = nullptr;
  g_audio.device = nullptr;
  g_audio.open = false;
  g_audio.running = false;
}

bool is_null_device(ALCdevice* device) {
  const char* name = alcIsExtensionPresent(device, "ALC_ENUMERATE_ALL_EXT")
                         ? alcGetString(device, ALC_ALL_DEVICES_SPECIFIER)
                         : alcGetString(device, ALC_DEVICE_SPECIFIER);
  return name && strcmp(name, kNullDeviceName) == 0;
}

// The default output device, paused before its context exists so that it
// mixes nothing until the running rule starts it.
bool open_device() {
  // Stays null without the enumeration extension; alcOpenDevice then picks the default by itself.
  const char* name = nullptr;
  if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
    name = alcGetString(nullptr, ALC_DEFAULT_ALL_DEVICES_SPECIFIER);
  if (name && strcmp(name, kNullDeviceName) == 0) {
    qv_log(QV_LOG_INFO, kTag, "no audio output device (only the null device): audio off");
    return false;
  }
  g_audio.device = alcOpenDevice(name && name[0] ? name : nullptr);
  if (!g_audio.device) {
    qv_log(QV_LOG_INFO, kTag, "no audio output device could be opened: audio off");
    return false;
  }
  // The name test above cannot see this case when no name was available, so the device that was
  // really opened is asked again.
  if (is_null_device(g_audio.device)) {
    qv_log(QV_LOG_INFO, kTag, "no audio output device (only the null device): audio off");
    close_device();
    return false;
  }
  // The running rule rests on pausing and resuming the device, so one that cannot do it is turned
  // down.
  if (!alcIsExtensionPresent(g_audio.device, "ALC_SOFT_pause_device")) {
    qv_log(QV_LOG_INFO, kTag, "audio device cannot be paused (ALC_SOFT_pause_device): audio off");
    close_device();
    return false;
  }
  alcDevicePauseSOFT(g_audio.device);
  const ALCint attrs[] = {ALC_FREQUENCY, QV_AUDIO_RATE, 0};
  g_audio.context = alcCreateContext(g_audio.device, attrs);
  if (!g_audio.context || !alcMakeContextCurrent(g_audio.context)) {
    qv_log(QV_LOG_INFO, kTag, "audio context could not be created: audio off");
    close_device();
    return false;
  }
  // Drops any older error, so that the check after alGenSources speaks for that call alone.
  alGetError();
  alDistanceModel(AL_NONE);  // clips are not positioned
  alGenSources(QV_AUDIO_MAX_VOICES, g_audio.sources);
  if (alGetError() != AL_NO_ERROR) {
    qv_log(QV_LOG_INFO, kTag, "audio voices could not be created: audio off");
    close_device();
    return false;
  }
  g_audio.direct_channels = alIsExtensionPresent("AL_SOFT_direct_channels");
  // Set last: the public functions test `open` first and so never work on a half-opened device.
  g_audio.open = true;
  return true;
}

bool device_connected() {
  // Without the extension a loss cannot be noticed, so the device counts as connected.
  if (!alcIsExtensionPresent(g_audio.device, "ALC_EXT_disconnect")) return true;
  ALCint connected = 1;
  alcGetIntegerv(g_audio.device, ALC_CONNECTED, 1, &connected);
  return connected != 0;
}

// Runs exactly while open, output allowed, focus on and pause off.
void apply_running_rule() {
  if (!g_audio.open) return;
  bool should = g_audio.output_allowed && g_audio.focus && !g_audio.paused;
  if (should && !g_audio.running) {
    // Clears an older error, which would otherwise make a good resume look failed.
    alcGetError(g_audio.device);
    alcDeviceResumeSOFT(g_audio.device);
    g_audio.running = alcGetError(g_audio.device) == ALC_NO_ERROR && device_connected();
    if (!g_audio.running) qv_log(QV_LOG_ERROR, kTag, "audio device failed to start");
  } else if (!should && g_audio.running) {
    alcDevicePauseSOFT(g_audio.device);
    g_audio.running = false;
  }
}

// >>voices
float group_volume(uint32_t group) { return g_audio.volume[1 + group]; }

// The master volume is left out because it sits on the listener, and OpenAL multiplies the two. A
// voice at 0.5 in a group at 0.8 gets a source gain of 0.4; with master 0.5 it is heard at 0.2.
void apply_gain(const Voice* v) { alSourcef(v->source, AL_GAIN, v->volume * group_volume(v->group)); }

// Only for a voice in use, or the job's user count would go wrong. The source is stopped first
// because OpenAL refuses to change the buffer of a playing one.
void free_voice(Voice* v) {
  alSourceStop(v->source);
  alSourcei(v->source, AL_BUFFER, 0);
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

// Puts the finished frames into an OpenAL buffer (a copy the mixer owns)
// and counts them against the total limit while the job lives.
void finish_job(Job* j, uint32_t index) {
  uint32_t frames = 0;
  // The frames now belong to this function, which frees them once alBufferData has made its copy.
  float* data = qv_audio_decoder_take(&j->decoder, &frames);
  // Widened before the multiplication so that a long clip cannot overflow 32 bits.
  uint64_t bytes = (uint64_t)frames * QV_AUDIO_FRAME_BYTES;
  alGetError();
  alGenBuffers(1, &j->buffer);
  if (alGetError() == AL_NO_ERROR)
    alBufferData(j->buffer, AL_FORMAT_STEREO_FLOAT32, data, (ALsizei)bytes, QV_AUDIO_RATE);
  free(data);
  if (alGetError() != AL_NO_ERROR) {
    if (j->buffer) alDeleteBuffers(1, &j->buffer);
    j->buffer = 0;
    fail_job(j, index, "the device refused the decoded clip");
    return;
  }
  j->bytes_held = bytes;
  g_audio.decoded_bytes += bytes;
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

// OpenAL does not delete a buffer that is still attached to a source, so shutdown stops the voices
// and deletes the sources before it calls this.
void release_jobs() {
  for (uint32_t i = 0; i < QV_AUDIO_MAX_JOBS; ++i) {
    Job* j = &g_audio.jobs[i];
    qv_audio_decoder_close(&j->decoder);
    if (j->buffer) alDeleteBuffers(1, &j->buffer);
    j->buffer = 0;
  }
}

}  // namespace

// >>lifecycle
bool qv_audio_init(void) {
  // A second init would wipe the live device and its handles. After an init that returned false,
  // trying again is allowed.
  if (g_audio.open) qv_fatal("qv_audio_init", "audio is already open");
  memset(&g_audio, 0, sizeof g_audio);
  g_audio.clip_limit = g_test_clip_limit ? g_test_clip_limit : QV_AUDIO_CLIP_LIMIT_BYTES;
  g_audio.total_limit = g_test_total_limit ? g_test_total_limit : QV_AUDIO_TOTAL_LIMIT_BYTES;
  for (float& v : g_audio.volume) v = 1.0f;
  // Has to follow the memset, which zeroes the generations along with the rest.
  for (uint32_t i = 0; i < QV_AUDIO_MAX_JOBS; ++i) g_audio.jobs[i].generation = next_generation(g_job_generations[i]);
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i)
    g_audio.voices[i].generation = next_generation(g_voice_generations[i]);
  if (!open_device()) return false;
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i) {
    g_audio.voices[i].source = g_audio.sources[i];
    // Together with the distance model switched off, this ties the source to the listener, so
    // position plays no part in its loudness.
    alSourcei(g_audio.sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
    if (g_audio.direct_channels) alSourcei(g_audio.sources[i], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  }
  // output_allowed is still false from the memset, so the device stays paused until the first user
  // gesture.
  g_audio.focus = true;
  g_audio.paused = false;
  qv_audio_set_volumes(1.0f, 1.0f, 1.0f);
  qv_log(QV_LOG_INFO, kTag, "audio device open: %s", alcGetString(g_audio.device, ALC_ALL_DEVICES_SPECIFIER));
  return true;
}

// The order matters: voices let go of their buffers, sources go, then buffers and decoders, then
// context and device. The generations are saved before the memset would lose them.
void qv_audio_shutdown(void) {
  if (!g_audio.open) return;
  qv_audio_stop_all();
  alDeleteSources(QV_AUDIO_MAX_VOICES, g_audio.sources);
  release_jobs();
  close_device();
  for (uint32_t i = 0; i < QV_AUDIO_MAX_JOBS; ++i) g_job_generations[i] = g_audio.jobs[i].generation;
  for (uint32_t i = 0; i < QV_AUDIO_MAX_VOICES; ++i) g_voice_generations[i] = g_audio.voices[i].generation;
  memset(&g_audio, 0, sizeof g_audio);
  // Test limits hold for one session only.
  g_test_clip_limit = g_test_total_limit = 0;
}

// Takes effect at the next qv_audio_init, which copies the values; a session already open keeps
// its own.
void qv_audio_set_memory_limits_for_tests(uint64_t clip_bytes, uint64_t total_bytes) {
  g_test_clip_limit = clip_bytes;
  g_test_total_limit = total_bytes;
}

// To be called regularly: decoding advances only here, and voices that have played out give their
// slots back here.
void qv_audio_poll(void) {
  if (!g_audio.open) return;
  if (g_audio.running && !device_connected()) {
    qv_log(QV_LOG_ERROR, kTag, "audio device disconnected");
    // From now on qv_audio_play refuses; the next change of focus, pause or permission tries to
    // resume the device.
    g_audio.running = false;
  }
  advance_jobs();
  for (Voice& v : g_audio.voices) {
    if (!v.used) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED || state == AL_INITIAL) free_voice(&v);
  }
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
  // Sounds are not saved up: one asked for while the device is not running is dropped, not played
  // later.
  if (!g_audio.open || !g_audio.running || !g_audio.output_allowed || !g_audio.focus || g_audio.paused) return 0;
  // NaN and infinities are refused; finite values out of range are clamped below, so -1 plays at 0
  // and 3 at 1.
  if (group > QV_AUDIO_GROUP_SFX || (!isfinite(volume) && volume != 0.0f)) return 0;
  Job* j = find_job(job);
  if (!j || j->state != QV_AUDIO_JOB_DECODED) return 0;
  uint32_t index = 0;
  while (index < QV_AUDIO_MAX_VOICES && g_audio.voices[index].used) ++index;
  // With all voices busy the new sound is dropped and the playing ones go on.
  if (index == QV_AUDIO_MAX_VOICES) return 0;
  Voice* v = &g_audio.voices[index];
  v->used = true;
  v->group = (uint8_t)group;
  v->job = (uint8_t)(j - g_audio.jobs);
  v->loop = loop;
  v->volume = clamp01(volume);
  v->start_counter = ++g_audio.starts;
  // Counted before the source is started, because free_voice on the failure path below takes it
  // off again.
  j->users += 1;
  alGetError();
  alSourcei(v->source, AL_BUFFER, (ALint)j->buffer);
  alSourcei(v->source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  // Set before the start, so that the first samples do not come out at the gain of the slot's
  // previous sound.
  apply_gain(v);
  alSourcePlay(v->source);
  if (alGetError() != AL_NO_ERROR) {
    free_voice(v);
    return 0;
  }
  return make_handle(v->generation, index);
}

// Asks the source itself, so a finished sound reads false even before the next poll has freed its
// voice.
bool qv_audio_voice_playing(qv_audio_voice voice) {
  Voice* v = find_voice(voice);
  if (!v) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(v->source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

// In sample frames from the start of the clip. Zero also stands for a stale handle, so it does not
// prove that a sound has just begun.
uint32_t qv_audio_voice_position(qv_audio_voice voice) {
  Voice* v = find_voice(voice);
  if (!v) return 0;
  ALint offset = 0;
  alGetSourcei(v->source, AL_SAMPLE_OFFSET, &offset);
  return offset > 0 ? (uint32_t)offset : 0;
}

// Voice volume times group volume as the source holds it, without the master.
float qv_audio_voice_gain(qv_audio_voice voice) {
  Voice* v = find_voice(voice);
  if (!v) return 0.0f;
  ALfloat gain = 0.0f;
  alGetSourcef(v->source, AL_GAIN, &gain);
  return gain;
}

// >>volumes and state
void qv_audio_set_volumes(float master, float music, float sfx) {
  if (!g_audio.open) return;
  g_audio.volume[0] = clamp01(master);
  g_audio.volume[1] = clamp01(music);
  g_audio.volume[2] = clamp01(sfx);
  // One listener gain covers every source, while group volumes are part of each source's gain and
  // have to be written again for the voices in use. Free slots get theirs when they next play.
  alListenerf(AL_GAIN, g_audio.volume[0]);
  for (const Voice& v : g_audio.voices)
    if (v.used) apply_gain(&v);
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
