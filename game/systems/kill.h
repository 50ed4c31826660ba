// Kills: the "crowd.kill" event and the coins a kill is worth. The reward
// factor is fixed when the person dies (act, tier and reward multipliers);
// the coins are computed by the coin reactor from it.
#pragma once

#include <stdint.h>

#include "game/events/game_event_names.h"

typedef struct KillCoinInputs {
  float coin_mult;
  float bonus_normal;
  float bonus_rich;
  float bonus_vip;
} KillCoinInputs;

uint64_t kill_event_type(void);  // XXH64 of "crowd.kill"
// Emits "crowd.kill"; returns false when the bus dropped it.
bool kill_emit(const CrowdKillPayload* payload);
// Whole coins of a kill, rounded to the nearest integer (ties to even).
int64_t kill_coins(double reward, int32_t tier, int32_t variant, const KillCoinInputs* inputs);
