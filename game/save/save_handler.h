// The record through which the save system drives one persisted document:
// reset to defaults, seed a new game, encode, decode (all or nothing), run
// after a load, read and write by dotted path, and return its schema.
// Each document module owns one live state record and registers one handler.
//
// Messages go to a caller-supplied buffer of `msg_len` bytes; a null buffer or
// a length of zero or less is allowed and the call behaves the same, silently.
#pragma once

struct cJSON;

// Upgrades a fragment by one version in place.
typedef bool (*game_save_migration_fn)(cJSON* fragment, char* msg, int msg_len);

typedef struct game_save_handler {
  const char* name;  // fragment name, also the document name
  int version;       // written as "v" beside the fragment
  const game_save_migration_fn* migrations;  // version - 1 steps, may be null when version is 1
  int migration_count;
  void (*reset)(void);
  void (*new_game)(void);  // optional: seeds content after reset when a new game starts
  cJSON* (*encode)(void);  // a new JSON object of the live state; the caller deletes it
  // Replaces the live state from `fragment`; on failure the live state is
  // unchanged and `msg` says why (at most 127 bytes).
  bool (*decode)(const cJSON* fragment, char* msg, int msg_len);
  void (*post_load)(void);  // optional: after every fragment of a save was applied
  cJSON* (*get_path)(const char* path);  // a new JSON value, or null when the path is unknown
  bool (*set_path)(const char* path, const cJSON* value, char* msg, int msg_len);
  cJSON* (*schema_json)(void);  // a new parsed schema, or an empty object
} game_save_handler;

// Marks the save dirty so that the autosave writes it (debounced).
void game_save_mark_dirty(void);
