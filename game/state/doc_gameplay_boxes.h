// The `gameplay_boxes` document: the live loot boxes, the next box id and the
// box spawn budget. Reset sets `next_id` to 1.
//
// The simulation reads and writes the live record directly and marks the
// save dirty itself when it stores changes.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  GAMEPLAY_BOXES_KEY_CAP = 32,
  GAMEPLAY_BOX_CAP = 64,
};

typedef struct gameplay_box {
  float hp;  // 1e-06..1000000, default 1
  bool claimed;
  float x;  // -1000..1000
  float z;  // -1000..1000
} gameplay_box;

typedef struct gameplay_box_slot {
  bool in_use;
  char key[GAMEPLAY_BOXES_KEY_CAP];
  gameplay_box value;
} gameplay_box_slot;

typedef struct gameplay_boxes_state {
  gameplay_box_slot boxes[GAMEPLAY_BOX_CAP];
  int64_t next_id;     // 1..9000000000000000000, default 1
  float spawn_budget;  // 0..1000000
} gameplay_boxes_state;

gameplay_boxes_state* gameplay_boxes_live(void);
const game_doc* gameplay_boxes_doc(void);
const game_save_handler* gameplay_boxes_handler(void);
bool gameplay_boxes_validate(const gameplay_boxes_state* state, char* msg, int msg_len);
void gameplay_boxes_defaults(gameplay_boxes_state* state);

gameplay_box* gameplay_box_find(gameplay_boxes_state* state, const char* key);
gameplay_box* gameplay_box_put(gameplay_boxes_state* state, const char* key);
bool gameplay_box_remove(gameplay_boxes_state* state, const char* key);
int gameplay_box_count(const gameplay_boxes_state* state);
