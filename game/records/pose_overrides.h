// The crowd's pose overrides: each drawn frame, the skeleton pose of every
// live person, kept per crowd slot with the identity it was built for, so
// the people renderer can take it instead of building the pose itself.
// Frame-level presentation state: never saved, no effect on the simulation.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_types.h"

enum {
  POSE_OVERRIDE_FLOATS = 120,  // 10 bones × 3 × 4, row by row
  POSE_OVERRIDE_BODY_FLOATS = 17,  // sixteen body parameters and the pitch
};

typedef struct PoseOverride {
  uint64_t stable_id;  // the person the entry was built for
  uint32_t id_hash;    // low 32 bits of SplitMix64(stable id + 0x9E3779B97F4A7C15)
  bool active;
  float pose[POSE_OVERRIDE_FLOATS];
  float body[POSE_OVERRIDE_BODY_FLOATS];  // the first stage's result, kept with the pose
} PoseOverride;

typedef struct PoseOverrides {
  PoseOverride entry[GAME_PEOPLE_CAP];
} PoseOverrides;
