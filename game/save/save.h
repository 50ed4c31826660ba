// game_save: bundles every registered document (save_handler.h) into one JSON
// save document kept in the storage slot "autosave" (storage.h); loads it at
// start-up down a fixed ladder (primary, backup, quarantine, new game); keeps
// the file current with a debounced autosave that retries failed writes
// without losing what is in memory; keeps fragments of unknown documents
// (orphans) and writes them back unchanged.
//
// It does not know any document's fields; handlers do. Unusable saves are
// moved or copied to quarantine names (when all are taken the oldest copy
// goes, so the newest damaged file is always kept); one that cannot be moved
// or copied stays in place and nothing is written over it (writes held). A
// primary that loaded with a fragment reset never becomes the backup; the
// backup supplies such fragments where it holds them intact. During play the
// backup follows the primary (at most every two minutes, from a primary read
// back and found to be what was written), so a primary lost to a disk fault
// costs minutes, not the session; a backup found unusable beside an unusable
// primary is moved to quarantine too.
//
// Capacities: 32 handlers, 32 orphans, 32 failed names in a load report,
// failure reasons of 191 bytes, report messages of 127 bytes. Memory for the
// JSON is taken once at init: the arena the save document is built in holds
// any document whose text the storage takes (1 MiB; pages never touched cost
// nothing) and the text is printed into a buffer of that size. Each save text
// read at load gets an arena of its own, sized from its length.
//
// Error policy: data and storage failures are logged ("game_save: ...") and
// returned with a message in the caller's buffer (null or a length <= 0 is
// allowed); the in-memory documents are never lost. Calls before
// `game_save_init` are programming errors and abort. Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/save/save_handler.h"

enum {
  GAME_SAVE_MAX_HANDLERS = 32,
  GAME_SAVE_MAX_ORPHANS = 32,
  GAME_SAVE_REASON_CAP = 192,
  GAME_SAVE_REPORT_MESSAGE_CAP = 128,
  GAME_SAVE_KEEP_NAME_CAP = 32,
  GAME_SAVE_FORMAT = 1,
  GAME_SAVE_VERSION = 3,
  GAME_SAVE_DEBOUNCE_MS = 2000,   // after the first change of a burst
  GAME_SAVE_MAX_DELAY_MS = 30000, // since the last attempt, for a steady stream of changes
  GAME_SAVE_BACKUP_REFRESH_MS = 120000,  // the backup follows the primary during play at most this often
};

#define GAME_SAVE_SLOT "autosave"
#define GAME_SAVE_APP "game-lurrow"
#define GAME_SAVE_BUILD "0"

// >>load report
enum {
  GAME_SAVE_LOAD_NEW_GAME = 0,           // no save found
  GAME_SAVE_LOAD_LOADED = 1,
  GAME_SAVE_LOAD_RECOVERED = 2,          // from the backup
  GAME_SAVE_LOAD_AWAITING_NEW_GAME = 3,  // unusable and quarantined; the caller starts a New Game
  GAME_SAVE_LOAD_NEWER_SET_ASIDE = 4,
  GAME_SAVE_LOAD_UNUSABLE_SET_ASIDE = 5, // or held in place when it could not be moved
};

typedef struct game_save_load_report {
  int state;
  int failed_count;
  const char* failed_names[GAME_SAVE_MAX_HANDLERS];  // handler names, valid while registered
  char message[GAME_SAVE_REPORT_MESSAGE_CAP];
} game_save_load_report;

// >>hooks
// Cross-document check of a save's `features` object.
typedef bool (*game_save_validator_fn)(const qv_json_value* features, char* msg, int msg_len);
// Checks the documents together once a save's fragments are decoded, before
// any post_load: writes into `names` (at most `cap`) the documents that
// cannot be used as loaded and into `msg` why, and returns their count. Each
// of them is reset, seeded as in a New Game and reported like a fragment that
// failed to decode.
typedef int (*game_save_state_check_fn)(const char** names, int cap, char* msg, int msg_len);
// Step k of the table upgrades `features` from save_version k to k + 1; new
// values come from `arena`, the document's own.
typedef bool (*game_save_document_migration_fn)(qv_json_value* features, qv_json_arena* arena, char* msg, int msg_len);
// A text transform: a new zero-terminated text allocated with malloc, or null.
typedef char* (*game_save_text_fn)(const char* text);
typedef struct game_save_transform {
  const char* name;
  game_save_text_fn encode;
  game_save_text_fn decode;
} game_save_transform;
// A clock in milliseconds.
typedef int64_t (*game_save_clock_fn)(void* user);

// >>lifecycle
// Installs the default clocks, empties the registry and clears every flag,
// counter and reason.
void game_save_init(void);
// The shut-down save: when the save is dirty, writes it once (with the
// patient replace) unless autosave is disabled, so that a change made in the
// last two seconds is not lost. Then releases the orphans and the folder
// lock and ends the module (init may run again). False when progress is left
// unsaved: the final write failed, or nothing could be written (read-only,
// writes held, another copy owns the folder); either is logged at quit, also
// when the same reason was logged before.
bool game_save_shutdown(bool autosave_disabled);

// >>registry and hooks
void game_save_register(const game_save_handler* handler);  // beyond 32, or null: ignored
int game_save_handler_count(void);
const game_save_handler* game_save_handler_at(int index);  // null out of range
const game_save_handler* game_save_find_handler(const char* name);
void game_save_set_validator(game_save_validator_fn validator);
void game_save_set_state_check(game_save_state_check_fn check);
void game_save_set_migrations(const game_save_document_migration_fn* steps, int count);
void game_save_set_transforms(const game_save_transform* table, int count);
// Injectable clocks (a headless runner advances them with simulated time).
// Null clocks mean none: `saved_at` is then 0, and every debounce wait is 0
// (a dirty save is written on the next tick).
void game_save_set_clocks(game_save_clock_fn monotonic_ms, game_save_clock_fn wall_ms, void* user);

// >>load and save
// `game_save_mark_dirty` (save_handler.h) sets dirty and, on the change from
// clean, the debounce start; before init it does nothing, since the load that
// follows replaces every document anyway.
// The load first locks the save folder (storage.h): when another running
// copy owns it, this copy loads what is there, plays, and writes, copies and
// moves nothing until it ends (logged; game_save_notice tells the player).
void game_save_load(game_save_load_report* report);
// Locks the save folder for this run, as the load does first: for a run that
// reads no save (a fresh state) but may still write one (a New Game).
void game_save_claim_folder(void);
// Once per frame, unless autosave is disabled on the command line.
void game_save_tick(void);
// The game's autosave: the tick builds and prints the save as before, and
// an I/O thread of the save writes, syncs and renames it (and refreshes the
// backup) while the frame goes on; its outcome is recorded by a later tick,
// as a save made then would record it. One write at a time and in order:
// every other save or storage call waits for the one in flight first, and
// so does a tick once that write's outcome could make a save due (a failure
// makes the retry due 2 s after the attempt), so what is saved when never
// depends on the disk's speed. Off by default (every write in the frame);
// turning it off waits for the write in flight.
void game_save_set_background_writes(bool on);
// A fresh state ("--fresh-state"): drops the orphans and resets every
// document to its defaults in registration order; no save is read or written.
void game_save_reset_documents(void);
bool game_save_save_now(char* msg, int msg_len, bool retry);
// Refuses while read-only, otherwise saves now with retry.
bool game_save_save_manual(char* msg, int msg_len);

// >>new game
typedef struct game_save_new_game_result {
  bool applied;
  bool saved;
} game_save_new_game_result;
// Resets every document except `keep` (null or "" keeps none), seeds a new
// game and saves it with retry.
game_save_new_game_result game_save_new_game(const char* keep, char* msg, int msg_len);
// Records a request that the frame driver runs on its next frame.
void game_save_request_new_game(const char* keep);
bool game_save_new_game_requested(void);
// Runs a pending request (saving without retry); nothing applied when none.
game_save_new_game_result game_save_run_new_game_request(char* msg, int msg_len);

// >>transfer
bool game_save_validate_now(char* msg, int msg_len);
// The save document as text (release with `game_save_free_text`), or null.
char* game_save_export(char* msg, int msg_len);
void game_save_free_text(char* text);
bool game_save_import(const char* text, char* msg, int msg_len);

// >>queries
int64_t game_save_last_saved_at(void);
int64_t game_save_last_save_seq(void);
bool game_save_failed(void);
bool game_save_is_dirty(void);
bool game_save_is_read_only(void);
bool game_save_writes_held(void);
// 2 read-only, 1 the last save failed, 0 fine.
int game_save_status(void);
// What the player is told about saving (a small notice in the window).
enum {
  GAME_SAVE_NOTICE_NONE = 0,
  GAME_SAVE_NOTICE_FAILING = 1,     // saves fail; the progress is kept in memory and retried
  GAME_SAVE_NOTICE_OTHER_COPY = 2,  // another running copy owns the save folder; this one does not save
};
int game_save_notice(void);
int game_save_orphan_count(void);
const char* game_save_orphan_name(int index);
const qv_json_value* game_save_orphan_json(int index);
