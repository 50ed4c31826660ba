// game_storage: the save folder itself — creating it, the lock that gives it
// to one running copy of the game, and the stale temporaries removed under
// that lock.
#include <stdio.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "game/save/save_msg.h"
#include "game/save/storage_local.h"

namespace {

const char kLockFile[] = GAME_STORAGE_APP_ID ".lock";
const char kRefused[] = "another running copy of the game uses the save folder";

struct FolderLock {
  qv_file_lock file;
  int state;  // GAME_STORAGE_LOCK_*
  char root[GAME_STORAGE_PATH_CAP];
};
FolderLock g_lock = {{0}, GAME_STORAGE_LOCK_NONE, ""};

// >>stale temporaries
bool is_simple_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; }

// `text` starts with one or more digits followed by `end` (a character, or
// the end of the text for '\0'); the position after them, or null.
const char* digits_then(const char* text, char end) {
  const char* p = text;
  while (*p >= '0' && *p <= '9') ++p;
  return p > text && *p == end ? p : nullptr;
}

// "<slot>.json.tmp" or "<slot>.bak.tmp" (the names of older builds), or either
// followed by ".<process>.<n>": the temporaries this program writes.
bool is_our_temporary(const char* name) {
  const char* p = name;
  while (is_simple_char(*p)) ++p;
  if (p == name) return false;
  if (strncmp(p, ".json.tmp", 9) != 0 && strncmp(p, ".bak.tmp", 8) != 0) return false;
  p += p[1] == 'j' ? 9 : 8;
  if (*p == '\0') return true;
  if (*p != '.') return false;
  const char* n = digits_then(p + 1, '.');
  return n && digits_then(n + 1, '\0');
}

struct Sweep {
  const char* root;
};

bool remove_if_stale(const char* name, void* user) {
  if (!is_our_temporary(name)) return true;
  const Sweep* sweep = static_cast<const Sweep*>(user);
  char path[GAME_STORAGE_PATH_CAP];
  int n = snprintf(path, sizeof path, "%s/%s", sweep->root, name);
  if (n < 0 || (size_t)n >= sizeof path) return true;
  // Only plain files: a folder or a link of that name is not ours to remove.
  uint32_t attrs = qv_platform_path_attributes(path);
  char target[GAME_STORAGE_PATH_CAP];
  bool link = qv_platform_resolve_link(path, target, sizeof target, nullptr) && strcmp(target, path) != 0;
  if (link || !(attrs & QV_PATH_ATTR_EXISTS) || (attrs & (QV_PATH_ATTR_DIRECTORY | QV_PATH_ATTR_SPECIAL))) return true;
  if (qv_platform_remove_file(path))
    qv_log(QV_LOG_INFO, nullptr, "game_storage: removed a stale temporary file %s", path);
  return true;
}

}  // namespace

// >>folders
bool storage_make_dirs_for(const char* target, char* msg, int msg_len) {
  char buf[GAME_STORAGE_PATH_CAP];
  size_t n = strlen(target);
  memcpy(buf, target, n + 1);
  for (size_t i = 1; i < n; ++i) {
    if (!qv_platform_is_path_separator(buf[i]) || buf[i - 1] == ':') continue;
    if (qv_platform_is_path_separator(buf[i - 1])) continue;  // a doubled separator
    char sep = buf[i];
    buf[i] = '\0';
    int32_t code = 0;
    if (!qv_platform_make_dir(buf, &code)) {
      char text[GAME_STORAGE_PATH_CAP + 48];
      snprintf(text, sizeof text, "failed to create storage directory: %s", buf);
      game_save_msg_os(msg, msg_len, text, code);
      return false;
    }
    // "Already exists" also covers a link whose target is missing (an
    // unmounted synced folder): say so rather than fail later on the file.
    char linked[GAME_STORAGE_PATH_CAP];
    if (!(qv_platform_path_attributes(buf) & QV_PATH_ATTR_DIRECTORY) &&
        qv_platform_resolve_link(buf, linked, sizeof linked, nullptr) && strcmp(linked, buf) != 0) {
      game_save_msg_format(msg, msg_len, "storage directory %s is a link to %s, which does not exist", buf, linked);
      return false;
    }
    buf[i] = sep;
  }
  return true;
}

// >>lock
bool storage_refused(const StoragePaths* paths, char* msg, int msg_len) {
  if (g_lock.state != GAME_STORAGE_LOCK_BUSY || strcmp(g_lock.root, paths->root) != 0) return false;
  game_save_msg_set(msg, msg_len, kRefused);
  return true;
}

int game_storage_lock(char* msg, int msg_len) {
  game_storage_unlock();
  char root[GAME_STORAGE_PATH_CAP];
  if (!game_storage_resolve_root(root, sizeof root, msg, msg_len)) return GAME_STORAGE_LOCK_FAILED;
  char path[GAME_STORAGE_PATH_CAP];
  int n = snprintf(path, sizeof path, "%s/%s", root, kLockFile);
  if (n < 0 || (size_t)n >= sizeof path) {
    game_save_msg_set(msg, msg_len, "resolved storage path is too long");
    return GAME_STORAGE_LOCK_FAILED;
  }
  memcpy(g_lock.root, root, sizeof root);
  if (!storage_make_dirs_for(path, msg, msg_len)) {
    g_lock.state = GAME_STORAGE_LOCK_FAILED;
    return g_lock.state;
  }
  int32_t code = 0;
  switch (qv_platform_lock_file(path, &g_lock.file, &code)) {
    case QV_LOCK_TAKEN: {
      g_lock.state = GAME_STORAGE_LOCK_TAKEN;
      Sweep sweep = {root};
      qv_platform_list_dir(root, remove_if_stale, &sweep, nullptr);
      game_save_msg_set(msg, msg_len, "");
      break;
    }
    case QV_LOCK_BUSY:
      g_lock.state = GAME_STORAGE_LOCK_BUSY;
      game_save_msg_set(msg, msg_len, kRefused);
      break;
    default:
      g_lock.state = GAME_STORAGE_LOCK_FAILED;
      game_save_msg_os(msg, msg_len, "failed to lock the save folder", code);
      break;
  }
  return g_lock.state;
}

void game_storage_unlock(void) {
  qv_platform_unlock_file(&g_lock.file);
  g_lock.state = GAME_STORAGE_LOCK_NONE;
  g_lock.root[0] = '\0';
}

int game_storage_lock_state(void) {
  if (g_lock.state == GAME_STORAGE_LOCK_NONE) return g_lock.state;
  char root[GAME_STORAGE_PATH_CAP];
  if (!game_storage_resolve_root(root, sizeof root, nullptr, 0) || strcmp(root, g_lock.root) != 0)
    return GAME_STORAGE_LOCK_NONE;
  return g_lock.state;
}
