// The run sequence: start-up, the per-frame driver and shut-down, each a
// short list of calls in their fixed order. A subsystem that lands takes its
// place in these lists (the comments mark where); nothing stands in for a
// subsystem that does not exist yet.
#include <math.h>
#include <stdio.h>

#include "app/app.h"
#include "app/app_fonts.h"
#include "app/app_render.h"
#include "app/frame_stats.h"
#include "app/game_boot.h"
#include "app/game_input_snapshot.h"
#include "app/input_script.h"
#include "app/replay.h"
#include "engine/core/core.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/capture.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/atlas.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "engine/text/text_renderer.h"
#include "engine/window/input.h"
#include "engine/window/window.h"
#include "game/audio/game_audio.h"
#include "game/events/game_events.h"
#include "game/l10n/l10n.h"
#include "game/platform/platform_sdk.h"
#include "game/render/game_renderer.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "game/screens/screens.h"
#include "game/state/doc_settings.h"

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

// A capture this frame takes: --capture's (the game then quits) or one the
// input script asked for (the game goes on).
struct CaptureRequest {
  char path[CAPTURE_PATH_CAP];
  bool scene;
  bool quit_after;
  bool pending;
};
CaptureRequest g_capture;

InputScript g_script;
bool g_script_loaded;
uint32_t g_script_frame;  // frames since the game started, as the script counts them

// The engine loop asks the window whether to stop, and its quit requests set
// the window's close flag.
bool host_should_close(void*) { return qv_window_should_close(); }
void host_request_close(void*) { qv_window_request_close(); }
// The display went away under the game: there is no frame to finish, only
// the save to write before the process ends.
void on_display_lost(void*) { game_save_before_exit(&g_options); }
const qv_engine_host kWindowHost = {.should_close = host_should_close, .request_close = host_request_close, .user = nullptr};

bool frame_step_holds_rendering() {
  return qv_frame_state()->step_mode == 1 && !qv_engine_render_while_stepping();
}

// The game's pool limits and the uniform blocks its scene shaders share.
bool graphics_init() {
  const qv_gfx_desc limits = {.max_shaders = 48,
                              .max_pipelines = 64,
                              .max_buffers = 256,
                              .max_textures = 64,
                              .max_meshes = 128,
                              .max_render_targets = 24};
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
  qv_atlas_init();
}

// Progress left unsaved at quit makes the exit status 1, as a refused game
// pack does: a launcher or a script can tell those from a plain quit.
void app_shutdown() {
  if (!game_shutdown(&g_options)) g_exit_status = 1;
  if (game_app()->boot_failed) g_exit_status = 1;
  screens_ui_shutdown();
  app_render_shutdown();
  game_app_uninstall_events();
  game_events_shutdown();
  qv_frame_arena_destroy();
  qv_text_renderer_shutdown();
  app_fonts_shutdown();
  qv_material_store_shutdown();
  qv_resource_shutdown();
  qv_atlas_shutdown();
  qv_resource_io_file_shutdown();
  qv_resource_io_stream_shutdown();
  qv_gfx_shutdown();
  qv_input_shutdown();
  app_close_window();
  qv_engine_shutdown();
}

void request_capture(const char* path, bool scene, bool quit_after) {
  snprintf(g_capture.path, sizeof g_capture.path, "%s", path);
  g_capture.scene = scene;
  g_capture.quit_after = quit_after;
  g_capture.pending = true;
}

// The capture frame: the whole window goes to the image. A scene capture is
// written by the renderer before the interface; one it left pending (nothing
// drew over the scene) is the window as it stands. An image that cannot be
// written is an error, not a finished capture.
void write_capture() {
  bool ok = g_capture.scene ? capture_run_pending() && !capture_scene_failed() : capture_write_ppm(g_capture.path);
  if (!ok) g_exit_status = 1;
  if (g_capture.quit_after) qv_engine_request_quit();
  g_capture.pending = false;
}

// >>input script host
void script_capture(void*, const char* path, bool scene) { request_capture(path, scene, false); }
void script_quit(void*) { qv_engine_request_quit(); }
bool script_element_center(void*, const char* id, float* x, float* y) { return screens_element_center(id, x, y); }

// The placement of the advertisement in flight, for its result line (the
// bridge's callback does not carry it; one is in flight at a time).
char g_script_ad_placement[PLATFORM_PLACEMENT_CAP];

void script_rewarded_result(void*, const platform_ad_result* r) {
  qv_log(QV_LOG_INFO, "app", "ad result: rewarded placement=%s supported=%d shown=%d rewarded=%d reason=%s",
         g_script_ad_placement, r->supported ? 1 : 0, r->shown ? 1 : 0, r->rewarded ? 1 : 0,
         platform_ad_status_name(r->status));
}

void script_interstitial_result(void*, const platform_ad_result* r) {
  qv_log(QV_LOG_INFO, "app", "ad result: interstitial placement=%s supported=%d shown=%d reason=%s",
         g_script_ad_placement, r->supported ? 1 : 0, r->shown ? 1 : 0, platform_ad_status_name(r->status));
}

// A refusal (busy, not ready, no host) is logged with the bridge's code; a
// result the bridge reports at once has its own line as well.
void script_request_ad(void*, bool rewarded, const char* placement) {
  if (!platform_ad_in_flight()) snprintf(g_script_ad_placement, sizeof g_script_ad_placement, "%s", placement);
  int32_t code = rewarded ? platform_show_rewarded(placement, script_rewarded_result, nullptr)
                          : platform_show_interstitial(placement, script_interstitial_result, nullptr);
  if (code != PLATFORM_DONE)
    qv_log(QV_LOG_WARN, "app", "ad request refused: %s placement=%s code=%d", rewarded ? "rewarded" : "interstitial",
           placement, code);
}

// The graphics layer's own loss simulation: the frame after a loss the
// context comes back and the renderers rebuild what they hold.
void script_lose_context(void*, bool lost) { qv_gfx_simulate_context_loss(lost, 0); }

void script_located(void*, const char* id, float x, float y) {
  qv_log(QV_LOG_INFO, "app", "element %s at %d %d", id, (int)lroundf(x), (int)lroundf(y));
}

const InputScriptHost kScriptHost = {script_element_center, script_capture, script_quit, script_request_ad,
                                     script_lose_context, script_located, nullptr};

// The script's events for this frame enter the window's queues before the
// input frame reads them. A failed entry ends the game with status 1.
void run_input_script() {
  char error[256];
  if (!input_script_run_frame(&g_script, g_script_frame++, &kScriptHost, error, sizeof error)) {
    qv_log(QV_LOG_ERROR, "app", "%s", error);
    g_exit_status = 1;
    qv_engine_request_quit();
  }
}

// The frame drawn (unless `draw` is false: a replayed frame that drew
// nothing), captured when asked, and presented; whether it drew.
bool present_frame(GameApp* app, bool draw) {
  if (g_options.capture && app->started && g_frames_rendered_since_start >= kCaptureFrame)
    request_capture(g_options.capture_path, g_options.capture_scene, true);
  bool capture_frame = g_capture.pending;
  if (capture_frame && g_capture.scene) capture_arm_scene(g_capture.path);
  bool drawn = draw && app_render_frame(app, &g_input, g_qv_window.framebuffer_width, g_qv_window.framebuffer_height);
  if (drawn) {
    qv_gfx_frame_stats stats = qv_gfx_get_frame_stats();
    frame_stats_frame_drawn(stats.draw_calls, stats.instances);
  }
  // Fonts take up newly activated blobs and, inside the frame, a context
  // restore (the interface pass calls this before its text once it draws;
  // the renderer rebuilt every renderer before the frame drew).
  qv_font_update();
  if (app->started && drawn) g_frames_rendered_since_start += 1;
  if (capture_frame) write_capture();
  app_render_end_frame();
  game_check_reset(app);
  qv_window_swap_buffers();
  return drawn;
}

}  // namespace

// >>window
bool app_open_window(const AppOptions* options) {
  g_qv_window.title = kAppName;
  g_qv_window.width = (uint32_t)options->window_width;
  g_qv_window.height = (uint32_t)options->window_height;
  if (!qv_window_init()) return false;
  if (options->no_vsync) qv_window_set_vsync(QV_VSYNC_OFF);
  qv_engine_set_host(&kWindowHost);
  qv_window_set_display_lost_hook(on_display_lost, nullptr);
  return true;
}

void app_close_window(void) {
  qv_window_set_display_lost_hook(nullptr, nullptr);
  qv_engine_set_host(nullptr);
  qv_window_shutdown();
}

// >>start-up
int app_main(int argc, char** argv) {
  const double program_start = qv_time_now();
  // Ctrl+C and SIGTERM become a quit request that app_frame polls: the frame
  // in progress ends and everything shuts down in order, so nothing is lost.
  qv_platform_install_quit_signals();

  char error[APP_ERROR_CAP];
  if (!parse_command_line(argc, argv, &g_options, error, sizeof error)) {
    fprintf(stderr, "%s\n", error);
    return 2;
  }
  if (g_options.help) {
    fputs(command_line_usage(), stdout);
    return 0;
  }
  if (g_options.input_script[0]) {
    char script_error[256];
    if (!input_script_load(&g_script, g_options.input_script, script_error, sizeof script_error)) {
      fprintf(stderr, "%s\n", script_error);
      return 2;
    }
    g_script_loaded = true;
  }
  if (g_options.save_root[0] && !game_storage_set_root_override(g_options.save_root, error, sizeof error)) {
    fprintf(stderr, "%s\n", error);
    return 2;
  }
  char replay_error[640];
  if (!replay_prepare(&g_options, replay_error, sizeof replay_error)) {
    fprintf(stderr, "%s\n", replay_error);
    return 2;
  }
  char save_folder[GAME_STORAGE_PATH_CAP];
  game_storage_resolve_root(save_folder, sizeof save_folder, nullptr, 0);  // announces a relative root now
  if (g_options.log_level >= 0) qv_log_set_level(g_options.log_level);
  qv_engine_config config = {.app_name = kAppName};
  if (qv_engine_init(&config) != QV_ENGINE_OK) return 1;
  if (!app_open_window(&g_options)) {
    qv_engine_shutdown();
    return 1;
  }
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
  l10n_init(l10n_builtin_table());
  settings_set_language_applier(l10n_settings_applier, nullptr);
  app_fonts_init();
  qv_material_store_init(kMaxMaterials);
  qv_text_renderer_init();
  game_app_register_documents();
  replay_install_clocks();
  // A loaded save pays for the time away (the welcome-back card).
  game_runtime_set_time_away_pays(true);
  // The autosave's write and sync do not stall a frame: the save's own I/O
  // thread does them (the headless runner keeps them in the frame).
  game_save_set_background_writes(true);
  if (!app_render_prepare()) {
    fprintf(stderr, "failed to prepare game render resources\n");
    g_exit_status = 1;
  }
  if (screens_ui_init()) {
    const uint32_t fonts[3] = {app_fonts()->body, app_fonts()->mono, app_fonts()->scene};
    screens_set_fonts(fonts);
  }
  game_boot(&g_options);
  // The navigator's start screen: here.
  if (g_exit_status == 0 && !app_render_init()) {
    fprintf(stderr, "failed to initialize game render pipeline\n");
    g_exit_status = 1;
  }
  // A scripted run with fixed steps or a capture looks alike on any machine:
  // full quality unless asked otherwise.
  bool alike = g_options.fixed_dt > 0.0f || g_options.capture;
  app_render_set_quality(g_options.quality >= 0 || !alike ? g_options.quality : 0);
  if (g_exit_status != 0) {
    app_shutdown();
    replay_finish();
    return g_exit_status;
  }
  frame_stats_reset();
  frame_stats_program_start(program_start);
  qv_frame_state()->target_frame_time = 0.0f;  // the swap interval paces frames
  qv_frame_state()->fixed_dt = g_options.fixed_dt;
  qv_engine_run(app_frame);
  if (g_options.frame_stats_path[0] &&
      !frame_stats_write(g_options.frame_stats_path, game_render_gpu_ms("scene"), game_render_gpu_ms("postfx"),
                         game_render_gpu_ms("ui")))
    g_exit_status = 1;
  app_shutdown();
  if (replay_finish() != 0) g_exit_status = 1;
  return g_exit_status;
}

// >>frame
void app_frame(double total_time) {
  (void)total_time;
  replay_frame_begin();
  GameApp* app = game_app();
  frame_stats_frame_start(qv_time_now(), app->started);
  qv_frame_arena_reset();
  qv_window_poll_events();
  if (g_script_loaded && app->started) run_input_script();
  replay_frame_input(app->started);
  qv_input_begin_frame();
  game_input_snapshot(&g_input, (int32_t)g_qv_window.framebuffer_width, (int32_t)g_qv_window.framebuffer_height);
  bool bridge_active = platform_state() == PLATFORM_STATE_READY;
  platform_pump_events();
  // A gesture lets the platform start play and audio start.
  if (g_input.any_input && bridge_active) {
    platform_note_first_input();
    game_audio_note_user_gesture();
  }
  if (g_input.escape_pressed && app->started) game_nav_back();
  if (qv_platform_quit_requested()) qv_engine_request_quit();
  if (qv_window_should_close()) qv_engine_request_quit();
  qv_resource_poll();
  qv_material_refresh_all();
  game_view_compute(&app->view, g_input.framebuffer_width, g_input.framebuffer_height);
  game_boot_poll(&g_options);
  app_render_scene_setup(app);
  bool ready = app->started && app_render_scene_ready(app);
  platform_progress(game_boot_progress());
  // Play runs while the game is ready and its screen is on top (the
  // navigator joins here); a modal or an undrawn scene stops it.
  if (platform_state() == PLATFORM_STATE_READY) platform_update_play(ready, g_input.any_input);
  game_frame(app, &g_input, qv_frame_state()->dt, g_options.disable_autosave);
  if (app->started) {
    game_audio_set_focus(g_qv_window.focused);
    game_audio_frame();
  }
  if (frame_step_holds_rendering()) {
    game_check_reset(app);
    replay_frame_end(app->started, false);
    return;
  }
  int drawing = replay_frame_drawing();
  bool drawn = false;
  if (drawing == REPLAY_LAYOUT_ONLY) {
    // A replay without drawing: the interface still decides what is hit.
    app_render_interface_layout(app, &g_input);
    game_check_reset(app);
  } else {
    drawn = present_frame(app, drawing == REPLAY_DRAW);
  }
  if (ready) {
    if (drawn) frame_stats_scene_shown(qv_time_now());
    // The first frame the player sees ends loading for the platform; both
    // calls act only once.
    platform_loading_finished();
    platform_gameplay_ready();
  }
  replay_frame_end(app->started, drawn);
}
