#include "app/game_boot.h"

#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/audio/game_audio.h"
#include "game/platform/platform_mock.h"
#include "game/platform/platform_sdk.h"
#include "game/screens/screens.h"

namespace {

enum {
  kPackStateReady = 4,
  kPackStateFailed = 5,
  kPathCap = 512,
};

const int16_t kGamePackPriority = 100;
const int16_t kMusicPackPriority = 90;
// A pack that is there but cannot be read may still be arriving (a copy in
// progress, a slow network share); one that is plainly missing will not.
const uint32_t kPackRetryLimitMs = 30000;

GameApp g_app;
uint32_t g_music_pack_id;
bool g_music_pack_settled;  // its state was looked at once it stopped loading

// "<folder of the executable>/assets/<file>"; the current folder when the
// executable's folder cannot be found.
void asset_path(const char* file, char* out, size_t cap) {
  char dir[kPathCap];
  if (!qv_platform_exe_dir(dir, sizeof dir)) snprintf(dir, sizeof dir, ".");
  int n = snprintf(out, cap, "%s/assets/%s", dir, file);
  // snprintf returns the length it wanted to write, so n equal to cap already means a cut path.
  // The empty string makes load_pack skip the read.
  if (n < 0 || (size_t)n >= cap) {
    qv_log(QV_LOG_ERROR, "game", "asset path too long for %s", file);
    out[0] = '\0';
  }
}

void load_pack(uint32_t pack_id, int16_t priority, const char* file) {
  char path[kPathCap];
  asset_path(file, path, sizeof path);
  if (qv_resource_mount(pack_id, priority) != 0 || !path[0]) return;
  qv_resource_load_file(pack_id, path);
}

// The desktop build talks to the mock platform, which is ready at once.
void start_platform_bridge() {
  platform_mock_install();
  platform_progress(0.1f);
  platform_init();
}

// The music pack is optional: without it, or without the music in it, the
// game plays silently, and says so once.
void watch_music_pack() {
  if (g_music_pack_settled || !g_music_pack_id) return;
  uint8_t state = qv_resource_pack_state(g_music_pack_id);
  if (state == kPackStateReady) {
    g_music_pack_settled = true;
    game_audio_check_music_pack(g_music_pack_id);
  } else if (state == kPackStateFailed) {
    g_music_pack_settled = true;
    qv_log(QV_LOG_WARN, "game", "the music pack failed to load (%s); the game plays without music",
           qv_resource_pack_failure(g_music_pack_id));
  }
}

void start_game(const AppOptions* options) {
  GameNavigatorHooks hooks = game_nav_hooks();
  game_app_build_state(&g_app, options->fresh_state, &hooks);
  game_nav_init(&g_app);
  start_platform_bridge();
  // Before the music pack is requested: the music waits for its resource.
  game_audio_init();
  // The development API hook: idle in this build and always successful.
  if (options->settings) game_nav_open_settings();
  g_app.started = true;
  g_music_pack_settled = false;
  g_music_pack_id = qv_pack_id("music");
  load_pack(g_music_pack_id, kMusicPackPriority, "music.qvpack");
}

}  // namespace

GameApp* game_app(void) { return &g_app; }

void game_boot(const AppOptions* options) {
  (void)options;
  game_app_reset(&g_app);
  g_music_pack_id = 0;
  qv_resource_set_retry_limits(kPackRetryLimitMs, true);
  g_app.game_pack_id = qv_pack_id("game");
  load_pack(g_app.game_pack_id, kGamePackPriority, "game.qvpack");
}

void game_boot_poll(const AppOptions* options) {
  watch_music_pack();
  if (g_app.started || g_app.boot_failed) return;
  uint8_t state = qv_resource_pack_state(g_app.game_pack_id);
  if (state == kPackStateReady) {
    start_game(options);
  } else if (state == kPackStateFailed) {
    fprintf(stderr, "%s (%d)\n", "game asset pack failed to load", (int)kPackStateFailed);
    qv_log(QV_LOG_ERROR, "game", "the game cannot start without its game pack (%s)",
           qv_resource_pack_failure(g_app.game_pack_id));
    g_app.boot_failed = true;
    qv_engine_request_quit();
  }
}

float game_boot_progress(void) {
  if (qv_resource_pack_state(g_app.game_pack_id) == kPackStateReady) return 1.0f;
  uint32_t loaded = 0, total = 0;
  qv_resource_pack_progress(g_app.game_pack_id, &loaded, &total);
  if (total == 0) return 0.45f;
  float ratio = (float)loaded / (float)total;
  // With 50 of 200 loaded the ratio is 0.25 and the result 0.5875. The clamp keeps the result at 1
  // if loaded passes total.
  return 0.45f + 0.55f * (ratio < 1.0f ? ratio : 1.0f);
}

void game_save_before_exit(const AppOptions* options) {
  if (g_app.runtime_ready) game_app_shutdown_state(&g_app, options->disable_autosave);
}

bool game_shutdown(const AppOptions* options) {
  // One more pack-manager step lets finished reads settle before teardown.
  qv_resource_poll();
  bool saved = true;
  if (g_app.runtime_ready) {
    game_nav_shutdown();
    saved = game_app_shutdown_state(&g_app, options->disable_autosave);
    game_audio_stop();
    game_audio_shutdown();
    if (platform_gameplay_running()) platform_gameplay_stop();
    platform_end();
  }
  g_app.runtime_ready = false;
  return saved;
}
