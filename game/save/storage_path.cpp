// game_storage: the root folder and the file names of a slot.
#include <stdio.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/save/save_msg.h"
#include "game/save/storage_local.h"

namespace {

// Empty means no override, which is also the state at start-up, since a global array begins
// zeroed.
char g_root_override[GAME_STORAGE_PATH_CAP];

const char kTooLong[] = "resolved storage path is too long";

// Null and empty names fail. Dots, slashes, spaces and capitals fail too, so a slot stays one file
// name directly under the root: "slot-1" passes, "Slot 1" and "../x" do not.
bool is_simple_name(const char* name) {
  if (!name || !name[0]) return false;
  for (const char* c = name; *c; ++c) {
    bool ok = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
    if (!ok) return false;
  }
  return true;
}

// Null stands for unset, empty and relative alike, so resolve_base can simply move on to the next
// variable.
const char* env_absolute(const char* name) {
  const char* value = qv_platform_getenv(name);
  return value && value[0] && qv_platform_path_is_absolute(value) ? value : nullptr;
}

// out must hold GAME_STORAGE_PATH_CAP bytes. The length excludes the terminator, so a text of
// exactly that many characters is already refused.
bool copy_path(char* out, const char* text, char* msg, int msg_len) {
  size_t n = strlen(text);
  if (n >= GAME_STORAGE_PATH_CAP) {
    game_save_msg_set(msg, msg_len, kTooLong);
    return false;
  }
  memcpy(out, text, n + 1);
  return true;
}

// The format must take exactly two strings. snprintf returns the length the full text needs, so a
// result at or above the capacity means it was cut; out then holds the cut text and must not be
// used.
bool format_path(char* out, char* msg, int msg_len, const char* format, const char* a, const char* b) {
  int n = snprintf(out, GAME_STORAGE_PATH_CAP, format, a, b);
  if (n < 0 || n >= GAME_STORAGE_PATH_CAP) {
    game_save_msg_set(msg, msg_len, kTooLong);
    return false;
  }
  return true;
}

// The data folder under which the game keeps its own folder tree.
bool resolve_base(char* out, char* msg, int msg_len) {
  // The first usable variable decides. If its path is too long the call fails and does not try the
  // next one. HOME=/home/a gives /home/a/.local/share.
  if (const char* local = env_absolute("LOCALAPPDATA")) return copy_path(out, local, msg, msg_len);
  if (const char* xdg = env_absolute("XDG_DATA_HOME")) return copy_path(out, xdg, msg, msg_len);
  if (const char* home = env_absolute("HOME")) return format_path(out, msg, msg_len, "%s%s", home, "/.local/share");
  char temp[GAME_STORAGE_PATH_CAP];
  if (!qv_platform_temp_dir(temp, sizeof temp) || !temp[0]) {
    game_save_msg_set(msg, msg_len, kTooLong);
    return false;
  }
  // Once per run: the player should know that this save will not last.
  qv_log_unique(QV_LOG_WARN, nullptr,
                "game_storage: no data folder is usable (LOCALAPPDATA, XDG_DATA_HOME, HOME); "
                "saving under the temporary folder %s, where a save is lost at reboot",
                temp);
  return copy_path(out, temp, msg, msg_len);
}

}  // namespace

// Null and "" both clear the override. The text is copied, so the caller's buffer need not outlive
// the call. A relative path is accepted here and only turned down in game_storage_resolve_root; a
// path that is too long leaves the earlier override in place.
bool game_storage_set_root_override(const char* root, char* msg, int msg_len) {
  if (!root) root = "";
  size_t n = strlen(root);
  if (n >= sizeof g_root_override) {
    game_save_msg_set(msg, msg_len, "storage path is too long");
    return false;
  }
  memcpy(g_root_override, root, n + 1);
  return true;
}

bool game_storage_resolve_root(char* out, int out_cap, char* msg, int msg_len) {
  // The path is built in a local buffer, so out is written only once everything has succeeded.
  char root[GAME_STORAGE_PATH_CAP];
  // The environment is asked only when there is no override. A relative override therefore leads
  // to the default folder, not to GAME_STORAGE_ROOT.
  const char* candidate = g_root_override[0] ? g_root_override : qv_platform_getenv("GAME_STORAGE_ROOT");
  if (candidate && candidate[0] && qv_platform_path_is_absolute(candidate)) {
    // An absolute candidate is the save folder itself; the quorvane/.../saves tail is added only
    // to the default base.
    if (!copy_path(root, candidate, msg, msg_len)) return false;
  } else {
    char base[GAME_STORAGE_PATH_CAP];
    if (!resolve_base(base, msg, msg_len)) return false;
    if (!format_path(root, msg, msg_len, "%s/quorvane/%s/saves", base, GAME_STORAGE_APP_ID)) return false;
    // A relative folder is not used, but silently reading and writing the
    // player's real saves instead would surprise whoever passed it.
    if (candidate && candidate[0])
      qv_log_unique(QV_LOG_WARN, nullptr, "game_storage: %s '%s' is not an absolute path and is not used; saving in %s",
                    g_root_override[0] ? "--save-root" : "GAME_STORAGE_ROOT", candidate, root);
  }
  if (!out || out_cap <= 0 || strlen(root) >= (size_t)out_cap) {
    game_save_msg_set(msg, msg_len, "storage output pointer is required");
    return false;
  }
  memcpy(out, root, strlen(root) + 1);
  return true;
}

// Both names are checked before any path is built from them. After a false return, out may be
// partly filled.
bool storage_resolve_paths(const char* slot, StoragePaths* out, char* msg, int msg_len) {
  if (!is_simple_name(GAME_STORAGE_APP_ID)) {
    game_save_msg_set(msg, msg_len, "GAME_STORAGE_APP_ID must be a simple name");
    return false;
  }
  if (!is_simple_name(slot)) {
    game_save_msg_set(msg, msg_len, "storage slot must be a simple name");
    return false;
  }
  if (!game_storage_resolve_root(out->root, sizeof out->root, msg, msg_len)) return false;
  // The order matters: each temporary name is made from the finished path before it. Root /s and
  // slot a give /s/a.json, /s/a.json.tmp, /s/a.bak, /s/a.bak.tmp and /s/a.corrupt.
  return format_path(out->primary, msg, msg_len, "%s/%s.json", out->root, slot) &&
         format_path(out->primary_tmp, msg, msg_len, "%s%s", out->primary, ".tmp") &&
         format_path(out->backup, msg, msg_len, "%s/%s.bak", out->root, slot) &&
         format_path(out->backup_tmp, msg, msg_len, "%s%s", out->backup, ".tmp") &&
         format_path(out->quarantine, msg, msg_len, "%s/%s.corrupt", out->root, slot);
}

// Number 0 has no suffix: a.corrupt, a.corrupt-1, a.corrupt-2. The range of k is left to the
// caller.
bool storage_quarantine_name(const StoragePaths* paths, int k, char* out, char* msg, int msg_len) {
  int n = k == 0 ? snprintf(out, GAME_STORAGE_PATH_CAP, "%s", paths->quarantine)
                 : snprintf(out, GAME_STORAGE_PATH_CAP, "%s-%d", paths->quarantine, k);
  if (n < 0 || n >= GAME_STORAGE_PATH_CAP) {
    game_save_msg_set(msg, msg_len, "resolved quarantine path is too long");
    return false;
  }
  return true;
}

bool game_storage_slot_path(const char* slot, int file, char* out, int out_cap, char* msg, int msg_len) {
  if (!out || out_cap <= 0) {
    game_save_msg_set(msg, msg_len, "storage output pointer is required");
    return false;
  }
  StoragePaths paths;
  if (!storage_resolve_paths(slot, &paths, msg, msg_len)) return false;
  char quarantine[GAME_STORAGE_PATH_CAP];
  // This points into the local buffers, so the text has to be copied to out before returning.
  const char* path = nullptr;
  switch (file) {
    case GAME_STORAGE_FILE_PRIMARY: path = paths.primary; break;
    case GAME_STORAGE_FILE_PRIMARY_TMP: path = paths.primary_tmp; break;
    case GAME_STORAGE_FILE_BACKUP: path = paths.backup; break;
    case GAME_STORAGE_FILE_BACKUP_TMP: path = paths.backup_tmp; break;
    default:
      // The quarantine kinds are consecutive values, and the distance from the first is the k of
      // storage_quarantine_name. Any other value goes to qv_fatal instead of being reported
      // through msg.
      if (file < GAME_STORAGE_FILE_QUARANTINE || file >= (int)GAME_STORAGE_FILE_QUARANTINE + (int)GAME_STORAGE_QUARANTINE_NAMES)
        qv_fatal("game_storage_slot_path", "unknown storage file kind");
      if (!storage_quarantine_name(&paths, file - GAME_STORAGE_FILE_QUARANTINE, quarantine, msg, msg_len)) return false;
      path = quarantine;
      break;
  }
  if (strlen(path) >= (size_t)out_cap) {
    game_save_msg_set(msg, msg_len, kTooLong);
    return false;
  }
  memcpy(out, path, strlen(path) + 1);
  return true;
}
