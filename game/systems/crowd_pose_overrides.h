// The per-frame step that builds the pose override of every live person,
// and the lookup the people renderer uses. Runs in every drawn frame right
// after the game screen step; a frame that is not drawn leaves the table
// as it was.
//
// Error policy: a person whose inputs are not usable (phase above 12, a
// non-finite gait, phase time or speed, a negative phase time) or whose
// pose comes out degenerate simply gets no active entry.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/pose_overrides.h"

// Rebuilds the table from the world's crowd; a null world clears it.
void crowd_pose_overrides_update(PoseOverrides* table, const GameWorld* world);
// The entry of `slot` when it is active and built for `stable_id` (not 0),
// else null.
const PoseOverride* crowd_pose_override_get(const PoseOverrides* table, uint32_t slot, uint64_t stable_id);
// The low 32 bits of SplitMix64(stable id + 0x9E3779B97F4A7C15).
uint32_t crowd_pose_override_hash(uint64_t stable_id);
