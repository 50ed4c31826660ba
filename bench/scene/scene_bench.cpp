// GL benchmarks of the game's scene (run them on their own under xvfb-run:
// lurrow-bench --benchmark_filter='SceneFrame|FloorClear'; llvmpipe, 1280x720).
// SceneFrame: one whole game frame of a new game - shadow pass, scene pass
// with the city, props, track, overhead line and tram - waited for with a
// one-pixel read-back (/1 through the ink pass, /0 straight into the window,
// /2 through a 2 x 2 supersampled ink image). FloorClearThreePasses: the
// floor beside it in the same run, a window clear and three chained
// full-screen passes, waited for the same way. Without a display both report
// an error and measure nothing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include "bench/gl_window.h"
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
  const qv_gfx_desc limits = {48, 64, 256, 64, 128, 24};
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
  game_events_init();
  game_app_install_events();
  game_app_register_documents();
  game_runtime_set_wall_clock(fixed_wall, nullptr);
  game_app_reset(&g_app);
  game_view_compute(&g_app.view, 1280, 720);
  game_app_build_state(&g_app, true, nullptr);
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

void BM_SceneFrame(benchmark::State& state) {
  if (!start()) {
    state.SkipWithError("needs a display and a run of its own: --benchmark_filter='SceneFrame|FloorClear'");
    return;
  }
  // Argument 1: through the ink pass (the game's default); 0: the scene
  // straight into the window; 2: through the ink pass on a 2 x 2
  // supersampled image (what a supersampling default would cost).
  postfx_ink_set_strength(float(state.range(0)));
  GameInput input = {};
  input.framebuffer_width = 1280;
  input.framebuffer_height = 720;
  uint32_t draws = 0, instances = 0;
  for (auto _ : state) {
    g_app.world.clock += 1.0f / 60.0f;
    if (!game_render_begin_frame(&g_renderer)) continue;
    game_render_frame(&g_renderer, &g_app, &input, true, true);
    qv_gfx_frame_stats s = qv_gfx_get_frame_stats();
    draws = s.draw_calls;
    instances = s.instances;
    finish();
    qv_gfx_end_frame();
    qv_window_swap_buffers();
  }
  state.counters["draw_calls"] = double(draws);
  state.counters["instances"] = double(instances);
}
BENCHMARK(BM_SceneFrame)->Arg(1)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FloorClearThreePasses(benchmark::State& state) {
  if (!start()) {
    state.SkipWithError("needs a display and a run of its own: --benchmark_filter='SceneFrame|FloorClear'");
    return;
  }
  for (auto _ : state) {
    if (!qv_gfx_begin_frame()) continue;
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
}
BENCHMARK(BM_FloorClearThreePasses)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
