// Private to game/state: building a payload (fixed part, element arrays,
// texts) and handing it to the installed event table.
#pragma once

#include <stdint.h>

#include "game/state/state_events.h"

enum { GAME_STATE_PAYLOAD_CAP = 4096 };

typedef struct game_state_payload {
  alignas(8) uint8_t bytes[GAME_STATE_PAYLOAD_CAP];
  uint32_t fixed_size;
  uint32_t size;
} game_state_payload;

// True when an event table is installed: callers skip building payloads
// otherwise.
bool game_state_events_enabled(void);
// Starts a payload whose fixed part has `fixed_size` bytes (zeroed).
void game_state_payload_begin(game_state_payload* p, uint32_t fixed_size);
// Reserves `size` bytes at 8-byte alignment after what is there; returns the offset.
uint32_t game_state_payload_reserve(game_state_payload* p, uint32_t size);
// Appends a zero-terminated text and returns its offset (texts that would
// not fit are cut; every text here is short).
uint32_t game_state_payload_add_text(game_state_payload* p, const char* text);
// Copies the filled fixed part into the payload's first bytes.
void game_state_payload_set_fixed(game_state_payload* p, const void* fixed);
// Emits the payload with alignment `align`.
void game_state_emit(int event, const game_state_payload* p, uint32_t align);
