// game_storage: named text slots kept as files in one save folder, with
// crash-safe replacement (a temporary file of its own name created
// exclusively, flush, sync, rename over the target, sync of the folder; a
// target that is a link is written through to the link's target), an
// exclusive lock that gives the folder to one running copy of the game, one
// backup copy per slot and quarantine of
// unusable files under numbered names that are never overwritten (when all
// are taken, the oldest copy goes so that the newest is kept). Save files are
// opened without waiting: a FIFO, a device or a folder at a save name is
// refused at once ("storage file is not a regular file") and can be moved
// aside like a damaged file.
//
// It does not parse what it stores; the save container (save.h) does.
//
// Root folder, resolved anew for every operation: the override (command line
// "--save-root"), else GAME_STORAGE_ROOT, used as given when it is a native
// absolute path; otherwise a data folder (LOCALAPPDATA if native absolute,
// else XDG_DATA_HOME, else HOME + "/.local/share", else the temporary folder
// with a warning) followed by "/quorvane/game-lurrow/saves".
//
// Capacities: paths of at most 511 bytes, slot texts of at most 1048576
// bytes, three quarantine names per slot (when all are taken the oldest copy
// is removed, logged, and the others move down one name).
//
// Error policy: every failure is returned (false, null, a read status) with a
// fixed message in the caller's buffer (`msg`, `msg_len`; a null buffer or a
// length of zero or less is allowed); messages that carry an OS error number
// read "<text> (errno <n>)". Main thread only, but for the writes to a
// prepared target (below), which one other thread may do while the main
// thread makes no storage call.
#pragma once

#include <stddef.h>

#define GAME_STORAGE_APP_ID "game-lurrow"

enum {
  GAME_STORAGE_PATH_CAP = 512,            // 511 bytes and the terminator
  GAME_STORAGE_TEXT_MAX = 1048576,        // largest slot text written or read
  GAME_STORAGE_QUARANTINE_NAMES = 3,      // .corrupt, .corrupt-1, .corrupt-2
};

// Read status of the primary file of a slot.
enum {
  GAME_STORAGE_READ_OK = 0,           // text returned
  GAME_STORAGE_READ_MISSING = 1,      // no primary file
  GAME_STORAGE_READ_QUARANTINED = 2,  // unreadable; a verified quarantine copy was made
  GAME_STORAGE_READ_UNREADABLE = 3,   // unreadable, no copy could be made; primary untouched
};

// The files of a slot, for `game_storage_slot_path`.
enum {
  GAME_STORAGE_FILE_PRIMARY = 0,
  GAME_STORAGE_FILE_PRIMARY_TMP = 1,  // the stem of the primary's temporaries ("<stem>.<process>.<n>")
  GAME_STORAGE_FILE_BACKUP = 2,
  GAME_STORAGE_FILE_BACKUP_TMP = 3,   // the stem of the backup's temporaries
  GAME_STORAGE_FILE_QUARANTINE = 4,  // + 0, 1, 2 for the numbered names
};

// Sets the root override ("" or null clears it). Longer than 511 bytes fails
// with "storage path is too long" and leaves the override as it was.
bool game_storage_set_root_override(const char* root, char* msg, int msg_len);

// The root folder as the next operation would use it.
bool game_storage_resolve_root(char* out, int out_cap, char* msg, int msg_len);
// One file of a slot (see the GAME_STORAGE_FILE_ enums).
bool game_storage_slot_path(const char* slot, int file, char* out, int out_cap, char* msg, int msg_len);

// Replaces the primary with `text`. `retry` waits out a target that another
// process holds (up to 8 attempts over 465 ms).
bool game_storage_write(const char* slot, const char* text, bool retry, char* msg, int msg_len);

// Optional check of the primary's text before it becomes the backup.
typedef bool (*game_storage_check_fn)(const char* text, size_t length, void* user);

// >>writes to a prepared target
// A slot's files resolved (and the folder lock checked) once, so that the
// writes below, done later and on another thread, read no setting that may
// change meanwhile (the root override, the environment) and log nothing.
typedef struct game_storage_target {
  char primary[GAME_STORAGE_PATH_CAP];
  char backup[GAME_STORAGE_PATH_CAP];
} game_storage_target;
bool game_storage_prepare(const char* slot, game_storage_target* out, char* msg, int msg_len);
// game_storage_write and game_storage_commit_backup on a prepared target.
bool game_storage_write_prepared(const game_storage_target* target, const char* text, size_t length, bool retry,
                                 char* msg, int msg_len);
bool game_storage_commit_backup_prepared(const game_storage_target* target, game_storage_check_fn check, void* user,
                                         char* msg, int msg_len);

// The primary's text (zero-terminated, release with `game_storage_free_text`)
// or null; `status` gets a GAME_STORAGE_READ_ value and `length` the byte
// count (both may be null).
char* game_storage_read(const char* slot, int* status, size_t* length, char* msg, int msg_len);
void game_storage_free_text(char* text);

// Whether the primary exists, is not a folder and opens for reading.
bool game_storage_exists(const char* slot);

// Copies the primary to the backup (through the backup's temporary, with
// retry). With `check`, a primary that fails it is not copied and the call
// fails with "primary failed verification; backup kept". No primary is success.
bool game_storage_commit_backup(const char* slot, game_storage_check_fn check, void* user, char* msg, int msg_len);

// The backup's text (release with `game_storage_free_text`) or null.
char* game_storage_read_backup(const char* slot, size_t* length, char* msg, int msg_len);
// Whether anything is at the backup's name (a file, or something unusable).
bool game_storage_backup_exists(const char* slot);

// Copies the primary, which stays where it is, to the first free quarantine
// name; only a copy that was written completely and synced counts.
bool game_storage_quarantine_copy(const char* slot, char* msg, int msg_len);

// Moves the primary to the first free quarantine name. `retry` waits out a
// file that another process holds, as for writes. A primary that is a link
// stays where it is: its target is copied to quarantine instead, and the
// next write replaces that target through the link.
bool game_storage_quarantine(const char* slot, bool retry, char* msg, int msg_len);
// The same for the backup (with retry); the quarantine name it took goes to
// `quarantined` (may be null).
bool game_storage_quarantine_backup(const char* slot, char* quarantined, int quarantined_cap, char* msg, int msg_len);

// >>the folder lock
// A save folder belongs to one running game. The lock is an advisory lock on
// the file "game-lurrow.lock" in the folder (created when missing, never
// removed), which the OS drops when the process ends, however it ends.
enum {
  GAME_STORAGE_LOCK_TAKEN = 0,  // this process owns the folder
  GAME_STORAGE_LOCK_BUSY = 1,   // another running copy owns it: every write, copy and move is refused
  GAME_STORAGE_LOCK_FAILED = 2, // the lock file could not be made (`msg` says why); nothing is refused
  GAME_STORAGE_LOCK_NONE = 3,   // no lock asked for this folder
};
// Takes the lock on the folder the next operation would use. Once taken,
// temporaries of this program's naming left in the folder by a crash are
// removed (no other copy can be writing them), each with a log line. While
// another copy holds the folder, every operation that writes, copies or
// moves a file in it fails with "another running copy of the game uses the
// save folder"; reads still work.
int game_storage_lock(char* msg, int msg_len);
// Releases the lock (a no-op without one); the refusal ends with it.
void game_storage_unlock(void);
// The lock state of the folder the next operation would use.
int game_storage_lock_state(void);
