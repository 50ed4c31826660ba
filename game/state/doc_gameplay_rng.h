// The `gameplay_rng` document: the runtime's fixed-tick counter and the
// states of its named random streams (keys are the stream names).
//
// The runtime reads and writes the live record directly; it marks the save
// dirty itself when it stores changes (game_save_mark_dirty).
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  GAMEPLAY_RNG_KEY_CAP = 32,
  GAMEPLAY_RNG_STREAM_CAP = 7,
};

typedef struct gameplay_rng_stream {
  int64_t state;  // 1..4294967295, default 1
} gameplay_rng_stream;

typedef struct gameplay_rng_stream_slot {
  bool in_use;
  char key[GAMEPLAY_RNG_KEY_CAP];
  gameplay_rng_stream value;
} gameplay_rng_stream_slot;

typedef struct gameplay_rng_state {
  int64_t fixed_tick;  // 0..9000000000000000000
  gameplay_rng_stream_slot streams[GAMEPLAY_RNG_STREAM_CAP];
} gameplay_rng_state;

gameplay_rng_state* gameplay_rng_live(void);
const game_doc* gameplay_rng_doc(void);
const game_save_handler* gameplay_rng_handler(void);
bool gameplay_rng_validate(const gameplay_rng_state* state, char* msg, int msg_len);
void gameplay_rng_defaults(gameplay_rng_state* state);

// Slot helpers: find a key, find-or-insert (defaults; null when full or the
// key is empty or too long), remove, count.
gameplay_rng_stream* gameplay_rng_stream_find(gameplay_rng_state* state, const char* key);
gameplay_rng_stream* gameplay_rng_stream_put(gameplay_rng_state* state, const char* key);
bool gameplay_rng_stream_remove(gameplay_rng_state* state, const char* key);
int gameplay_rng_stream_count(const gameplay_rng_state* state);
