// Win32 implementation of the platform layer: the clock, sleeps, the locale,
// the environment, files and folders, console interrupts and error texts.
// Texts are UTF-8 on the caller's side and UTF-16 towards the system
// (platform_utf16_win32.cpp converts).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>
// After windows.h: CommandLineToArgvW, the module snapshot.
#include <shellapi.h>
#include <tlhelp32.h>

#include <atomic>

#include "engine/platform/platform.h"
#include "engine/platform/platform_win32_local.h"

// >>clock
uint64_t qv_platform_clock_ticks(void) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return (uint64_t)now.QuadPart;
}

uint64_t qv_platform_clock_frequency(void) {
  LARGE_INTEGER freq;
  QueryPerformanceFrequency(&freq);
  return (uint64_t)freq.QuadPart;
}

void qv_platform_timer_resolution_1ms(void) {
  // Once per run and never lowered again: the game paces every frame.
  static bool raised = false;
  if (raised) return;
  raised = true;
  timeBeginPeriod(1);
}

void qv_platform_sleep_ms(uint32_t ms) { Sleep(ms); }

int64_t qv_platform_wall_clock_ms(void) {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // 100 ns intervals since 1601-01-01; 11644473600 s lie between the epochs.
  uint64_t t = ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
  return (int64_t)(t / 10000u) - 11644473600000ll;
}

// >>locale
bool qv_platform_locale_name(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  out[0] = '\0';
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH) <= 0 || !name[0]) return false;
  // A name longer than the caller's buffer is cut, as on POSIX.
  char utf8[LOCALE_NAME_MAX_LENGTH * 3];
  if (!qv_win32_to_utf8(name, utf8, sizeof utf8)) return false;
  size_t n = strlen(utf8);
  if (n >= cap) n = cap - 1;
  memcpy(out, utf8, n);
  out[n] = '\0';
  return n > 0;
}

// >>command line
void qv_platform_utf8_args(int* argc, char*** argv) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  if (!wide || n <= 0) return;  // keep what the C runtime gave
  size_t bytes = sizeof(char*) * ((size_t)n + 1);
  for (int i = 0; i < n; ++i) bytes += (size_t)WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
  // One block for the run: the pointers, then the texts.
  char** out = (char**)malloc(bytes);
  if (!out) {
    LocalFree(wide);
    return;
  }
  char* text = (char*)(out + n + 1);
  char* end = (char*)out + bytes;
  for (int i = 0; i < n; ++i) {
    int len = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text, (int)(end - text), nullptr, nullptr);
    out[i] = text;
    if (len <= 0) text[0] = '\0', len = 1;
    text += len;
  }
  out[n] = nullptr;
  LocalFree(wide);
  *argc = n;
  *argv = out;
}

// >>environment
// The C library's getenv gives the ANSI code page's text, which cannot hold a
// Cyrillic user name on most systems: values are read as UTF-16 and kept,
// converted, in one slot per name.
namespace {
enum { kEnvSlots = 16, kEnvNameCap = 64, kEnvValueCap = 2048 };
struct EnvSlot {
  char name[kEnvNameCap];
  char value[kEnvValueCap];
};
EnvSlot g_env[kEnvSlots];
int g_env_next = 0;

EnvSlot* env_slot(const char* name) {
  for (EnvSlot& slot : g_env)
    if (slot.name[0] && strcmp(slot.name, name) == 0) return &slot;
  // More names than slots: the oldest slot is reused.
  EnvSlot* slot = &g_env[g_env_next];
  g_env_next = (g_env_next + 1) % kEnvSlots;
  snprintf(slot->name, sizeof slot->name, "%s", name);
  slot->value[0] = '\0';
  return slot;
}
}  // namespace

const char* qv_platform_getenv(const char* name) {
  if (!name || !name[0] || strlen(name) >= kEnvNameCap) return nullptr;
  wchar_t wname[kEnvNameCap];
  if (!qv_win32_to_wide(name, wname, kEnvNameCap)) return nullptr;
  wchar_t wvalue[kEnvValueCap];
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(wname, wvalue, kEnvValueCap);
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
  if (n >= kEnvValueCap) return nullptr;  // longer than any value the tree reads
  wvalue[n] = L'\0';
  EnvSlot* slot = env_slot(name);
  if (!qv_win32_to_utf8(wvalue, slot->value, sizeof slot->value)) return nullptr;
  return slot->value;
}

bool qv_platform_set_env(const char* name, const char* value) {
  if (!name || !name[0]) return false;
  wchar_t wname[kEnvNameCap];
  wchar_t wvalue[kEnvValueCap];
  if (!qv_win32_to_wide(name, wname, kEnvNameCap)) return false;
  if (value && !qv_win32_to_wide(value, wvalue, kEnvValueCap)) return false;
  // _wputenv_s changes the C library's copy and the process environment
  // that children inherit. Windows holds no empty values: "" removes the
  // variable as null does.
  return _wputenv_s(wname, value ? wvalue : L"") == 0;
}

// >>files
namespace {
// The error text of the last call, per thread, for qv_platform_last_error_text.
thread_local char t_error_text[512];

void set_err(char* err, size_t cap, const char* what, const char* path) {
  if (!err || cap == 0) return;
  char text[256];
  qv_win32_error_text(GetLastError(), text, sizeof text);
  snprintf(err, cap, "%s '%s': %s", what, path ? path : "", text);
}

// Strips trailing separators from a folder path, except the one of a root
// ("C:\").
void trim_separators(char* path) {
  size_t n = strlen(path);
  while (n > 1 && (path[n - 1] == '\\' || path[n - 1] == '/') && path[n - 2] != ':') path[--n] = '\0';
}

DWORD attributes_of(const char* path) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!path || !qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide);
}

// Where the folders a path walks through begin: after "C:" or after the
// "\\server\share" of a network path, which cannot be created.
size_t first_creatable(const char* path) {
  if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':') return 2;
  if ((path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
    size_t i = 2;
    for (int part = 0; part < 2 && path[i]; ++part) {
      while (path[i] && path[i] != '\\' && path[i] != '/') ++i;
      if (part == 0 && path[i]) ++i;
    }
    return i;
  }
  return 0;
}
}  // namespace

bool qv_platform_path_is_absolute(const char* path) {
  if (!path) return false;
  bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
  if (letter && path[1] == ':' && (path[2] == '/' || path[2] == '\\')) return true;
  return path[0] == '\\' && path[1] == '\\';
}

bool qv_platform_file_exists(const char* path) {
  DWORD attrs = attributes_of(path);
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool qv_platform_dir_exists(const char* path) {
  DWORD attrs = attributes_of(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool qv_platform_make_dirs(const char* path, char* err, size_t err_cap) {
  if (!path || !path[0]) {
    if (err && err_cap) snprintf(err, err_cap, "empty folder path");
    return false;
  }
  char buf[QV_WIN32_PATH_CAP];
  size_t n = strlen(path);
  if (n >= sizeof buf) {
    if (err && err_cap) snprintf(err, err_cap, "folder path too long");
    return false;
  }
  memcpy(buf, path, n + 1);
  for (size_t i = first_creatable(buf) + 1; i <= n; ++i) {
    if (buf[i] != '/' && buf[i] != '\\' && buf[i] != '\0') continue;
    if (buf[i - 1] == '/' || buf[i - 1] == '\\') continue;  // a doubled separator
    char saved = buf[i];
    buf[i] = '\0';
    wchar_t wide[QV_WIN32_PATH_CAP];
    if (!qv_win32_to_wide(buf, wide, QV_WIN32_PATH_CAP) ||
        (!CreateDirectoryW(wide, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)) {
      set_err(err, err_cap, "cannot create folder", buf);
      return false;
    }
    buf[i] = saved;
  }
  if (!qv_platform_dir_exists(path)) {
    SetLastError(ERROR_DIRECTORY);
    set_err(err, err_cap, "not a folder", path);
    return false;
  }
  return true;
}

bool qv_platform_remove_file(const char* path) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  return path && qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP) && DeleteFileW(wide);
}

bool qv_platform_file_sync(FILE* file) {
  if (!file) return false;
  if (fflush(file) != 0) return false;
  HANDLE h = (HANDLE)_get_osfhandle(_fileno(file));
  return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h);
}

bool qv_platform_file_replace(const char* from, const char* to, char* err, size_t err_cap) {
  if (!from || !to) {
    if (err && err_cap) snprintf(err, err_cap, "missing path");
    return false;
  }
  wchar_t wfrom[QV_WIN32_PATH_CAP], wto[QV_WIN32_PATH_CAP];
  // Write-through: the move is on the disk when the call returns, which is
  // what syncing the folder gives on POSIX.
  if (!qv_win32_to_wide(from, wfrom, QV_WIN32_PATH_CAP) || !qv_win32_to_wide(to, wto, QV_WIN32_PATH_CAP) ||
      !MoveFileExW(wfrom, wto, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    set_err(err, err_cap, "cannot replace", to);
    return false;
  }
  return true;
}

bool qv_platform_temp_dir(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  wchar_t wide[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, wide);
  if (n == 0 || n > MAX_PATH) return false;
  if (!qv_win32_to_utf8(wide, out, cap)) return false;
  trim_separators(out);
  return true;
}

bool qv_platform_make_temp_dir(const char* prefix, char* out, size_t cap) {
  char dir[QV_WIN32_PATH_CAP];
  if (!out || cap == 0 || !prefix || !qv_platform_temp_dir(dir, sizeof dir)) return false;
  // Windows has no mkdtemp: a name from the clock and the process id, tried
  // until CreateDirectory makes a new folder (it refuses an existing one).
  static uint32_t counter = 0;
  uint64_t seed = qv_platform_clock_ticks() ^ ((uint64_t)GetCurrentProcessId() << 32);
  for (int attempt = 0; attempt < 100; ++attempt) {
    uint32_t mix = (uint32_t)(seed * 2654435761u) ^ (uint32_t)(seed >> 29) ^ (++counter * 40503u);
    char path[QV_WIN32_PATH_CAP];
    int n = snprintf(path, sizeof path, "%s\\%s%08x", dir, prefix, mix);
    if (n < 0 || (size_t)n >= sizeof path || (size_t)n >= cap) return false;
    wchar_t wide[QV_WIN32_PATH_CAP];
    if (!qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP)) return false;
    if (CreateDirectoryW(wide, nullptr)) {
      memcpy(out, path, (size_t)n + 1);
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
  }
  return false;
}

bool qv_platform_exe_dir(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  wchar_t wide[QV_WIN32_PATH_CAP];
  DWORD n = GetModuleFileNameW(nullptr, wide, QV_WIN32_PATH_CAP);
  if (n == 0 || n >= QV_WIN32_PATH_CAP) return false;  // failed, or cut short
  while (n > 0 && wide[n - 1] != L'\\' && wide[n - 1] != L'/') --n;
  if (n == 0) return false;
  // Keep the separator of a root ("C:\"), drop any other.
  wide[n > 1 && wide[n - 2] == L':' ? n : n - 1] = L'\0';
  return qv_win32_to_utf8(wide, out, cap);
}

bool qv_platform_current_dir(char* out, size_t cap) {
  if (!out || cap == 0) return false;
  wchar_t wide[QV_WIN32_PATH_CAP];
  DWORD n = GetCurrentDirectoryW(QV_WIN32_PATH_CAP, wide);
  return n > 0 && n < QV_WIN32_PATH_CAP && qv_win32_to_utf8(wide, out, cap);
}

const char* qv_platform_last_error_text(void) {
  qv_win32_error_text(GetLastError(), t_error_text, sizeof t_error_text);
  return t_error_text;
}

const char* qv_platform_error_text(int32_t code) {
  qv_win32_error_text((DWORD)code, t_error_text, sizeof t_error_text);
  return t_error_text;
}

uint32_t qv_platform_process_id(void) { return (uint32_t)GetCurrentProcessId(); }

// The build targets 64-bit Windows on x86-64 only.
const char* qv_platform_name(void) { return "Windows-x86_64"; }

// >>process
void qv_platform_exit_now(int status) {
  fflush(stdout);
  fflush(stderr);
  // Ends every thread at once: no exit handlers, no library detach code.
  TerminateProcess(GetCurrentProcess(), (UINT)status);
  _exit(status);  // not reached
}

// Pinned modules stay mapped until the process ends, whatever unloads them.
void qv_platform_pin_loaded_libraries(const char* name_part) {
  if (!name_part || !name_part[0]) return;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
  if (snap == INVALID_HANDLE_VALUE) return;
  MODULEENTRY32W m;
  m.dwSize = sizeof m;
  for (BOOL more = Module32FirstW(snap, &m); more; more = Module32NextW(snap, &m)) {
    char name[MAX_PATH * 3];
    if (!qv_win32_to_utf8(m.szModule, name, sizeof name) || !strstr(name, name_part)) continue;
    HMODULE pinned = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, m.szExePath, &pinned);
  }
  CloseHandle(snap);
}

// >>signals
// The handler runs on a thread of its own that the system starts.
static std::atomic<int> g_quit_events{0};

static BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A second interrupt while the first is still being honoured ends the
      // process the usual way, so a hung shut-down can still be stopped.
      return g_quit_events.fetch_add(1) == 0 ? TRUE : FALSE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The process ends when this handler returns: wait here while the main
      // thread shuts down in order (the system allows a few seconds), and
      // the process exits from main.
      g_quit_events.fetch_add(1);
      Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

void qv_platform_install_quit_signals(void) { SetConsoleCtrlHandler(on_console_event, TRUE); }

bool qv_platform_quit_requested(void) { return g_quit_events.load() != 0; }
