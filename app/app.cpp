// The run sequence: start-up, the per-frame driver and shut-down, each a
// short list of calls in their fixed order. A subsystem that lands takes its
// place in these lists (the comments mark where); nothing stands in for a
// subsystem that does not exist yet.
#include <stdio.h>

#include "app/app.h"
#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/window/input.h"
#include "engine/window/window.h"

namespace {

const char* const kAppName = "Lurrow";
constexpr size_t kFrameArenaBytes = 524288;

AppOptions g_options;

// The engine loop asks the window whether to stop, and its quit requests set
// the window's close flag.
bool host_should_close(void*) { return qv_window_should_close(); }
void host_request_close(void*) { qv_window_request_close(); }
const qv_engine_host kWindowHost = {host_should_close, host_request_close, nullptr};

bool frame_step_holds_rendering() {
  return qv_frame_state()->step_mode == 1 && !qv_engine_render_while_stepping();
}

void app_shutdown() {
  // game_shutdown, render pipeline, game event bus: here, before the arena.
  qv_frame_arena_destroy();
  // GPU text renderer, fonts, material store, pack manager, file source,
  // stream source, graphics layer: here, in that order.
  qv_input_shutdown();
  app_close_window();
  qv_engine_shutdown();
}

}  // namespace

// >>window
void app_open_window(const AppOptions* options) {
  g_qv_window.title = kAppName;
  g_qv_window.width = (uint32_t)options->window_width;
  g_qv_window.height = (uint32_t)options->window_height;
  qv_window_init();
  if (options->no_vsync) qv_window_set_vsync(QV_VSYNC_OFF);
  qv_engine_set_host(&kWindowHost);
}

void app_close_window(void) {
  qv_engine_set_host(nullptr);
  qv_window_shutdown();
}

// >>start-up
int app_main(int argc, char** argv) {
  // Ctrl+C and SIGTERM become a quit request that app_frame polls: the frame
  // in progress ends and everything shuts down in order, so nothing is lost.
  qv_platform_install_quit_signals();

  char error[APP_ERROR_CAP];
  if (!parse_command_line(argc, argv, &g_options, error, sizeof error)) {
    fprintf(stderr, "%s\n", error);
    return 2;
  }
  // SAVE ROOT HAND-OVER: the one place that passes --save-root to the
  // storage backend once it is linked in (game/save/storage.h):
  //   if (g_options.save_root[0]) game_storage_set_root_override(g_options.save_root, nullptr, 0);
  // Until then g_options.save_root holds it.
  if (g_options.log_level >= 0) qv_log_set_level(g_options.log_level);
  qv_engine_config config = {kAppName};
  if (qv_engine_init(&config) != QV_ENGINE_OK) return 1;
  app_open_window(&g_options);
  qv_input_init();
  // Graphics layer with its uniform-block bindings, the pack manager's I/O
  // request pools, the game event bus, the pack manager with its activation
  // callbacks: here, in that order, before the frame arena.
  qv_frame_arena_create(kFrameArenaBytes);
  // String table, fonts, material store, GPU text renderer, document schemas
  // and save system, game render resources, game_boot, the navigator's start
  // screen, game render pipeline: here, in that order.
  qv_frame_state()->target_frame_time = 0.0f;  // the swap interval paces frames
  qv_engine_run(app_frame);
  app_shutdown();
  return 0;
}

// >>frame
void app_frame(double total_time) {
  (void)total_time;
  qv_frame_arena_reset();
  qv_window_poll_events();
  qv_input_begin_frame();
  // game_input_snapshot here; then the user-gesture report and the
  // navigator's "back" on Escape.
  if (qv_platform_quit_requested()) qv_engine_request_quit();
  if (qv_window_should_close()) qv_engine_request_quit();
  // Pack manager and material refresh, view record, game_boot_poll, loading
  // progress, play state, game frame: here, in that order.
  if (frame_step_holds_rendering()) return;
  // Renderer preparation, capture check, render, capture write, end of the
  // graphics frame: here, before the swap.
  qv_window_swap_buffers();
  // Frame-shown report to the platform bridge: here.
}
