// The scene's pack resources and base materials, the entity helpers and the
// draw lists.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/stores.h"
#include "engine/resource/resource.h"
#include "engine/resource/resource_id.h"
#include "game/render/people_render.h"
#include "game/render/scene.h"

// Turns resource paths into registry handles, builds the material table and turns entities into
// draw items, with g_scene as the state shared by all three steps. Materials have to be created
// before entities, because scene_entity copies the material handle out of g_scene at that moment.
// The mesh is different: an entity only records its SceneMesh number, and the real handle is
// looked up whenever the entity is listed. An entity may therefore exist before its mesh is
// active; it is left out of the lists until mesh and material are both usable.
SceneState g_scene;

const char* const kShadowMapTexture = "game/runtime/shadow-map-depth";
const char* const kShadowMapPack = "game/runtime/shadow-map-pack";

namespace {

// Indexed directly by SceneMesh values 0 to 20, so the order must follow the scene's city piece
// numbering. Swapping two names loads the wrong geometry under a valid handle, and nothing reports
// it.
const char* const kCityPieces[21] = {
    "rear_left_wall", "rear_right_wall", "side_left_far_wall", "side_right_far_wall", "side_near_walls",
    "hero_facade",    "hero_interior",   "hero_roofs",         "side_roofs",          "hero_stone",
    "side_stone",     "hero_fanlight_glass", "hero_window_glass", "side_glass",       "door_wood",
    "hero_joinery",   "side_joinery",    "hero_metal",         "side_metal",          "accent",
    "plaza_paving",
};

const char* const kMeshes[MESH_COUNT - 21] = {
    "tram_classic_v2_body", "tram_classic_v2_undercarriage", "lever_stand_white", "lever_stand_gray",
    "lever_stand_dark",     "lever_handle_white",            "lever_handle_dark", "tribune_white",
    "tribune_gray",         "tribune_dark",                  "barrier_post_white", "chain_span_dark",
    "catenary_pole_mast_gray", "catenary_pole_arm_dark",     "crate_body",        "crate_frame",
    "saw_blade_dark",       "auto_hand_open_v001",           "auto_hand_grip_v001", "stop_sign_quad",
    "cube",                 "tram_classic_v2_body_mk2",      "tram_classic_v2_body_mk3", "tram_classic_v2_body_mk4",
    "tram_classic_v2_body_mk5", "tram_classic_v2_body_mk6",
};

// Same order as SceneTexture. Both the request and the material descriptions get their ids from
// this table through texture_id, so the two cannot drift apart.
const char* const kTextures[TEX_COUNT] = {
    "assets/textures/city_m03_hero_cavity.png", "assets/textures/city_m03_side_cavity.png",
    "assets/textures/lever_cavity.png",         "assets/textures/tribune_cavity.png",
    "assets/textures/barrier_cavity.png",       "assets/textures/catenary_pole_cavity.png",
    "assets/textures/graphite_tooth",           "assets/textures/tram_v2_palette.png",
    "assets/textures/stop_sign_h.png",          "assets/textures/stop_clock.png",
    "assets/textures/tram_token.png",           "assets/textures/death_stains/comic_ink_atlas.png",
};

// Requests the shader as a side effect, so naming one in a material is enough to get it loaded.
// The prefix takes 15 of the 95 usable characters, which leaves 80 for the name; a longer one
// would be cut and hash to another id.
uint64_t shader_id(const char* name) {
  char path[96];
  snprintf(path, sizeof path, "assets/shaders/%s", name);
  qv_resource_request(qv_resource_id(path), QV_RESOURCE_SHADER);
  return qv_resource_id(path);
}

uint64_t texture_id(uint8_t t) { return qv_resource_id(kTextures[t]); }

// The streams every scene material reads; shaders that do not use one simply
// leave it unread.
void scene_attributes(qv_material_desc* d) {
  d->attributes[0] = {"position", 0};
  d->attributes[1] = {"normal", 1};
  d->attributes[2] = {"uv0", 2};
  d->attributes[3] = {"color0", 3};
  d->attribute_count = 4;
}

struct MaterialSpec {
  uint8_t slot;
  const char* label;
  const char* vs;
  const char* fs;
  uint32_t blend;
  uint8_t depth_write;
  uint32_t cull;
};

}  // namespace

void scene_request_resources(void) {
  char path[128];
  for (int i = 0; i < MESH_COUNT; ++i) {
    // City pieces share one file name pattern, the rest use their plain name. The 21 subtracted
    // below is MESH_CITY_LAST + 1 and must change with it.
    if (i <= MESH_CITY_LAST)
      snprintf(path, sizeof path, "assets/meshes/city_m03_p03_color_v2_%s_demo.glb", kCityPieces[i]);
    else
      snprintf(path, sizeof path, "assets/meshes/%s.glb", kMeshes[i - 21]);
    g_scene.mesh_res[i] = qv_resource_request(qv_resource_id(path), QV_RESOURCE_MESH);
  }
  for (int t = 0; t < TEX_COUNT; ++t) g_scene.texture_res[t] = qv_resource_request(texture_id(uint8_t(t)), QV_RESOURCE_TEXTURE);
  // This name is a runtime id rather than an asset path. scene_resources_active does not test this
  // handle, only the mesh and texture arrays and the materials.
  g_scene.shadow_texture_res = qv_resource_request(qv_resource_id(kShadowMapTexture), QV_RESOURCE_TEXTURE);
}

// The index is not checked, so it must be below MESH_COUNT.
uint32_t scene_mesh_value(uint8_t mesh) { return qv_resource_value(g_scene.mesh_res[mesh]); }

bool scene_material_ready(uint8_t material) {
  const qv_material* m = qv_material_get(g_scene.material[material]);
  return m && m->ready;
}

// Stops at the first thing that is not usable yet. All MAT_COUNT slots are tested, so a single
// material that failed to build keeps this false.
bool scene_resources_active(void) {
  for (uint32_t r : g_scene.mesh_res)
    if (!qv_resource_is_active(r)) return false;
  for (uint32_t r : g_scene.texture_res)
    if (!qv_resource_is_active(r)) return false;
  for (int m = 0; m < MAT_COUNT; ++m)
    if (!scene_material_ready(uint8_t(m))) return false;
  return true;
}

bool scene_create_materials(void) {
  const uint64_t shadow_tex = qv_resource_id(kShadowMapTexture);
  const qv_sampler_desc compare = {QV_FILTER_LINEAR, QV_FILTER_LINEAR, QV_WRAP_CLAMP, QV_WRAP_CLAMP,
                                   QV_COMPARE_LESS_EQUAL, "shadow_compare"};
  g_scene.shadow_compare = qv_gfx_make_sampler(&compare);
  const float zero[4] = {0, 0, 0, 0};
  auto make = [&](uint8_t slot, const char* label, const char* vs, const char* fs, uint32_t blend, bool depth_write,
                  uint32_t cull, const qv_material_texture_desc* tex, int tex_n, const char* const* uniforms,
                  int uni_n) {
    qv_material_desc d = {};
    d.vertex_shader = shader_id(vs);
    d.fragment_shader = shader_id(fs);
    for (int i = 0; i < tex_n; ++i) d.textures[i] = tex[i];
    d.texture_count = uint8_t(tex_n);
    for (int i = 0; i < uni_n; ++i) {
      d.uniforms[i].name = uniforms[i];
      memcpy(d.uniforms[i].value, zero, sizeof zero);
    }
    d.uniform_count = uint8_t(uni_n);
    scene_attributes(&d);
    d.blend_mode = blend;
    d.depth_test = 1;
    d.depth_write = depth_write ? 1 : 0;
    d.cull_mode = cull;
    d.instance_kind = QV_INSTANCE_KIND_MATRIX_VEC4;
    d.label = label;
    g_scene.material[slot] = qv_material_create(&d);
    return g_scene.material[slot] != 0;
  };
  const qv_material_texture_desc shadow = {"u_shadow_map", shadow_tex, g_scene.shadow_compare};
  const qv_material_texture_desc atlas = {"u_texture", texture_id(TEX_INK_ATLAS), {0}};
  const qv_material_texture_desc tooth = {"u_graphite_tooth", texture_id(TEX_GRAPHITE_TOOTH), {0}};
  const char* const city_uniforms[] = {"u_material", "u_style_a", "u_cavity_style", "u_cavity_view"};
  const char* const paving_uniforms[] = {"u_stone", "u_paving"};
  const char* const tram_uniforms[] = {"u_style_a", "u_style_b", "u_material_paint", "u_material_glass"};
  const char* const prop_uniforms[] = {"u_style_a", "u_style_b", "u_style_c"};
  bool ok = make(MAT_MESH, "mesh", "mesh.vert", "mesh.frag", QV_MATERIAL_BLEND_OPAQUE, true, QV_CULL_BACK, &shadow, 1,
                 nullptr, 0);
  ok = ok && make(MAT_SHADOW_STAMP, "shadow_stamp", "shadow_stamp.vert", "shadow_stamp.frag", QV_MATERIAL_BLEND_ALPHA_KEEP,
                  false, QV_CULL_BACK, nullptr, 0, nullptr, 0);
  ok = ok && make(MAT_DEATH_STAIN, "death_stain_atlas", "death_stain.vert", "death_stain.frag",
                  QV_MATERIAL_BLEND_ALPHA_KEEP, false, QV_CULL_NONE, &atlas, 1, nullptr, 0);
  ok = ok && make(MAT_SHADOW_DEPTH, "directional_shadow_depth", "shadow_depth.vert", "shadow_depth.frag",
                  QV_MATERIAL_BLEND_OPAQUE, true, QV_CULL_NONE, nullptr, 0, nullptr, 0);
  const struct {
    uint8_t slot;
    const char* label;
    uint8_t cavity;
  } city[] = {{MAT_CITY_MATTE_HERO, "city_massing_matte_hero", TEX_HERO_CAVITY},
              {MAT_CITY_MATTE_SIDE, "city_massing_matte_side", TEX_SIDE_CAVITY},
              {MAT_CITY_GLASS_HERO, "city_massing_glass_hero", TEX_HERO_CAVITY},
              {MAT_CITY_GLASS_SIDE, "city_massing_glass_side", TEX_SIDE_CAVITY}};
  for (const auto& c : city) {
    const qv_material_texture_desc t[2] = {shadow, {"u_cavity", texture_id(c.cavity), {0}}};
    ok = ok && make(c.slot, c.label, "city_massing.vert", "city_massing.frag", QV_MATERIAL_BLEND_OPAQUE, true,
                    QV_CULL_BACK, t, 2, city_uniforms, 4);
  }
  ok = ok && make(MAT_CITY_PAVING, "city_plaza_paving", "city_massing.vert", "city_paving.frag",
                  QV_MATERIAL_BLEND_OPAQUE, true, QV_CULL_BACK, &shadow, 1, paving_uniforms, 2);
  {
    const qv_material_texture_desc t[3] = {tooth, {"u_tram_palette", texture_id(TEX_TRAM_PALETTE), {0}}, shadow};
    ok = ok && make(MAT_TRAM, "mesh_drawn_tram", "mesh_drawn.vert", "mesh_drawn.frag", QV_MATERIAL_BLEND_OPAQUE, true,
                    QV_CULL_BACK, t, 3, tram_uniforms, 4);
  }
  const struct {
    uint8_t slot;
    const char* label;
    uint8_t cavity;
  } props[] = {{MAT_PROP_LEVER, "mesh_prop_lever", TEX_LEVER_CAVITY},
               {MAT_PROP_TRIBUNE, "mesh_prop_tribune", TEX_TRIBUNE_CAVITY},
               {MAT_PROP_BARRIER, "mesh_prop_barrier", TEX_BARRIER_CAVITY},
               {MAT_PROP_POLE, "mesh_prop_pole", TEX_POLE_CAVITY}};
  for (const auto& p : props) {
    const qv_material_texture_desc t[2] = {tooth, {"u_cavity", texture_id(p.cavity), {0}}};
    ok = ok && make(p.slot, p.label, "mesh_prop.vert", "mesh_prop.frag", QV_MATERIAL_BLEND_OPAQUE, true, QV_CULL_BACK,
                    t, 2, prop_uniforms, 3);
  }
  const struct {
    uint8_t slot;
    const char* label;
    uint8_t tex;
  } quads[] = {{MAT_STOP_SIGN, "mesh_stop_sign", TEX_STOP_SIGN},
               {MAT_STOP_CLOCK, "mesh_stop_clock", TEX_STOP_CLOCK},
               {MAT_COIN, "death_reward_coin", TEX_TRAM_TOKEN}};
  for (const auto& q : quads) {
    const qv_material_texture_desc t = {"u_texture", texture_id(q.tex), {0}};
    ok = ok && make(q.slot, q.label, "mesh_tex.vert", "mesh_tex.frag", QV_MATERIAL_BLEND_OPAQUE, true, QV_CULL_NONE,
                    &t, 1, nullptr, 0);
  }
  return ok;
}

// Clears the slots so that no stale handle stays in g_scene. Entities keep the copy they received
// in scene_entity and are not updated here.
void scene_destroy_materials(void) {
  for (qv_material_handle& m : g_scene.material) {
    qv_material_destroy(m);
    m = 0;
  }
}

// >>entities
qv_entity scene_entity(uint8_t mesh, uint8_t material, float r, float g, float b) {
  qv_entity e = people_render_figure_entity();  // the same four components
  *qv_material_component_ref(e) = g_scene.material[material];
  qv_drawable_set_color(e, r, g, b, 1.0f);
  g_scene.entity_mesh[qv_entity_index(e)] = mesh;
  return e;
}

void scene_place(qv_entity e, float x, float y, float z, const float q[4], float sx, float sy, float sz) {
  qv_transform_set_position(e, x, y, z);
  // A null q leaves the current rotation as it is, while position and scale are always written.
  if (q) qv_transform_set_rotation(e, q[0], q[1], q[2], q[3]);
  qv_transform_set_scale(e, sx, sy, sz);
}

void scene_place_yaw(qv_entity e, float x, float y, float z, float yaw, float sx, float sy, float sz) {
  // Half-angle quaternion about y: a yaw of pi gives about (0, 1, 0, 0).
  const float q[4] = {0.0f, sinf(yaw * 0.5f), 0.0f, cosf(yaw * 0.5f)};
  scene_place(e, x, y, z, q, sx, sy, sz);
}

// Collapses the entity to a point but leaves it in existence, with position and rotation
// unchanged. The next scene_place brings it back by writing a new scale.
void scene_hide(qv_entity e) { qv_transform_set_scale(e, 0.0f, 0.0f, 0.0f); }

void scene_entity_set_mesh(qv_entity e, uint8_t mesh) {
  if (mesh >= MESH_COUNT) qv_fatal("scene_entity_set_mesh", "no such mesh");
  g_scene.entity_mesh[qv_entity_index(e)] = mesh;
}

uint8_t scene_tram_body_mesh(int32_t generation) {
  if (generation <= 1) return MESH_TRAM_BODY;
  if (generation >= 6) return MESH_TRAM_BODY_MK6;
  return uint8_t(MESH_TRAM_BODY_MK2 + (generation - 2));
}

// >>draw lists
static bool list_item(SceneDrawList* list, qv_entity e, uint64_t* material_out, uint32_t* mesh_out) {
  if (!e) return false;
  uint32_t mesh = scene_mesh_value(g_scene.entity_mesh[qv_entity_index(e)]);
  uint32_t material = *qv_material_component_ref(e);
  const qv_material* m = qv_material_get(material);
  // Tested before the capacity, so an entity that would be skipped anyway cannot stop the process
  // on a full list.
  if (!mesh || !m || !m->ready) return false;
  if (list->count >= list->cap) qv_fatal("scene_list_add", list->name);
  *qv_mesh_component_ref(e) = mesh;
  *material_out = material;
  *mesh_out = mesh;
  return true;
}

void scene_list_add(SceneDrawList* list, qv_entity e) {
  uint64_t material;
  uint32_t mesh;
  if (!list_item(list, e, &material, &mesh)) return;
  // `material` is 64 bits wide so that the shift keeps it: material 3 with mesh 5 gives
  // 0x300000005, and ascending keys group by material, then mesh. The batch key is cut to 32 bits:
  // material 1 with mesh 5 gives 0x9E3779BC.
  list->items[list->count++] = {material << 32 | mesh, e, mesh ^ uint32_t(material * 0x9E3779B9u)};
}

void scene_list_add_blended(SceneDrawList* list, qv_entity e, const SceneCamera* camera) {
  uint64_t material;
  uint32_t mesh;
  if (!list_item(list, e, &material, &mesh)) return;
  // The depth key reads the position now, so the entity must be placed before it is listed.
  list->items[list->count++] = {render_depth_key(camera, qv_transform_position(e)), e,
                                mesh ^ uint32_t(material * 0x9E3779B9u)};
}
