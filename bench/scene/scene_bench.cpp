// GL benchmarks of the game's scene (llvmpipe at 1280x720; run them on
// their own under xvfb-run: lurrow-bench --benchmark_filter=Scene, about
// 15 s). One scene frame of a new game - shadow pass, scene pass with the
// city, props, track, overhead line, tram and people - is waited for with a
// one-pixel read-back; each case runs interleaved with its floor, round by
// round, in wall-clock time (bench/support/paired.h):
// SceneFrame/1 through the ink pass (the game's way), /0 straight into the
// window, /2 through a 2 x 2 supersampled ink image, each against the floor
// of a window clear and three chained full-screen passes waited for the same
// way; SceneInk: the frame through the ink pass against the same frame
// without it. FloorClearThreePasses: the floor alone, for the game's frames
// (scripts/frame-ratio.sh). LURROW_BENCH_SAVE=FOLDER draws the save in FOLDER
// (a copy: the game keeps its lock file there) instead of a new game. Without
// a display every case reports an error and measures nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "bench/bench_folder.h"
#include "bench/gl_window.h"
#include "bench/support/paired.h"
#include "engine/core/core.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "engine/window/window.h"
#include "game/events/game_events.h"
#include "game/render/game_renderer.h"
#include "game/render/postfx.h"
#include "game/runtime/game_app.h"
#include "game/save/storage.h"

namespace {

GameApp g_app;
GameRenderer g_renderer;
bool g_ready, g_tried;
qv_pipeline g_fullscreen;
qv_buffer g_triangle;

int64_t fixed_wall(void*) { return 1767225600000LL; }

const char* const kFullVs =
    "layout(location = 0) in vec2 position;\n"
    "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";
const char* const kFullFs =
    "out vec4 frag_color;\n"
    "void main() { frag_color = vec4(0.5 + 0.2 * sin(gl_FragCoord.x * 0.1), 0.5, 0.4, 0.5); }\n";

bool start() {
  if (g_tried) return g_ready;
  g_tried = true;
  const char* display = getenv("DISPLAY");
  if (!display || !display[0]) return false;
  // The toolkit's GL cases own the process's graphics once they ran:
  // measure the scene in a run of its own (--benchmark_filter=Scene|Floor).
  if (qv_gfx_initialized()) return false;
  qv_log_set_level(QV_LOG_WARN);
  if (!bench_gl_window()) return false;
  const qv_gfx_desc limits = {64, 64, 256, 64, 128, 24};
  if (!qv_gfx_init(&limits)) return false;
  qv_gfx_register_uniform_block("Globals", 0);
  qv_gfx_register_uniform_block("Lighting", 1);
  qv_gfx_register_uniform_block("Shadow", 2);
  qv_gfx_set_framebuffer_size(g_qv_window.framebuffer_width, g_qv_window.framebuffer_height);
  qv_resource_io_file_init();
  qv_resource_init();
  qv_resource_set_budget(0.0f);
  qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
  qv_resource_set_type_callbacks(QV_RESOURCE_MESH, qv_gfx_activate_mesh, qv_gfx_deactivate_mesh);
  qv_resource_set_type_callbacks(QV_RESOURCE_TEXTURE, qv_gfx_activate_texture, qv_gfx_deactivate_texture);
  qv_material_store_init(26);
  // LURROW_BENCH_SAVE: a save folder to draw instead of a new game (a copy:
  // the game takes its lock file there). Without it a new game keeps its
  // folder in the run's own temporary one, never the player's. Named before
  // the save system starts: it settles on its folder then.
  const char* save = getenv("LURROW_BENCH_SAVE");
  const bool new_game = !(save && save[0]);
  char err[256];
  if (!game_storage_set_root_override(new_game ? bench_folder("scene_bench_").c_str() : save, err, sizeof err))
    return false;
  game_events_init();
  game_app_install_events();
  game_app_register_documents();
  game_runtime_set_wall_clock(fixed_wall, nullptr);
  game_app_reset(&g_app);
  game_view_compute(&g_app.view, 1280, 720);
  game_app_build_state(&g_app, new_game, nullptr);
  g_app.started = true;
  if (!game_render_prepare_resources() || !game_render_init(&g_renderer)) return false;
  const uint32_t pack = qv_pack_id("game");
  qv_resource_mount(pack, 100);
  qv_resource_load_file(pack, QV_BENCH_GAME_PACK);
  if (!game_render_scene_setup(&g_app)) return false;
  for (int i = 0; i < 600 && !game_render_scene_ready(&g_renderer, &g_app); ++i) {
    qv_resource_poll();
    qv_material_refresh_all();
    qv_platform_sleep_ms(5);
  }
  // The floor's full-screen triangle.
  const qv_shader_desc vs = {QV_SHADER_VERTEX, kFullVs, "bench_full.vert"};
  const qv_shader_desc fs = {QV_SHADER_FRAGMENT, kFullFs, "bench_full.frag"};
  qv_pipeline_desc pd = {};
  pd.vertex_shader = qv_gfx_make_shader(&vs);
  pd.fragment_shader = qv_gfx_make_shader(&fs);
  pd.layout.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
  pd.layout.attr_count = 1;
  pd.layout.stride = 8;
  pd.blend_enabled = true;
  pd.blend_src = QV_BLEND_SRC_ALPHA;
  pd.blend_dst = QV_BLEND_ONE_MINUS_SRC_ALPHA;
  pd.label = "bench_full";
  g_fullscreen = qv_gfx_make_pipeline(&pd);
  const float tri[6] = {-1, -1, 3, -1, -1, 3};
  const qv_buffer_desc tb = {QV_BUFFER_VERTEX, QV_USAGE_STATIC, tri, sizeof tri, 0, "bench_triangle"};
  g_triangle = qv_gfx_make_buffer(&tb);
  g_ready = game_render_scene_ready(&g_renderer, &g_app) && g_fullscreen.id;
  return g_ready;
}

// Waits for the GPU: a one-pixel read-back of the window.
void finish() {
  uint8_t px[4];
  qv_gfx_read_pixels(0, 0, 1, 1, px, sizeof px);
  benchmark::DoNotOptimize(px[0]);
}

const char* const kNoStart = "needs a display and a run of its own: --benchmark_filter=Scene";

// One frame of the scene with the ink at `strength` (1 the game's ink, 0 none,
// 2 a supersampled ink image).
void scene_frame(float strength) {
  postfx_ink_set_strength(strength);
  GameInput input = {};
  input.framebuffer_width = 1280;
  input.framebuffer_height = 720;
  g_app.world.clock += 1.0f / 60.0f;
  if (!game_render_begin_frame(&g_renderer)) return;
  game_render_frame(&g_renderer, &g_app, &input, true, true);
  finish();
  qv_gfx_end_frame();
  qv_window_swap_buffers();
}

void frame_ink(void*) { scene_frame(1.0f); }
void frame_plain(void*) { scene_frame(0.0f); }
void frame_supersampled(void*) { scene_frame(2.0f); }

// The floor: a window clear and three chained full-screen passes.
void floor_clear_three_passes(void*) {
  if (!qv_gfx_begin_frame()) return;
  qv_pass_desc pass = {};
  pass.clear_color[0] = 0.9f, pass.clear_color[1] = 0.89f, pass.clear_color[2] = 0.86f, pass.clear_color[3] = 1;
  pass.clear_depth = 1.0f;
  qv_gfx_begin_pass(&pass);
  qv_gfx_bind_pipeline(g_fullscreen);
  qv_gfx_bind_vertex_buffer(g_triangle);
  for (int i = 0; i < 3; ++i) qv_gfx_draw(0, 3);
  finish();
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  qv_window_swap_buffers();
}

// On its own, for scripts/frame-ratio.sh: the floor beside the game's frames.
void BM_FloorClearThreePasses(benchmark::State& state) {
  if (!start()) {
    state.SkipWithError(kNoStart);
    return;
  }
  for (int i = 0; i < 10; ++i) floor_clear_three_passes(nullptr);
  for (auto _ : state) floor_clear_three_passes(nullptr);
}
BENCHMARK(BM_FloorClearThreePasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

void frame_counters(benchmark::State& state) {
  qv_gfx_frame_stats s = qv_gfx_get_frame_stats();
  state.counters["draw_calls"] = double(s.draw_calls);
  state.counters["instances"] = double(s.instances);
  state.counters["triangles"] = double(s.indices / 3);
}

void BM_SceneFrame(benchmark::State& state) {
  if (!start()) {
    state.SkipWithError(kNoStart);
    return;
  }
  void (*const frames[3])(void*) = {frame_plain, frame_ink, frame_supersampled};
  bench_paired(state, {frames[state.range(0)], floor_clear_three_passes, nullptr, 3, 2});
  frames[state.range(0)](nullptr);
  frame_counters(state);
}
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

// The ink pass's share of the frame: the same frame with and without it,
// interleaved (the ink target stays made while the ink is off).
void BM_SceneInk(benchmark::State& state) {
  if (!start()) {
    state.SkipWithError(kNoStart);
    return;
  }
  bench_paired(state, {frame_ink, frame_plain, nullptr, 3, 2});
}
BENCHMARK(BM_SceneInk)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

