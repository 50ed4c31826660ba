// game_storage: named text slots kept as files in one save folder, with
// crash-safe replacement (temporary file, flush, sync, rename over the
// target, sync of the folder), one backup copy per slot and quarantine of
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
// read "<text> (errno <n>)". Main thread only.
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
  GAME_STORAGE_FILE_PRIMARY_TMP = 1,
  GAME_STORAGE_FILE_BACKUP = 2,
  GAME_STORAGE_FILE_BACKUP_TMP = 3,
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

// The primary's text (zero-terminated, release with `game_storage_free_text`)
// or null; `status` gets a GAME_STORAGE_READ_ value and `length` the byte
// count (both may be null).
char* game_storage_read(const char* slot, int* status, size_t* length, char* msg, int msg_len);
void game_storage_free_text(char* text);

// Whether the primary exists, is not a folder and opens for reading.
bool game_storage_exists(const char* slot);

// Optional check of the primary's text before it becomes the backup.
typedef bool (*game_storage_check_fn)(const char* text, size_t length, void* user);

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
// file that another process holds, as for writes.
bool game_storage_quarantine(const char* slot, bool retry, char* msg, int msg_len);
