// The `gameplay_onboarding` document: the tutorial step and progress, the
// done flag, the tutorial revision and up to five counted residents (keys
// "resident_%llu" of their stable ids).
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  GAMEPLAY_ONBOARDING_KEY_CAP = 32,
  GAMEPLAY_COUNTED_RESIDENT_CAP = 5,
};

typedef struct gameplay_counted_resident {
  int64_t stable_id;  // 0..9000000000000000000
} gameplay_counted_resident;

typedef struct gameplay_counted_resident_slot {
  bool in_use;
  char key[GAMEPLAY_ONBOARDING_KEY_CAP];
  gameplay_counted_resident value;
} gameplay_counted_resident_slot;

typedef struct gameplay_onboarding_state {
  int32_t step;      // 0..4
  int32_t progress;  // 0..5
  bool done;
  int32_t tutorial_revision;  // 0..1000
  gameplay_counted_resident_slot counted_residents[GAMEPLAY_COUNTED_RESIDENT_CAP];
} gameplay_onboarding_state;

gameplay_onboarding_state* gameplay_onboarding_live(void);
const game_doc* gameplay_onboarding_doc(void);
const game_save_handler* gameplay_onboarding_handler(void);
bool gameplay_onboarding_validate(const gameplay_onboarding_state* state, char* msg, int msg_len);
void gameplay_onboarding_defaults(gameplay_onboarding_state* state);

gameplay_counted_resident* gameplay_counted_resident_find(gameplay_onboarding_state* state, const char* key);
gameplay_counted_resident* gameplay_counted_resident_put(gameplay_onboarding_state* state, const char* key);
bool gameplay_counted_resident_remove(gameplay_onboarding_state* state, const char* key);
int gameplay_counted_resident_count(const gameplay_onboarding_state* state);
