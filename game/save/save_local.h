// Private to game/save: the one save state record and the steps the public
// calls are made of.
#pragma once

#include "engine/json/json.h"
#include "game/save/save.h"
#include "game/save/storage.h"

typedef struct SaveState {
  bool initialized;

  const game_save_handler* handlers[GAME_SAVE_MAX_HANDLERS];
  int handler_count;
  game_save_validator_fn validator;
  game_save_state_check_fn state_check;
  const game_save_document_migration_fn* migrations;
  int migration_count;
  const game_save_transform* transforms;
  int transform_count;
  game_save_clock_fn monotonic_ms;
  game_save_clock_fn wall_ms;
  void* clock_user;

  bool dirty;
  int64_t dirty_since;
  int64_t last_save_time;
  int64_t last_saved_at;
  int64_t last_save_seq;
  bool save_failed;
  bool failure_pending;
  char failure_reason[GAME_SAVE_REASON_CAP];
  bool read_only;
  bool writes_held;
  // Another running copy owns the save folder: this one loads but never
  // writes, and says so.
  bool locked_out;
  // The backup is refreshed during play from a primary that was written and
  // read back, at most every GAME_SAVE_BACKUP_REFRESH_MS; never in a session
  // whose load lost fragments (the backup may hold them intact).
  bool backup_frozen;
  int64_t last_backup_time;
  bool new_game_requested;
  char new_game_keep[GAME_SAVE_KEEP_NAME_CAP];
  // The autosave tick hands its writes to the I/O thread (save_io.cpp);
  // the monotonic time the one in flight was handed over.
  bool background_writes;
  int64_t background_attempt_ms;

  // Each orphan is a deep copy in `orphan_arena`, a member (keyed by its
  // name) of a holder object there.
  qv_json_arena orphan_arena;
  qv_json_value* orphans[GAME_SAVE_MAX_ORPHANS];
  int orphan_count;

  qv_json_arena build_arena;  // the save document being built, reset per build
  char* print_buffer;         // GAME_STORAGE_TEXT_MAX + 1 bytes
  char* transformed;          // the last transformed text (malloc), or null
} SaveState;

extern SaveState g_save;

// A save document as read and checked, ready to apply.
typedef struct SaveStaged {
  qv_json_doc doc;  // owned: release with qv_json_doc_release
  bool migrated;    // the stored save_version was not the current one
} SaveStaged;

// >>state (save_state.cpp)
void save_require_init(const char* function);
int64_t save_now_ms(void);
int64_t save_wall_ms(void);
void save_discard_orphans(void);
void save_reset_all(const char* keep);
void save_new_game_all(const char* keep);
void save_mark_dirty(void);

// >>memory (save_state.cpp)
// The build arena and the print buffer, taken once at init; false when
// there is no memory for them.
bool save_take_memory(void);
void save_release_memory(void);

// >>document (save_document.cpp)
// Builds the save document in the build arena (valid until the next build);
// `seq` is the save_seq to write. Null on failure with "failed to build save
// document".
qv_json_value* save_build_document(int64_t seq, int64_t saved_at, char* msg, int msg_len);
// Prints a document unformatted, seals it with its checksum and applies the
// transforms. The text stays valid until the next print.
const char* save_print_document(const qv_json_value* doc, const char* serialize_error, char* msg, int msg_len);
// Reads a save text: transform header, JSON, must be an object, and its
// checksum must hold when it has one. On success
// `out` holds the document (release it with qv_json_doc_release).
bool save_parse_text(const char* text, size_t length, qv_json_doc* out, char* msg, int msg_len);
bool save_is_newer(const qv_json_value* doc);
// Validates and migrates `doc` into `out`. The document is consumed: it
// becomes the staged copy on success and is released on failure.
bool save_validate_and_stage(qv_json_doc* doc, SaveStaged* out, char* msg, int msg_len);
// Applies a staged save to every document and collects orphans.
void save_apply(const qv_json_value* doc, game_save_load_report* report);
bool save_read_i64(const qv_json_value* item, int64_t* out);
// Whether `text` is a save this build can load (parses, not newer, valid).
bool save_text_is_loadable(const char* text, size_t length, void* user);

// A text a primary read back must equal byte for byte (the one just
// validated or written) before it may become the backup.
typedef struct SaveText {
  const char* text;
  size_t length;
} SaveText;
// A game_storage_check_fn; `user` is a SaveText.
bool save_same_text(const char* text, size_t length, void* user);

// >>checksum (save_checksum.cpp)
// Bytes the checksum member adds to a printed object.
enum { SAVE_SEAL_BYTES = 28 };
// Ends a compact object's text (`len` bytes, its last one the closing brace)
// with its checksum member; the buffer needs SAVE_SEAL_BYTES + 1 bytes more.
void save_seal_text(char* text, size_t len);
// Checks the checksum of a parsed save text (`root` is its document) and
// takes the member out of the document. A text without one passes; one that
// does not match, is not the last member, or has another form fails.
bool save_check_seal(const char* text, size_t len, qv_json_value* root, char* msg, int msg_len);

// >>background writes (save_io.cpp)
// One write for the I/O thread: where, and what the main thread does with
// its outcome (the save_seq and saved_at written, the time of the attempt,
// whether the backup is to follow).
typedef struct SaveIoJob {
  game_storage_target target;
  int64_t seq;
  int64_t saved_at;
  int64_t attempt_ms;
  bool refresh_backup;
} SaveIoJob;
typedef struct SaveIoOutcome {
  SaveIoJob job;
  bool ok;
  char reason[GAME_SAVE_REASON_CAP];
  bool backup_tried;
  bool backup_ok;
  char backup_reason[GAME_SAVE_REASON_CAP];
} SaveIoOutcome;
// Hands a copy of the text to the I/O thread (started on first use); false
// when a write is still in flight or there is no thread or buffer for it.
bool save_io_submit(const SaveIoJob* job, const char* text, size_t length);
bool save_io_in_flight(void);
// The outcome of the write in flight, once it is done (waits for it when
// `wait`); false when there is none (yet).
bool save_io_take(SaveIoOutcome* out, bool wait);
// Ends the thread once its write is done (take the outcome first).
void save_io_stop(void);

// >>writing (save_write.cpp)
bool save_write_now(char* msg, int msg_len, bool retry);
// Waits for a background write in flight and records its outcome: every
// storage call of the main thread comes after it.
void save_settle(void);
// Copies the primary to the backup once it has been read back and passed
// `check`; logs when it could not. True when the backup was written.
bool save_commit_backup(game_storage_check_fn check, void* user);
// Retries moving a held primary aside; logs and clears the hold on success.
bool save_retry_held_move(bool retry);
