// Private to game/save: the resolved files of one slot.
#pragma once

#include "game/save/storage.h"

typedef struct StoragePaths {
  char root[GAME_STORAGE_PATH_CAP];
  char primary[GAME_STORAGE_PATH_CAP];
  char primary_tmp[GAME_STORAGE_PATH_CAP];
  char backup[GAME_STORAGE_PATH_CAP];
  char backup_tmp[GAME_STORAGE_PATH_CAP];
  char quarantine[GAME_STORAGE_PATH_CAP];  // the first of the numbered names
} StoragePaths;

// Checks the application id and the slot name, resolves the root and builds
// every path of the slot.
bool storage_resolve_paths(const char* slot, StoragePaths* out, char* msg, int msg_len);
// The k-th quarantine name (0, 1, 2) of a slot.
bool storage_quarantine_name(const StoragePaths* paths, int k, char* out, char* msg, int msg_len);

// Creates every folder on the way to `target` ("already exists" is fine); a
// folder on the way that is a link to nothing is named as such.
bool storage_make_dirs_for(const char* target, char* msg, int msg_len);
// True (with the message) when another running copy owns the folder of
// `paths`: writes, copies and moves are refused.
bool storage_refused(const StoragePaths* paths, char* msg, int msg_len);
