// The game's audio layer: two clip records followed every frame, the volumes
// from `settings`, the music start, and pause/resume from the platform bridge.
#include "game/audio/game_audio.h"

#include <string.h>

#include "engine/audio/audio.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/platform/platform_sdk.h"
#include "game/state/doc_settings.h"

namespace {

// Resource states in the log lines: the pack manager's entry states.
enum : uint32_t {
  kResourceNotReady = QV_ENTRY_NOT_ACTIVATED,
  kResourceActive = QV_ENTRY_ACTIVE,
};

// One followed clip. Its state goes to DECODING and then to DECODED or FAILED, or straight to
// FAILED when no job could be created; nothing but a new game_audio_init takes it back.
struct Clip {
  const char* path;
  uint64_t id;
  qv_resource_handle resource;
  qv_audio_job job;
  uint32_t state;  // GAME_AUDIO_CLIP_*
  // Set before the decode is requested and not cleared on failure, so a failed clip is not retried
  // and its error is logged once.
  bool decode_started;
  uint32_t logged_resource_state;
};

struct GameAudio {
  Clip clips[GAME_AUDIO_CLIP_COUNT];
  float volumes[3];
  // Needed because the zeroed cache would equal settings with all volumes at 0, and the first
  // frame would then skip sending them.
  bool volumes_applied;
  bool music_started;
  qv_audio_voice music_voice;
  bool focused;
  uint32_t pause_listener, resume_listener;
};

GameAudio g_ga;

const char* const kClipPaths[GAME_AUDIO_CLIP_COUNT] = {"audio/sfx/ui_card_place", "audio/music/relax"};

void on_pause(void*) { qv_audio_set_paused(true); }
void on_resume(void*) { qv_audio_set_paused(false); }

// Active only when the entry is active and its raw bytes can be fetched; all other cases collapse
// into not ready. The size is needed just for the call.
uint32_t resource_state(const Clip* c) {
  uint32_t size = 0;
  return qv_resource_is_active(c->resource) && qv_resource_raw(c->resource, &size) ? kResourceActive
                                                                                  : kResourceNotReady;
}

void apply_settings_volumes() {
  const settings_state* s = settings_live();
  float v[3] = {s->master_volume, s->music_volume, s->sfx_volume};
  if (g_ga.volumes_applied && memcmp(v, g_ga.volumes, sizeof v) == 0) return;
  qv_audio_set_volumes(v[0], v[1], v[2]);
  memcpy(g_ga.volumes, v, sizeof v);
  g_ga.volumes_applied = true;
}

// Advances one clip by polling. Resource changes are logged even while the device is not running,
// but decoding waits for both. A job created here is checked in the same call, so one that is
// already finished needs no further frame.
void follow_clip(Clip* c, bool running) {
  uint32_t rs = resource_state(c);
  if (rs != c->logged_resource_state) {
    qv_log(QV_LOG_INFO, nullptr, "[audio] resource %s state=%u", c->path, rs);
    c->logged_resource_state = rs;
  }
  if (running && !c->decode_started && rs == kResourceActive) {
    c->decode_started = true;
    c->job = qv_audio_decode(c->id);
    if (c->job) {
      c->state = GAME_AUDIO_CLIP_DECODING;
    } else {
      qv_log(QV_LOG_ERROR, nullptr, "[audio] failed to start decode: %s", c->path);
      c->state = GAME_AUDIO_CLIP_FAILED;
    }
  }
  if (c->state != GAME_AUDIO_CLIP_DECODING) return;
  uint32_t js = qv_audio_job_state(c->job);
  if (js == QV_AUDIO_JOB_DECODED) {
    c->state = GAME_AUDIO_CLIP_DECODED;
    qv_log(QV_LOG_INFO, nullptr, "[audio] decoded: %s", c->path);
  } else if (js != QV_AUDIO_JOB_DECODING) {
    // Any job state other than decoded or still decoding counts as failure.
    c->state = GAME_AUDIO_CLIP_FAILED;
    qv_log(QV_LOG_ERROR, nullptr, "[audio] decode failed: %s", c->path);
  }
}

}  // namespace

void game_audio_init(void) {
  memset(&g_ga, 0, sizeof g_ga);
  for (uint32_t i = 0; i < GAME_AUDIO_CLIP_COUNT; ++i) {
    Clip* c = &g_ga.clips[i];
    c->path = kClipPaths[i];
    c->id = qv_resource_id(c->path);
    c->resource = qv_resource_request(c->id, QV_RESOURCE_RAW);
    c->logged_resource_state = kResourceNotReady;
  }
  g_ga.pause_listener = platform_on_pause(on_pause, nullptr);
  g_ga.resume_listener = platform_on_resume(on_resume, nullptr);
  // Matches the starting assumption of having focus: a first call with true is dropped as no
  // change, a first call with false is passed on.
  g_ga.focused = true;
  qv_audio_init();
}

void game_audio_frame(void) {
  // Without a device there is nothing to follow, and nothing more to log.
  if (!(qv_audio_status() & QV_AUDIO_OPEN)) return;
  qv_audio_poll();
  if (!(qv_audio_status() & QV_AUDIO_OPEN)) return;  // the device went away just now
  apply_settings_volumes();
  bool running = (qv_audio_status() & QV_AUDIO_RUNNING) != 0;
  for (Clip& c : g_ga.clips) follow_clip(&c, running);
  Clip* music = &g_ga.clips[GAME_AUDIO_MUSIC];
  if (!g_ga.music_started && music->state == GAME_AUDIO_CLIP_DECODED &&
      (qv_audio_status() & QV_AUDIO_OUTPUT_ALLOWED)) {
    g_ga.music_voice = qv_audio_play(music->job, QV_AUDIO_GROUP_MUSIC, GAME_AUDIO_MUSIC_VOLUME, true);
    if (g_ga.music_voice) {
      g_ga.music_started = true;
      qv_log(QV_LOG_INFO, nullptr, "[audio] music started: %s", music->path);
    }
  }
}

void game_audio_note_user_gesture(void) { qv_audio_note_user_gesture(); }

void game_audio_set_focus(bool focused) {
  if (focused == g_ga.focused) return;
  g_ga.focused = focused;
  qv_audio_set_focus(focused);
}

// A sound requested before its clip is decoded is dropped, not queued. The result tells whether a
// voice was obtained.
bool game_audio_play_card_sound(bool muted) {
  const Clip* c = &g_ga.clips[GAME_AUDIO_SOUND];
  if (muted || c->state != GAME_AUDIO_CLIP_DECODED) return false;
  return qv_audio_play(c->job, QV_AUDIO_GROUP_SFX, GAME_AUDIO_CARD_VOLUME, false) != 0;
}

void game_audio_check_music_pack(uint32_t pack_id) {
  const uint64_t id = qv_resource_id(kClipPaths[GAME_AUDIO_MUSIC]);
  uint32_t count = qv_resource_entry_count();
  for (uint32_t i = 0; i < count; ++i) {
    qv_resource_entry_info e;
    if (!qv_resource_entry_info_at(i, &e) || e.pack_id != pack_id || e.resource_id != id) continue;
    if (e.type == QV_RESOURCE_RAW) return;
    qv_log(QV_LOG_WARN, nullptr,
           "[audio] the music pack holds %s as a resource of type %u (%s), not as raw audio; the game plays without "
           "music",
           kClipPaths[GAME_AUDIO_MUSIC], (unsigned)e.type, qv_resource_type_name(e.type));
    return;
  }
  qv_log(QV_LOG_WARN, nullptr, "[audio] the music pack holds no %s; the game plays without music",
         kClipPaths[GAME_AUDIO_MUSIC]);
}

// music_started stays set, so game_audio_frame does not start the music again after this.
void game_audio_stop(void) { qv_audio_stop_all(); }

void game_audio_shutdown(void) {
  // The listeners go first, so a pause or resume event cannot call into the audio engine after its
  // shutdown. Clearing the ids makes a repeated call skip the removal.
  if (g_ga.pause_listener) platform_remove_listener(g_ga.pause_listener);
  if (g_ga.resume_listener) platform_remove_listener(g_ga.resume_listener);
  g_ga.pause_listener = g_ga.resume_listener = 0;
  qv_audio_shutdown();
}

uint32_t game_audio_clip_state(uint32_t clip) {
  return clip < GAME_AUDIO_CLIP_COUNT ? g_ga.clips[clip].state : (uint32_t)GAME_AUDIO_CLIP_IDLE;
}

bool game_audio_music_started(void) { return g_ga.music_started; }

// Zero until the music has started; the value is kept after game_audio_stop, so nonzero does not
// prove that the voice is still playing.
uint32_t game_audio_music_voice(void) { return g_ga.music_voice; }
