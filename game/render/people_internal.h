// The people renderer's state, shared by its files (not for other modules).
#pragma once

#include <stdint.h>

#include "game/render/people_render.h"
#include "game/systems/walker_pose.h"

typedef struct PeopleState {
  bool initialized;
  bool pack_mounted;
  bool bones_published;
  qv_texture bones;
  qv_material_handle material[PEOPLE_MAT_COUNT];
  uint32_t mesh_res[PEOPLE_MESH_COUNT];  // registry handles
  // entities
  qv_entity body[GAME_PEOPLE_CAP], outfit[GAME_PEOPLE_CAP], outline[GAME_PEOPLE_CAP];
  qv_entity reticle[GAME_PEOPLE_CAP], stamp[GAME_PEOPLE_CAP];
  qv_entity boss_body, boss_outline;
  qv_entity mayor[4];  // body, white hat, grey hat, sash
  qv_entity mayor_stamp;
  qv_entity marker[PEOPLE_MARKER_CAP];
  // per frame
  float rows[PEOPLE_BONE_ROWS * PEOPLE_ROW_FLOATS];  // CPU copy of the bones texture
  float row_value[GAME_PEOPLE_CAP];
  bool reticle_shown[GAME_PEOPLE_CAP];
  bool stamp_shown[GAME_PEOPLE_CAP];
  bool camera_valid;
  bool boss_shown, mayor_shown;
  uint32_t marker_count;
  float style[2][4];
  bool style_uploaded;
  float previous_time;
  float hover, swing;
  PeopleRenderStats stats;
} PeopleState;

extern PeopleState g_people;

void people_require_init(const char* function);
uint32_t people_mesh_value(uint8_t mesh);  // gfx mesh handle, 0 until activated
