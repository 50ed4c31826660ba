// The events of game/state (the `game` document, items, progression) and the
// one interface through which they leave the module.
//
// Every emission goes through a callback table installed at start-up; the
// game event bus fills it in (emit = copy the payload into the frame's log,
// announce = register the name). Without a table nothing is emitted.
//
// Payloads follow the bus conventions: a fixed part of 32-bit and 64-bit
// fields (layouts below, little-endian, offsets in bytes), texts after it as
// zero-terminated strings whose start the fixed part stores as a u32 offset
// from the start of the payload. Arrays of elements (the `cost` lists) sit
// right after the fixed part, 8-aligned, before the texts; the fixed part
// stores their count and offset. Alignment 8 for every items and progression
// event, 4 for "game.shape_changed". No payload exceeds 4096 bytes.
//
// Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef struct game_state_events {
  // Copies `size` bytes of `payload` (alignment `align`). A bus that drops
  // the event simply does not keep it; the caller does not care.
  void (*emit)(void* user, uint64_t type, const void* payload, uint32_t size, uint32_t align);
  // Announces an event type at start-up (may be null).
  void (*announce)(void* user, uint64_t type, const char* name);
  void* user;
} game_state_events;

// Installs the table (copied); null removes it.
void game_state_set_events(const game_state_events* events);
// Announces the ten event names below, in this order, through `announce`.
void game_state_announce_events(void);

typedef enum game_state_event {
  GAME_STATE_EVENT_SHAPE_CHANGED = 0,  // "game.shape_changed" (announced only)
  GAME_STATE_EVENT_ITEMS_TXN,          // "items.txn"
  GAME_STATE_EVENT_ITEMS_PAYMENT,      // "items.payment"
  GAME_STATE_EVENT_ITEMS_ACQUIRE,      // "items.acquire"
  GAME_STATE_EVENT_ITEMS_UPGRADE,      // "items.upgrade"
  GAME_STATE_EVENT_ITEMS_MOVE,         // "items.move"
  GAME_STATE_EVENT_LEVELUP,            // "progression.levelup"
  GAME_STATE_EVENT_XP_ADDED,           // "progression.xp_added"
  GAME_STATE_EVENT_LEVEL_SET,          // "progression.level_set"
  GAME_STATE_EVENT_TRACK_RESET,        // "progression.reset"
  GAME_STATE_EVENT_COUNT,
} game_state_event;

const char* game_state_event_name(int event);
// The event type id: XXH64 (seed 0) of the name, computed once.
uint64_t game_state_event_type(int event);

// A text of a received payload: the zero-terminated string at `offset`, or
// "" when the offset or the terminator lies outside the payload's `size`.
const char* game_state_payload_text(const void* payload, uint32_t size, uint32_t offset);

// >>payload layouts (fixed parts)
// "game.shape_changed", 12 bytes, alignment 4.
typedef struct game_shape_changed_payload {
  int32_t from_index;  // 0
  int32_t to_index;    // 4
  uint32_t note;       // 8: text
} game_shape_changed_payload;

// "items.txn", 64 bytes. op is "add", "remove" (deltas negative), "create"
// or "destroy"; ids are the persistent container and entry ids.
typedef struct items_txn_payload {
  uint32_t op;              // 0: text
  uint32_t def_id;          // 4: text
  int64_t container_id;     // 8
  int64_t entry_id;         // 16
  int64_t requested_delta;  // 24
  int64_t applied_delta;    // 32
  int64_t before_count;     // 40
  int64_t after_count;      // 48
  uint32_t reason;          // 56: text
  uint32_t pad;             // 60
} items_txn_payload;

// One element of a `cost` array, 24 bytes: the definition, the amount paid
// and the amount available before paying.
typedef struct items_cost_element {
  uint32_t def_id;  // 0: text
  uint32_t pad;     // 4
  int64_t amount;   // 8
  int64_t before;   // 16
} items_cost_element;

// "items.payment", 80 bytes, then `cost_count` cost elements.
typedef struct items_payment_payload {
  uint64_t cost_fingerprint;    // 0
  uint64_t scope_fingerprint;   // 8
  uint64_t source_fingerprint;  // 16
  int64_t requirement_count;    // 24: costs with a non-zero amount
  int64_t scope_count;          // 32
  int64_t source_entry_count;   // 40: entries taken from
  int64_t requested_units;      // 48
  int64_t applied_units;        // 56
  uint32_t reason;              // 64: text
  uint32_t cost_count;          // 68
  uint32_t cost_offset;         // 72: first items_cost_element
  uint32_t pad;                 // 76
} items_payment_payload;

// "items.acquire", 80 bytes.
typedef struct items_acquire_payload {
  uint64_t item;                // 0: definition id
  int64_t destination_id;       // 8: container id
  int64_t entry_id;             // 16
  uint8_t paid;                 // 24: bool
  uint8_t pad[7];               // 25
  uint64_t cost_fingerprint;    // 32
  uint64_t scope_fingerprint;   // 40
  uint64_t source_fingerprint;  // 48
  int64_t requirement_count;    // 56
  int64_t applied_units;        // 64
  uint32_t reason;              // 72: text
  uint32_t pad2;                // 76
} items_acquire_payload;

// "items.upgrade", 80 bytes.
typedef struct items_upgrade_payload {
  uint64_t item;                // 0: definition id
  int64_t entry_id;             // 8
  int32_t from_level;           // 16
  int32_t target_level;         // 20
  uint8_t paid;                 // 24: bool
  uint8_t pad[7];               // 25
  uint64_t cost_fingerprint;    // 32
  uint64_t scope_fingerprint;   // 40
  uint64_t source_fingerprint;  // 48
  int64_t requirement_count;    // 56
  int64_t applied_units;        // 64
  uint32_t reason;              // 72: text
  uint32_t pad2;                // 76
} items_upgrade_payload;

// "items.move", 56 bytes. Container ids are 0 for transient containers.
typedef struct items_move_payload {
  uint32_t def_id;            // 0: text
  uint32_t pad;               // 4
  int64_t entry_id;           // 8: the source entry
  int64_t from_container_id;  // 16
  int64_t to_container_id;    // 24
  int64_t requested_count;    // 32
  int64_t moved_count;        // 40
  uint32_t reason;            // 48: text
  uint32_t pad2;              // 52
} items_move_payload;

// "progression.levelup", 56 bytes, then `cost_count` cost elements (the
// `before` of each is the balance before paying).
typedef struct progression_levelup_payload {
  uint32_t track;       // 0: text
  uint32_t mode;        // 4: text, "manual", "auto", "threshold" or "unknown"
  uint32_t reason;      // 8: text
  uint32_t pad;         // 12
  int64_t old_level;    // 16
  int64_t new_level;    // 24
  int64_t xp_cost;      // 32: the level row's xp threshold
  int64_t xp_before;    // 40
  uint32_t cost_count;  // 48
  uint32_t cost_offset; // 52
} progression_levelup_payload;

// "progression.xp_added", 32 bytes.
typedef struct progression_xp_added_payload {
  uint32_t track;     // 0: text
  uint32_t reason;    // 4: text
  int64_t delta;      // 8: applied (after - before)
  int64_t before_xp;  // 16
  int64_t after_xp;   // 24
} progression_xp_added_payload;

// "progression.level_set", 32 bytes.
typedef struct progression_level_set_payload {
  uint32_t track;           // 0: text
  uint32_t reason;          // 4: text
  int64_t requested_level;  // 8
  int64_t old_level;        // 16
  int64_t new_level;        // 24
} progression_level_set_payload;

// "progression.reset", 24 bytes.
typedef struct progression_reset_payload {
  uint32_t track;     // 0: text
  uint32_t reason;    // 4: text
  int64_t old_level;  // 8
  int64_t old_xp;     // 16
} progression_reset_payload;

static_assert(sizeof(game_shape_changed_payload) == 12, "payload layout");
static_assert(sizeof(items_txn_payload) == 64 && offsetof(items_txn_payload, reason) == 56, "payload layout");
static_assert(sizeof(items_cost_element) == 24, "payload layout");
static_assert(sizeof(items_payment_payload) == 80 && offsetof(items_payment_payload, cost_offset) == 72,
              "payload layout");
static_assert(sizeof(items_acquire_payload) == 80 && offsetof(items_acquire_payload, reason) == 72, "payload layout");
static_assert(sizeof(items_upgrade_payload) == 80 && offsetof(items_upgrade_payload, paid) == 24, "payload layout");
static_assert(sizeof(items_move_payload) == 56 && offsetof(items_move_payload, reason) == 48, "payload layout");
static_assert(sizeof(progression_levelup_payload) == 56 && offsetof(progression_levelup_payload, cost_offset) == 52,
              "payload layout");
static_assert(sizeof(progression_xp_added_payload) == 32, "payload layout");
static_assert(sizeof(progression_level_set_payload) == 32, "payload layout");
static_assert(sizeof(progression_reset_payload) == 24, "payload layout");
