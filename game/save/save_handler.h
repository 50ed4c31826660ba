// The record through which the save system drives one persisted document:
// reset to defaults, seed a new game, encode, decode (all or nothing), run
// after a load, read and write by dotted path, and return its schema.
// Each document module owns one live state record and registers one handler.
//
// Messages go to a caller-supplied buffer of `msg_len` bytes; a null buffer or
// a length of zero or less is allowed and the call behaves the same, silently.
// JSON values live in arenas (engine/json): the caller of encode, get_path
// and schema_json passes the arena the new value is made in.
#pragma once

#include "engine/json/json.h"

// Upgrades a fragment by one version in place; new values come from `arena`,
// the fragment's own.
typedef bool (*game_save_migration_fn)(qv_json_value* fragment, qv_json_arena* arena, char* msg, int msg_len);

typedef struct game_save_handler {
  const char* name;  // fragment name, also the document name
  int version;       // written as "v" beside the fragment
  const game_save_migration_fn* migrations;  // version - 1 steps, may be null when version is 1
  int migration_count;
  void (*reset)(void);
  void (*new_game)(void);  // optional: seeds content after reset when a new game starts
  // A new JSON object of the live state in `arena`; null only when the arena
  // is full (nothing partial is left in it then).
  qv_json_value* (*encode)(qv_json_arena* arena);
  // Replaces the live state from `fragment`; on failure the live state is
  // unchanged and `msg` says why (at most 127 bytes).
  bool (*decode)(const qv_json_value* fragment, char* msg, int msg_len);
  void (*post_load)(void);  // optional: after every fragment of a save was applied
  // A new JSON value in `arena`, or null when the path is unknown (or the arena is full).
  qv_json_value* (*get_path)(qv_json_arena* arena, const char* path);
  bool (*set_path)(const char* path, const qv_json_value* value, char* msg, int msg_len);
  // The parsed schema in `arena`, or an empty object (null when not even that fits).
  qv_json_value* (*schema_json)(qv_json_arena* arena);
} game_save_handler;

// Marks the save dirty so that the autosave writes it (debounced).
void game_save_mark_dirty(void);
