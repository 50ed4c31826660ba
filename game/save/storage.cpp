// game_storage: writing through a temporary, reading, backup and quarantine.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/save/save_msg.h"
#include "game/save/storage_local.h"

namespace {

// Sleeps before the 2nd to 8th attempt of a patient move (465 ms in all).
const uint32_t kRetrySleepMs[] = {0, 0, 15, 30, 60, 120, 240};
const int kMoveAttempts = 8;
const size_t kCopyChunk = 8192;

bool is_plain_file(const char* path) {
  uint32_t attrs = qv_platform_path_attributes(path);
  return (attrs & QV_PATH_ATTR_EXISTS) && !(attrs & QV_PATH_ATTR_DIRECTORY);
}

// Never waits: a FIFO or a device at a save name must not stall start-up.
bool opens_for_reading(const char* path) {
  FILE* f = qv_platform_open_regular_read(path, nullptr, nullptr);
  if (!f) return false;
  fclose(f);
  return true;
}

// >>patient move
// Another process (a virus scanner, a sync client) may hold the target for a
// moment; only those errors are worth waiting for, and only while the target
// is an ordinary writable file or absent.
bool patient_move(const char* from, const char* to, bool replace, bool retry, int32_t* code) {
  for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
    if (attempt > 0) qv_platform_sleep_ms(kRetrySleepMs[attempt - 1]);
    if (qv_platform_move_file(from, to, replace, code)) return true;
    if (!retry || !qv_platform_error_is_busy(*code)) return false;
    if (qv_platform_path_attributes(to) & (QV_PATH_ATTR_DIRECTORY | QV_PATH_ATTR_READ_ONLY)) return false;
  }
  return false;
}

// >>write
// The only step that touches `target` is the final rename, so a failure at
// any point leaves the previous file as it was. A target that is a link (a
// save kept in a synced folder) is written through: the new file replaces
// the link's target, from a temporary beside it, and the link stays. The
// temporary gets a name of its own, created exclusively, so nothing left at
// an older temporary name can stop the write.
bool write_via_temp(const char* target, const char* text, size_t n, bool retry, char* msg, int msg_len) {
  if (!storage_make_dirs_for(target, msg, msg_len)) return false;
  char file[GAME_STORAGE_PATH_CAP];
  int32_t code = 0;
  if (!qv_platform_resolve_link(target, file, sizeof file, &code)) {
    game_save_msg_os(msg, msg_len, "failed to follow storage link", code);
    return false;
  }
  char tmp[GAME_STORAGE_PATH_CAP + 32];
  int written = qv_platform_write_temp_beside(file, text, n, tmp, sizeof tmp, &code);
  if (written == QV_FILE_OPEN_FAILED) {
    game_save_msg_os(msg, msg_len, "failed to open storage temp file for write", code);
    return false;
  }
  if (written != QV_FILE_OK) {
    game_save_msg_os(msg, msg_len, "failed to write storage temp file", code);
    return false;
  }
  if (!patient_move(tmp, file, true, retry, &code)) {
    qv_platform_remove_file(tmp);
    game_save_msg_os(msg, msg_len, "failed to replace storage file", code);
    return false;
  }
  return true;
}

// >>read
// Reads a whole file of at most GAME_STORAGE_TEXT_MAX bytes. `missing` tells
// a file that is not there apart from one that could not be read.
char* read_whole(const char* path, const char* missing_text, size_t* length, bool* missing, char* msg, int msg_len) {
  *missing = false;
  char* text = nullptr;
  size_t size = 0;
  int32_t code = 0;
  switch (qv_platform_read_file(path, GAME_STORAGE_TEXT_MAX, &text, &size, &code)) {
    case QV_FILE_OK:
      if (length) *length = size;
      return text;
    case QV_FILE_MISSING:
      *missing = true;
      game_save_msg_set(msg, msg_len, missing_text);
      break;
    case QV_FILE_NOT_REGULAR: game_save_msg_set(msg, msg_len, "storage file is not a regular file"); break;
    case QV_FILE_OPEN_FAILED: game_save_msg_os(msg, msg_len, "failed to open storage file for read", code); break;
    case QV_FILE_SEEK_FAILED: game_save_msg_os(msg, msg_len, "failed to seek storage file", code); break;
    case QV_FILE_TOO_LARGE: game_save_msg_set(msg, msg_len, "storage file is too large"); break;
    case QV_FILE_REWIND_FAILED: game_save_msg_os(msg, msg_len, "failed to rewind storage file", code); break;
    case QV_FILE_NO_MEMORY: game_save_msg_set(msg, msg_len, "failed to allocate storage buffer"); break;
    default: game_save_msg_os(msg, msg_len, "failed to read storage file", code); break;
  }
  return nullptr;
}

// >>quarantine
// The first free quarantine name. When all of them are taken the names are
// rotated so that the newest damaged file is never the one lost: the oldest
// copy (the first name) goes, the others move down one name, and the last
// name is free again.
bool free_quarantine_name(const StoragePaths* paths, char* out, char* msg, int msg_len) {
  char names[GAME_STORAGE_QUARANTINE_NAMES][GAME_STORAGE_PATH_CAP];
  for (int k = 0; k < GAME_STORAGE_QUARANTINE_NAMES; ++k) {
    if (!storage_quarantine_name(paths, k, names[k], msg, msg_len)) return false;
    if (!qv_platform_path_entry_exists(names[k])) {
      memcpy(out, names[k], sizeof names[k]);
      return true;
    }
  }
  for (int k = 1; k < GAME_STORAGE_QUARANTINE_NAMES; ++k) {
    int32_t code = 0;
    if (!qv_platform_move_file(names[k], names[k - 1], true, &code)) {
      game_save_msg_set(msg, msg_len, "quarantine retention limit reached for this slot");
      return false;
    }
    if (k == 1)
      qv_log(QV_LOG_WARN, nullptr, "game_storage: every quarantine name was taken; removed the oldest copy (%s)",
             names[0]);
  }
  memcpy(out, names[GAME_STORAGE_QUARANTINE_NAMES - 1], sizeof names[0]);
  return true;
}

// Copies `source` (the primary or the backup) to a free quarantine name.
// Only a copy that went through completely and reached the disk counts;
// anything less is removed again.
bool quarantine_copy(const StoragePaths* paths, const char* source, char* name, char* msg, int msg_len) {
  if (!free_quarantine_name(paths, name, msg, msg_len)) return false;
  int32_t code = 0;
  FILE* in = qv_platform_open_regular_read(source, nullptr, &code);
  if (!in) {
    game_save_msg_os(msg, msg_len, "failed to open storage file for read", code);
    return false;
  }
  FILE* out = qv_platform_open_new_write(name, &code);  // exclusive: never overwrite a kept file
  if (!out) {
    game_save_msg_os(msg, msg_len, "failed to quarantine storage file", code);
    fclose(in);
    return false;
  }
  char chunk[kCopyChunk];
  bool ok = true;
  for (;;) {
    size_t got = fread(chunk, 1, sizeof chunk, in);
    if (got > 0 && fwrite(chunk, 1, got, out) != got) ok = false;
    if (!ok || got < sizeof chunk) break;
  }
  if (ferror(in)) ok = false;
  ok = ok && fflush(out) == 0 && qv_platform_file_sync(out);
  if (fclose(out) != 0) ok = false;
  if (fclose(in) != 0) ok = false;
  if (!ok) {
    qv_platform_remove_file(name);
    game_save_msg_set(msg, msg_len, "failed to quarantine storage file");
  }
  return ok;
}

// Moves `file` (the primary or the backup) to the first free quarantine
// name, which goes to `name`. A file that is a link is not moved: its target is copied, so that
// the link (into a synced folder, say) survives and the next write replaces
// the damaged target through it.
bool quarantine_move(const StoragePaths* paths, const char* file, const char* absent_text, bool retry, char* name,
                     char* msg, int msg_len) {
  // Anything at the name is moved: a folder or a FIFO there is as unusable
  // as a damaged file, and only moving it lets saving resume.
  int32_t code = 0;
  int present = qv_platform_path_entry_lookup(file, &code);
  if (present < 0) {
    game_save_msg_os(msg, msg_len, "failed to look up storage file", code);
    return false;
  }
  if (present == 0) {
    game_save_msg_set(msg, msg_len, absent_text);
    return false;
  }
  char target[GAME_STORAGE_PATH_CAP];
  if (qv_platform_resolve_link(file, target, sizeof target, &code) && strcmp(target, file) != 0)
    return quarantine_copy(paths, file, name, msg, msg_len);
  if (!free_quarantine_name(paths, name, msg, msg_len)) return false;
  if (!patient_move(file, name, false, retry, &code)) {
    game_save_msg_os(msg, msg_len, "failed to quarantine storage file", code);
    return false;
  }
  return true;
}

}  // namespace

// >>public
bool game_storage_prepare(const char* slot, game_storage_target* out, char* msg, int msg_len) {
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len) || storage_refused(&paths, msg, msg_len)) return false;
  memcpy(out->primary, paths.primary, sizeof out->primary);
  memcpy(out->backup, paths.backup, sizeof out->backup);
  return true;
}

bool game_storage_write_prepared(const game_storage_target* target, const char* text, size_t length, bool retry,
                                 char* msg, int msg_len) {
  if (!text) {
    game_save_msg_set(msg, msg_len, "storage text is required");
    return false;
  }
  if (length > GAME_STORAGE_TEXT_MAX) {
    game_save_msg_set(msg, msg_len, "storage text is too large");
    return false;
  }
  return write_via_temp(target->primary, text, length, retry, msg, msg_len);
}

bool game_storage_write(const char* slot, const char* text, bool retry, char* msg, int msg_len) {
  game_storage_target target;
  if (!game_storage_prepare(slot, &target, msg, msg_len)) return false;
  return game_storage_write_prepared(&target, text, text ? strlen(text) : 0, retry, msg, msg_len);
}

char* game_storage_read(const char* slot, int* status, size_t* length, char* msg, int msg_len) {
  int dummy_status = 0;
  if (!status) status = &dummy_status;
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len)) {
    // Nothing could be looked at, so nothing was touched.
    *status = GAME_STORAGE_READ_UNREADABLE;
    return nullptr;
  }
  char reason[192];
  bool missing = false;
  char* text = read_whole(paths.primary, "no storage file for slot", length, &missing, reason, sizeof reason);
  game_save_msg_set(msg, msg_len, text ? "" : reason);
  if (text) {
    *status = GAME_STORAGE_READ_OK;
    return text;
  }
  if (missing) {
    *status = GAME_STORAGE_READ_MISSING;
    return nullptr;
  }
  char name[GAME_STORAGE_PATH_CAP];
  if (!storage_refused(&paths, nullptr, 0) && quarantine_copy(&paths, paths.primary, name, nullptr, 0)) {
    *status = GAME_STORAGE_READ_QUARANTINED;
    qv_log(QV_LOG_WARN, nullptr, "game_storage: read slot '%s' failed (%s); quarantine copy verified", slot, reason);
  } else {
    *status = GAME_STORAGE_READ_UNREADABLE;
    qv_log(QV_LOG_WARN, nullptr, "game_storage: read slot '%s' failed (%s); primary preserved, quarantine unavailable",
           slot, reason);
  }
  return nullptr;
}

void game_storage_free_text(char* text) { free(text); }

bool game_storage_exists(const char* slot) {
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, nullptr, 0)) return false;
  return is_plain_file(paths.primary) && opens_for_reading(paths.primary);
}

bool game_storage_commit_backup_prepared(const game_storage_target* target, game_storage_check_fn check, void* user,
                                         char* msg, int msg_len) {
  if (!is_plain_file(target->primary)) return true;
  size_t n = 0;
  bool missing = false;
  char* text = read_whole(target->primary, "no storage file for slot", &n, &missing, msg, msg_len);
  if (!text) return missing;
  bool ok;
  if (check && !check(text, n, user)) {
    game_save_msg_set(msg, msg_len, "primary failed verification; backup kept");
    ok = false;
  } else {
    ok = write_via_temp(target->backup, text, n, true, msg, msg_len);
  }
  free(text);
  return ok;
}

bool game_storage_commit_backup(const char* slot, game_storage_check_fn check, void* user, char* msg, int msg_len) {
  game_storage_target target;
  if (!game_storage_prepare(slot, &target, msg, msg_len)) return false;
  return game_storage_commit_backup_prepared(&target, check, user, msg, msg_len);
}

char* game_storage_read_backup(const char* slot, size_t* length, char* msg, int msg_len) {
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len)) return nullptr;
  bool missing = false;
  return read_whole(paths.backup, "no backup file for slot", length, &missing, msg, msg_len);
}

bool game_storage_backup_exists(const char* slot) {
  StoragePaths paths;
  return storage_resolve_paths(slot, &paths, nullptr, 0) && qv_platform_path_entry_exists(paths.backup);
}

bool game_storage_quarantine_copy(const char* slot, char* msg, int msg_len) {
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len) || storage_refused(&paths, msg, msg_len)) return false;
  char name[GAME_STORAGE_PATH_CAP];
  return quarantine_copy(&paths, paths.primary, name, msg, msg_len);
}

bool game_storage_quarantine(const char* slot, bool retry, char* msg, int msg_len) {
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len) || storage_refused(&paths, msg, msg_len)) return false;
  char name[GAME_STORAGE_PATH_CAP];
  return quarantine_move(&paths, paths.primary, "no primary to quarantine", retry, name, msg, msg_len);
}

bool game_storage_quarantine_backup(const char* slot, char* quarantined, int quarantined_cap, char* msg, int msg_len) {
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len) || storage_refused(&paths, msg, msg_len)) return false;
  char name[GAME_STORAGE_PATH_CAP];
  if (!quarantine_move(&paths, paths.backup, "no backup to quarantine", true, name, msg, msg_len)) return false;
  if (quarantined && quarantined_cap > 0) snprintf(quarantined, (size_t)quarantined_cap, "%s", name);
  return true;
}
