// The main thread's wishes and the audio thread's reports, under one lock
// that the audio thread never waits for.
#include "engine/audio/mixer/mixer_exchange.h"

#include <string.h>

#include "engine/core/core.h"

namespace {

qv_mixer_want_voice* want_voice(qv_mixer_exchange* x, uint32_t voice, const char* function) {
  if (voice >= QV_MIXER_VOICES) qv_fatal(function, "voice index out of range");
  return &x->want.voices[voice];
}

// Audio thread: what changed between `had` and `now` goes to the mixer.
void apply_wants(qv_mixer* m, const qv_mixer_wants* had, const qv_mixer_wants* now) {
  if (memcmp(had->volumes, now->volumes, sizeof now->volumes) != 0)
    qv_mixer_set_volumes(m, now->volumes[0], now->volumes[1], now->volumes[2]);
  if (had->paused != now->paused) qv_mixer_set_paused(m, now->paused);
  for (uint32_t i = 0; i < QV_MIXER_VOICES; ++i) {
    const qv_mixer_want_voice& a = had->voices[i];
    const qv_mixer_want_voice& w = now->voices[i];
    if (w.serial != a.serial) {
      // A new start; one started and stopped again before it was seen
      // still ends whatever the slot played.
      if (w.stopped)
        qv_mixer_voice_stop(m, i);
      else
        qv_mixer_voice_start(m, i, w.frames, w.length, w.group, w.volume, w.loop);
    } else if (w.stopped && !a.stopped) {
      qv_mixer_voice_stop(m, i);
    }
  }
}

}  // namespace

void qv_mixer_exchange_init(qv_mixer_exchange* x) {
  std::lock_guard<std::mutex> hold(x->lock);
  memset(&x->want, 0, sizeof x->want);
  for (float& v : x->want.volumes) v = 1.0f;
  x->applied = x->want;
  memset(x->played, 0, sizeof x->played);
  qv_mixer_init(&x->mixer);
}

// >>main thread
void qv_mixer_exchange_start(qv_mixer_exchange* x, uint32_t voice, const float* frames, uint32_t length,
                             uint32_t group, float volume, bool loop) {
  if (group >= QV_MIXER_GROUPS) qv_fatal("qv_mixer_exchange_start", "group out of range");
  std::lock_guard<std::mutex> hold(x->lock);
  qv_mixer_want_voice* w = want_voice(x, voice, "qv_mixer_exchange_start");
  uint32_t serial = w->serial + 1;
  *w = {serial ? serial : 1, frames, length, (uint8_t)group, loop, false, volume};
}

void qv_mixer_exchange_stop(qv_mixer_exchange* x, uint32_t voice) {
  std::lock_guard<std::mutex> hold(x->lock);
  want_voice(x, voice, "qv_mixer_exchange_stop")->stopped = true;
}

void qv_mixer_exchange_set_volumes(qv_mixer_exchange* x, float master, float music, float sfx) {
  std::lock_guard<std::mutex> hold(x->lock);
  x->want.volumes[0] = master;
  x->want.volumes[1] = music;
  x->want.volumes[2] = sfx;
}

void qv_mixer_exchange_set_paused(qv_mixer_exchange* x, bool paused) {
  std::lock_guard<std::mutex> hold(x->lock);
  x->want.paused = paused;
}

bool qv_mixer_exchange_voice(qv_mixer_exchange* x, uint32_t voice, uint32_t* position) {
  std::lock_guard<std::mutex> hold(x->lock);
  const qv_mixer_want_voice* w = want_voice(x, voice, "qv_mixer_exchange_voice");
  const qv_mixer_played_voice* p = &x->played[voice];
  bool seen = p->serial == w->serial;
  bool playing = w->serial != 0 && !w->stopped && (!seen || p->playing);
  if (position) *position = playing && seen ? p->position : 0;
  return playing;
}

// >>audio thread
void qv_mixer_exchange_render(qv_mixer_exchange* x, float* out, uint32_t frames) {
  if (x->lock.try_lock()) {
    qv_mixer_wants now = x->want;
    x->lock.unlock();
    apply_wants(&x->mixer, &x->applied, &now);
    x->applied = now;
  }
  qv_mixer_render(&x->mixer, out, frames);
  if (x->lock.try_lock()) {
    for (uint32_t i = 0; i < QV_MIXER_VOICES; ++i)
      x->played[i] = {x->applied.voices[i].serial, qv_mixer_voice_position(&x->mixer, i),
                      qv_mixer_voice_playing(&x->mixer, i)};
    x->lock.unlock();
  }
}

bool qv_mixer_exchange_silent(const qv_mixer_exchange* x) { return qv_mixer_silent(&x->mixer); }
