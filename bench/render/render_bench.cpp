// Render toolkit costs beside their floors, measured in the same run.
//
// MeshSubmit/7000: 7000 cubes in four runs over two materials of the same
// state (five draws with the chunk split) submitted through the mesh
// renderer into a 1280 x 720 target, against MeshSubmitFloor/7000:
// the same cubes with the same instance bytes drawn by raw graphics calls
// (one upload, one pipeline, one instanced draw). Every iteration ends with a
// one-pixel read-back so the GPU work is inside the timing. Needs a display
// (xvfb-run -a); without one the GL cases are skipped.
//
// SortDrawItems/7022: the radix sort of 7022 draw items with scene-like keys
// against std::stable_sort of the same items.
#include <benchmark/benchmark.h>
#include <string.h>


#include <algorithm>
#include <random>
#include <vector>

#include "bench/gl_window.h"
#include "engine/core/hash.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"

namespace {

// The instance rows are the top three rows of the world matrix, each with its translation in the
// fourth component, so one dot product per row transforms the point. No view or projection
// follows: world x and y are used directly as clip coordinates, which is why the scene places its
// cubes between -0.95 and 0.95. The locations must agree with the material's attributes (0 and 2)
// and with the floor's instance layout (4 to 7).
const char* const kVs = R"(
layout(location = 0) in vec3 a_position;
layout(location = 2) in vec4 a_color;
layout(location = 4) in vec4 i_row0;
layout(location = 5) in vec4 i_row1;
layout(location = 6) in vec4 i_row2;
layout(location = 7) in vec4 i_color;
out vec4 v_color;
void main() {
  vec4 p = vec4(a_position, 1.0);
  gl_Position = vec4(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p) * 0.1, 1.0);
  v_color = a_color * i_color;
}
)";
const char* const kFs = R"(
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";

// The count fills a 100 x 70 grid and splits into four equal runs of 1750; a new value needs the
// grid arithmetic in scene() changed as well.
constexpr uint32_t kCubes = 7000;
// Three rows of four floats take 48 bytes, the packed colour 4 and the padding 4, which makes 56.
// The floor's byte writer, its vertex layout and its buffer size all depend on this sum.
constexpr uint32_t kStride = 56;  // instance kind 1

// Appends the float's own bytes in host order, so the result can go to the GPU as it is.
void put_f32(std::vector<uint8_t>& b, float f) {
  uint8_t t[4];
  memcpy(t, &f, 4);
  b.insert(b.end(), t, t + 4);
}

// The scene of the GL cases, built once per process.
struct Scene {
  bool ok = false;
  bool tried = false;
  qv_render_target target{};
  qv_mesh cube{};
  qv_material_handle materials[2] = {0, 0};
  std::vector<qv_draw_item> items;
  // Floor: the renderer's pipeline inputs rebuilt by hand.
  qv_pipeline floor_pipeline{};
  // Holds room for kCubes instances and is refilled from floor_bytes in every floor iteration.
  qv_buffer floor_instances{};
  std::vector<uint8_t> floor_bytes;
};

Scene& scene() {
  static Scene s;
  if (s.tried) return s;
  s.tried = true;
  if (!bench_gl_window()) return s;
  qv_log_set_level(QV_LOG_WARN);
  qv_gfx_desc limits = {48, 28, 256, 64, 128, 24};
  if (!qv_gfx_init(&limits)) return s;
  qv_gfx_set_framebuffer_size(1280, 720);
  qv_render_target_desc rd = {};
  rd.width = 1280;
  rd.height = 720;
  rd.color_format = QV_PIXEL_FORMAT_RGBA8;
  rd.depth_mode = QV_DEPTH_MODE_RENDERBUFFER;
  rd.depth_format = QV_PIXEL_FORMAT_DEPTH24;
  s.target = qv_gfx_make_render_target(&rd);

  qv_resource_init();
  uint32_t pack = qv_pack_id("bench");
  qv_resource_mount_virtual(pack, 100);
  qv_shader_desc vs = {QV_SHADER_VERTEX, kVs, "bench_vs"}, fs = {QV_SHADER_FRAGMENT, kFs, "bench_fs"};
  qv_shader v = qv_gfx_make_shader(&vs), f = qv_gfx_make_shader(&fs);
  qv_resource_register(pack, qv_resource_id("bench/cube.vert"), QV_RESOURCE_SHADER, v.id);
  qv_resource_register(pack, qv_resource_id("bench/cube.frag"), QV_RESOURCE_SHADER, f.id);

  // A unit cube (-0.5 ... 0.5): position f32 x 3 and an RGBA8 colour.
  std::vector<uint8_t> blob(48, 0);
  memcpy(blob.data(), "MESH", 4);
  blob[4] = 2;
  blob[6] = 2;  // streams
  blob[7] = 1;  // u16 indices
  auto put32 = [&](size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) blob[at + i] = (uint8_t)(x >> (8 * i));
  };
  put32(8, 8);
  put32(12, 36);
  put32(16, 8 * 16);
  put32(20, 36 * 2);
  std::vector<uint8_t> streams(16, 0);
  uint32_t hp = qv_hash32_str("position"), hc = qv_hash32_str("color");
  memcpy(&streams[0], &hp, 4);
  streams[4] = 5;
  streams[5] = 3;
  memcpy(&streams[8], &hc, 4);
  streams[12] = 0;
  streams[13] = 4;
  streams[14] = 1;
  blob.insert(blob.end(), streams.begin(), streams.end());
  for (int k = 0; k < 8; ++k) {
    put_f32(blob, k & 1 ? 0.5f : -0.5f);
    put_f32(blob, k & 2 ? 0.5f : -0.5f);
    put_f32(blob, k & 4 ? 0.5f : -0.5f);
    const uint8_t c[4] = {(uint8_t)(120 + 16 * k), 200, 160, 255};
    blob.insert(blob.end(), c, c + 4);
  }
  const uint16_t faces[36] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                              2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  for (uint16_t i : faces) {
    blob.push_back((uint8_t)i);
    blob.push_back((uint8_t)(i >> 8));
  }
  s.cube = qv_mesh{qv_gfx_activate_mesh(blob.data(), (uint32_t)blob.size())};
  if (!s.cube.id) return s;

  qv_material_store_init(26);
  for (int m = 0; m < 2; ++m) {
    qv_material_desc d = {};
    d.vertex_shader = qv_resource_id("bench/cube.vert");
    d.fragment_shader = qv_resource_id("bench/cube.frag");
    d.attributes[0] = {"position", 0};
    d.attributes[1] = {"color", 2};
    d.attribute_count = 2;
    d.depth_test = 1;
    d.depth_write = 1;
    d.cull_mode = QV_CULL_BACK;  // the same state as the floor: the two differ by name only
    d.instance_kind = QV_INSTANCE_KIND_MATRIX_RGBA8;
    d.label = m == 0 ? "bench_a" : "bench_b";
    s.materials[m] = qv_material_create(&d);
  }
  qv_resource_poll();
  qv_material_refresh_all();
  qv_entities_init(7022);
  qv_render_stores_init(7022);
  if (qv_mesh_renderer_init(4096, 64) != QV_MESH_RENDERER_OK) return s;

  // 100 x 70 cubes over the target; four runs of 1750 (materials a, b, a, b).
  for (uint32_t i = 0; i < kCubes; ++i) {
    qv_entity e = qv_entity_create();
    qv_transform_add(e);
    float x = -0.95f + 1.9f * (float)(i % 100) / 99.0f, y = -0.9f + 1.8f * (float)(i / 100) / 69.0f;
    qv_transform_set_position(e, x, y, 0.0f);
    qv_transform_set_rotation(e, 0.3f, 0.2f * (float)(i % 7), 0.1f, 1.0f);
    qv_transform_set_scale(e, 0.016f, 0.022f, 0.016f);
    qv_mesh_component_add(e);
    *qv_mesh_component_ref(e) = s.cube.id;
    uint32_t run = i / (kCubes / 4);
    qv_material_component_add(e);
    *qv_material_component_ref(e) = s.materials[run & 1];
    qv_drawable_add(e);
    qv_drawable_set_color(e, 0.4f + 0.6f * (float)(i % 3) / 2.0f, 0.8f, 1.0f, 1.0f);
    s.items.push_back(qv_draw_item{0, e, run});
  }
  qv_transform_update_all();

  // The floor's instance bytes: the same layout, written once.
  for (const qv_draw_item& it : s.items) {
    const float* w = qv_transform_world(it.entity);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) put_f32(s.floor_bytes, w[c * 4 + r]);
    uint32_t packed = qv_drawable_rgba8(it.entity);
    const uint8_t* p = (const uint8_t*)&packed;
    s.floor_bytes.insert(s.floor_bytes.end(), p, p + 4);
    s.floor_bytes.insert(s.floor_bytes.end(), 4, 0);
  }
  qv_pipeline_desc pd = {};
  pd.vertex_shader = v;
  pd.fragment_shader = f;
  pd.layout = qv_mesh_vertex_layout(qv_gfx_get_mesh(s.cube), qv_material_get(s.materials[0]));
  for (uint8_t k = 0; k < 3; ++k) pd.instance_layout.attrs[k] = {(uint8_t)(4 + k), QV_VERTEX_FLOAT4, (uint16_t)(16 * k)};
  pd.instance_layout.attrs[3] = {7, QV_VERTEX_UBYTE4N, 48};
  pd.instance_layout.attr_count = 4;
  pd.instance_layout.stride = kStride;
  pd.depth_test = pd.depth_write = true;
  pd.cull_mode = QV_CULL_BACK;
  pd.label = "bench_floor";
  s.floor_pipeline = qv_gfx_make_pipeline(&pd);
  qv_buffer_desc bd = {QV_BUFFER_VERTEX, QV_USAGE_STREAM, nullptr, kCubes * kStride, QV_INDEX_NONE, "bench_floor"};
  s.floor_instances = qv_gfx_make_buffer(&bd);
  s.ok = s.floor_pipeline.id && s.floor_instances.id;
  return s;
}

// Wraps one draw callback in a complete frame, so both GL benchmarks pay the same cost for the
// pass, the clear and the read-back and differ only in the callback.
template <typename Draw>
void frame(Scene& s, Draw draw) {
  qv_gfx_begin_frame();
  qv_pass_desc pass = {s.target, {0.9f, 0.88f, 0.82f, 1.0f}, 1.0f};
  qv_gfx_begin_pass(&pass);
  draw();
  uint8_t px[4];
  // Read while the pass is still open, so the pixel comes from the target just drawn.
  qv_gfx_read_pixels(0, 0, 1, 1, px, sizeof px);  // waits for the GPU
  qv_gfx_end_pass();
  qv_gfx_end_frame();
  benchmark::DoNotOptimize(px[0]);
}

void BM_MeshSubmit(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no GL context (run under xvfb-run -a)");
    return;
  }
  // Must not exceed kCubes, since n is used as the length of s.items without a check.
  uint32_t n = (uint32_t)state.range(0);
  for (auto _ : state) frame(s, [&] { qv_mesh_renderer_submit(s.items.data(), n); });
  state.counters["draws"] = qv_mesh_renderer_stats().draws;
  state.SetItemsProcessed(state.iterations() * n);
}
// Wall time is reported because the thread may spend part of the frame waiting for the GPU, which
// CPU time would not show.
BENCHMARK(BM_MeshSubmit)->Arg(kCubes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MeshSubmitFloor(benchmark::State& state) {
  Scene& s = scene();
  if (!s.ok) {
    state.SkipWithError("no GL context (run under xvfb-run -a)");
    return;
  }
  uint32_t n = (uint32_t)state.range(0);
  // Looked up once outside the loop, so the timed part holds only the upload, the binds and the
  // draw.
  const qv_mesh_info* mesh = qv_gfx_get_mesh(s.cube);
  for (auto _ : state)
    frame(s, [&] {
      // The bytes never change, but they are uploaded in every iteration so that the floor
      // includes the cost of moving the instance data.
      qv_gfx_update_buffer(s.floor_instances, s.floor_bytes.data(), n * kStride);
      qv_gfx_bind_pipeline(s.floor_pipeline);
      qv_gfx_bind_vertex_buffer(mesh->vertex_buffer);
      qv_gfx_bind_index_buffer(mesh->index_buffer);
      qv_gfx_bind_instance_buffer(s.floor_instances);
      qv_gfx_set_instance_offset(0);
      qv_gfx_draw_indexed_instanced(0, mesh->index_count, mesh->vertex_count, n);
    });
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_MeshSubmitFloor)->Arg(kCubes)->Unit(benchmark::kMillisecond)->UseRealTime();

// >>sort
// Scene-like keys: material << 32 | mesh for most items, depth keys for a
// blended tail; ties in plenty.
std::vector<qv_draw_item> sort_input(uint32_t n) {
  // The fixed seed gives both sort benchmarks the same items.
  std::mt19937_64 rng(7022);
  std::vector<qv_draw_item> items(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint64_t key = i < n * 9 / 10 ? (uint64_t)(rng() % 26 + 1) << 32 | (rng() % 128 + 1)
                                  : (uint64_t)1 << 63 | (rng() & 0xFFFFFFFFull);
    items[i] = qv_draw_item{key, i + 1, (uint32_t)(key >> 32)};
  }
  return items;
}

void BM_SortDrawItems(benchmark::State& state) {
  uint32_t n = (uint32_t)state.range(0);
  const std::vector<qv_draw_item> input = sort_input(n);
  // Allocated once, outside the timed loop, and reused by each iteration.
  std::vector<qv_draw_item> items(n), scratch(n);
  for (auto _ : state) {
    // Restores the unsorted order, as otherwise later iterations would sort sorted data. The copy
    // is timed, but the std::stable_sort benchmark below pays for it too.
    items = input;
    qv_sort_draw_items(items.data(), n, scratch.data());
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortDrawItems)->Arg(7022);

void BM_SortDrawItemsStdStableSort(benchmark::State& state) {
  uint32_t n = (uint32_t)state.range(0);
  const std::vector<qv_draw_item> input = sort_input(n);
  std::vector<qv_draw_item> items(n);
  for (auto _ : state) {
    items = input;
    // Compares the key alone, so items with equal keys keep their input order.
    std::stable_sort(items.begin(), items.end(),
                     [](const qv_draw_item& a, const qv_draw_item& b) { return a.sort_key < b.sort_key; });
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SortDrawItemsStdStableSort)->Arg(7022);

}  // namespace
