// How the scene's objects follow the simulation, as pure functions (no GL,
// no entities): death-stain curves, the golden tint of the track, the drag
// arrow, the impact fragments, the coins' burst-out, the hand cursor's
// follow state, the tram body's sway and the overhead wire layout. The
// scene objects (scene_objects.cpp) turn these into entity transforms.
#pragma once

#include <stdint.h>

// >>rotations (quaternions x, y, z, w)
void motion_quat_yaw(float a, float q[4]);
void motion_quat_roll(float a, float q[4]);
// q = a * b (apply b, then a).
void motion_quat_mul(const float a[4], const float b[4], float q[4]);
// Rotation about x (pitch), then y (yaw), then z (roll), as q = z * y * x.
void motion_quat_euler(float x, float y, float z, float q[4]);

// >>track
// Outward unit normal of the track ellipse at angle theta.
void motion_track_normal(float theta, float* nx, float* nz);
// Nearest point of the track path to (x, z) and its distance.
float motion_track_nearest(float x, float z, float* px, float* pz);

// >>death stains
// Growth of a stain of age t (1 for fading or merged stains).
float stain_growth(float t, bool fading_or_merged);
// Splash weight of a young stain (t < 0.2 s): 0.82 (1 - t / 0.2)^2.
float stain_splash_weight(float t);
// Splash quad scale factor F for a splash weight w.
float stain_splash_scale(float w);

// >>golden tint
// A track piece's colour at golden glow g from its base colour.
void track_golden_tint(const float base[3], float g, float out[4]);

// >>drag arrow: up to 9 pieces on the ground around the pointer
typedef struct ArrowPiece {
  float x, z;     // centre on the ground (before the height compensation)
  float yaw;
  float scale[3];
} ArrowPiece;
// Fills the pieces (0 or 9) for the pointer at (x, z).
int32_t drag_arrow_layout(float x, float z, ArrowPiece out[9]);

// >>impact fragments (8 per flash)
typedef struct ImpactFragment {
  bool visible;
  float position[3];
  float yaw;
  float scale;
  float color[3];
} ImpactFragment;
uint32_t motion_hash_u32(uint32_t u);
float motion_hash_unit(uint32_t u);
void impact_fragment(uint64_t flash_id, int32_t kind, float x, float z, float age, int32_t j, ImpactFragment* out);

// >>coins: the burst-out of coin k of n in a burst
typedef struct CoinPose {
  float position[3];
  float scale;
  float roll;
  float alpha;
  bool finished;
} CoinPose;
void coin_burst_out(uint64_t burst_id, float x, float z, float age, int32_t k, int32_t n, CoinPose* out);

// >>hand cursor
typedef struct HandCursorState {
  bool was_visible;
  float x, z;
  float tilt_x, tilt_z;
  float lift;
  float phase;
  float bob;
  float grip;
} HandCursorState;
// One frame of the follow state: `kind` 1 open, 2 grip.
void hand_cursor_step(HandCursorState* s, bool visible, float pointer_x, float pointer_z, int32_t kind, float dt);

// >>tram
typedef struct TramPose {
  float body_y;
  float pitch;  // about the cross axis
  float lean;   // about the long axis
} TramPose;
void tram_body_pose(float clock, float speed, float theta, float dir_x, float dir_z, TramPose* out);

// >>blades: shown only above a glow of 0.002 with a positive radius.
bool blades_shown(float glow, float radius);
