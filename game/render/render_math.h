// Scene render math, without GL: 4 x 4 column-major matrices, the
// orthographic scene camera derived from the game view record, the fixed
// shadow camera, the three uniform blocks the scene shaders share
// ("Globals" 256 bytes, "Lighting" 96, "Shadow" 80, std140) and the depth
// key of the blended draw list.
//
// The view record itself and the pointer-to-ground mapping live with the
// game records (game/runtime/game_view.h): the simulation, the headless
// runner and the renderer share that one copy.
#pragma once

#include <stdint.h>

#include "game/runtime/game_view.h"

enum {
  RENDER_GLOBALS_BYTES = 256,
  RENDER_LIGHTING_BYTES = 96,
  RENDER_SHADOW_BYTES = 80,
};

typedef struct SceneCamera {
  float eye[3];
  float target[3];
  float view[16];
  float proj[16];
  float view_proj[16];
  float near_plane, far_plane;
} SceneCamera;

// >>matrices (column-major: m[column * 4 + row])
void render_mat4_identity(float m[16]);
void render_mat4_mul(const float a[16], const float b[16], float out[16]);
// Look-at from eye to target; a direction shorter than 1.1920929e-7 gives a
// zero forward axis.
void render_mat4_look_at(const float eye[3], const float target[3], const float up[3], float out[16]);
void render_mat4_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane,
                       float out[16]);
// Transforms a point (w = 1) and returns clip coordinates.
void render_mat4_point(const float m[16], const float p[3], float out[4]);

// >>cameras
// The game's orthographic camera: target (0, 0, target z), eye 40 m back
// along the elevation, half sizes from the view record, near 0.1, far 100.
void scene_camera_compute(const GameViewRecord* view, SceneCamera* out);
// The light's fixed camera: looks at (0, 2, 0) from 32 m along the light
// direction, 48 x 48 m, near 1, far 64.
void shadow_camera_compute(SceneCamera* out);
// World direction towards the key light.
extern const float kRenderLightDirection[3];

// >>uniform blocks (byte images in std140 layout)
void render_globals_block(const SceneCamera* camera, float time, float width, float height,
                          uint8_t out[RENDER_GLOBALS_BYTES]);
// The light in view space. `diorama` selects the brighter key; with it, a
// key override whose intensity (w) is above 0 replaces the key vector.
void render_lighting_block(const float view[16], bool diorama, const float key_override[4],
                           uint8_t out[RENDER_LIGHTING_BYTES]);
void render_shadow_block(const float light_view_proj[16], bool enabled, uint8_t out[RENDER_SHADOW_BYTES]);

// >>draw-list keys
// Far-to-near key of a blended item: (0xFFFF - q) << 48 with q the
// normalised depth of `position` in front of the camera in 16 bits.
uint64_t render_depth_key(const SceneCamera* camera, const float position[3]);
// How much a ground indicator at height 0.17 moves towards -z so that it
// shows under the pointer: 0.17 cos e / sin e (0 when sin e <= 0.05).
float render_ground_compensation(float elevation_deg);
