// The `progression` document: per touched track (keyed by the track name)
// its level and accumulated experience. A track without an entry has level 0
// and xp 0. The track logic is progression.h; this is the stored record.
#pragma once

#include <stdint.h>

#include "game/save/save_handler.h"
#include "game/state/doc.h"

enum {
  PROGRESSION_KEY_CAP = 64,
  PROGRESSION_ENTRY_CAP = 96,
};

typedef struct progression_track_state {
  int32_t level;  // 0..9999
  int64_t xp;     // 0..9000000000000000000
} progression_track_state;

typedef struct progression_track_slot {
  bool in_use;
  char key[PROGRESSION_KEY_CAP];
  progression_track_state value;
} progression_track_slot;

typedef struct progression_state {
  progression_track_slot tracks[PROGRESSION_ENTRY_CAP];
} progression_state;

progression_state* progression_live(void);
const game_doc* progression_doc(void);
const game_save_handler* progression_handler(void);
bool progression_validate(const progression_state* state, char* msg, int msg_len);
void progression_defaults(progression_state* state);

progression_track_state* progression_entry_find(progression_state* state, const char* key);
progression_track_state* progression_entry_put(progression_state* state, const char* key);
bool progression_entry_remove(progression_state* state, const char* key);
int progression_entry_count(const progression_state* state);
