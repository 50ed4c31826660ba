// The gameplay runtime: creation, the runtime tick in its fixed order, the
// application of the effect queue to the world, the parameter push, the view
// snapshot and the command entry. It calls the systems of game/systems at
// their places; the records live in game/records.
//
// Error policy: commands that do not apply return false and change nothing.
// Main thread only, no allocation.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_records.h"

struct GameWorld;
struct GameSim;

// >>effect queue
// Applies every queued effect above the last applied seq to the world, in
// queue order (step 6 of the tick).
void gameplay_effects_apply(GameplayRuntime* rt);

// >>parameters
// Publishes the active parameters the world needs (act, weights, reward and
// tram multipliers, abilities), every tick and after loads.
void gameplay_params_push_to_world(GameplayRuntime* rt, struct GameWorld* world);

// >>lifecycle and tick
// Zero, seed the streams, take the clock from the wall clock, boss act -1,
// a budget of 50 normal people.
void gameplay_runtime_create(GameplayRuntime* rt, struct GameWorld* world, struct GameSim* sim, int64_t wall_ms);
// One runtime tick of `step` seconds; nothing unless loaded and step > 0.
void gameplay_runtime_tick(GameplayRuntime* rt, double step, int64_t wall_ms);
GameplayView gameplay_view(const GameplayRuntime* rt);
// Step 10 of the tick (and after the documents are applied): the boss state
// and the live boxes into the world's mirrors.
void gameplay_publish_boss_and_boxes(GameplayRuntime* rt, struct GameWorld* world);
void gameplay_view_build(const GameplayRuntime* rt, GameplayView* out);

// >>commands
// The one entry for gameplay state changes; true when the state changed.
// Arguments by kind:
//   1 first interaction: none.
//   4 grant people: i0 tier, id0 count, i1 variant flag (take from the
//     variant count), id1 marked flag.
//   2, 3, 5, 15, 16 onboarding: 3 takes id0 = stable id, 2 takes i0 = flag.
//   6, 7 boss damage: f0 = amount. 8 accept the decree.
//   9, 10 choices: i0 = choice, i1 = side.
//   11 golden, 12 blades, 13 snacks.
//   14 hit a box: id0 = box id, i0 = touching, f0 = damage.
//   17 reach a rank: i0 = rank.
bool gameplay_command(GameplayRuntime* rt, const GameplayCommand* command);
