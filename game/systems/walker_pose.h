// The walker pose builder: procedural animation of the people. Stage one
// turns a person's crowd phase, walk-cycle angle, time in the phase, walking
// speed factor and look into sixteen body parameters and one body pitch;
// stage two turns those into the ten bone matrices of a fixed rig for GPU
// skinning. Pure arithmetic: no state, no GL, no allocation.
//
// Bones, in pose order: 0 body, 1 chest, 2 upper arm A, 3 upper arm B, 4 leg
// A, 5 leg B, 6 forearm A, 7 hand A, 8 forearm B, 9 hand B (side A is the −x
// side of model space). Each bone maps a rest-mesh point to its posed place;
// a pose stores the top three rows of each bone's affine matrix, row by row.
//
// Error policy: a body whose squash or stretch is not positive and finite,
// or a pose with a non-finite value, is reported (false) and replaced by the
// rest pose. A figure kind other than 0 is a programming error (qv_fatal).
#pragma once

#include <stdint.h>

enum {
  WALKER_BONE_COUNT = 10,
  WALKER_POSE_FLOATS = 120,  // 10 bones × 3 × 4
  WALKER_BODY_PARAM_COUNT = 16,
  WALKER_LOOK_COUNT = 6,
  WALKER_PHASE_IDLE = 100,  // the idle stance (the mayor); gait is the animation time
};

// Body parameter indices.
enum {
  WALKER_HIP_HEIGHT = 0,
  WALKER_LEAN = 1,
  WALKER_SWAY = 2,
  WALKER_SQUASH = 3,
  WALKER_STRETCH = 4,
  WALKER_CHEST_HEIGHT = 5,
  WALKER_CHEST_TILT = 6,
  WALKER_CHEST_ROLL = 7,
  WALKER_ARM_SWING_A = 8,
  WALKER_ARM_SWING_B = 9,
  WALKER_ARM_SPREAD_A = 10,
  WALKER_ARM_SPREAD_B = 11,
  WALKER_LEG_SWING_A = 12,
  WALKER_LEG_SWING_B = 13,
  WALKER_LEG_SPREAD_A = 14,
  WALKER_LEG_SPREAD_B = 15,
};

typedef struct WalkerPose {
  float m[WALKER_POSE_FLOATS];
} WalkerPose;

// L0 bounce, L1 sway, L2 arm swing, L3 leg swing, L4 squash and stretch,
// L5 lean offset.
typedef struct WalkerLook {
  float l[WALKER_LOOK_COUNT];
} WalkerLook;

typedef struct WalkerBody {
  float p[WALKER_BODY_PARAM_COUNT];
  float pitch;  // radians: 0 upright, −1.55 lying on the back
} WalkerBody;

// Joint placement in the skinned meshes' model space (model units).
typedef struct WalkerRig {
  float height;  // model scale s = height ÷ 1.28 converts parameter metres
  float shoulder_half_width, shoulder_height;
  float hip_half_width, hip_height;
  float chest_pivot, body_pivot;
} WalkerRig;

extern const WalkerRig kWalkerRigStandard;
extern const WalkerRig kWalkerRigMayor;
extern const WalkerLook kWalkerLookNone;  // (1, 1, 1, 1, 1, 0)

// The look of a person from the per-person id hash (the SplitMix64 finaliser
// of stable id + 0x6a09e667f3bcc909) and the tier (TIER_…).
void walker_look_from_hash(uint64_t id_hash, uint8_t tier, WalkerLook* out);

// Stage one. `look` null counts as kWalkerLookNone.
WalkerBody walker_body_params(int32_t phase, float gait, float phase_time, float speed_factor, const WalkerLook* look);

// Stage two: the bones of `body` on `rig`; chain_arms selects three-segment
// arms (the general builder) over one-piece arms (the idle stance).
void walker_pose_from_body(const WalkerBody* body, const WalkerRig* rig, bool chain_arms, WalkerPose* out);

// Squash and stretch positive and finite: a body stage two can pose.
bool walker_body_usable(const WalkerBody* body);
// Every value of the pose is finite.
bool walker_pose_finite(const WalkerPose* pose);

// The general builder: both stages, the standard rig, chained arms. False
// (and the rest pose in `out`) for a degenerate body or a non-finite pose.
bool walker_pose_build(int32_t phase, float gait, float phase_time, float speed_factor, int32_t kind,
                       const WalkerLook* look, WalkerPose* out);
// The idle stance on `rig` with one-piece arms (the mayor).
bool walker_pose_build_idle(float animation_time, const WalkerRig* rig, WalkerPose* out);
// The builder with phase 0 and every input zero.
void walker_pose_rest(WalkerPose* out);
