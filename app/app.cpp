// The run sequence: start-up, the per-frame driver and shut-down, each a
// short list of calls in their fixed order. A subsystem that lands takes its
// place in these lists (the comments mark where); nothing stands in for a
// subsystem that does not exist yet.
#include <stdio.h>

#include "app/app.h"
#include "app/app_render.h"
#include "app/game_boot.h"
#include "app/game_input_snapshot.h"
#include "engine/core/core.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/capture.h"
#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "game/events/game_events.h"
#include "game/platform/platform_sdk.h"
#include "game/save/storage.h"

namespace {

const char* const kAppName = "Lurrow";
constexpr size_t kFrameArenaBytes = 524288;
constexpr uint16_t kMaxMaterials = 26;
// The image is taken on the frame that begins with this many frames drawn
// since the game started.
constexpr uint32_t kCaptureFrame = 60;

enum : uint8_t {
  kResourceMesh = 1,
  kResourceTexture = 2,
  kResourceShader = 3,
};

AppOptions g_options;
GameInput g_input;
uint32_t g_frames_rendered_since_start;
int g_exit_status;

// The engine loop asks the window whether to stop, and its quit requests set
// the window's close flag.
bool host_should_close(void*) { return qv_window_should_close(); }
void host_request_close(void*) { qv_window_request_close(); }
const qv_engine_host kWindowHost = {host_should_close, host_request_close, nullptr};

bool frame_step_holds_rendering() {
  return qv_frame_state()->step_mode == 1 && !qv_engine_render_while_stepping();
}

// The game's pool limits and the uniform blocks its scene shaders share.
bool graphics_init() {
  const qv_gfx_desc limits = {48, 28, 256, 64, 128, 24};
  if (!qv_gfx_init(&limits)) return false;
  qv_gfx_register_uniform_block("Globals", 0);
  qv_gfx_register_uniform_block("Lighting", 1);
  qv_gfx_register_uniform_block("Shadow", 2);
  return true;
}

void pack_manager_init() {
  qv_resource_init();
  qv_resource_set_budget(0.0f);  // activate everything that is ready each frame
  qv_resource_set_type_callbacks(kResourceShader, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
  qv_resource_set_type_callbacks(kResourceMesh, qv_gfx_activate_mesh, qv_gfx_deactivate_mesh);
  qv_resource_set_type_callbacks(kResourceTexture, qv_gfx_activate_texture, qv_gfx_deactivate_texture);
}

void app_shutdown() {
  game_shutdown(&g_options);
  // Render pipeline: here, before the event bus.
  game_app_uninstall_events();
  game_events_shutdown();
  qv_frame_arena_destroy();
  // GPU text renderer, fonts: here, in that order.
  qv_material_store_shutdown();
  qv_resource_shutdown();
  qv_resource_io_file_shutdown();
  qv_resource_io_stream_shutdown();
  qv_gfx_shutdown();
  qv_input_shutdown();
  app_close_window();
  qv_engine_shutdown();
}

// The capture frame: the whole window goes to the image, then the game quits.
// A scene capture is written by the renderer before the interface; one it
// left pending (nothing drew over the scene) is the window as it stands. An
// image that cannot be written is an error, not a finished capture.
void write_capture() {
  bool ok = g_options.capture_scene ? capture_run_pending() && !capture_scene_failed()
                                    : capture_write_ppm(g_options.capture_path);
  if (!ok) g_exit_status = 1;
  qv_engine_request_quit();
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
  if (g_options.save_root[0] && !game_storage_set_root_override(g_options.save_root, error, sizeof error)) {
    fprintf(stderr, "%s\n", error);
    return 2;
  }
  if (g_options.log_level >= 0) qv_log_set_level(g_options.log_level);
  qv_engine_config config = {kAppName};
  if (qv_engine_init(&config) != QV_ENGINE_OK) return 1;
  app_open_window(&g_options);
  qv_input_init();
  if (!graphics_init()) {
    fprintf(stderr, "failed to initialize graphics\n");
    qv_input_shutdown();
    app_close_window();
    qv_engine_shutdown();
    return 1;
  }
  qv_resource_io_stream_init();
  qv_resource_io_file_init();
  game_events_init();
  game_app_install_events();
  pack_manager_init();
  qv_frame_arena_create(kFrameArenaBytes);
  // String table, fonts: here, in that order.
  qv_material_store_init(kMaxMaterials);
  // GPU text renderer: here.
  game_app_register_documents();
  // Game render resources: here.
  game_boot(&g_options);
  // The navigator's start screen and the game render pipeline: here.
  qv_frame_state()->target_frame_time = 0.0f;  // the swap interval paces frames
  qv_engine_run(app_frame);
  app_shutdown();
  return g_exit_status;
}

// >>frame
void app_frame(double total_time) {
  (void)total_time;
  GameApp* app = game_app();
  qv_frame_arena_reset();
  qv_window_poll_events();
  qv_input_begin_frame();
  game_input_snapshot(&g_input, (int32_t)g_qv_window.framebuffer_width, (int32_t)g_qv_window.framebuffer_height);
  bool bridge_active = platform_state() == PLATFORM_STATE_READY;
  platform_pump_events();
  // A gesture lets the platform start play (and, later, audio start).
  if (g_input.any_input && bridge_active) platform_note_first_input();
  // The navigator's "back" on Escape: here.
  if (qv_platform_quit_requested()) qv_engine_request_quit();
  if (qv_window_should_close()) qv_engine_request_quit();
  qv_resource_poll();
  qv_material_refresh_all();
  game_view_compute(&app->view, g_input.framebuffer_width, g_input.framebuffer_height);
  game_boot_poll(&g_options);
  // Until the scene renderer reports whether it drew, a started game is ready.
  bool ready = app->started;
  platform_progress(game_boot_progress());
  // Play runs while the game is ready and its screen is on top (the
  // navigator joins here); a modal or an undrawn scene stops it.
  if (platform_state() == PLATFORM_STATE_READY) platform_update_play(ready, g_input.any_input);
  game_frame(app, &g_input, qv_frame_state()->dt, g_options.disable_autosave);
  if (frame_step_holds_rendering()) {
    game_check_reset(app);
    return;
  }
  bool capture_frame = g_options.capture && app->started && g_frames_rendered_since_start >= kCaptureFrame;
  if (capture_frame && g_options.capture_scene) capture_arm_scene(g_options.capture_path);
  bool drawn = app_render_frame(g_qv_window.framebuffer_width, g_qv_window.framebuffer_height);
  if (qv_gfx_restored_this_frame()) {
    // A rebuilt context lost every GPU object: activate the pack resources again.
    qv_resource_invalidate_type(kResourceShader);
    qv_resource_invalidate_type(kResourceMesh);
    qv_resource_invalidate_type(kResourceTexture);
  }
  if (app->started && drawn) g_frames_rendered_since_start += 1;
  if (capture_frame) write_capture();
  app_render_end_frame();
  game_check_reset(app);
  qv_window_swap_buffers();
  if (ready) {
    // The first frame the player sees ends loading for the platform; both
    // calls act only once.
    platform_loading_finished();
    platform_gameplay_ready();
  }
}
