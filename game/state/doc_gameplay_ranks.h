// The `gameplay_ranks` document: kills counted toward ranks and the mask of
// rank rewards already delivered. `rank_index` of earlier versions is reserved.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

typedef struct gameplay_ranks_state {
  int32_t kills;           // 0..2000000000
  int32_t delivered_mask;  // 0..511
} gameplay_ranks_state;

gameplay_ranks_state* gameplay_ranks_live(void);
const game_doc* gameplay_ranks_doc(void);
const game_save_handler* gameplay_ranks_handler(void);
bool gameplay_ranks_validate(const gameplay_ranks_state* state, char* msg, int msg_len);
void gameplay_ranks_defaults(gameplay_ranks_state* state);
