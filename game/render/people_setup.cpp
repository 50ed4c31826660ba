// People rendering: the bones texture and its runtime registration, the
// walker materials, the people meshes, the entities, readiness, restore and
// shutdown.
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "game/records/gameplay_types.h"
#include "game/render/people_internal.h"

// Creates and releases what people rendering draws with: the bones texture and its registration,
// the materials, the mesh requests and the entities, all held in this one state.
// people_render_init comes first, because it clears the state; people_render_init_reticle and
// people_render_set_meshes then fill in the remaining material and the mesh handles.
// people_render_ready turns true once those have all resolved. The CPU copy of the bone rows
// outlives the texture, so a restore can fill a new one from it.
PeopleState g_people;

namespace {

const char* const kRuntimePack = "game_runtime";
const char* const kBonesResource = "runtime/walker_bones";
const char* const kGraphiteTooth = "assets/textures/graphite_tooth";

// Indexed by PeopleMesh, so the order must match that enum. The quad is its last entry and has no
// path here, hence the size of one less; its id is passed to people_render_init_reticle.
const char* const kMeshPaths[PEOPLE_MESH_COUNT - 1] = {
    "assets/meshes/people_v3_standard_runtime_v003.glb",
    "assets/meshes/people_v3_round_runtime_v001.glb",
    "assets/meshes/people_v3_kid_runtime_v001.glb",
    "assets/meshes/people_v3_rich_broker_runtime_v003.glb",
    "assets/meshes/people_v3_rare_celebrity_runtime_v004.glb",
    "assets/meshes/people_v3_vip_tycoon_runtime_v004.glb",
    "assets/meshes/people_v3_clown_runtime_v001.glb",
    "assets/meshes/people_v3_mime_runtime_v001.glb",
    "assets/meshes/people_v3_scientist_runtime_v001.glb",
    "assets/meshes/people_v3_rich_effect_runtime_v001.glb",
    "assets/meshes/people_v3_rare_effect_runtime_v001.glb",
    "assets/meshes/people_v3_vip_effect_runtime_v001.glb",
    "assets/meshes/people_v3_boss_runtime_v005.glb",
    "assets/meshes/people_v3_mayor_runtime_v001.glb",
    "assets/meshes/mayor_hat_white.glb",
    "assets/meshes/mayor_hat_gray.glb",
    "assets/meshes/mayor_sash_dark.glb",
};

uint32_t runtime_pack() { return qv_pack_id(kRuntimePack); }


// Accepts a handle that is 0 or no longer valid, and zeroes it so that a second call does nothing.
void destroy_entity(qv_entity* e) {
  if (*e && qv_entity_valid(*e)) qv_entity_destroy(*e);
  *e = 0;
}

// Creates the bones texture (without data) and publishes it; an earlier
// registration goes first and its texture is destroyed.
bool make_bones_texture() {
  // The registration goes before the texture, so the registry never names a texture that is
  // already destroyed.
  if (g_people.bones_published) {
    qv_resource_unregister(runtime_pack(), qv_resource_id(kBonesResource));
    g_people.bones_published = false;
  }
  if (g_people.bones.id) qv_gfx_destroy_texture(g_people.bones);
  // One row holds a figure: 10 bones x 3 texels x 4 floats = 120 floats. Filtering must stay
  // nearest, since a blend of neighbouring texels would mix parts of different matrices or the
  // poses of different figures.
  qv_texture_desc d = {};
  d.width = PEOPLE_BONE_ROW_TEXELS;
  d.height = PEOPLE_BONE_ROWS;
  d.format = QV_PIXEL_FORMAT_RGBA32F;
  d.min_filter = d.mag_filter = QV_FILTER_NEAREST;
  d.wrap_u = d.wrap_v = QV_WRAP_CLAMP;
  d.label = "walker_bones";
  g_people.bones = qv_gfx_make_texture(&d);
  if (!g_people.bones.id) return false;
  // Registration reports success as 0. When it fails the texture still exists unpublished, and its
  // id stays in the state so that the next call or the shutdown destroys it.
  if (qv_resource_register(runtime_pack(), qv_resource_id(kBonesResource), QV_RESOURCE_TEXTURE, g_people.bones.id) != 0)
    return false;
  g_people.bones_published = true;
  // The special rows keep what was written into them.
  qv_gfx_update_texture(g_people.bones, 0, 0, PEOPLE_BONE_ROW_TEXELS, PEOPLE_BONE_ROWS, g_people.rows);
  return true;
}

// The two skin materials differ only in their label and in the x of u_people_v3: 0 for outfits,
// hats and sash, 1 for bodies.
qv_material_handle make_skin_material(const char* label, uint64_t vs, uint64_t fs, float people_v3) {
  qv_material_desc d = {};
  d.vertex_shader = vs;
  d.fragment_shader = fs;
  // Textures are named by resource id, not by handle, so the material can be described before they
  // are available; people_render_ready checks that both have resolved.
  d.textures[0] = {"u_bones", qv_resource_id(kBonesResource), {0}};
  d.textures[1] = {"u_graphite_tooth", qv_resource_id(kGraphiteTooth), {0}};
  d.texture_count = 2;
  d.uniforms[0] = {"u_style_a", {0.09f, 0.11f, 0.055f, 0.15f}};
  d.uniforms[1] = {"u_style_b", {0.065f, 0.03f, 0.035f, 0.55f}};
  d.uniforms[2] = {"u_people_v3", {people_v3, 0, 0, 0}};
  d.uniforms[3] = {"u_people_tone", {0, 0, 0, 0}};
  d.uniform_count = 4;
  // The outline materials declare the same five attributes at the same locations, because the body
  // meshes are drawn with both kinds of material.
  d.attributes[0] = {"position", 0};
  d.attributes[1] = {"normal", 1};
  d.attributes[2] = {"color0", 2};
  d.attributes[3] = {"joints", 3};
  d.attributes[4] = {"weights", 8};
  d.attribute_count = 5;
  d.blend_mode = QV_MATERIAL_BLEND_OPAQUE;
  d.depth_test = 1;
  d.depth_write = 1;
  d.cull_mode = QV_CULL_BACK;
  d.instance_kind = QV_INSTANCE_KIND_MATRIX_VEC4;
  d.label = label;
  return qv_material_create(&d);
}

qv_material_handle make_outline_material(const char* label, uint64_t vs, uint64_t fs, bool depth_test,
                                         uint32_t blend) {
  qv_material_desc d = {};
  d.vertex_shader = vs;
  d.fragment_shader = fs;
  d.textures[0] = {"u_bones", qv_resource_id(kBonesResource), {0}};
  d.texture_count = 1;
  d.attributes[0] = {"position", 0};
  d.attributes[1] = {"normal", 1};
  d.attributes[2] = {"color0", 2};
  d.attributes[3] = {"joints", 3};
  d.attributes[4] = {"weights", 8};
  d.attribute_count = 5;
  d.blend_mode = blend;
  d.depth_test = depth_test ? 1 : 0;
  d.depth_write = 0;
  d.cull_mode = QV_CULL_FRONT;
  d.instance_kind = QV_INSTANCE_KIND_MATRIX_VEC4;
  d.label = label;
  return qv_material_create(&d);
}

// Also false when the material declares no texture of that name. The material must not be null.
bool texture_resolved(const qv_material* m, const char* name) {
  for (uint8_t i = 0; i < m->texture_count; ++i)
    if (strcmp(m->texture_names[i], name) == 0) return m->textures[i].id != 0;
  return false;
}

}  // namespace

void people_require_init(const char* function) {
  if (!g_people.initialized) qv_fatal(function, "people rendering is not initialised");
}

bool people_render_init(uint64_t skin_vs, uint64_t soft_fs, uint64_t effect_vs, uint64_t effect_fs) {
  people_render_shutdown();
  g_people.initialized = true;
  // Until the builder writes them, every row holds the rest pose.
  WalkerPose rest;
  walker_pose_rest(&rest);
  for (uint32_t r = 0; r < PEOPLE_BONE_ROWS; ++r) memcpy(g_people.rows + r * PEOPLE_ROW_FLOATS, rest.m, sizeof rest.m);
  // The drag-preview markers lie tied, without motion.
  WalkerPose tied;
  walker_pose_build(PHASE_TIED, 0.0f, 0.0f, 0.0f, 0, nullptr, &tied);
  memcpy(g_people.rows + PEOPLE_ROW_MARKERS * PEOPLE_ROW_FLOATS, tied.m, sizeof tied.m);
  if (qv_resource_mount_virtual(runtime_pack(), 50) != 0) {
    qv_log(QV_LOG_ERROR, nullptr, "people_render: cannot mount the runtime pack");
    return false;
  }
  g_people.pack_mounted = true;
  bool ok = make_bones_texture();
  g_people.material[PEOPLE_MAT_SKIN_SOFT] = make_skin_material("walker_skin_soft", skin_vs, soft_fs, 0.0f);
  g_people.material[PEOPLE_MAT_SKIN_PEOPLE_V3] =
      make_skin_material("walker_skin_people_v3_soft", skin_vs, soft_fs, 1.0f);
  // A tier rim is opaque and counts as part of the figure for the ink pass;
  // a held glow (seen through walls) leaves the object class as it was.
  g_people.material[PEOPLE_MAT_TIER_OUTLINE] =
      make_outline_material("walker_tier_outline", effect_vs, effect_fs, true, QV_MATERIAL_BLEND_ALPHA);
  g_people.material[PEOPLE_MAT_HELD_OUTLINE] =
      make_outline_material("walker_held_outline", effect_vs, effect_fs, false, QV_MATERIAL_BLEND_ALPHA_KEEP);
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) g_people.body[i] = people_render_figure_entity();
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) g_people.outfit[i] = people_render_figure_entity();
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) g_people.outline[i] = people_render_figure_entity();
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) g_people.reticle[i] = people_render_figure_entity();
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) g_people.stamp[i] = people_render_figure_entity();
  g_people.boss_body = people_render_figure_entity();
  g_people.boss_outline = people_render_figure_entity();
  for (qv_entity& e : g_people.mayor) e = people_render_figure_entity();
  g_people.mayor_stamp = people_render_figure_entity();
  for (qv_entity& e : g_people.marker) e = people_render_figure_entity();
  return ok && g_people.material[PEOPLE_MAT_SKIN_SOFT] && g_people.material[PEOPLE_MAT_SKIN_PEOPLE_V3] &&
         g_people.material[PEOPLE_MAT_TIER_OUTLINE] && g_people.material[PEOPLE_MAT_HELD_OUTLINE];
}

bool people_render_init_reticle(uint64_t vertex_shader, uint64_t fragment_shader, uint64_t quad_mesh) {
  people_require_init("people_render_init_reticle");
  qv_material_destroy(g_people.material[PEOPLE_MAT_MARKED_RETICLE]);
  qv_material_desc d = {};
  d.vertex_shader = vertex_shader;
  d.fragment_shader = fragment_shader;
  // The textured-quad vertex shader the reticle shares reads uv0 at 2.
  d.attributes[0] = {"position", 0};
  d.attributes[1] = {"uv0", 2};
  d.attribute_count = 2;
  d.blend_mode = QV_MATERIAL_BLEND_ALPHA_KEEP;
  d.depth_test = 1;
  d.depth_write = 0;
  d.cull_mode = QV_CULL_NONE;
  d.instance_kind = QV_INSTANCE_KIND_MATRIX_VEC4;
  d.label = "walker_marked_reticle";
  g_people.material[PEOPLE_MAT_MARKED_RETICLE] = qv_material_create(&d);
  g_people.mesh_res[PEOPLE_MESH_QUAD] = qv_resource_request(quad_mesh, QV_RESOURCE_MESH);
  return g_people.material[PEOPLE_MAT_MARKED_RETICLE] != 0;
}

void people_render_set_meshes(void) {
  people_require_init("people_render_set_meshes");
  // Stops before the last slot, the quad, so the request made by people_render_init_reticle is
  // kept whichever of the two calls comes first.
  for (uint32_t i = 0; i + 1 < PEOPLE_MESH_COUNT; ++i)
    g_people.mesh_res[i] = qv_resource_request(qv_resource_id(kMeshPaths[i]), QV_RESOURCE_MESH);
}

// Looked up at each call instead of cached, so a mesh that becomes active later is picked up
// without a new request.
uint32_t people_mesh_value(uint8_t mesh) { return qv_resource_value(g_people.mesh_res[mesh]); }

// Demands every mesh slot and all five materials, so it stays false until both
// people_render_init_reticle and people_render_set_meshes have been called. The effect meshes
// count too, although people_render_add_items does not list them.
bool people_render_ready(void) {
  if (!g_people.initialized) return false;
  for (uint32_t i = 0; i < PEOPLE_MESH_COUNT; ++i)
    if (!people_mesh_value((uint8_t)i)) return false;
  for (qv_material_handle m : g_people.material) {
    const qv_material* mat = qv_material_get(m);
    if (!mat || !mat->ready) return false;
  }
  // One skin material stands for both, since they name the same two textures. The loop above has
  // already ruled out a null material.
  const qv_material* skin = qv_material_get(g_people.material[PEOPLE_MAT_SKIN_PEOPLE_V3]);
  return texture_resolved(skin, "u_bones") && texture_resolved(skin, "u_graphite_tooth");
}

// Only the bones texture is made anew here; materials, entities and mesh requests stay as they
// are. The upload from the CPU rows brings back the last poses, including special rows that are
// written only on demand.
void people_render_restore(void) {
  if (!g_people.initialized) return;
  make_bones_texture();
}

void people_render_shutdown(void) {
  if (!g_people.initialized) return;
  // The order is the reverse of init: unregister the texture, destroy it, then unmount the pack.
  // Each step has its own condition because init may have stopped halfway.
  if (g_people.bones_published) qv_resource_unregister(runtime_pack(), qv_resource_id(kBonesResource));
  if (g_people.bones.id) qv_gfx_destroy_texture(g_people.bones);
  if (g_people.pack_mounted) qv_resource_unmount(runtime_pack());
  for (qv_material_handle m : g_people.material) qv_material_destroy(m);
  for (uint32_t i = 0; i < GAME_PEOPLE_CAP; ++i) {
    destroy_entity(&g_people.body[i]);
    destroy_entity(&g_people.outfit[i]);
    destroy_entity(&g_people.outline[i]);
    destroy_entity(&g_people.reticle[i]);
    destroy_entity(&g_people.stamp[i]);
  }
  destroy_entity(&g_people.boss_body);
  destroy_entity(&g_people.boss_outline);
  for (qv_entity& e : g_people.mayor) destroy_entity(&e);
  destroy_entity(&g_people.mayor_stamp);
  for (qv_entity& e : g_people.marker) destroy_entity(&e);
  // Clears the initialized flag as well, so a second shutdown returns at once and later calls that
  // need init stop with a fatal error.
  memset(&g_people, 0, sizeof g_people);
}

qv_entity people_render_figure_entity(void) {
  qv_entity e = qv_entity_create();
  if (!e) qv_fatal("people_render_figure_entity", "entity capacity exhausted");
  qv_transform_add(e);
  qv_mesh_component_add(e);
  qv_material_component_add(e);
  qv_drawable_add(e);
  return e;
}

// >>queries
qv_texture people_render_bones_texture(void) { return g_people.bones; }
// Returns a pointer into the live copy, so its contents change when the row is rewritten. Row
// 1025, the boss, starts at float 1025 x 120 = 123000.
const float* people_render_bone_row(uint32_t row) {
  if (row >= PEOPLE_BONE_ROWS) qv_fatal("people_render_bone_row", "row out of range");
  return g_people.rows + row * PEOPLE_ROW_FLOATS;
}
qv_material_handle people_render_material(uint8_t which) {
  if (which >= PEOPLE_MAT_COUNT) qv_fatal("people_render_material", "no such material");
  return g_people.material[which];
}
// The caller passes its own name so that the fatal message points at the query that was misused.
static qv_entity slot_entity(const qv_entity* table, uint32_t slot, const char* function) {
  if (slot >= GAME_PEOPLE_CAP) qv_fatal(function, "slot out of range");
  return table[slot];
}
qv_entity people_render_body(uint32_t slot) { return slot_entity(g_people.body, slot, "people_render_body"); }
qv_entity people_render_outfit(uint32_t slot) { return slot_entity(g_people.outfit, slot, "people_render_outfit"); }
qv_entity people_render_outline(uint32_t slot) { return slot_entity(g_people.outline, slot, "people_render_outline"); }
qv_entity people_render_reticle(uint32_t slot) { return slot_entity(g_people.reticle, slot, "people_render_reticle"); }
qv_entity people_render_stamp(uint32_t slot) { return slot_entity(g_people.stamp, slot, "people_render_stamp"); }
qv_entity people_render_mayor_stamp(void) { return g_people.mayor_stamp; }
bool people_render_mayor_shown(void) { return g_people.mayor_shown; }
// Unlike the entity queries, a slot out of range gives false here instead of a fatal error.
bool people_render_stamp_shown(uint32_t slot) { return slot < GAME_PEOPLE_CAP && g_people.stamp_shown[slot]; }
PeopleRenderStats people_render_stats(void) { return g_people.stats; }
