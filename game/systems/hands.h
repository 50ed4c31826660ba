// Hands: the game's automation. Up to six mechanical hands run a fixed
// cycle of timed phases (cooldown, reach, squeeze, hold, throw, linger,
// retract) in the runtime's inner tick; a hand picks its person with the
// persisted "automation" stream (effect 11) and puts them on the rails at
// the end of its hold (effect 9). Each runtime tick the hands' visual state
// (target and the pose of the hand model) is published to the world.
//
// Not here: drawing the hand model, the hand count and speed (upgrades).
// Error policy: a vanished target never stalls a hand: the cycle runs on and
// the delivery finds nothing. Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/gameplay_records.h"

#define HAND_CYCLE_SECONDS 1.65f

// The duration of a phase (cooldown: the cooldown for that grab speed).
float hands_phase_duration(int32_t phase, float grab_speed);
// Hands that run: min(hand_count, 6), at least 0.
int32_t hands_running(const GameplayRuntime* rt);

// The phase machine of every running hand, once per inner tick.
void hands_phase_tick(GameplayRuntime* rt);
// Effects 11 (pick: a = hand, b = random value) and 9 (deliver: a = hand).
void hands_pick(GameplayRuntime* rt, GameWorld* world, uint32_t hand, uint32_t value);
void hands_deliver(GameplayRuntime* rt, GameWorld* world, uint32_t hand);
// The visual state of the six hands (step 7 of the runtime tick).
void hands_publish_world(GameplayRuntime* rt, GameWorld* world);
// The hand model's pose for hand `index` in `phase` with progress p (0..1)
// over a target at (x, z), lift y, size s; fills model, position, angles,
// scale of `out`.
void hands_pose(int32_t index, int32_t phase, float p, float x, float z, float y, float s, WorldHandVisual* out);
