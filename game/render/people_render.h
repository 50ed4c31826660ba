// People rendering: every person of the crowd is a skinned figure whose ten
// bone matrices are built each frame (from the crowd's pose overrides or the
// walker pose builder) and written as one row of the RGBA32F bones texture
// "runtime/walker_bones" (published in the runtime pack "game_runtime"); the
// walker materials' vertex shader reads its row (the w of the figure's
// per-instance vec4) to skin the body. Around the body go an outfit for
// tiered and variant people, an outline shell for tiered people, a held
// outline for carried people, a reticle over marked people and a shadow
// stamp on the ground; besides the crowd, the boss, the mayor and the
// drag-preview markers.
//
// Rows of the bones texture: 0-1023 the crowd by slot, 1024 the mayor, 1025
// the boss, 1026-1031 the choice diorama's people, 1032-1037 the showcase,
// 1038 the drag-preview markers, 1039 the diorama's featured person, 1040
// its tied marker. All crowd rows go up in one texture update per frame.
//
// Not here: the draw passes (the scene submits the lists), the shadow-stamp
// material and mesh (the scene lists the stamp entities), the diorama and
// showcase figures (they write their own rows).
//
// Capacities: 1024 people, 32 drag-chain members and preview markers.
//
// Error policy: until every people mesh is activated and the skin material
// is ready with both textures, nothing is drawn and the frame goes on
// (people_render_ready false). Texture and material creation report their
// own failures. Calls before init or a full draw list are programming
// errors (qv_fatal).
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"
#include "engine/render/mesh_renderer.h"
#include "game/records/game_world.h"
#include "game/records/pose_overrides.h"

enum {
  PEOPLE_BONE_ROWS = 1041,
  PEOPLE_BONE_ROW_TEXELS = 30,  // 10 bones x 3 texels
  PEOPLE_ROW_FLOATS = 120,
  PEOPLE_ROW_MAYOR = 1024,
  PEOPLE_ROW_BOSS = 1025,
  PEOPLE_ROW_DIORAMA = 1026,
  PEOPLE_ROW_SHOWCASE = 1032,
  PEOPLE_ROW_MARKERS = 1038,
  PEOPLE_ROW_FEATURED = 1039,
  PEOPLE_ROW_TIED_MARKER = 1040,
  PEOPLE_MARKER_CAP = 32,
};

// The five walker materials.
enum PeopleMaterial : uint8_t {
  PEOPLE_MAT_SKIN_SOFT = 0,      // "walker_skin_soft": outfits, hats, sash
  PEOPLE_MAT_SKIN_PEOPLE_V3,     // "walker_skin_people_v3_soft": bodies
  PEOPLE_MAT_TIER_OUTLINE,       // "walker_tier_outline"
  PEOPLE_MAT_HELD_OUTLINE,       // "walker_held_outline": seen through walls
  PEOPLE_MAT_MARKED_RETICLE,     // "walker_marked_reticle"
  PEOPLE_MAT_COUNT,
};

// The people meshes (pack resources under assets/meshes/).
enum PeopleMesh : uint8_t {
  PEOPLE_MESH_BODY_STANDARD = 0,  // by mesh kind 0, 1, 2
  PEOPLE_MESH_BODY_ROUND,
  PEOPLE_MESH_BODY_KID,
  PEOPLE_MESH_OUTFIT_RICH,  // outfits: rich, rare, VIP, clown, mime, scientist
  PEOPLE_MESH_OUTFIT_RARE,
  PEOPLE_MESH_OUTFIT_VIP,
  PEOPLE_MESH_OUTFIT_CLOWN,
  PEOPLE_MESH_OUTFIT_MIME,
  PEOPLE_MESH_OUTFIT_SCIENTIST,
  PEOPLE_MESH_EFFECT_RICH,
  PEOPLE_MESH_EFFECT_RARE,
  PEOPLE_MESH_EFFECT_VIP,
  PEOPLE_MESH_BOSS,
  PEOPLE_MESH_MAYOR,
  PEOPLE_MESH_MAYOR_HAT_WHITE,
  PEOPLE_MESH_MAYOR_HAT_GRAY,
  PEOPLE_MESH_MAYOR_SASH,
  PEOPLE_MESH_QUAD,  // the reticle's quad
  PEOPLE_MESH_COUNT,
};

// What the frame gives the people update besides the world.
typedef struct PeopleFrame {
  bool draw_people;                 // the draw flag for people
  float game_time;                  // seconds
  const float* view;                // 16 floats, column-major; null skips the reticles
  const PoseOverrides* overrides;   // the crowd's pose overrides, or null
  const float* style_a;             // the scene's two style vectors (4 floats each), or null
  const float* style_b;
  bool mayor_shown;                 // the world runs and the mayor stands at his spot
  float mayor_x, mayor_y, mayor_z, mayor_yaw, mayor_time;
} PeopleFrame;

typedef struct PeopleRenderStats {
  uint32_t crowd_uploads;  // bones-texture updates of crowd rows (all frames)
  uint32_t last_rows;      // rows of the last crowd update (0 ... count-1)
  uint32_t drawn_people;   // live people of the last update
} PeopleRenderStats;

// >>lifecycle (the entities, stores, material store and resource registry
// must be initialised; the graphics layer too)
// Shader resource ids (type 3).
bool people_render_init(uint64_t skin_vs, uint64_t soft_fs, uint64_t effect_vs, uint64_t effect_fs);
bool people_render_init_reticle(uint64_t vertex_shader, uint64_t fragment_shader, uint64_t quad_mesh);
// Requests the people meshes by their pack names.
void people_render_set_meshes(void);
void people_render_restore(void);
void people_render_shutdown(void);
bool people_render_ready(void);

// >>per frame
void people_render_update(const GameWorld* world, const PeopleFrame* frame);
// Appends the people's opaque items in their fixed order.
void people_render_add_items(const GameWorld* world, qv_draw_item* list, uint32_t* count, uint32_t capacity);

// >>queries (the scene, the diorama and tests)
qv_texture people_render_bones_texture(void);
// The CPU copy of a bones-texture row (120 floats).
const float* people_render_bone_row(uint32_t row);
// Writes a figure's pose into a special row and uploads it (the diorama,
// the showcase).
void people_render_write_row(uint32_t row, const float* pose120);
// An entity with a transform, mesh, material and vec4 (every figure, and
// the scene's objects); capacity exhausted stops the process.
qv_entity people_render_figure_entity(void);
// Appends a figure drawn with one of the walker materials and a people
// mesh (PeopleMesh); false, adding nothing, while either is not ready. A
// full list stops the process.
bool people_render_add_figure(qv_draw_item* items, uint32_t* count, uint32_t capacity, qv_entity e, uint8_t material,
                              uint8_t mesh);
qv_material_handle people_render_material(uint8_t which);
// Entities of crowd slot i: body, outfit, outline, reticle, shadow stamp.
qv_entity people_render_body(uint32_t slot);
qv_entity people_render_outfit(uint32_t slot);
qv_entity people_render_outline(uint32_t slot);
qv_entity people_render_reticle(uint32_t slot);
qv_entity people_render_stamp(uint32_t slot);
qv_entity people_render_mayor_stamp(void);
bool people_render_mayor_shown(void);
// True for a slot whose stamp was placed this frame (live, not dead).
bool people_render_stamp_shown(uint32_t slot);
PeopleRenderStats people_render_stats(void);

// >>pure helpers
// The row value carried in the w of the figure's vec4: the slot, plus the
// override's identity tag as a fraction when an override served the pose.
float people_row_value(uint32_t slot, bool from_override, uint32_t id_hash);
// The outfit mesh of a person (tier first, then variant), or PEOPLE_MESH_COUNT
// for none.
uint8_t people_outfit_mesh(uint8_t tier, uint8_t variant);
// Scale factor of a dying person after `phase_time` seconds.
float people_dying_factor(float phase_time);
