// The directional shadow map: its target, the depth texture published as a
// runtime pack resource (so materials bind it by name), the "Shadow" block's
// buffer, the caster pass and the debug view.
#include <string.h>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/render/scene.h"

namespace {

const char* const kDebugVs =
    "layout(location = 0) in vec2 position;\n"
    "out vec2 v_uv;\n"
    "void main() { v_uv = position * 0.5 + 0.5; gl_Position = vec4(position, 0.0, 1.0); }\n";
// Shows the stored depth as grey: nearer casters are darker, and texels no caster touched keep the
// cleared depth of 1.0 and come out white.
const char* const kDebugFs =
    "uniform sampler2D u_shadow_depth;\n"
    "in vec2 v_uv;\n"
    "out vec4 frag_color;\n"
    "void main() { float d = texture(u_shadow_depth, v_uv).r; frag_color = vec4(vec3(d), 1.0); }\n";

struct Shadow {
  qv_render_target target;
  bool pack_mounted;
  bool published;
  qv_buffer uniforms;
  qv_shader debug_vs, debug_fs;
  qv_pipeline debug_pipeline;
  qv_buffer debug_triangle;
  bool ready;
  // What the map holds: the casters it was drawn from (a hash of their
  // entities, meshes and world matrices), valid once drawn.
  bool drawn;
  uint64_t drawn_casters;
};

Shadow g_shadow;
qv_draw_item g_casters[SCENE_OPAQUE_CAP];
// Runs parallel to g_casters: entry i is the material that caster i had before shadow_pass
// replaced it.
uint32_t g_caster_material[SCENE_OPAQUE_CAP];

uint32_t pack_id() { return qv_pack_id(kShadowMapPack); }

// The casters as the map would show them: each one's entity, mesh and world
// matrix, in list order.
uint64_t casters_hash(const SceneDrawList* list) {
  struct Caster {
    uint32_t entity, mesh;
    float world[16];
  };
  uint64_t h = 0xCBF29CE484222325ull ^ list->count;
  for (uint32_t i = 0; i < list->count; ++i) {
    Caster c;
    c.entity = list->items[i].entity;
    c.mesh = *qv_mesh_component_ref(c.entity);
    memcpy(c.world, qv_transform_world(c.entity), sizeof c.world);
    h = (h ^ qv_hash64(&c, sizeof c)) * 0x100000001B3ull;
  }
  return h;
}

}  // namespace

// Takes the published name away before unmounting the pack and destroying the target, so no lookup
// by name can reach a dead depth texture. Each step checks what was really made and the final
// clear forgets it, so repeated calls are harmless.
void shadow_resources_release(void) {
  if (g_shadow.published) qv_resource_unregister(pack_id(), qv_resource_id(kShadowMapTexture));
  if (g_shadow.pack_mounted) qv_resource_unmount(pack_id());
  if (g_shadow.debug_pipeline.id) qv_gfx_destroy_pipeline(g_shadow.debug_pipeline);
  if (g_shadow.debug_vs.id) qv_gfx_destroy_shader(g_shadow.debug_vs);
  if (g_shadow.debug_fs.id) qv_gfx_destroy_shader(g_shadow.debug_fs);
  if (g_shadow.debug_triangle.id) qv_gfx_destroy_buffer(g_shadow.debug_triangle);
  if (g_shadow.uniforms.id) qv_gfx_destroy_buffer(g_shadow.uniforms);
  if (g_shadow.target.id) qv_gfx_destroy_render_target(g_shadow.target);
  memset(&g_shadow, 0, sizeof g_shadow);
}

// Starts by releasing whatever is there, which is why shadow_resources_rebuild can simply call it.
// After a failure everything is released again and shadow_ready reports false.
bool shadow_resources_prepare(void) {
  shadow_resources_release();
  if (qv_resource_mount_virtual(pack_id(), 30000) != 0) {
    qv_log(2, nullptr, "game_render: cannot mount the shadow map pack");
    return false;
  }
  // Recorded at once, so that a failure further down unmounts the pack again.
  g_shadow.pack_mounted = true;
  qv_render_target_desc t = {};
  t.width = 1024;
  t.height = 1024;
  t.color_format = QV_PIXEL_FORMAT_RGBA8;
  t.color_min_filter = t.color_mag_filter = QV_FILTER_NEAREST;
  t.color_wrap_u = t.color_wrap_v = QV_WRAP_CLAMP;
  t.depth_mode = QV_DEPTH_MODE_TEXTURE;
  t.depth_format = QV_PIXEL_FORMAT_DEPTH24;
  // Nearest filtering returns one stored depth per fetch. A blend of two depths would describe a
  // surface that is not in the scene.
  t.depth_min_filter = t.depth_mag_filter = QV_FILTER_NEAREST;
  t.depth_wrap_u = t.depth_wrap_v = QV_WRAP_CLAMP;
  t.label = "directional_shadow_1024";
  g_shadow.target = qv_gfx_make_render_target(&t);
  // If the target could not be made, the zero texture skips the registration, published stays
  // false and the ready test below fails.
  qv_texture depth = g_shadow.target.id ? qv_gfx_render_target_depth_texture(g_shadow.target) : qv_texture{0};
  if (depth.id &&
      qv_resource_register(pack_id(), qv_resource_id(kShadowMapTexture), QV_RESOURCE_TEXTURE, depth.id) == 0)
    g_shadow.published = true;
  const qv_shader_desc vs = {QV_SHADER_VERTEX, kDebugVs, "shadow_debug.vert"};
  const qv_shader_desc fs = {QV_SHADER_FRAGMENT, kDebugFs, "shadow_debug.frag"};
  g_shadow.debug_vs = qv_gfx_make_shader(&vs);
  g_shadow.debug_fs = qv_gfx_make_shader(&fs);
  // One triangle covers the whole view: its long edge runs from (3, -1) to (-1, 3) and passes
  // through the corner (1, 1). The vertex shader maps the visible part to uv 0 to 1.
  const float tri[6] = {-1, -1, 3, -1, -1, 3};
  const qv_buffer_desc tb = {QV_BUFFER_VERTEX, QV_USAGE_STATIC, tri, sizeof tri, 0, "shadow_debug_triangle"};
  g_shadow.debug_triangle = qv_gfx_make_buffer(&tb);
  qv_pipeline_desc pd = {};
  pd.vertex_shader = g_shadow.debug_vs;
  pd.fragment_shader = g_shadow.debug_fs;
  pd.layout.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
  pd.layout.attr_count = 1;
  pd.layout.stride = 8;
  pd.label = "shadow_debug_pipeline";
  // The debug pipeline is optional: its absence does not affect ready, and shadow_debug_draw then
  // draws nothing.
  if (g_shadow.debug_vs.id && g_shadow.debug_fs.id) g_shadow.debug_pipeline = qv_gfx_make_pipeline(&pd);
  // Created without contents. shadow_pass does not fill it; other code reaches the buffer through
  // shadow_uniforms().
  const qv_buffer_desc ub = {QV_BUFFER_UNIFORM, QV_USAGE_DYNAMIC, nullptr, RENDER_SHADOW_BYTES, 0, "shadow_uniforms"};
  g_shadow.uniforms = qv_gfx_make_buffer(&ub);
  g_shadow.ready = g_shadow.target.id && g_shadow.published && g_shadow.uniforms.id;
  if (!g_shadow.ready) {
    qv_log(2, nullptr, "game_render: shadow resources could not be made");
    // Clears g_shadow, so the return below yields false and no half-made set stays behind.
    shadow_resources_release();
  }
  return g_shadow.ready;
}

bool shadow_resources_rebuild(void) { return shadow_resources_prepare(); }

// The caster material is part of the scene's materials; ready needs it too.
bool shadow_ready(void) { return g_shadow.ready; }
qv_render_target shadow_target(void) { return g_shadow.target; }
qv_buffer shadow_uniforms(void) { return g_shadow.uniforms; }

void shadow_pass(const GameApp* app, qv_buffer frame_uniforms) {
  if (!g_shadow.ready || !scene_material_ready(MAT_SHADOW_DEPTH) || !scene_mesh_value(MESH_CUBE)) return;
  SceneDrawList list = {g_casters, 0, SCENE_OPAQUE_CAP, "shadow casters"};
  scene_city_casters(&list);
  scene_objects_list_casters(app, &list);
  // The light and its camera never move: while no caster moves, the map
  // drawn before still holds.
  uint64_t casters = casters_hash(&list);
  if (g_shadow.drawn && casters == g_shadow.drawn_casters) return;
  g_shadow.drawn = true;
  g_shadow.drawn_casters = casters;
  SceneCamera light;
  shadow_camera_compute(&light);
  uint8_t globals[RENDER_GLOBALS_BYTES];
  render_globals_block(&light, 0.0f, 1024.0f, 1024.0f, globals);
  const float zero[3] = {0, 0, 0};
  memcpy(globals + 192, zero, sizeof zero);  // camera_pos and time zero
  qv_gfx_update_buffer(frame_uniforms, globals, sizeof globals);
  qv_gfx_bind_uniform_buffer(frame_uniforms, 0);
  const qv_material_handle depth = g_scene.material[MAT_SHADOW_DEPTH];
  for (uint32_t i = 0; i < list.count; ++i) {
    uint32_t* m = qv_material_component_ref(list.items[i].entity);
    g_caster_material[i] = *m;
    *m = depth;
    // One material for all: batch by mesh alone.
    list.items[i].batch_key = *qv_mesh_component_ref(list.items[i].entity) ^ uint32_t(depth * 0x9E3779B9u);
  }
  qv_pass_desc pass = {};
  pass.target = g_shadow.target;
  for (float& c : pass.clear_color) c = 1.0f;
  pass.clear_depth = 1.0f;
  qv_gfx_begin_pass(&pass);
  qv_mesh_renderer_submit(list.items, list.count);
  qv_gfx_end_pass();
  for (uint32_t i = 0; i < list.count; ++i) *qv_material_component_ref(list.items[i].entity) = g_caster_material[i];
}

// Opens no pass of its own: the triangle lands in whatever pass the caller has begun.
void shadow_debug_draw(void) {
  if (!g_shadow.ready || !g_shadow.debug_pipeline.id) return;
  qv_gfx_bind_pipeline(g_shadow.debug_pipeline);
  qv_gfx_bind_vertex_buffer(g_shadow.debug_triangle);
  qv_gfx_bind_texture(qv_gfx_render_target_depth_texture(g_shadow.target), 0);
  qv_gfx_set_uniform_int("u_shadow_depth", 0);
  qv_gfx_draw(0, 3);
}
