// The population budget in the runtime: how many people exist and of which
// tier, how fast new ones are owed, and the spawning of owed people through
// the persisted "population", "tiers", "variants", "marked" and "burst"
// streams. A spawned person reaches the world as effect kind 1.
#pragma once

#include <stdint.h>

#include "game/records/gameplay_records.h"

// The normal tier's spawn weight; the other tiers' come from the upgrades.
#define POPULATION_NORMAL_WEIGHT 80.0f

// Current cap (act cap and npc bonus, doubled in snacks mode 2; at least 1).
int32_t population_cap(const GameplayRuntime* rt);
// Spawn rate per second at the current fill.
float population_rate(const GameplayRuntime* rt);
// People spawned at once when the population falls below 15 % of the cap.
int32_t population_refill_size(const GameplayRuntime* rt);

void population_spawn_step(GameplayRuntime* rt, double dt);
// Spawns one person if below the cap; true when one was queued.
bool population_spawn_one(GameplayRuntime* rt);
int32_t population_take(GameplayRuntime* rt, int32_t tier, int32_t count, bool with_variant, bool marked);
