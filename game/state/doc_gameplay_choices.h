// The `gameplay_choices` document: the decided sides of the moral choices
// (keys "1".."10"), the pending and offered choices and the ending.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

// Lays out the choices record as plain fixed-size memory: keyed decision slots, two integers and
// an ending. Callers reach a decision by its key, and the functions for that take the whole state,
// so the record to work on is the caller's choice. The constants and ranges are repeated in the
// tables and schema text of the .cpp file and have to agree with them.
enum {
  GAMEPLAY_CHOICES_KEY_CAP = 32,
  GAMEPLAY_DECISION_CAP = 10,
};

// The values index the name list in the .cpp file, so they run from 0 without gaps and the count
// stays last.
typedef enum gameplay_side {
  GAMEPLAY_SIDE_NONE = 0,
  GAMEPLAY_SIDE_LEFT = 1,
  GAMEPLAY_SIDE_RIGHT = 2,
  GAMEPLAY_SIDE_COUNT = 3,
} gameplay_side;

typedef enum gameplay_ending {
  GAMEPLAY_ENDING_NONE = 0,
  GAMEPLAY_ENDING_ONE_MORE_LOOP = 1,
  GAMEPLAY_ENDING_MACHINE_STOPPED = 2,
  GAMEPLAY_ENDING_COUNT = 3,
} gameplay_ending;

typedef struct gameplay_decision {
  uint32_t side;  // gameplay_side
} gameplay_decision;

typedef struct gameplay_decision_slot {
  bool in_use;
  char key[GAMEPLAY_CHOICES_KEY_CAP];
  gameplay_decision value;
} gameplay_decision_slot;

typedef struct gameplay_choices_state {
  gameplay_decision_slot decisions[GAMEPLAY_DECISION_CAP];
  int32_t pending_mask;    // 0..511
  int32_t offered_choice;  // 0..10
  uint32_t ending;         // gameplay_ending
} gameplay_choices_state;

gameplay_choices_state* gameplay_choices_live(void);
const game_doc* gameplay_choices_doc(void);
const game_save_handler* gameplay_choices_handler(void);
bool gameplay_choices_validate(const gameplay_choices_state* state, char* msg, int msg_len);
void gameplay_choices_defaults(gameplay_choices_state* state);

gameplay_decision* gameplay_decision_find(gameplay_choices_state* state, const char* key);
gameplay_decision* gameplay_decision_put(gameplay_choices_state* state, const char* key);
bool gameplay_decision_remove(gameplay_choices_state* state, const char* key);
int gameplay_decision_count(const gameplay_choices_state* state);
