// The `gameplay_boss` document: the boss of the current act. Reset sets
// `act_index` to -1 (no boss).
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

typedef struct gameplay_boss_state {
  int32_t act_index;  // -1..4, default -1
  int32_t hp;         // 0..38000
  bool alive;
  int32_t defeated_mask;  // 0..31, one bit per act
} gameplay_boss_state;

gameplay_boss_state* gameplay_boss_live(void);
const game_doc* gameplay_boss_doc(void);
const game_save_handler* gameplay_boss_handler(void);
bool gameplay_boss_validate(const gameplay_boss_state* state, char* msg, int msg_len);
void gameplay_boss_defaults(gameplay_boss_state* state);
