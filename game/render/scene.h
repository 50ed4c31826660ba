// The 3D scene's insides, shared by the renderer's files (not for other
// modules): the pack resources the scene names, its materials, the entity
// helpers, the draw lists, the style values, and the set-up, per-frame and
// list-building steps of the city, props, shadows, stains and scene objects.
//
// Capacities: 7022 entities and components per store, 7022 opaque and 1054
// blended draw items (more is a programming error), a mesh renderer batch of
// 4096 instances and 64 cached pipelines.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "game/records/game_input.h"
#include "game/render/render_math.h"
#include "game/render/stain_decals.h"
#include "game/runtime/game_app.h"

enum {
  SCENE_ENTITY_CAP = 7022,
  SCENE_OPAQUE_CAP = 7022,
  SCENE_BLENDED_CAP = 1054,
  SCENE_STAIN_QUAD_CAP = 192,
  SCENE_BATCH_INSTANCES = 4096,
  SCENE_PIPELINE_CACHE = 64,
};

// >>pack resources
enum SceneMesh : uint8_t {
  MESH_CITY_FIRST = 0,  // the 21 city pieces, in scene_city_piece order
  MESH_CITY_LAST = 20,
  MESH_TRAM_BODY,
  MESH_TRAM_UNDER,
  MESH_LEVER_STAND_WHITE,
  MESH_LEVER_STAND_GRAY,
  MESH_LEVER_STAND_DARK,
  MESH_LEVER_HANDLE_WHITE,
  MESH_LEVER_HANDLE_DARK,
  MESH_TRIBUNE_WHITE,
  MESH_TRIBUNE_GRAY,
  MESH_TRIBUNE_DARK,
  MESH_BARRIER_POST,
  MESH_CHAIN_SPAN,
  MESH_POLE_MAST,
  MESH_POLE_ARM,
  MESH_CRATE_BODY,
  MESH_CRATE_FRAME,
  MESH_SAW_BLADE,
  MESH_HAND_OPEN,
  MESH_HAND_GRIP,
  MESH_QUAD,
  MESH_CUBE,
  MESH_TRAM_BODY_MK2,  // the later generations' bodies (mk1 is MESH_TRAM_BODY)
  MESH_TRAM_BODY_MK3,
  MESH_TRAM_BODY_MK4,
  MESH_TRAM_BODY_MK5,
  MESH_TRAM_BODY_MK6,
  MESH_COUNT,
};

// The body mesh of a tram generation (1 mk1 ... 6 mk6; others clamp).
uint8_t scene_tram_body_mesh(int32_t generation);

enum SceneTexture : uint8_t {
  TEX_HERO_CAVITY,
  TEX_SIDE_CAVITY,
  TEX_LEVER_CAVITY,
  TEX_TRIBUNE_CAVITY,
  TEX_BARRIER_CAVITY,
  TEX_POLE_CAVITY,
  TEX_GRAPHITE_TOOTH,
  TEX_TRAM_PALETTE,
  TEX_STOP_SIGN,
  TEX_STOP_CLOCK,
  TEX_TRAM_TOKEN,
  TEX_INK_ATLAS,
  TEX_COUNT,
};

enum SceneMaterial : uint8_t {
  MAT_MESH,
  MAT_SHADOW_STAMP,
  MAT_DEATH_STAIN,
  MAT_SHADOW_DEPTH,
  MAT_CITY_MATTE_HERO,
  MAT_CITY_MATTE_SIDE,
  MAT_CITY_GLASS_HERO,
  MAT_CITY_GLASS_SIDE,
  MAT_CITY_PAVING,
  MAT_TRAM,
  MAT_PROP_LEVER,
  MAT_PROP_TRIBUNE,
  MAT_PROP_BARRIER,
  MAT_PROP_POLE,
  MAT_STOP_SIGN,
  MAT_STOP_CLOCK,
  MAT_COIN,
  MAT_COUNT,
};

typedef struct SceneStyle {
  float style_a[4], style_b[4], style_c[4];
  float tooth_strength, tooth_scale, ink_line_width;
  bool shadows;
  bool debug_overlay;
  bool shadow_debug;
  float cavity_style[4], cavity_view[4];
  float stone[4], paving[4];
  float preset[3][4];           // matte, glass, paint
  float preset_override[3][4];
  bool preset_overridden[3];
} SceneStyle;

// Runtime pack and texture names of the published shadow map.
extern const char* const kShadowMapTexture;
extern const char* const kShadowMapPack;

typedef struct SceneState {
  bool setup;
  uint32_t mesh_res[MESH_COUNT];  // registry handles
  uint32_t texture_res[TEX_COUNT];
  uint32_t shadow_texture_res;
  qv_material_handle material[MAT_COUNT];
  qv_sampler shadow_compare;
  SceneStyle style;
  float uploaded_style[3][4];
  bool style_uploaded;
  uint8_t entity_mesh[SCENE_ENTITY_CAP + 1];  // SceneMesh of each entity index
} SceneState;

extern SceneState g_scene;

// >>resources
uint32_t scene_mesh_value(uint8_t mesh);  // gfx mesh handle, 0 until activated
bool scene_material_ready(uint8_t material);
// Every mesh and texture activated and the base materials ready.
bool scene_resources_active(void);
void scene_request_resources(void);
bool scene_create_materials(void);
void scene_destroy_materials(void);

// >>entities
qv_entity scene_entity(uint8_t mesh, uint8_t material, float r, float g, float b);
void scene_place(qv_entity e, float x, float y, float z, const float q[4], float sx, float sy, float sz);
void scene_place_yaw(qv_entity e, float x, float y, float z, float yaw, float sx, float sy, float sz);
void scene_hide(qv_entity e);
// Gives an entity another of the scene's meshes (it is drawn with it from
// the next list on).
void scene_entity_set_mesh(qv_entity e, uint8_t mesh);

// >>draw lists
typedef struct SceneDrawList {
  qv_draw_item* items;
  uint32_t count;
  uint32_t cap;
  const char* name;
} SceneDrawList;
// Adds an opaque item (key material << 32 | mesh, batch key mesh ^ material
// x 0x9E3779B9) and sets the entity's mesh; skips an entity whose mesh is not
// activated or whose material is not ready. A full list stops the process.
void scene_list_add(SceneDrawList* list, qv_entity e);
// Adds a blended item with the depth key of its position.
void scene_list_add_blended(SceneDrawList* list, qv_entity e, const SceneCamera* camera);

// >>set-up and per frame (scene_setup.cpp)
bool scene_setup_all(GameApp* app);
void scene_shutdown_all(void);
void scene_styles_upload(void);
void scene_city_build(void);
void scene_city_list(SceneDrawList* list);
void scene_city_casters(SceneDrawList* list);  // all but the paving
void scene_blockout_build(void);
void scene_blockout_list(SceneDrawList* list);
void scene_border_update(const GameWorld* world);

// >>scene objects (scene_objects.cpp)
// Build order: the track, lever, tribune, barriers and overhead line first;
// after the block-out cubes and the city, the indicators, dynamic objects,
// showcase and coins.
void scene_objects_build_early(const GameApp* app);
void scene_objects_build_late(void);
void scene_objects_place(GameApp* app, const GameInput* input, bool pointer_on_scene, float dt);
// The opaque contributions after the block-out cubes, up to (not including)
// the city pieces; then the hands, cursor; the city and tram come after.
void scene_objects_list_early(const GameApp* app, SceneDrawList* list);
void scene_objects_list_hands(SceneDrawList* list);
void scene_objects_list_tram(const GameApp* app, SceneDrawList* list);
void scene_objects_list_coins(SceneDrawList* list);
void scene_objects_list_stamps(const GameApp* app, SceneDrawList* list, const SceneCamera* camera);
// Shadow casters of the objects: the tram, the track pieces, hands, cursor.
void scene_objects_list_casters(const GameApp* app, SceneDrawList* list);
// The track pieces' upper faces for the decals.
uint32_t scene_track_surfaces(const DecalSurface** out);
// The generation (1-6) of the tram the city shows, as of the last placing.
int32_t scene_tram_generation(void);
// For tests: whether the drag-reach ring and the hand cursor were placed
// to be drawn, as of the last placing.
bool scene_objects_ring_shown(void);
bool scene_objects_cursor_shown(void);
// For tests: a box place's body entity (0-63) and a showcase figure (0-5).
qv_entity scene_objects_box_body(uint32_t place);
qv_entity scene_objects_showcase_person(uint32_t i);

// >>people (scene_people.cpp)
bool scene_people_setup(void);
// Before the transforms are updated, so the shadow and scene passes agree.
void scene_people_update(GameApp* app);
void scene_people_list(const GameApp* app, SceneDrawList* list);
void scene_people_list_stamps(const GameApp* app, SceneDrawList* list, const SceneCamera* camera);

// >>debug lines (scene_debug.cpp)
// The world debug lines over the bound window pass (the debug overlay).
void scene_debug_lines(const GameApp* app);

// >>shadows (scene_shadow.cpp)
bool shadow_resources_prepare(void);
bool shadow_resources_rebuild(void);
void shadow_resources_release(void);
bool shadow_ready(void);
qv_render_target shadow_target(void);
qv_buffer shadow_uniforms(void);
void shadow_pass(const GameApp* app, qv_buffer frame_uniforms);
void shadow_debug_draw(void);

// >>death stains (death_stains.cpp)
bool death_stains_init(void);
void death_stains_shutdown(void);
void death_stains_restore(void);
void death_stains_build(void);
void death_stains_rebuild(const GameApp* app);
void death_stains_list(SceneDrawList* list);
void stains_draw(void);
