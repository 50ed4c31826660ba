// PeopleUpdate/1024: people_render_update for 1024 people (walking,
// startled, knocked, carried in the drag chain, tied, queued; a quarter of
// them marked) on the GPU-less graphics backend: every pose built by the
// walker pose builder, the row values, vec4s and transforms of body, outfit,
// outline, reticle and shadow stamp, and the single crowd upload.
// PeopleUpdateOverrides/1024: the same with the crowd's pose overrides built
// first (crowd_pose_overrides_update) and served to the renderer.
// Each runs interleaved with its floor (bench/support/paired.h): copying 1024
// ready poses into the rows and writing the same transforms and vec4s
// through the stores, the least any such update does.
#include <benchmark/benchmark.h>

#include <math.h>
#include <string.h>

#include <vector>

#include "bench/support/paired.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "game/records/gameplay_types.h"
#include "game/render/people_render.h"
#include "game/systems/crowd_pose_overrides.h"
#include "game/systems/walker_pose.h"
#include "tools/qvpack/blob_writers.h"

namespace {

GameWorld g_world;
PoseOverrides g_overrides;
bool g_ready = false;
bool g_owned = false;  // this file set the graphics layer up
std::vector<uint32_t> g_meshes;

const char* const kMeshes[] = {
    "assets/meshes/people_v3_standard_runtime_v003", "assets/meshes/people_v3_round_runtime_v001",
    "assets/meshes/people_v3_kid_runtime_v001", "assets/meshes/people_v3_rich_broker_runtime_v003",
    "assets/meshes/people_v3_rare_celebrity_runtime_v004", "assets/meshes/people_v3_vip_tycoon_runtime_v004",
    "assets/meshes/people_v3_clown_runtime_v001", "assets/meshes/people_v3_mime_runtime_v001",
    "assets/meshes/people_v3_scientist_runtime_v001", "assets/meshes/people_v3_rich_effect_runtime_v001",
    "assets/meshes/people_v3_rare_effect_runtime_v001", "assets/meshes/people_v3_vip_effect_runtime_v001",
    "assets/meshes/people_v3_boss_runtime_v005", "assets/meshes/people_v3_mayor_runtime_v001",
    "assets/meshes/mayor_hat_white", "assets/meshes/mayor_hat_gray", "assets/meshes/mayor_sash_dark",
    "assets/meshes/stop_sign_quad"};

void publish(const char* path, uint8_t type, uint32_t value) {
  qv_resource_register(qv_pack_id("people_bench"), qv_resource_id(path), type, value);
}

// The people renderer on the null backend with stand-in shaders, meshes and
// textures, and a crowd of `n`.
void setup(int n) {
  if (!g_ready) {
    // Another case's window owns the graphics layer: measure in a run of
    // our own (--benchmark_filter=People).
    if (qv_gfx_initialized()) return;
    g_owned = true;
    qv_log_set_level(QV_LOG_WARN);
    qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
    qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
    qv_gfx_init(&d);
    qv_resource_init();
    qv_resource_mount_virtual(qv_pack_id("people_bench"), 100);
    qv_material_store_init(32);
    qv_entities_init(7022);
    qv_render_stores_init(7022);
    const char* shaders[] = {"s/skin.vert", "s/soft.frag", "s/effect.vert", "s/effect.frag", "s/tex.vert", "s/ret.frag"};
    for (const char* s : shaders) {
      qv_shader_desc sd = {strstr(s, ".vert") ? (uint32_t)QV_SHADER_VERTEX : (uint32_t)QV_SHADER_FRAGMENT,
                           "void main() {}", s};
      publish(s, QV_RESOURCE_SHADER, qv_gfx_make_shader(&sd).id);
    }
    const uint8_t px[16] = {};
    qv_texture_desc td = {};
    td.width = td.height = 2;
    td.data = px;
    td.format = QV_PIXEL_FORMAT_RGBA8;
    publish("assets/textures/graphite_tooth", QV_RESOURCE_TEXTURE, qv_gfx_make_texture(&td).id);
    // A one-triangle stand-in for every people mesh.
    const float tri[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    qvpack_mesh_desc md = {};
    md.streams[0] = {"position", QVPACK_COMP_F32, 3, 0, tri};
    md.stream_count = 1;
    md.vertex_count = 3;
    for (const char* m : kMeshes) {
      qvpack_buf b = {};
      char err[128];
      if (qvpack_write_mesh(&md, &b, err, sizeof err)) {
        g_meshes.push_back(qv_gfx_activate_mesh(b.data, (uint32_t)b.size));
        publish(m, QV_RESOURCE_MESH, g_meshes.back());
      }
      qvpack_buf_free(&b);
    }
    people_render_init(qv_resource_id("s/skin.vert"), qv_resource_id("s/soft.frag"), qv_resource_id("s/effect.vert"),
                       qv_resource_id("s/effect.frag"));
    people_render_init_reticle(qv_resource_id("s/tex.vert"), qv_resource_id("s/ret.frag"), qv_resource_id(kMeshes[17]));
    people_render_set_meshes();
    qv_resource_poll();
    qv_material_refresh_all();
    g_ready = people_render_ready();
  }
  if (!g_ready) return;
  memset(&g_world, 0, sizeof g_world);
  g_world.running = true;
  for (bool& f : g_world.feature) f = true;
  g_world.boss.act = -1;
  CrowdPeople& p = g_world.people;
  const uint8_t phases[8] = {PHASE_WANDER, PHASE_WANDER, PHASE_WANDER, PHASE_STARTLED,
                             PHASE_KNOCKED, PHASE_TIED, PHASE_QUEUED, PHASE_FLEEING};
  for (int i = 0; i < n; ++i) {
    p.stable_id[i] = 1000 + (uint64_t)i;
    p.tier[i] = (uint8_t)(i % 4);
    p.variant[i] = (uint8_t)((i / 4) % 4);
    p.mesh_kind[i] = (uint8_t)(i % 3);
    p.marked[i] = (uint8_t)(i % 4 == 0);
    p.phase[i] = phases[i % 8];
    p.phase_time[i] = 0.1f * (float)(i % 30);
    p.gait[i] = 0.37f * (float)i;
    p.walk_speed[i] = 1.0f;
    p.size[i] = 1.0f;
    p.scale2[i] = 1.0f;
    p.x[i] = (float)(i % 32) * 0.3f - 5.0f;
    p.z[i] = (float)(i / 32) * 0.2f - 3.0f;
    p.yaw[i] = 0.1f * (float)i;
  }
  // 32 of them in the player's drag chain.
  g_world.drag.active = true;
  g_world.drag.count = 32;
  for (int j = 0; j < 32 && j < n; ++j) {
    p.phase[j * 8] = PHASE_CARRIED;
    g_world.drag.slot[j] = (int16_t)(j * 8);
    g_world.drag.id[j] = p.stable_id[j * 8];
  }
  g_world.person_count = n;
}

// Everything set up goes again, so the GL cases that follow in the same run
// find the graphics layer free.
void teardown() {
  if (!g_owned) return;
  g_owned = false;
  people_render_shutdown();
  for (uint32_t m : g_meshes) qv_gfx_deactivate_mesh(m);
  g_meshes.clear();
  qv_render_stores_shutdown();
  qv_entities_shutdown();
  qv_material_store_shutdown();
  qv_resource_shutdown();
  qv_gfx_shutdown();
  qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  g_ready = false;
}

const float kView[16] = {1, 0, 0, 0, 0, 0.8660254f, 0.5f, 0, 0, -0.5f, 0.8660254f, 0, 0, 0, -7, 1};

PeopleFrame frame(float t, const PoseOverrides* overrides) {
  PeopleFrame f = {};
  f.draw_people = true;
  f.game_time = t;
  f.view = kView;
  f.overrides = overrides;
  return f;
}

float g_time = 0.0f;

void run_update(void*) {
  g_time += 1.0f / 60.0f;
  PeopleFrame f = frame(g_time, nullptr);
  people_render_update(&g_world, &f);
  benchmark::ClobberMemory();
}

void run_update_overrides(void*) {
  g_time += 1.0f / 60.0f;
  crowd_pose_overrides_update(&g_overrides, &g_world);
  PeopleFrame f = frame(g_time, &g_overrides);
  people_render_update(&g_world, &f);
  benchmark::ClobberMemory();
}

// The floor: 1024 ready poses copied into the rows and the same transforms
// and vec4s written through the stores.
void run_floor(void*) {
  static float rows[(size_t)GAME_PEOPLE_CAP * (size_t)PEOPLE_ROW_FLOATS];
  static WalkerPose ready;
  walker_pose_rest(&ready);
  const CrowdPeople& p = g_world.people;
  for (int i = 0; i < g_world.person_count; ++i) {
    memcpy(rows + i * PEOPLE_ROW_FLOATS, ready.m, sizeof ready.m);
    qv_entity parts[5] = {people_render_body(i), people_render_outfit(i), people_render_outline(i),
                          people_render_reticle(i), people_render_stamp(i)};
    for (qv_entity e : parts) {
      qv_transform_set_position(e, p.x[i], p.lift[i], p.z[i]);
      qv_transform_set_rotation(e, 0.0f, 0.0f, 0.0f, 1.0f);
      qv_transform_set_scale(e, p.size[i], p.size[i], p.size[i]);
      qv_drawable_set_color(e, 1.0f, 1.0f, 1.0f, (float)i);
    }
  }
  benchmark::DoNotOptimize(rows);
  benchmark::ClobberMemory();
}

void paired(benchmark::State& state, void (*run)(void*)) {
  setup((int)state.range(0));
  if (!g_ready) {
    teardown();
    state.SkipWithError("people rendering is not ready");
    return;
  }
  bench_paired(state, {run, run_floor, nullptr, 20, 3});
  state.SetItemsProcessed(state.iterations() * 20 * state.range(0));
  teardown();
}

void BM_PeopleUpdate(benchmark::State& state) { paired(state, run_update); }
void BM_PeopleUpdateOverrides(benchmark::State& state) { paired(state, run_update_overrides); }

}  // namespace

BENCHMARK(BM_PeopleUpdate)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
BENCHMARK(BM_PeopleUpdateOverrides)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(40);
