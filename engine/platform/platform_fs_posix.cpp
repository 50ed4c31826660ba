// POSIX implementation of the storage-file services of the platform layer.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/platform.h"
#include "engine/platform/platform_posix_local.h"

static void store_error(int32_t* os_error) {
  if (os_error) *os_error = (int32_t)errno;
}

uint32_t qv_platform_path_attributes(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  uint32_t attrs = QV_PATH_ATTR_EXISTS;
  if (S_ISDIR(st.st_mode)) attrs |= QV_PATH_ATTR_DIRECTORY;
  else if (!S_ISREG(st.st_mode)) attrs |= QV_PATH_ATTR_SPECIAL;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attrs |= QV_PATH_ATTR_READ_ONLY;
  return attrs;
}

bool qv_platform_is_path_separator(char c) { return c == '/'; }

bool qv_platform_make_dir(const char* path, int32_t* os_error) {
  if (!path || !path[0]) {
    if (os_error) *os_error = ENOENT;
    return false;
  }
  if (mkdir(path, 0755) == 0 || errno == EEXIST) return true;
  store_error(os_error);
  return false;
}

// A move that refuses an existing target: renameat2 where the file system
// supports it, otherwise a hard link (which also refuses) and an unlink.
static bool move_no_replace(const char* from, const char* to) {
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (link(from, to) != 0) return false;
  if (unlink(from) != 0) {
    int saved = errno;
    unlink(to);
    errno = saved;
    return false;
  }
  return true;
}

bool qv_platform_move_file(const char* from, const char* to, bool replace, int32_t* os_error) {
  if (!from || !to) {
    if (os_error) *os_error = EINVAL;
    return false;
  }
  bool ok = replace ? rename(from, to) == 0 : move_no_replace(from, to);
  if (!ok) {
    store_error(os_error);
    return false;
  }
  qv_posix_sync_parent_dir(to);  // a failure only weakens durability
  return true;
}

int32_t qv_platform_last_error_code(void) { return (int32_t)errno; }

const char* qv_platform_error_word(void) { return "errno"; }

// EACCES and EPERM are the file's permissions or flags: waiting never helps.
bool qv_platform_error_is_busy(int32_t code) { return code == EBUSY || code == ETXTBSY; }

bool qv_platform_error_is_not_found(int32_t code) { return code == ENOENT || code == ENOTDIR; }

bool qv_platform_error_is_link_loop(int32_t code) { return code == ELOOP; }

// >>non-blocking opens
// O_NONBLOCK keeps open() from waiting for the other end of a FIFO; the
// descriptor is switched back to blocking once it is known to be a regular
// file, so that reads and writes behave as usual.
static FILE* open_regular(const char* path, int flags, const char* mode, bool* not_regular, int32_t* os_error) {
  if (not_regular) *not_regular = false;
  if (!path) {
    if (os_error) *os_error = EINVAL;
    return nullptr;
  }
  int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A FIFO without a reader refuses a non-blocking writer with ENXIO.
    if (not_regular) *not_regular = errno == ENXIO || errno == EISDIR;
    store_error(os_error);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    store_error(os_error);
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    if (not_regular) *not_regular = true;
    if (os_error) *os_error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    close(fd);
    return nullptr;
  }
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    store_error(os_error);
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, mode);
  if (!f) {
    store_error(os_error);
    close(fd);
  }
  return f;
}

FILE* qv_platform_open_regular_read(const char* path, bool* not_regular, int32_t* os_error) {
  return open_regular(path, O_RDONLY, "rb", not_regular, os_error);
}

FILE* qv_platform_open_regular_write(const char* path, bool* not_regular, int32_t* os_error) {
  return open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, "wb", not_regular, os_error);
}

FILE* qv_platform_open_new_write(const char* path, int32_t* os_error) {
  return open_regular(path, O_WRONLY | O_CREAT | O_EXCL, "wb", nullptr, os_error);
}

FILE* qv_platform_open_special_write(const char* path, int32_t* os_error) {
  if (!path) {
    if (os_error) *os_error = EINVAL;
    return nullptr;
  }
  int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    store_error(os_error);
    return nullptr;
  }
  struct stat st;
  int32_t code = fstat(fd, &st) != 0 ? (int32_t)errno : (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) ? EINVAL : 0;
  if (code != 0) {
    if (os_error) *os_error = code;
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    store_error(os_error);
    close(fd);
  }
  return f;
}

bool qv_platform_path_entry_exists(const char* path) {
  struct stat st;
  return path && lstat(path, &st) == 0;
}

int qv_platform_path_entry_lookup(const char* path, int32_t* os_error) {
  struct stat st;
  if (path && lstat(path, &st) == 0) return 1;
  int code = path ? errno : EINVAL;
  if (code == ENOENT || code == ENOTDIR) return 0;
  if (os_error) *os_error = (int32_t)code;
  return -1;
}

// >>links
// At most this many links in a row, as the kernel allows (ELOOP beyond).
static const int kMaxLinkHops = 40;

bool qv_platform_resolve_link(const char* path, char* out, size_t cap, int32_t* os_error) {
  if (!path || !out || cap == 0) {
    if (os_error) *os_error = EINVAL;
    return false;
  }
  char current[PATH_MAX];
  size_t n = strlen(path);
  if (n >= sizeof current) {
    if (os_error) *os_error = ENAMETOOLONG;
    return false;
  }
  memcpy(current, path, n + 1);
  for (int hop = 0;; ++hop) {
    struct stat st;
    if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) break;  // the end of the chain (or nothing there)
    if (hop == kMaxLinkHops) {
      if (os_error) *os_error = ELOOP;
      return false;
    }
    char target[PATH_MAX];
    ssize_t len = readlink(current, target, sizeof target - 1);
    if (len < 0) {
      store_error(os_error);
      return false;
    }
    target[len] = '\0';
    char next[PATH_MAX];
    const char* slash = strrchr(current, '/');
    int written = target[0] == '/' || !slash
                      ? snprintf(next, sizeof next, "%s", target)
                      : snprintf(next, sizeof next, "%.*s/%s", (int)(slash - current), current, target);
    if (written < 0 || (size_t)written >= sizeof next) {
      if (os_error) *os_error = ENAMETOOLONG;
      return false;
    }
    memcpy(current, next, (size_t)written + 1);
  }
  size_t len = strlen(current);
  if (len >= cap) {
    if (os_error) *os_error = ENAMETOOLONG;
    return false;
  }
  memcpy(out, current, len + 1);
  return true;
}

// >>folder listing
bool qv_platform_list_dir(const char* dir, qv_platform_dir_entry_fn fn, void* user, int32_t* os_error) {
  DIR* d = dir ? opendir(dir) : nullptr;
  if (!d) {
    if (os_error) *os_error = dir ? (int32_t)errno : EINVAL;
    return false;
  }
  for (struct dirent* e; (e = readdir(d)) != nullptr;) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    if (!fn(e->d_name, user)) break;
  }
  closedir(d);
  return true;
}

// >>file locks
// flock belongs to the open file description: a second open of the file,
// here or in another process, is refused while this one holds it, and the
// kernel drops it when the last descriptor closes, also when the process is
// killed. O_CLOEXEC keeps it out of programs this one starts.
int qv_platform_lock_file(const char* path, qv_file_lock* lock, int32_t* os_error) {
  lock->handle = 0;
  int fd = path ? open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644) : -1;
  if (fd < 0) {
    if (os_error) *os_error = path ? (int32_t)errno : EINVAL;
    return QV_LOCK_FAILED;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (os_error) *os_error = EINVAL;
    close(fd);
    return QV_LOCK_FAILED;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    close(fd);
    if (code == EWOULDBLOCK) return QV_LOCK_BUSY;
    if (os_error) *os_error = (int32_t)code;
    return QV_LOCK_FAILED;
  }
  lock->handle = (intptr_t)fd + 1;
  return QV_LOCK_TAKEN;
}

void qv_platform_unlock_file(qv_file_lock* lock) {
  if (!lock || lock->handle == 0) return;
  int fd = (int)(lock->handle - 1);
  flock(fd, LOCK_UN);
  close(fd);
  lock->handle = 0;
}
