// POSIX implementation of the platform layer (Linux and other Unix systems).
#include "engine/platform/platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <link.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include "engine/platform/platform_posix_local.h"

// >>clock
uint64_t qv_platform_clock_ticks(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Whole nanoseconds, matching the frequency below: 2 s and 5 ns give 2000000005.
  return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

uint64_t qv_platform_clock_frequency(void) { return 1000000000ull; }

void qv_platform_timer_resolution_1ms(void) {}

void qv_platform_sleep_ms(uint32_t ms) {
  struct timespec req;
  // Splits the time because tv_nsec must stay below one second: 1500 ms becomes 1 s and 500000000
  // ns.
  req.tv_sec = (time_t)(ms / 1000u);
  req.tv_nsec = (long)(ms % 1000u) * 1000000l;
  // nanosleep stores the unslept time back into req, so a sleep cut short by a signal goes on with
  // the remainder instead of starting over.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

int64_t qv_platform_wall_clock_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec * 1000 + (int64_t)(ts.tv_nsec / 1000000);
}

// >>locale
bool qv_platform_locale_name(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  out[0] = '\0';
  static const char* const kVars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  // The order is the precedence. The first variable that is set and not empty decides alone:
  // LC_ALL=C gives false even when LANG names a real locale.
  for (const char* var : kVars) {
    const char* value = getenv(var);
    if (!value || !value[0]) continue;
    if (strcmp(value, "C") == 0 || strcmp(value, "POSIX") == 0 || strncmp(value, "C.", 2) == 0) return false;
    size_t n = strlen(value);
    // A long name is cut to fit and still counts as success.
    if (n >= cap) n = cap - 1;
    memcpy(out, value, n);
    out[n] = '\0';
    return true;
  }
  return false;
}

// >>command line
void qv_platform_utf8_args(int*, char***) {}

// >>environment
const char* qv_platform_getenv(const char* name) { return name ? getenv(name) : nullptr; }

bool qv_platform_set_env(const char* name, const char* value) {
  if (!name || !name[0]) return false;
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

// >>files
static void set_err(char* err, size_t cap, const char* what, const char* path) {
  if (!err || cap == 0) return;
  // Reads errno, so it must run before another call can change it.
  snprintf(err, cap, "%s '%s': %s", what, path ? path : "", strerror(errno));
}

bool qv_platform_path_is_absolute(const char* path) { return path && path[0] == '/'; }

bool qv_platform_file_exists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool qv_platform_dir_exists(const char* path) {
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool qv_platform_make_dirs(const char* path, char* err, size_t err_cap) {
  if (!path || !path[0]) {
    if (err && err_cap) snprintf(err, err_cap, "empty folder path");
    return false;
  }
  char buf[PATH_MAX];
  size_t n = strlen(path);
  if (n >= sizeof buf) {
    if (err && err_cap) snprintf(err, err_cap, "folder path too long");
    return false;
  }
  memcpy(buf, path, n + 1);
  // Makes each parent in turn by ending the string at every separator. For "/a/b" it stops at 2
  // ("/a") and at 4 ("/a/b"). Starting at 1 keeps a leading slash from producing an empty path,
  // and running up to n includes the last folder.
  for (size_t i = 1; i <= n; ++i) {
    if (buf[i] != '/' && buf[i] != '\0') continue;
    char saved = buf[i];
    buf[i] = '\0';
    if (mkdir(buf, 0755) != 0 && errno != EEXIST) {
      set_err(err, err_cap, "cannot create folder", buf);
      return false;
    }
    buf[i] = saved;
  }
  // EEXIST above also accepts an ordinary file of that name, so the final path is checked to be a
  // folder.
  if (!qv_platform_dir_exists(path)) {
    errno = ENOTDIR;
    set_err(err, err_cap, "not a folder", path);
    return false;
  }
  return true;
}

bool qv_platform_remove_file(const char* path) { return path && unlink(path) == 0; }

bool qv_platform_file_sync(FILE* file) {
  if (!file) return false;
  // fsync covers only what the kernel already has, so stdio's own buffer must be flushed first.
  if (fflush(file) != 0) return false;
  return fsync(fileno(file)) == 0;
}

bool qv_posix_sync_parent_dir(const char* path) {
  char dir[PATH_MAX];
  size_t n = strlen(path);
  if (n >= sizeof dir) return false;
  memcpy(dir, path, n + 1);
  // Cuts the path down to its folder: "a.txt" becomes ".", "/a" becomes "/", and "/a/b" becomes
  // "/a".
  char* slash = strrchr(dir, '/');
  if (!slash) {
    dir[0] = '.';
    dir[1] = '\0';
  } else if (slash == dir) {
    dir[1] = '\0';
  } else {
    *slash = '\0';
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool qv_platform_file_replace(const char* from, const char* to, char* err, size_t err_cap) {
  if (!from || !to) {
    if (err && err_cap) snprintf(err, err_cap, "missing path");
    return false;
  }
  if (rename(from, to) != 0) {
    set_err(err, err_cap, "cannot replace", to);
    return false;
  }
  // The rename has happened; a failed folder sync only weakens durability.
  qv_posix_sync_parent_dir(to);
  return true;
}

bool qv_platform_temp_dir(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  const char* dir = getenv("TMPDIR");
  // A relative TMPDIR is ignored, since its meaning would change with the current folder.
  if (!dir || dir[0] != '/') dir = "/tmp";
  size_t n = strlen(dir);
  while (n > 1 && dir[n - 1] == '/') --n;
  if (n >= cap) return false;
  memcpy(out, dir, n);
  out[n] = '\0';
  return true;
}

bool qv_platform_make_temp_dir(const char* prefix, char* out, size_t cap) {
  char dir[PATH_MAX];
  if (!out || cap == 0 || !prefix || !qv_platform_temp_dir(dir, sizeof dir)) return false;
  char pattern[PATH_MAX];
  int n = snprintf(pattern, sizeof pattern, "%s/%sXXXXXX", dir, prefix);
  if (n < 0 || (size_t)n >= sizeof pattern || (size_t)n >= cap || !mkdtemp(pattern)) return false;
  memcpy(out, pattern, (size_t)n + 1);
  return true;
}

bool qv_platform_exe_dir(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  char buf[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return false;
  buf[n] = '\0';
  char* slash = strrchr(buf, '/');
  if (!slash) return false;
  // A program directly under the root keeps the slash; cutting there would leave an empty string.
  if (slash == buf) slash[1] = '\0';
  else *slash = '\0';
  size_t len = strlen(buf);
  if (len >= cap) return false;
  memcpy(out, buf, len + 1);
  return true;
}

bool qv_platform_current_dir(char* out, size_t cap) { return out && cap > 0 && getcwd(out, cap) != nullptr; }

const char* qv_platform_last_error_text(void) { return strerror(errno); }

const char* qv_platform_error_text(int32_t code) { return strerror((int)code); }

uint32_t qv_platform_process_id(void) { return (uint32_t)getpid(); }

const char* qv_platform_name(void) {
  static char name[64];
  if (name[0]) return name;
  struct utsname u;
  if (uname(&u) != 0) return "posix";
  // Each part cut to its share of the room: a name, not a path.
  snprintf(name, sizeof name, "%.31s-%.31s", u.sysname, u.machine);
  return name;
}

// >>signals
static volatile sig_atomic_t g_quit_signal = 0;

// A second interrupt while the first is still being honoured ends the
// process the usual way, so a hung shut-down can still be stopped.
static void on_quit_signal(int sig) {
  if (g_quit_signal) {
    // The signal is blocked while its handler runs, so the raised one arrives under the default
    // action once the handler returns. Both signals share the flag: SIGTERM after SIGINT also ends
    // the process.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  g_quit_signal = 1;
}

void qv_platform_install_quit_signals(void) {
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_quit_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // The terminal the game was started from was closed: a quit like any other.
  sigaction(SIGHUP, &sa, nullptr);
  // A log line written into a pipe nobody reads any more fails quietly
  // instead of killing the process before its quit save.
  struct sigaction ignore;
  memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// The handler only sets a flag; the program has to poll it here. Nothing in this file clears it
// again.
bool qv_platform_quit_requested(void) { return g_quit_signal != 0; }

// >>process
void qv_platform_exit_now(int status) {
  fflush(stdout);
  fflush(stderr);
  _exit(status);
}

// A library opened again with RTLD_NODELETE is never unmapped, whoever
// closes it afterwards; RTLD_NOLOAD only finds what is already loaded.
static int pin_library(struct dl_phdr_info* info, size_t, void* data) {
  const char* part = static_cast<const char*>(data);
  if (info->dlpi_name && info->dlpi_name[0] && strstr(info->dlpi_name, part))
    dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  return 0;
}

void qv_platform_pin_loaded_libraries(const char* name_part) {
  if (!name_part || !name_part[0]) return;
  dl_iterate_phdr(pin_library, const_cast<char*>(name_part));
}
