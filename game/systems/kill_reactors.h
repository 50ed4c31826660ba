// The reactors of a kill, run in the frame's reactor pass, and the per-frame
// ageing of what they keep: coins into the wallet ("loot:crowd_kill"), coin
// bursts, impact flashes and death stains (GameSim). None of it is saved.
#pragma once

#include "game/records/game_sim.h"

void kill_reactors_reset(GameSim* sim);

// Reactor pass, in this order.
void kill_reactors_coin_pass(GameSim* sim);
bool kill_reactors_stain_pass(GameSim* sim);  // true when new stains were taken
void kill_reactors_burst_pass(GameSim* sim);
void kill_reactors_flash_pass(GameSim* sim);

// Per-frame steps with the frame dt.
void kill_reactors_stains_update(GameSim* sim, float dt);
void kill_reactors_bursts_update(GameSim* sim, float dt);
void kill_reactors_flashes_update(GameSim* sim, float dt);

float kill_reactors_stain_alpha(const DeathStain* stain);
// The stain's shape from its victim id: two size factors, rotation, variant.
void kill_reactors_stain_shape(uint64_t id, float* size1, float* size2, float* rotation, int32_t* variant);
