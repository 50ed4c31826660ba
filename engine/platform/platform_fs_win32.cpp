// Win32 implementation of the storage-file services of the platform layer.
// Error numbers are Windows error codes (GetLastError).
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "engine/platform/platform.h"
#include "engine/platform/platform_win32_local.h"

static void store_error(int32_t* os_error) {
  if (os_error) *os_error = (int32_t)GetLastError();
}

// A path in the device namespace ("\\.\pipe\name", "//./COM1"): opening
// one even to look at it could take a pipe's only instance from its reader.
static bool in_device_namespace(const char* path) {
  return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
         (path[3] == '\\' || path[3] == '/');
}

uint32_t qv_platform_path_attributes(const char* path) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!path || !qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP)) return 0;
  if (in_device_namespace(path)) return QV_PATH_ATTR_EXISTS | QV_PATH_ATTR_SPECIAL;
  DWORD attrs = GetFileAttributesW(wide);
  if (attrs == INVALID_FILE_ATTRIBUTES) return 0;
  uint32_t out = QV_PATH_ATTR_EXISTS;
  if (attrs & FILE_ATTRIBUTE_DIRECTORY) return out | QV_PATH_ATTR_DIRECTORY;
  if (attrs & FILE_ATTRIBUTE_READONLY) out |= QV_PATH_ATTR_READ_ONLY;
  // The attributes do not tell a device ("NUL", "CON" in any folder) from a
  // file; the file type of a handle that may only query does.
  HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    if (GetFileType(h) != FILE_TYPE_DISK) out |= QV_PATH_ATTR_SPECIAL;
    CloseHandle(h);
  }
  return out;
}

bool qv_platform_is_path_separator(char c) { return c == '/' || c == '\\'; }

bool qv_platform_make_dir(const char* path, int32_t* os_error) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!path || !path[0]) {
    if (os_error) *os_error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (!qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP)) {
    store_error(os_error);
    return false;
  }
  if (CreateDirectoryW(wide, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
  store_error(os_error);
  return false;
}

bool qv_platform_move_file(const char* from, const char* to, bool replace, int32_t* os_error) {
  wchar_t wfrom[QV_WIN32_PATH_CAP], wto[QV_WIN32_PATH_CAP];
  if (!from || !to) {
    if (os_error) *os_error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (!qv_win32_to_wide(from, wfrom, QV_WIN32_PATH_CAP) || !qv_win32_to_wide(to, wto, QV_WIN32_PATH_CAP)) {
    store_error(os_error);
    return false;
  }
  // Write-through: the new name is on the disk when the call returns.
  DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (MoveFileExW(wfrom, wto, flags)) return true;
  store_error(os_error);
  return false;
}

int32_t qv_platform_last_error_code(void) { return (int32_t)GetLastError(); }

const char* qv_platform_error_word(void) { return "win32 error"; }

// Access denied is also what a target open without delete sharing gives (an
// editor, a virus scanner, a backup tool holding the save): often over soon.
bool qv_platform_error_is_busy(int32_t code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION || code == ERROR_ACCESS_DENIED;
}

bool qv_platform_error_is_not_found(int32_t code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// What CreateFile says when symbolic links lead round in a circle.
bool qv_platform_error_is_link_loop(int32_t code) { return code == ERROR_CANT_RESOLVE_FILENAME; }

// >>opens that never wait
// CreateFile does not wait for the other end of a pipe, and a device, pipe or
// console opened by mistake is refused by its file type before anything is
// read or written.

// The UTF-16 form of `path`; false with the error stored.
static bool wide_path(const char* path, wchar_t* wide, int32_t* os_error) {
  if (!path) {
    if (os_error) *os_error = ERROR_INVALID_PARAMETER;
    return false;
  }
  if (qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP)) return true;
  store_error(os_error);
  return false;
}

// A C stream over an open handle; the handle is closed on failure.
static FILE* stream_of(HANDLE h, int crt_flags, const char* mode, int32_t* os_error) {
  int fd = _open_osfhandle((intptr_t)h, crt_flags | _O_BINARY);
  if (fd < 0) {
    store_error(os_error);
    CloseHandle(h);
    return nullptr;
  }
  FILE* f = _fdopen(fd, mode);
  if (!f) {
    store_error(os_error);
    _close(fd);  // closes the handle too
  }
  return f;
}

static FILE* open_regular(const char* path, DWORD access, DWORD disposition, int crt_flags, const char* mode,
                          bool* not_regular, int32_t* os_error) {
  if (not_regular) *not_regular = false;
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!wide_path(path, wide, os_error)) return nullptr;
  if (in_device_namespace(path)) {
    if (not_regular) *not_regular = true;
    if (os_error) *os_error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  // Others may read, write and rename the file meanwhile, as on POSIX: a
  // reader must never block the save's replace.
  HANDLE h = CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
      // A folder cannot be opened as a file: say so, as POSIX's EISDIR does.
      DWORD attrs = GetFileAttributesW(wide);
      if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) && not_regular) *not_regular = true;
    } else if (code == ERROR_PIPE_BUSY && not_regular) {
      *not_regular = true;
    }
    if (os_error) *os_error = (int32_t)code;
    return nullptr;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    if (not_regular) *not_regular = true;
    if (os_error) *os_error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  return stream_of(h, crt_flags, mode, os_error);
}

FILE* qv_platform_open_regular_read(const char* path, bool* not_regular, int32_t* os_error) {
  return open_regular(path, GENERIC_READ, OPEN_EXISTING, _O_RDONLY, "rb", not_regular, os_error);
}

FILE* qv_platform_open_regular_write(const char* path, bool* not_regular, int32_t* os_error) {
  return open_regular(path, GENERIC_WRITE, CREATE_ALWAYS, 0, "wb", not_regular, os_error);
}

FILE* qv_platform_open_new_write(const char* path, int32_t* os_error) {
  return open_regular(path, GENERIC_WRITE, CREATE_NEW, 0, "wb", nullptr, os_error);
}

FILE* qv_platform_open_special_write(const char* path, int32_t* os_error) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!wide_path(path, wide, os_error)) return nullptr;
  HANDLE h = CreateFileW(wide, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    store_error(os_error);
    return nullptr;
  }
  if (GetFileType(h) == FILE_TYPE_DISK) {
    CloseHandle(h);
    if (os_error) *os_error = ERROR_INVALID_FUNCTION;
    return nullptr;
  }
  return stream_of(h, _O_WRONLY, "wb", os_error);
}

bool qv_platform_path_entry_exists(const char* path) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  return path && qv_win32_to_wide(path, wide, QV_WIN32_PATH_CAP) && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

int qv_platform_path_entry_lookup(const char* path, int32_t* os_error) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!wide_path(path, wide, os_error)) return -1;
  if (GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES) return 1;
  DWORD code = GetLastError();
  if (qv_platform_error_is_not_found((int32_t)code)) return 0;
  if (os_error) *os_error = (int32_t)code;
  return -1;
}

// >>links
// A symbolic link is a reparse point; its final target comes from a handle
// opened through it. (A link whose target does not exist cannot be opened:
// it is refused like a loop, where POSIX would name the missing target.)
bool qv_platform_resolve_link(const char* path, char* out, size_t cap, int32_t* os_error) {
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!wide_path(path, wide, os_error) || !out || cap == 0) return false;
  DWORD attrs = GetFileAttributesW(wide);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (strlen(path) >= cap) {
      if (os_error) *os_error = ERROR_FILENAME_EXCED_RANGE;
      return false;
    }
    memcpy(out, path, strlen(path) + 1);
    return true;
  }
  HANDLE h = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    store_error(os_error);
    return false;
  }
  wchar_t final_path[QV_WIN32_PATH_CAP];
  DWORD n = GetFinalPathNameByHandleW(h, final_path, QV_WIN32_PATH_CAP, FILE_NAME_NORMALIZED);
  CloseHandle(h);
  if (n == 0 || n >= QV_WIN32_PATH_CAP) {
    if (os_error) *os_error = n == 0 ? (int32_t)GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  // "\\?\C:\x" is the same file as "C:\x", which the rest of the tree reads.
  const wchar_t* shown = wcsncmp(final_path, L"\\\\?\\", 4) == 0 ? final_path + 4 : final_path;
  if (!qv_win32_to_utf8(shown, out, cap)) {
    if (os_error) *os_error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  return true;
}

// >>folders
bool qv_platform_list_dir(const char* dir, qv_platform_dir_entry_fn fn, void* user, int32_t* os_error) {
  char pattern[QV_WIN32_PATH_CAP];
  if (!dir || snprintf(pattern, sizeof pattern, "%s\\*", dir) >= (int)sizeof pattern) {
    if (os_error) *os_error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!wide_path(pattern, wide, os_error)) return false;
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileW(wide, &found);
  if (h == INVALID_HANDLE_VALUE) {
    store_error(os_error);
    return false;
  }
  do {
    const wchar_t* w = found.cFileName;
    if (wcscmp(w, L".") == 0 || wcscmp(w, L"..") == 0) continue;
    char name[QV_WIN32_PATH_CAP];
    if (qv_win32_to_utf8(w, name, sizeof name) && !fn(name, user)) break;
  } while (FindNextFileW(h, &found));
  FindClose(h);
  return true;
}

// >>file locks
// LockFileEx on one byte of a handle of our own: a second handle, of this
// process or another, is refused; Windows releases it when the process ends.
int qv_platform_lock_file(const char* path, qv_file_lock* lock, int32_t* os_error) {
  lock->handle = 0;
  wchar_t wide[QV_WIN32_PATH_CAP];
  if (!wide_path(path, wide, os_error)) return QV_LOCK_FAILED;
  HANDLE h = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    store_error(os_error);
    return QV_LOCK_FAILED;
  }
  OVERLAPPED at = {};
  if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    DWORD code = GetLastError();
    CloseHandle(h);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return QV_LOCK_BUSY;
    if (os_error) *os_error = (int32_t)code;
    return QV_LOCK_FAILED;
  }
  lock->handle = (intptr_t)h;
  return QV_LOCK_TAKEN;
}

void qv_platform_unlock_file(qv_file_lock* lock) {
  if (!lock || !lock->handle) return;
  HANDLE h = (HANDLE)lock->handle;
  OVERLAPPED at = {};
  UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
  lock->handle = 0;
}
