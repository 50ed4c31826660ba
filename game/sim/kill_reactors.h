// The reactors of a kill, run in the frame's reactor pass, and the per-frame
// ageing of what they keep: coins into the wallet ("loot:crowd_kill"), coin
// bursts, impact flashes and death stains (GameSim). None of it is saved.
#pragma once

#include "game/runtime/game_sim.h"

void kill_reactors_reset(GameSim* sim);

// Reactor pass, in this order.
void coin_reactor_pass(GameSim* sim);
bool stain_reactor_pass(GameSim* sim);  // true when new stains were taken
void coin_burst_reader_pass(GameSim* sim);
void impact_flash_reader_pass(GameSim* sim);

// Per-frame steps with the frame dt.
void death_stains_update(GameSim* sim, float dt);
void coin_bursts_update(GameSim* sim, float dt);
void impact_flashes_update(GameSim* sim, float dt);

float death_stain_faded_alpha(const DeathStain* stain);
// The stain's shape from its victim id: two size factors, rotation, variant.
void death_stain_shape(uint64_t id, float* size1, float* size2, float* rotation, int32_t* variant);
