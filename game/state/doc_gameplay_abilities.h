// The `gameplay_abilities` document: the wall-clock deadlines (milliseconds
// since the Unix epoch) of the golden-rails and snacks abilities, so that
// they run on while the game is closed. The blades timers of earlier versions
// are reserved and ignored.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

typedef struct gameplay_abilities_state {
  int64_t golden_active_until_ms;    // 0..9000000000000000000
  int64_t golden_cooldown_until_ms;  // 0..9000000000000000000
  int64_t snacks_active_until_ms;    // 0..9000000000000000000
  int64_t snacks_cooldown_until_ms;  // 0..9000000000000000000
} gameplay_abilities_state;

gameplay_abilities_state* gameplay_abilities_live(void);
const game_doc* gameplay_abilities_doc(void);
const game_save_handler* gameplay_abilities_handler(void);
bool gameplay_abilities_validate(const gameplay_abilities_state* state, char* msg, int msg_len);
void gameplay_abilities_defaults(gameplay_abilities_state* state);
