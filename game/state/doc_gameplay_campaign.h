// The `gameplay_campaign` document: the active act, a pending decree and the
// act transition id. Earlier versions' boss fields are reserved and ignored.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

typedef struct gameplay_campaign_state {
  int32_t active_act;  // 0..4
  bool pending_decree;
  int64_t transition_id;  // 0..9000000000000000000
} gameplay_campaign_state;

gameplay_campaign_state* gameplay_campaign_live(void);
const game_doc* gameplay_campaign_doc(void);
const game_save_handler* gameplay_campaign_handler(void);
bool gameplay_campaign_validate(const gameplay_campaign_state* state, char* msg, int msg_len);
void gameplay_campaign_defaults(gameplay_campaign_state* state);
