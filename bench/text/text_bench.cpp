// Text rendering costs, each beside its floor in the same run:
// - CPU: emitting 5000 already cached glyphs into the batch, against
//   writing the same 5000 × 288 vertex bytes;
// - GPU: a 1280 × 720 frame full of 14 px text (about 8000 glyphs) on the
//   GL backend, against one full-screen pass with a trivial shader, frame for
//   frame in turns and in wall-clock time; both wait for the GPU by reading
//   one pixel back.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "bench/gl_window.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"
#include "engine/render/material.h"
#include "engine/resource/resource.h"
#include "engine/text/font.h"
#include "engine/text/text_renderer.h"

#include "bench/support/paired.h"

namespace {

const float kWhite[4] = {1, 1, 1, 1};

// Gives the whole pack file, or an empty vector when it cannot be opened or comes up short on
// reading. TextWorld::start() takes empty as "no pack", so neither case needs an error of its own.
std::vector<uint8_t> read_pack() {
  std::vector<uint8_t> out;
  FILE* f = fopen(QV_BENCH_PACK_DIR "/game.qvpack", "rb");
  if (!f) return out;
  fseek(f, 0, SEEK_END);
  out.resize((size_t)ftell(f));
  fseek(f, 0, SEEK_SET);
  if (fread(out.data(), 1, out.size(), f) != out.size()) out.clear();
  fclose(f);
  return out;
}

// The engine side of a text world: packs, fonts, material, renderer.
struct TextWorld {
  qv_font font = 0;
  qv_material_handle material = 0;
  // Set on the last step of start(), once the font reports valid metrics; any earlier return
  // leaves it false.
  bool ok = false;

  // The backend has to be chosen before qv_gfx_init, and the type callbacks and stores have to be
  // in place before the pack is parsed and its resources are requested. A false return can leave
  // the world half started; the benchmarks call stop() in that case too.
  bool start(uint32_t backend) {
    qv_log_set_level(QV_LOG_WARN);
    qv_gfx_use_backend(backend);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    if (!qv_gfx_init(&d)) return false;
    qv_gfx_register_uniform_block("Globals", 0);
    qv_gfx_set_framebuffer_size(1280, 720);
    qv_resource_init();
    qv_resource_set_budget(0.0f);
    qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, qv_gfx_activate_shader, qv_gfx_deactivate_shader);
    qv_font_init(2);
    qv_material_store_init(4);
    std::vector<uint8_t> pack = read_pack();
    uint32_t id = qv_pack_id("game");
    if (pack.empty() || qv_resource_mount(id, 100) != QV_RESOURCE_OK ||
        qv_resource_parse_pack(id, pack.data(), pack.size()) != QV_RESOURCE_OK)
      return false;
    qv_font_desc fd = {1024, 512, 256, 8, 256};
    font = qv_font_create(&fd);
    qv_font_add_resource(font, qv_resource_request(qv_resource_id("game/font_body"), QV_RESOURCE_FONT));
    qv_material_desc md = {};
    md.vertex_shader = qv_resource_id("assets/shaders/slug_text.vert");
    md.fragment_shader = qv_resource_id("assets/shaders/slug_text.frag");
    // One step of an 8-bit alpha channel, about 0.0039.
    md.uniforms[0] = {"u_alpha_cutoff", {1.0f / 255.0f, 0, 0, 0}};
    md.uniform_count = 1;
    md.blend_mode = QV_MATERIAL_BLEND_ALPHA;
    md.label = "text";
    material = qv_material_create(&md);
    // The material names its shaders by id only, so they are requested here by hand. The poll then
    // comes before the font update and the material refresh, which pick up what it delivered; the
    // order of these three matters.
    qv_resource_request(md.vertex_shader, QV_RESOURCE_SHADER);
    qv_resource_request(md.fragment_shader, QV_RESOURCE_SHADER);
    qv_resource_poll();
    qv_font_update();
    qv_material_refresh_all();
    qv_text_renderer_init();
    qv_text_set_font(font);
    qv_text_set_material(material);
    ok = qv_font_get_metrics(font).valid;
    return ok;
  }
  // Also runs after a start() that returned early, which is why the text renderer, brought up near
  // the end of start(), is asked whether it exists. Selecting GL again at the end matters after a
  // run on the null backend: code that calls qv_gfx_init without choosing a backend would
  // otherwise inherit it.
  void stop() {
    if (qv_text_renderer_initialized()) qv_text_renderer_shutdown();
    qv_material_store_shutdown();
    qv_font_shutdown();
    qv_resource_shutdown();
    qv_gfx_shutdown();
    qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  }
};

// One line of `glyphs` visible code points (spaces between words are extra).
const std::string& sample_text(size_t glyphs) {
  // Built on the first call and kept for the process, so `glyphs` counts only that first time; a
  // later call with another number gets the same string.
  static std::string s;
  if (!s.empty()) return s;
  const char* words[] = {"Трамвай", "идёт", "по", "кругу,", "the", "quick", "brown", "fox", "№", "42", "«да»", "—"};
  // Counts code points, not bytes, and is tested only between words, so the line ends on a whole
  // word. For 180: the twelve words hold 43 code points, four rounds give 172, then 7 and 4 more
  // make 183 in 50 words.
  size_t n = 0;
  for (size_t i = 0; n < glyphs; ++i) {
    const char* w = words[i % 12];
    s += w;
    s += ' ';
    // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: the three bytes of "№"
    // add 1, the eight of "идёт" add 4.
    for (const char* p = w; *p; ++p) n += ((uint8_t)*p & 0xC0) != 0x80;  // code points
  }
  return s;
}

// >>CPU
void BM_TextEmit5000CachedGlyphs(benchmark::State& state) {
  TextWorld w;
  // The null backend needs no window or GL context, so the timing stays on the processor's side of
  // text drawing.
  if (!w.start(QV_GFX_BACKEND_NULL)) {
    state.SkipWithError("text world did not start (game pack missing?)");
    w.stop();
    return;
  }
  // 5000 visible code points, Latin and Cyrillic.
  const char* pieces[] = {"Q", "u", "i", "c", "k", "Ё", "л", "к", "а", "№", "4", "2", "«", "»", "—", "g"};
  std::string text;
  // The same sixteen pieces over and over, so the one warm-up draw below meets every glyph the
  // timed loop will use.
  for (int i = 0; i < 5000; ++i) text += pieces[i % 16];
  const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  qv_gfx_begin_frame();
  qv_pass_desc pass = {};
  qv_gfx_begin_pass(&pass);
  qv_text_draw(text.data(), text.size(), m, 14.0f, kWhite, 0.0f, 0.0f);  // caches the glyphs
  qv_text_renderer_flush();
  // Read after the warm-up has been flushed, so its quads stay out of the counter.
  uint32_t before = qv_text_renderer_get_stats().quads_drawn;
  // Frame and pass are opened once outside the loop and are not timed. The flush belongs inside:
  // it empties the batch each round, so every iteration starts from the same state.
  for (auto _ : state) {
    qv_text_draw(text.data(), text.size(), m, 14.0f, kWhite, 0.0f, 0.0f);
    qv_text_renderer_flush();
  }
  // Quads of the timed rounds divided by their number. A value well under 5000 would mean that
  // glyphs were dropped and the time is not comparable with the floor.
  state.counters["quads_per_call"] =
      (double)(qv_text_renderer_get_stats().quads_drawn - before) / (double)state.iterations();
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  state.SetItemsProcessed(state.iterations() * 5000);
  w.stop();
}
BENCHMARK(BM_TextEmit5000CachedGlyphs)->Unit(benchmark::kMicrosecond);

// Floor: the vertex bytes of 5000 quads written straight.
void BM_TextEmitFloorWriteVertexBytes(benchmark::State& state) {
  // Four vertices to a quad, 20000 in all, allocated before timing starts.
  std::vector<qv_text_vertex> v(5000 * 4);
  qv_text_vertex proto = {};
  for (auto _ : state) {
    for (size_t i = 0; i < v.size(); ++i) {
      // A value that changes with each vertex keeps the copy from being a plain fill with one
      // constant.
      proto.position[0] = (float)i;
      v[i] = proto;
    }
    // Nothing reads the vector, so without these two barriers the compiler could drop the writes
    // and the floor would measure an empty loop.
    benchmark::DoNotOptimize(v.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}
BENCHMARK(BM_TextEmitFloorWriteVertexBytes)->Unit(benchmark::kMicrosecond);

// >>GPU
struct GpuScene {
  TextWorld world;
  qv_render_target target = {0};
  qv_buffer globals = {0};
  bool start() {
    if (!bench_gl_window() || !world.start(QV_GFX_BACKEND_GL)) return false;
    qv_render_target_desc rd = {};
    rd.width = 1280;
    rd.height = 720;
    rd.color_format = QV_PIXEL_FORMAT_RGBA8;
    target = qv_gfx_make_render_target(&rd);
    qv_buffer_desc u = {};
    u.type = QV_BUFFER_UNIFORM;
    u.usage = QV_USAGE_DYNAMIC;
    u.size = 256;
    globals = qv_gfx_make_buffer(&u);
    return target.id && globals.id;
  }
  void begin() {
    qv_gfx_begin_frame();
    qv_pass_desc pass = {};
    pass.target = target;
    pass.clear_color[3] = 1.0f;
    qv_gfx_begin_pass(&pass);
    float block[64] = {};
    block[0] = 2.0f / 1280.0f;
    block[5] = 2.0f / 720.0f;
    block[10] = -1.0f;
    block[12] = -1.0f;
    block[13] = -1.0f;
    block[15] = 1.0f;
    qv_gfx_update_buffer(globals, block, sizeof block);
    qv_gfx_bind_uniform_buffer(globals, 0);
  }
  void end() {
    uint8_t px[4];
    qv_gfx_read_pixels(0, 0, 1, 1, px, sizeof px);  // waits for the GPU
    qv_gfx_end_pass();
    qv_gfx_end_frame();
  }
};

// The floor's pipeline: a triangle covering the target, one texture fetch
// per pixel.
qv_pipeline make_floor_pipeline() {
  qv_shader_desc vs = {QV_SHADER_VERTEX,
                       "layout(location = 0) in vec2 p; out vec2 uv;\n"
                       "void main() { uv = p * 0.5 + 0.5; gl_Position = vec4(p, 0.0, 1.0); }\n",
                       "floor_vs"};
  qv_shader_desc fs = {QV_SHADER_FRAGMENT,
                       "uniform sampler2D u_curve_texture; in vec2 uv; out vec4 c;\n"
                       "void main() { c = texture(u_curve_texture, uv) + vec4(uv, 0.0, 1.0); }\n",
                       "floor_fs"};
  qv_pipeline_desc pd = {};
  pd.vertex_shader = qv_gfx_make_shader(&vs);
  pd.fragment_shader = qv_gfx_make_shader(&fs);
  pd.layout.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
  pd.layout.attr_count = 1;
  pd.layout.stride = 8;
  pd.label = "floor";
  return qv_gfx_make_pipeline(&pd);
}

// The screen of text and its floor, each one frame waited for.
struct TextScreen {
  GpuScene* scene;
  const std::string* text;
  float line;
  qv_pipeline floor;
  qv_buffer triangle;
};

void draw_text_screen(void* user) {
  TextScreen* t = (TextScreen*)user;
  t->scene->begin();
  for (int i = 0; i < 44; ++i) {
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4.0f, 720.0f - 14.0f - t->line * (float)i, 0, 1};
    qv_text_draw(t->text->data(), t->text->size(), m, 14.0f, kWhite, 0.0f, 0.0f);
  }
  qv_text_renderer_flush();
  t->scene->end();
}

void draw_floor_pass(void* user) {
  TextScreen* t = (TextScreen*)user;
  t->scene->begin();
  qv_gfx_bind_pipeline(t->floor);
  qv_gfx_bind_vertex_buffer(t->triangle);
  qv_gfx_bind_texture(qv_font_curve_texture(t->scene->world.font), 0);
  qv_gfx_set_uniform_int("u_curve_texture", 0);
  qv_gfx_draw(0, 3);
  t->scene->end();
}

// A screen of 14 px text and, round by round with it, the floor of one
// full-screen pass, in wall-clock time (bench/support/paired.h: case_ms,
// floor_ms, ratio, and the same in the process's CPU time).
void BM_TextGpuScreenOf14pxText(benchmark::State& state) {
  GpuScene scene;
  if (!scene.start()) {
    state.SkipWithError("no GL context (run under xvfb-run) or no game pack");
    scene.world.stop();
    return;
  }
  // 44 lines of about 180 glyphs: the screen full.
  qv_font_metrics fm = qv_font_get_metrics(scene.world.font);
  const float tri[6] = {-1, -1, 3, -1, -1, 3};
  qv_buffer_desc bd = {};
  bd.type = QV_BUFFER_VERTEX;
  bd.data = tri;
  bd.size = sizeof tri;
  TextScreen screen = {&scene, &sample_text(180), fm.line_height * 14.0f / fm.units_per_em, make_floor_pipeline(),
                       qv_gfx_make_buffer(&bd)};
  uint32_t before = qv_text_renderer_get_stats().quads_drawn;
  draw_text_screen(&screen);
  state.counters["glyph_quads"] = (double)(qv_text_renderer_get_stats().quads_drawn - before);
  bench_paired(state, {draw_text_screen, draw_floor_pass, &screen, 2, 3});
  scene.world.stop();
}
BENCHMARK(BM_TextGpuScreenOf14pxText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(120);

}  // namespace
