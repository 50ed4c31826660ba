// Loot boxes: crates that appear just outside the rails once a choice has
// switched them on. The tram smashes them as it passes (once per contact); a
// destroyed box counts one kill, pays coins (more in later acts and while
// golden is active) and is announced as "boxes.destroyed". They live in the
// runtime (64 places) and use the persisted "boxes" stream; the document
// exchange and its validation are in the runtime's document code.
//
// Error policy: bad spawn inputs (non-positive or non-finite dt, rate, hp)
// spawn nothing; a hit on an unknown id does nothing. Main thread only.
#pragma once

#include <stdint.h>

#include "game/records/game_world.h"
#include "game/records/gameplay_records.h"

enum {
  BOX_HIT_NOTHING = 0,
  BOX_HIT_CHANGED = 1,    // the claimed flag or the hp changed
  BOX_HIT_DESTROYED = 2,
};

#define BOXES_RATE 0.45

GameplayBox* boxes_find(GameplayBoxes* boxes, uint64_t id);
int32_t boxes_count_live(const GameplayBoxes* boxes);
// Spawns owed boxes (queueing effect 13 for each) with the given inputs.
void boxes_spawn(GameplayRuntime* rt, double dt, double rate, int32_t max_live, float hp);
// The spawn step of the population step: the inputs for the current act.
void boxes_spawn_step(GameplayRuntime* rt, double dt);
// One contact report of the tram with a box.
int32_t boxes_hit(GameplayBoxes* boxes, uint64_t id, bool touching, float damage);
// Command 14: the hit plus, for a destroyed box, the kill, the coins and
// effects 14 and 10.
bool boxes_command_hit(GameplayRuntime* rt, uint64_t id, bool touching, float damage);
// Coins of a destroyed box in the current state.
int64_t boxes_coins(const GameplayRuntime* rt);
// Step 4 of the runtime tick: contact of the running tram with every live
// box; "boxes.destroyed" for each box that went. True when anything changed.
bool boxes_tram_step(GameplayRuntime* rt, GameWorld* world);
// The live boxes into the world's mirror (step 10).
void boxes_publish(const GameplayRuntime* rt, GameWorld* world);
