// GL benchmarks of the people (llvmpipe under xvfb-run -a, a 1280x720
// target, each frame waited for with a one-pixel read-back):
// PeopleGpu/1024: 1024 walking people of the standard body through people
// rendering - their items, the mesh renderer, the walker material with the
// real skin and soft shaders reading the bones texture.
// PeopleGpuFloor/1024: the floor beside it in the same run - the same 1024
// skinned figures (same mesh, shaders, bones and instance bytes) drawn with
// raw graphics calls in one instanced draw.
// Each case sets up its own hidden window and gives the graphics layer back
// at the end; without a display both report an error and measure nothing.
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <string.h>


#include <string>
#include <vector>

#include "bench/gl_window.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "game/records/gameplay_types.h"
#include "game/render/people_render.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/people_meshes.h"

namespace {

// Each pair is the mesh generator's figure name and the resource path its mesh is published under.
// The order matters: entry 0 is the mesh the floor draws and the triangle counter reads, and entry
// 17 is handed to the reticle.
const char* const kFigures[][2] = {
    {"body_standard", "assets/meshes/people_v3_standard_runtime_v003"},
    {"body_round", "assets/meshes/people_v3_round_runtime_v001"},
    {"body_kid", "assets/meshes/people_v3_kid_runtime_v001"},
    {"rich_broker", "assets/meshes/people_v3_rich_broker_runtime_v003"},
    {"rare_celebrity", "assets/meshes/people_v3_rare_celebrity_runtime_v004"},
    {"vip_tycoon", "assets/meshes/people_v3_vip_tycoon_runtime_v004"},
    {"clown", "assets/meshes/people_v3_clown_runtime_v001"},
    {"mime", "assets/meshes/people_v3_mime_runtime_v001"},
    {"scientist", "assets/meshes/people_v3_scientist_runtime_v001"},
    {"rich_effect", "assets/meshes/people_v3_rich_effect_runtime_v001"},
    {"rare_effect", "assets/meshes/people_v3_rare_effect_runtime_v001"},
    {"vip_effect", "assets/meshes/people_v3_vip_effect_runtime_v001"},
    {"boss", "assets/meshes/people_v3_boss_runtime_v005"},
    {"mayor", "assets/meshes/people_v3_mayor_runtime_v001"},
    {"mayor_hat_white", "assets/meshes/mayor_hat_white"},
    {"mayor_hat_gray", "assets/meshes/mayor_hat_gray"},
    {"mayor_sash_dark", "assets/meshes/mayor_sash_dark"},
    {"body_standard", "assets/meshes/stop_sign_quad"},  // any mesh will do for the reticle here
};

// Joins the files in the order given into one source text. A file that cannot be opened makes the
// whole result empty, which publish_shader turns into a failed start.
std::string shader_text(std::initializer_list<const char*> files) {
  std::string s;
  for (const char* name : files) {
    std::string path = std::string(PEOPLE_BENCH_SHADER_DIR) + "/" + name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return "";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    // The newline keeps the last line of one file from running into the first line of the next,
    // which would break a preprocessor directive there.
    s += "\n";
  }
  return s;
}

struct Gpu {
  bool renderer;  // the mesh renderer was started
  qv_render_target target;
  qv_buffer globals, lighting, floor_instances;
  qv_pipeline floor_pipeline;
  qv_shader skin_vs, soft_fs;
  qv_texture tooth;
  std::vector<uint32_t> meshes;
  std::vector<qv_draw_item> items;
  // 64 bytes for each item: three rows of the world matrix, then the drawable's vec4. 1024 items
  // make 65,536 bytes.
  std::vector<uint8_t> floor_bytes;
  GameWorld world;
};

uint32_t pack() { return qv_pack_id("people_gpu_bench"); }

// Succeeds only if the source is not empty, the shader got a non-zero id and the registration
// returned 0. The shader is written to out before the registration, so the floor pipeline can use
// the same one as the materials.
bool publish_shader(const char* path, uint32_t stage, const std::string& text, qv_shader* out) {
  if (text.empty()) return false;
  qv_shader_desc d = {stage, text.c_str(), path};
  *out = qv_gfx_make_shader(&d);
  return out->id && qv_resource_register(pack(), qv_resource_id(path), QV_RESOURCE_SHADER, out->id) == 0;
}

void put_f32(std::vector<uint8_t>& b, float v) {
  uint8_t p[4];
  memcpy(p, &v, 4);
  b.insert(b.end(), p, p + 4);
}

bool start(Gpu& s, int people) {
  if (qv_gfx_initialized() || !bench_gl_window()) return false;
  qv_log_set_level(QV_LOG_WARN);
  qv_gfx_desc limits = {48, 28, 256, 64, 128, 24};
  if (!qv_gfx_init(&limits)) return false;
  qv_gfx_register_uniform_block("Globals", 0);
  qv_gfx_register_uniform_block("Lighting", 1);
  qv_gfx_register_uniform_block("Shadow", 2);
  qv_gfx_set_framebuffer_size(1280, 720);
  qv_render_target_desc rd = {};
  rd.width = 1280;
  rd.height = 720;
  rd.color_format = QV_PIXEL_FORMAT_RGBA8;
  rd.depth_mode = QV_DEPTH_MODE_RENDERBUFFER;
  rd.depth_format = QV_PIXEL_FORMAT_DEPTH24;
  s.target = qv_gfx_make_render_target(&rd);
  qv_resource_init();
  qv_resource_mount_virtual(pack(), 100);
  qv_material_store_init(32);
  qv_entities_init(7022);
  qv_render_stores_init(7022);
  if (qv_mesh_renderer_init(4096, 64) != QV_MESH_RENDERER_OK) return false;
  s.renderer = true;

  // The real walker shaders, assembled as the pack tool assembles them.
  qv_shader effect_vs, effect_fs, tex_vs, reticle_fs;
  bool ok =
      publish_shader("s/skin.vert", QV_SHADER_VERTEX, shader_text({"scene_common.glsl", "walker_skin.glsl", "walker_body_skin.vert"}), &s.skin_vs) &&
      publish_shader("s/soft.frag", QV_SHADER_FRAGMENT, shader_text({"scene_common.glsl", "walker_body_soft.frag"}), &s.soft_fs) &&
      publish_shader("s/effect.vert", QV_SHADER_VERTEX, shader_text({"scene_common.glsl", "walker_skin.glsl", "walker_tier_effect.vert"}), &effect_vs) &&
      publish_shader("s/effect.frag", QV_SHADER_FRAGMENT, shader_text({"scene_common.glsl", "walker_tier_effect.frag"}), &effect_fs) &&
      publish_shader("s/tex.vert", QV_SHADER_VERTEX, shader_text({"scene_common.glsl", "scene_instance.glsl", "mesh_tex.vert"}), &tex_vs) &&
      publish_shader("s/reticle.frag", QV_SHADER_FRAGMENT, shader_text({"scene_common.glsl", "marked_reticle.frag"}), &reticle_fs);
  if (!ok) return false;
  const uint8_t grey[16] = {200, 200, 200, 255, 180, 180, 180, 255, 190, 190, 190, 255, 210, 210, 210, 255};
  qv_texture_desc td = {};
  td.width = td.height = 2;
  td.data = grey;
  td.format = QV_PIXEL_FORMAT_RGBA8;
  s.tooth = qv_gfx_make_texture(&td);
  qv_resource_register(pack(), qv_resource_id("assets/textures/graphite_tooth"), QV_RESOURCE_TEXTURE, s.tooth.id);
  for (const auto& f : kFigures) {
    qvpack_gen_mesh g = {};
    if (!qvpack_gen_people_mesh(f[0], &g)) return false;
    qvpack_mesh_desc d;
    qvpack_gen_mesh_desc(&g, QVPACK_INDEX_AUTO, &d);
    qvpack_buf blob = {};
    char err[128];
    bool written = qvpack_write_mesh(&d, &blob, err, sizeof err);
    qvpack_gen_mesh_free(&g);
    if (!written) return false;
    s.meshes.push_back(qv_gfx_activate_mesh(blob.data, (uint32_t)blob.size));
    qvpack_buf_free(&blob);
    qv_resource_register(pack(), qv_resource_id(f[1]), QV_RESOURCE_MESH, s.meshes.back());
  }
  if (!people_render_init(qv_resource_id("s/skin.vert"), qv_resource_id("s/soft.frag"), qv_resource_id("s/effect.vert"),
                          qv_resource_id("s/effect.frag")) ||
      !people_render_init_reticle(qv_resource_id("s/tex.vert"), qv_resource_id("s/reticle.frag"),
                                  qv_resource_id(kFigures[17][1])))
    return false;
  people_render_set_meshes();
  qv_resource_poll();
  qv_material_refresh_all();
  if (!people_render_ready()) return false;

  // Camera: above and in front of a 32 x 32 grid of walkers.
  const float view[16] = {1, 0, 0, 0, 0, 0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0.5f, -16.0f, 1};
  const float ps = 1.0f / tanf(0.5f), aspect = 1280.0f / 720.0f;
  const float proj[16] = {ps / aspect, 0, 0, 0, 0, ps, 0, 0, 0, 0, -1.01f, -1, 0, 0, -0.402f, 0};
  float globals[64] = {};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) globals[c * 4 + r] += proj[k * 4 + r] * view[c * 4 + k];
  memcpy(globals + 16, view, sizeof view);
  memcpy(globals + 32, proj, sizeof proj);
  const float lighting[24] = {0.5f, 0.7f, 0.5f, 0, 0, 1, 0, 0, 1.0f, 0.98f, 0.95f, 0.73f,
                              0.55f, 0.68f, 1.0f, 0.3f, 0.78f, 0.6f, 0.42f, 0.3f, 0.92f, 0.94f, 1.0f, 0.18f};
  qv_buffer_desc gb = {QV_BUFFER_UNIFORM, QV_USAGE_DYNAMIC, globals, sizeof globals, 0, "bench_globals"};
  qv_buffer_desc lb = {QV_BUFFER_UNIFORM, QV_USAGE_DYNAMIC, lighting, sizeof lighting, 0, "bench_lighting"};
  s.globals = qv_gfx_make_buffer(&gb);
  s.lighting = qv_gfx_make_buffer(&lb);

  // 1024 walking people of the standard body, normal tier: bodies only.
  memset(&s.world, 0, sizeof s.world);
  s.world.running = false;
  s.world.boss.act = -1;
  CrowdPeople& p = s.world.people;
  for (int i = 0; i < people; ++i) {
    p.stable_id[i] = 1 + (uint64_t)i;
    p.phase[i] = PHASE_WANDER;
    p.gait[i] = 0.41f * (float)i;
    p.walk_speed[i] = 1.0f;
    p.size[i] = 1.0f;
    p.scale2[i] = 1.0f;
    p.x[i] = ((float)(i % 32) - 15.5f) * 0.5f;
    p.z[i] = ((float)(i / 32) - 15.5f) * 0.5f;
    p.yaw[i] = 0.2f * (float)i;
  }
  s.world.person_count = people;
  PeopleFrame pf = {};
  pf.draw_people = true;
  pf.game_time = 1.0f;
  pf.view = view;
  people_render_update(&s.world, &pf);
  s.items.resize(8192);
  uint32_t n = 0;
  people_render_add_items(&s.world, s.items.data(), &n, (uint32_t)s.items.size());
  s.items.resize(n);
  qv_transform_update_all();

  // The floor: the same instance bytes, pipeline and textures by hand.
  for (const qv_draw_item& it : s.items) {
    const float* w = qv_transform_world(it.entity);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) put_f32(s.floor_bytes, w[c * 4 + r]);
    const float* v = qv_drawable_vec4(it.entity);
    for (int k = 0; k < 4; ++k) put_f32(s.floor_bytes, v[k]);
  }
  qv_material_handle body = people_render_material(PEOPLE_MAT_SKIN_PEOPLE_V3);
  qv_pipeline_desc pd = {};
  pd.vertex_shader = s.skin_vs;
  pd.fragment_shader = s.soft_fs;
  pd.layout = qv_mesh_vertex_layout(qv_gfx_get_mesh(qv_mesh{s.meshes[0]}), qv_material_get(body));
  for (uint8_t k = 0; k < 4; ++k) pd.instance_layout.attrs[k] = {(uint8_t)(4 + k), QV_VERTEX_FLOAT4, (uint16_t)(16 * k)};
  pd.instance_layout.attr_count = 4;
  pd.instance_layout.stride = 64;
  pd.depth_test = pd.depth_write = true;
  pd.cull_mode = QV_CULL_BACK;
  pd.label = "people_floor";
  s.floor_pipeline = qv_gfx_make_pipeline(&pd);
  qv_buffer_desc bd = {QV_BUFFER_VERTEX, QV_USAGE_STREAM, nullptr, (uint32_t)s.floor_bytes.size(), QV_INDEX_NONE,
                       "people_floor"};
  s.floor_instances = qv_gfx_make_buffer(&bd);
  return s.floor_pipeline.id && s.floor_instances.id && n == (uint32_t)people;
}

void stop(Gpu& s) {
  if (qv_gfx_initialized()) {
    people_render_shutdown();
    if (s.renderer) qv_mesh_renderer_shutdown();
    for (uint32_t m : s.meshes) qv_gfx_deactivate_mesh(m);
    if (s.floor_pipeline.id) qv_gfx_destroy_pipeline(s.floor_pipeline);
    if (s.floor_instances.id) qv_gfx_destroy_buffer(s.floor_instances);
    if (s.globals.id) qv_gfx_destroy_buffer(s.globals);
    if (s.lighting.id) qv_gfx_destroy_buffer(s.lighting);
    if (s.tooth.id) qv_gfx_destroy_texture(s.tooth);
    if (s.target.id) qv_gfx_destroy_render_target(s.target);
    if (qv_entities_initialized()) {
      qv_render_stores_shutdown();
      qv_entities_shutdown();
    }
    if (qv_material_store_initialized()) qv_material_store_shutdown();
    qv_resource_shutdown();
    qv_gfx_shutdown();
  }
}

// One timed frame around a given draw step. The target is cleared and the camera and lighting are
// bound before draw runs, so both cases pay the same fixed cost and differ only in what draw does.
template <typename Draw>
void frame(Gpu& s, Draw draw) {
  qv_gfx_begin_frame();
  qv_pass_desc pass = {s.target, {0.90f, 0.89f, 0.86f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&pass);
  qv_gfx_bind_uniform_buffer(s.globals, 0);
  qv_gfx_bind_uniform_buffer(s.lighting, 1);
  draw();
  uint8_t px[4];
  // Has to come before the pass ends, while the target is still bound. Without the wait the loop
  // would mostly time the queueing of commands.
  qv_gfx_read_pixels(0, 0, 1, 1, px, sizeof px);  // waits for the GPU
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  benchmark::DoNotOptimize(px[0]);
}

void BM_PeopleGpu(benchmark::State& state) {
  static Gpu s;
  // The static object keeps its old ids and lists after stop, and the library may call this
  // function several times while it settles the iteration count, so each call starts from a
  // cleared one.
  s = Gpu{};
  if (!start(s, (int)state.range(0))) {
    stop(s);
    state.SkipWithError("no GL context or people not ready (run under xvfb-run -a, --benchmark_filter=PeopleGpu)");
    return;
  }
  for (auto _ : state) frame(s, [&] { qv_mesh_renderer_submit(s.items.data(), (uint32_t)s.items.size()); });
  state.counters["draws"] = qv_mesh_renderer_stats().draws;
  // Counts each item as the standard body, which fits because start accepts only one item per
  // person. A mesh of 3000 indices would give 1000 triangles each and 1,024,000 for 1024 people.
  state.counters["triangles"] = (double)qv_gfx_get_mesh(qv_mesh{s.meshes[0]})->index_count / 3.0 * (double)s.items.size();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  stop(s);
}

void BM_PeopleGpuFloor(benchmark::State& state) {
  static Gpu s;
  s = Gpu{};
  if (!start(s, (int)state.range(0))) {
    stop(s);
    state.SkipWithError("no GL context or people not ready (run under xvfb-run -a, --benchmark_filter=PeopleGpu)");
    return;
  }
  // Looked up once, outside the timed loop; the pointer is used only until stop deactivates the
  // mesh.
  const qv_mesh_info* mesh = qv_gfx_get_mesh(qv_mesh{s.meshes[0]});
  const uint32_t n = (uint32_t)s.items.size();
  for (auto _ : state)
    frame(s, [&] {
      // Sent again in each frame although the bytes never change, so the floor includes the cost
      // of streaming its instance data.
      qv_gfx_update_buffer(s.floor_instances, s.floor_bytes.data(), (uint32_t)s.floor_bytes.size());
      qv_gfx_bind_pipeline(s.floor_pipeline);
      qv_gfx_bind_texture(people_render_bones_texture(), 0);
      // The integer is the texture slot the sampler reads, so it must equal the slot in the bind
      // call above it. It is set after the pipeline is bound because sampler uniforms belong to a
      // shader program.
      qv_gfx_set_uniform_int("u_bones", 0);
      qv_gfx_bind_texture(s.tooth, 1);
      qv_gfx_set_uniform_int("u_graphite_tooth", 1);
      qv_gfx_bind_vertex_buffer(mesh->vertex_buffer);
      qv_gfx_bind_index_buffer(mesh->index_buffer);
      qv_gfx_bind_instance_buffer(s.floor_instances);
      qv_gfx_set_instance_offset(0);
      qv_gfx_draw_indexed_instanced(0, mesh->index_count, mesh->vertex_count, n);
    });
  state.SetItemsProcessed(state.iterations() * state.range(0));
  stop(s);
}

}  // namespace

// Real time is used because the software rasteriser works on threads of its own, and the CPU time
// of the benchmark's thread would miss their work while it waits.
BENCHMARK(BM_PeopleGpu)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PeopleGpuFloor)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
