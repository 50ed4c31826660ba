// The `gameplay_automation` document: the automatic hands, keyed "hand_%d"
// for hand indexes 0..5. A hand without a target stores an empty `target_id`.
//
// The simulation reads and writes the live record directly and marks the
// save dirty itself when it stores changes.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  GAMEPLAY_AUTOMATION_KEY_CAP = 32,
  GAMEPLAY_HAND_CAP = 6,
  GAMEPLAY_HAND_TARGET_CAP = 32,  // 31 bytes and the terminator
};

typedef enum gameplay_hand_phase {
  GAMEPLAY_HAND_COOLDOWN = 0,
  GAMEPLAY_HAND_REACH = 1,
  GAMEPLAY_HAND_SQUEEZE = 2,
  GAMEPLAY_HAND_HOLD = 3,
  GAMEPLAY_HAND_THROW = 4,
  GAMEPLAY_HAND_LINGER = 5,
  GAMEPLAY_HAND_RETRACT = 6,
  GAMEPLAY_HAND_PHASE_COUNT = 7,
} gameplay_hand_phase;

typedef struct gameplay_hand {
  uint32_t phase;       // gameplay_hand_phase, default "cooldown"
  float remaining_sec;  // 0..60
  char target_id[GAMEPLAY_HAND_TARGET_CAP];
  bool has_claim;
} gameplay_hand;

typedef struct gameplay_hand_slot {
  bool in_use;
  char key[GAMEPLAY_AUTOMATION_KEY_CAP];
  gameplay_hand value;
} gameplay_hand_slot;

typedef struct gameplay_automation_state {
  gameplay_hand_slot hands[GAMEPLAY_HAND_CAP];
} gameplay_automation_state;

gameplay_automation_state* gameplay_automation_live(void);
const game_doc* gameplay_automation_doc(void);
const game_save_handler* gameplay_automation_handler(void);
bool gameplay_automation_validate(const gameplay_automation_state* state, char* msg, int msg_len);
void gameplay_automation_defaults(gameplay_automation_state* state);

gameplay_hand* gameplay_hand_find(gameplay_automation_state* state, const char* key);
gameplay_hand* gameplay_hand_put(gameplay_automation_state* state, const char* key);
bool gameplay_hand_remove(gameplay_automation_state* state, const char* key);
int gameplay_hand_count(const gameplay_automation_state* state);
