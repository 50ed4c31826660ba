// The software mixer: voices, gain ramps, the pause fade, the output clamp,
// and the conversion to a device's sample layout.
#include "engine/audio/mixer/mixer.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"

namespace {

float clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v < 1.0f ? v : 1.0f;
}

// -1..1, NaN as silence.
float clamp_sample(float s) {
  s = s > 1.0f ? 1.0f : s;
  s = s < -1.0f ? -1.0f : s;
  return s == s ? s : 0.0f;
}

// >>ramps
float ramp_value(const qv_mixer_ramp* r) { return r->target - r->step * (float)r->left; }

// Frame k of the next `frames` (at most r->left) gets the ramp's gain one
// frame further on than frame k - 1; the ramp moves `frames` on. Written as
// a function of k, not a running sum, so the loop vectorises.
// (Signed: x86 converts signed integers to floats in vectors, not unsigned
// ones; a ramp is at most QV_MIXER_RAMP_FRAMES long.)
float ramp_at(const qv_mixer_ramp* r, uint32_t k) {
  return r->target - r->step * (float)((int32_t)r->left - 1 - (int32_t)k);
}

void ramp_to(qv_mixer_ramp* r, float target) {
  if (target == r->target) return;  // there already, or on the way
  float now = ramp_value(r);
  r->target = target;
  r->step = (target - now) / (float)QV_MIXER_RAMP_FRAMES;
  r->left = QV_MIXER_RAMP_FRAMES;
}

void ramp_set(qv_mixer_ramp* r, float value) {
  r->target = value;
  r->step = 0.0f;
  r->left = 0;
}

// >>voices
qv_mixer_voice* voice_at(qv_mixer* m, uint32_t voice, const char* function) {
  if (voice >= QV_MIXER_VOICES) qv_fatal(function, "voice index out of range");
  return &m->voices[voice];
}

float voice_target(const qv_mixer* m, const qv_mixer_voice* v) { return v->volume * m->group[v->group] * m->master; }

void add_scaled(float* __restrict dst, const float* __restrict src, uint32_t samples, float gain) {
  for (uint32_t i = 0; i < samples; ++i) dst[i] += src[i] * gain;
}

void add_ramped(float* __restrict dst, const float* __restrict src, uint32_t frames, qv_mixer_ramp* r) {
  const qv_mixer_ramp ramp = *r;
  for (size_t k = 0; k < frames; ++k) {
    float g = ramp_at(&ramp, (uint32_t)k);
    dst[2 * k] += src[2 * k] * g;
    dst[2 * k + 1] += src[2 * k + 1] * g;
  }
  r->left -= frames;
}

// Adds `frames` frames of the voice into `out`: runs up to the clip's end,
// the ramped part of the gain first, then one scaled add at a steady gain.
void mix_voice(qv_mixer_voice* v, float* out, uint32_t frames) {
  uint32_t f = 0;
  while (f < frames) {
    uint32_t run = v->length - v->position;
    if (run > frames - f) run = frames - f;
    const float* src = v->frames + (size_t)v->position * 2;
    float* dst = out + (size_t)f * 2;
    uint32_t done = v->gain.left < run ? v->gain.left : run;
    add_ramped(dst, src, done, &v->gain);
    if (v->state == QV_MIXER_VOICE_STOPPING && v->gain.left == 0) {
      v->position += done;
      v->state = QV_MIXER_VOICE_IDLE;
      return;
    }
    if (v->gain.target != 0.0f) add_scaled(dst + 2 * done, src + 2 * done, (run - done) * 2, v->gain.target);
    v->position += run;
    f += run;
    if (v->position == v->length) {
      if (!v->loop) {
        v->state = QV_MIXER_VOICE_IDLE;
        return;
      }
      v->position = 0;
    }
  }
}

}  // namespace

void qv_mixer_init(qv_mixer* m) {
  memset(m, 0, sizeof *m);
  m->master = 1.0f;
  for (float& g : m->group) g = 1.0f;
  ramp_set(&m->bus, 1.0f);
}

void qv_mixer_voice_start(qv_mixer* m, uint32_t voice, const float* frames, uint32_t length, uint32_t group,
                          float volume, bool loop) {
  qv_mixer_voice* v = voice_at(m, voice, "qv_mixer_voice_start");
  if (group >= QV_MIXER_GROUPS) qv_fatal("qv_mixer_voice_start", "group out of range");
  if (length > 0 && !frames) qv_fatal("qv_mixer_voice_start", "a clip without frames");
  v->frames = frames;
  v->length = length;
  v->position = 0;
  v->group = (uint8_t)group;
  v->loop = loop;
  v->volume = clamp01(volume);
  v->state = length > 0 ? QV_MIXER_VOICE_PLAYING : QV_MIXER_VOICE_IDLE;
  ramp_set(&v->gain, voice_target(m, v));
}

void qv_mixer_voice_stop(qv_mixer* m, uint32_t voice) {
  qv_mixer_voice* v = voice_at(m, voice, "qv_mixer_voice_stop");
  if (v->state != QV_MIXER_VOICE_PLAYING) return;
  v->state = QV_MIXER_VOICE_STOPPING;
  ramp_to(&v->gain, 0.0f);
}

void qv_mixer_voice_set_volume(qv_mixer* m, uint32_t voice, float volume) {
  qv_mixer_voice* v = voice_at(m, voice, "qv_mixer_voice_set_volume");
  v->volume = clamp01(volume);
  if (v->state == QV_MIXER_VOICE_PLAYING) ramp_to(&v->gain, voice_target(m, v));
}

bool qv_mixer_voice_playing(const qv_mixer* m, uint32_t voice) {
  return voice_at((qv_mixer*)m, voice, "qv_mixer_voice_playing")->state == QV_MIXER_VOICE_PLAYING;
}

uint32_t qv_mixer_voice_position(const qv_mixer* m, uint32_t voice) {
  return voice_at((qv_mixer*)m, voice, "qv_mixer_voice_position")->position;
}

float qv_mixer_voice_gain(const qv_mixer* m, uint32_t voice) {
  const qv_mixer_voice* v = voice_at((qv_mixer*)m, voice, "qv_mixer_voice_gain");
  return v->state == QV_MIXER_VOICE_IDLE ? 0.0f : ramp_value(&v->gain);
}

void qv_mixer_set_volumes(qv_mixer* m, float master, float music, float sfx) {
  m->master = clamp01(master);
  m->group[0] = clamp01(music);
  m->group[1] = clamp01(sfx);
  for (qv_mixer_voice& v : m->voices)
    if (v.state == QV_MIXER_VOICE_PLAYING) ramp_to(&v.gain, voice_target(m, &v));
}

void qv_mixer_set_paused(qv_mixer* m, bool paused) {
  m->paused = paused;
  ramp_to(&m->bus, paused ? 0.0f : 1.0f);
}

bool qv_mixer_silent(const qv_mixer* m) { return m->paused && m->bus.left == 0; }

void qv_mixer_render(qv_mixer* m, float* out, uint32_t frames) {
  memset(out, 0, (size_t)frames * 2 * sizeof(float));
  // While paused, voices move on only until the fade-out ends.
  uint32_t active = frames;
  if (m->paused && m->bus.left < active) active = m->bus.left;
  if (active == 0) return;
  for (qv_mixer_voice& v : m->voices)
    if (v.state != QV_MIXER_VOICE_IDLE) mix_voice(&v, out, active);
  const qv_mixer_ramp bus = m->bus;
  uint32_t fading = bus.left < active ? bus.left : active;
  for (size_t f = 0; f < fading; ++f) {
    float g = ramp_at(&bus, (uint32_t)f);
    out[2 * f] *= g;
    out[2 * f + 1] *= g;
  }
  m->bus.left -= fading;
  for (uint32_t i = 0; i < active * 2; ++i) out[i] = clamp_sample(out[i]);
}

// >>device formats
void qv_mixer_convert(const float* stereo, uint32_t frames, void* out, uint32_t channels, uint32_t sample) {
  if (channels == 0 || sample > QV_MIXER_SAMPLE_S32) qv_fatal("qv_mixer_convert", "bad channel count or sample type");
  for (uint32_t f = 0; f < frames; ++f) {
    float left = stereo[2 * f], right = stereo[2 * f + 1];
    for (uint32_t c = 0; c < channels; ++c) {
      float s = channels == 1 ? 0.5f * (left + right) : c == 0 ? left : c == 1 ? right : 0.0f;
      s = clamp_sample(s);
      size_t at = (size_t)f * channels + c;
      if (sample == QV_MIXER_SAMPLE_F32)
        static_cast<float*>(out)[at] = s;
      else if (sample == QV_MIXER_SAMPLE_S16)
        static_cast<int16_t*>(out)[at] = (int16_t)lrintf(s * 32767.0f);
      else
        static_cast<int32_t*>(out)[at] = (int32_t)llrint((double)s * 2147483647.0);
    }
  }
}
