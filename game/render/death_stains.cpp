// Death stains on screen: the ground quads (main splat and the young splash)
// and the decals cut over the track pieces, rebuilt from the simulation's
// active and fading stains each frame, and the decal batch's GPU side.
#include <string.h>

#include "engine/render/stores.h"
#include "game/render/scene.h"
#include "game/render/scene_motion.h"
#include "game/render/stain_decals.h"
#include "game/systems/kill_reactors.h"

namespace {

// Stains reach the screen by two routes: pooled quad entities for the ground, and one triangle
// batch for the track pieces. After init and build, each rebuild empties both, sorts the stains by
// serial and passes them to add_stain, which claims quads and appends cut decals.
// death_stains_list and stains_draw then only read that result, so they belong after the rebuild.
// The GPU objects can be remade without touching the quads or the batch.
const char* const kDecalVs =
    "layout(std140) uniform Globals { mat4 u_view_proj; mat4 u_view; mat4 u_proj; vec4 u_camera_pos;\n"
    "  vec4 u_time; vec4 u_resolution; vec4 u_near_far; };\n"
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 uv;\n"
    "layout(location = 2) in vec4 style;\n"
    "out vec2 v_uv;\n"
    "out vec4 v_style;\n"
    "void main() { v_uv = uv; v_style = style; gl_Position = u_view_proj * vec4(position, 1.0); }\n";
// The style's x picks a cell of a 2 x 2 atlas: variant 3 gives cell (1, 1), the quarter starting
// at uv 0.5, 0.5. The y flag adds a round core, z scales the alpha and w turns on a faint sheen
// where the atlas is densest.
const char* const kDecalFs =
    "uniform sampler2D u_texture;\n"
    "in vec2 v_uv;\n"
    "in vec4 v_style;\n"
    "out vec4 frag_color;\n"
    "void main() {\n"
    "  float v = floor(clamp(v_style.x, 0.0, 3.0));\n"
    "  vec2 cell = vec2(mod(v, 2.0), floor(v / 2.0));\n"
    "  float atlas = texture(u_texture, (cell + clamp(v_uv, 0.0, 1.0)) * 0.5).a;\n"
    "  float core = v_style.y >= 0.5 ? 1.0 - smoothstep(0.27, 0.31, distance(v_uv, vec2(0.5))) : 0.0;\n"
    "  float a = max(atlas, core) * v_style.z;\n"
    "  if (a <= 0.012) discard;\n"
    "  float sheen = (v_style.w >= 0.5 ? 1.0 : 0.0) * smoothstep(0.72, 0.98, atlas) * 0.12;\n"
    "  frag_color = vec4(mix(vec3(0.018, 0.016, 0.014), vec3(0.16, 0.15, 0.14), sheen), a);\n"
    "}\n";

// A zero id means "not made"; release and draw both rely on that.
struct StainsGpu {
  qv_buffer vertices, indices;
  qv_shader vs, fs;
  qv_pipeline pipeline;
};

StainsGpu g_gpu;
StainBatch g_batch;
// Scratch for one stain's cut, reused by the next.
DecalMesh g_decal;
qv_entity g_quads[SCENE_STAIN_QUAD_CAP];
uint32_t g_quad_count;

// Testing each id lets this clean up after a partly failed gpu_make, and clearing the struct makes
// a second call do nothing.
void gpu_release() {
  if (g_gpu.pipeline.id) qv_gfx_destroy_pipeline(g_gpu.pipeline);
  if (g_gpu.vs.id) qv_gfx_destroy_shader(g_gpu.vs);
  if (g_gpu.fs.id) qv_gfx_destroy_shader(g_gpu.fs);
  if (g_gpu.vertices.id) qv_gfx_destroy_buffer(g_gpu.vertices);
  if (g_gpu.indices.id) qv_gfx_destroy_buffer(g_gpu.indices);
  memset(&g_gpu, 0, sizeof g_gpu);
}

bool gpu_make() {
  const qv_buffer_desc vb = {QV_BUFFER_VERTEX, QV_USAGE_DYNAMIC, nullptr, uint32_t(sizeof(StainVertex)) * STAIN_BATCH_VERTICES, 0,
                             "death_stain_decal_vertices"};
  const qv_buffer_desc ib = {QV_BUFFER_INDEX, QV_USAGE_DYNAMIC, nullptr, 4 * STAIN_BATCH_INDICES, QV_INDEX_U32,
                             "death_stain_decal_indices"};
  g_gpu.vertices = qv_gfx_make_buffer(&vb);
  g_gpu.indices = qv_gfx_make_buffer(&ib);
  const qv_shader_desc vs = {QV_SHADER_VERTEX, kDecalVs, "death_stain_decal.vert"};
  const qv_shader_desc fs = {QV_SHADER_FRAGMENT, kDecalFs, "death_stain_decal.frag"};
  g_gpu.vs = qv_gfx_make_shader(&vs);
  g_gpu.fs = qv_gfx_make_shader(&fs);
  qv_pipeline_desc pd = {};
  pd.vertex_shader = g_gpu.vs;
  pd.fragment_shader = g_gpu.fs;
  pd.layout.attrs[0] = {0, QV_VERTEX_FLOAT3, 0};
  pd.layout.attrs[1] = {1, QV_VERTEX_FLOAT2, 12};
  pd.layout.attrs[2] = {2, QV_VERTEX_FLOAT4, 20};
  pd.layout.attr_count = 3;
  pd.layout.stride = sizeof(StainVertex);
  pd.depth_test = true;
  pd.depth_write = false;
  pd.depth_func = QV_DEPTH_LESS_EQUAL;
  pd.cull_mode = QV_CULL_NONE;
  pd.blend_enabled = true;
  pd.blend_src = QV_BLEND_SRC_ALPHA;
  pd.blend_dst = QV_BLEND_ONE_MINUS_SRC_ALPHA;
  pd.blend_keep_alpha = true;  // the ink pass reads the object class there
  pd.label = "death_stain_decal";
  if (g_gpu.vs.id && g_gpu.fs.id) g_gpu.pipeline = qv_gfx_make_pipeline(&pd);
  return g_gpu.vertices.id && g_gpu.indices.id && g_gpu.pipeline.id;
}

// Adds one stain to the quads and, if wanted, to the batch. When the quad pool is full the ground
// part is dropped, but the decal is still cut.
void add_stain(const DeathStain& s, bool fading, uint32_t lower_active, bool decals) {
  const float t = s.age;
  const float a = kill_reactors_stain_alpha(&s);
  const float g = stain_growth(t, fading || s.merged);
  // The middle of the variant's quarter of 0 to 1, so rounding can't slip into a neighbour:
  // variant 2 gives 0.625.
  const float v = (float(s.variant) + 0.5f) * 0.25f;
  if (g_quad_count < SCENE_STAIN_QUAD_CAP) {
    qv_entity e = g_quads[g_quad_count++];
    scene_place_yaw(e, s.cx, 0.012f, s.cz, s.rotation, 1.3f * g * s.size1, 1.0f, 1.3f * g * s.size2);
    // Opacity follows growth only up to full size: growth 0.5 halves it, while growth above 1
    // leaves it at a.
    qv_drawable_set_color(e, v, s.merged ? 1.0f : 0.0f, 0.0f, a * (g < 1.0f ? g : 1.0f));
  }
  // For its first 0.2 s a fresh stain takes a second quad, placed at height 0.02 over the main one
  // at 0.012 so that they don't share a plane.
  if (!fading && !s.merged && t < 0.2f && g_quad_count < SCENE_STAIN_QUAD_CAP) {
    const float w = stain_splash_weight(t), f = stain_splash_scale(w);
    qv_entity e = g_quads[g_quad_count++];
    scene_place_yaw(e, s.cx, 0.02f, s.cz, s.rotation, f * s.size1, 1.0f, f * s.size2);
    qv_drawable_set_color(e, v, s.merged ? 1.0f : 0.0f, 0.0f, w);
  }
  if (!decals) return;
  const DecalSurface* surfaces = nullptr;
  uint32_t n = scene_track_surfaces(&surfaces);
  // The cut takes half extents, hence the 0.5 on both sizes.
  decal_cut(surfaces, n, s.cx, s.cz, s.rotation, 0.5f * s.size1, 0.5f * s.size2, &g_decal);
  // The last argument grows by 0.00004 per older active stain, so the fourth active one passes
  // 0.00012 and stacked decals get different values.
  if (g_decal.vertex_count)
    stains_add(&g_batch, &g_decal, s.variant, !s.merged, a, 0.00004f * float(lower_active));
}

}  // namespace

// Releasing first lets init be called again without leaking GPU objects. The quads come later,
// from death_stains_build.
bool death_stains_init(void) {
  gpu_release();
  stains_clear(&g_batch);
  g_quad_count = 0;
  return gpu_make();
}

void death_stains_shutdown(void) {
  gpu_release();
  // With the handles cleared, a rebuild stops early until death_stains_build has run again.
  memset(g_quads, 0, sizeof g_quads);
  g_quad_count = 0;
}

// The batch needs no care here, because stains_draw uploads it whole each time.
void death_stains_restore(void) {
  gpu_release();
  gpu_make();
}

void death_stains_build(void) {
  for (qv_entity& e : g_quads) {
    // 0.125 is the middle of variant 0's quarter, a placeholder until add_stain sets the real
    // colour.
    e = scene_entity(MESH_QUAD, MAT_DEATH_STAIN, 0.125f, 0.0f, 0.0f);
    scene_hide(e);
  }
}

void death_stains_rebuild(const GameApp* app) {
  stains_clear(&g_batch);
  // Hiding has to come before the count is reset, since the count tells which quads were in use.
  for (uint32_t i = 0; i < g_quad_count; ++i) scene_hide(g_quads[i]);
  g_quad_count = 0;
  if (!g_quads[0]) return;
  const DeathStains& ds = app->sim.stains;
  const bool decals = app->world.feature[WORLD_FEATURE_SCENE_INPUT];
  // Ascending serial order over the active and fading stains together.
  const DeathStain* order[DEATH_STAIN_CAP * 2];
  bool fading[DEATH_STAIN_CAP * 2];
  uint32_t n = 0;
  for (int i = 0; i < DEATH_STAIN_CAP; ++i) {
    // The index advances only after both arrays are written, keeping stain and flag paired. A slot
    // can hold an active and a fading stain at once, hence arrays of twice the cap.
    if (ds.active[i].active) order[n] = &ds.active[i], fading[n++] = false;
    if (ds.fading[i].active) order[n] = &ds.fading[i], fading[n++] = true;
  }
  // Insertion sort, with the flags swapped alongside: serials 5, 2, 3 become 2, 3, 5. Lower
  // serials therefore get quads first when the pool runs short.
  for (uint32_t i = 1; i < n; ++i)
    for (uint32_t j = i; j > 0 && order[j - 1]->serial > order[j]->serial; --j) {
      const DeathStain* t = order[j];
      order[j] = order[j - 1];
      order[j - 1] = t;
      bool f = fading[j];
      fading[j] = fading[j - 1];
      fading[j - 1] = f;
    }
  uint32_t lower_active = 0;
  for (uint32_t i = 0; i < n; ++i) {
    add_stain(*order[i], fading[i], lower_active, decals);
    // Fading stains don't count, so they leave the offsets of the active ones unchanged.
    if (!fading[i]) ++lower_active;
  }
}

void death_stains_list(SceneDrawList* list) {
  for (uint32_t i = 0; i < g_quad_count; ++i) scene_list_add(list, g_quads[i]);
}

void stains_draw(void) {
  // An empty batch or a failed pipeline means nothing to draw, as does an atlas texture that isn't
  // there yet.
  if (!g_batch.index_count || !g_gpu.pipeline.id) return;
  const qv_material* atlas = qv_material_get(g_scene.material[MAT_DEATH_STAIN]);
  if (!atlas || !atlas->textures[0].id) return;
  // Only the filled part is uploaded. Orphaning gives the buffer new storage, so the GPU can
  // finish reading the previous frame's data.
  qv_gfx_orphan_buffer(g_gpu.vertices, g_batch.vertices, g_batch.vertex_count * uint32_t(sizeof(StainVertex)));
  qv_gfx_orphan_buffer(g_gpu.indices, g_batch.indices, g_batch.index_count * 4u);
  qv_gfx_bind_pipeline(g_gpu.pipeline);
  qv_gfx_bind_vertex_buffer(g_gpu.vertices);
  qv_gfx_bind_index_buffer(g_gpu.indices);
  qv_gfx_bind_texture(atlas->textures[0], 0);
  qv_gfx_set_uniform_int("u_texture", 0);
  qv_gfx_draw_indexed(0, g_batch.index_count, g_batch.vertex_count);
}
