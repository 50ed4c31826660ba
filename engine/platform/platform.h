// Quorvane platform layer: the few operating-system services the engine and
// the game need, behind one header. Everything else in the tree calls these
// instead of the OS. One pair of implementation files per platform, picked by
// CMake: platform_posix.cpp and platform_fs_posix.cpp, platform_win32.cpp and
// platform_fs_win32.cpp. Texts (paths, names, values) are UTF-8 on every
// platform; the Windows files speak UTF-16 to the system at the edge.
//
// Error policy: functions that can fail on input (paths, files) return false
// and, where a buffer is given, write a short reason; none of them abort.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// >>clock
// Monotonic clock: ticks and their frequency (ticks per second).
uint64_t qv_platform_clock_ticks(void);
uint64_t qv_platform_clock_frequency(void);

// Raise the system timer resolution to 1 ms for sleeps (timeBeginPeriod on
// Windows, never lowered again). A no-op where sleeps are already precise
// (POSIX).
void qv_platform_timer_resolution_1ms(void);
void qv_platform_sleep_ms(uint32_t ms);

// Wall clock: milliseconds since 1970-01-01 UTC.
int64_t qv_platform_wall_clock_ms(void);

// >>system
// The system and processor the program runs on ("Linux-x86_64",
// "Windows-x86_64"): what a recording names, since floating-point results
// of the maths library differ between systems.
const char* qv_platform_name(void);

// >>locale
// The user's default locale name as the system spells it: POSIX from LC_ALL,
// LC_MESSAGES, LANG in that order ("en_US.UTF-8", "ru_RU"), Windows from the
// user's settings ("ru-RU"). Empty and false when none is set, or only the
// portable "C"/"POSIX" locale is.
bool qv_platform_locale_name(char* out, size_t cap);

// >>command line
// The program's arguments as UTF-8. On Windows the C runtime hands main its
// arguments in the ANSI code page, which cannot hold every name: this
// replaces them with the UTF-8 form of the wide command line (kept for the
// rest of the run). A no-op on POSIX, where they already are what was given.
void qv_platform_utf8_args(int* argc, char*** argv);

// >>environment
// An environment variable, or null when unset. The text stays valid until
// the variable is read or set again.
const char* qv_platform_getenv(const char* name);
// Sets the variable for this process and the children it starts; a null
// `value` removes it (on Windows an empty one too: it holds no empty
// values). False when the system refuses.
bool qv_platform_set_env(const char* name, const char* value);

// >>files
// A native absolute path: one that begins with "/" on POSIX; on Windows a
// drive letter, ":" and a separator ("C:/", "c:\\"), or two backslashes.
bool qv_platform_path_is_absolute(const char* path);
bool qv_platform_file_exists(const char* path);
bool qv_platform_dir_exists(const char* path);
// Creates the folder and every missing parent. True when it exists afterwards.
bool qv_platform_make_dirs(const char* path, char* err, size_t err_cap);
bool qv_platform_remove_file(const char* path);
// Flushes the stream's buffers and the file's data to the storage device.
bool qv_platform_file_sync(FILE* file);
// Replaces `to` with `from` in one step (rename over the target), then syncs
// the folder so that the new name survives a power loss.
bool qv_platform_file_replace(const char* from, const char* to, char* err, size_t err_cap);
// The folder for temporary files, without a trailing separator.
bool qv_platform_temp_dir(char* out, size_t cap);
// Creates a new, empty folder with a unique name that begins with `prefix`
// in the folder for temporary files, and writes its path to `out`.
bool qv_platform_make_temp_dir(const char* prefix, char* out, size_t cap);
// The folder holding the running executable, without a trailing separator.
bool qv_platform_exe_dir(char* out, size_t cap);
// The process's working folder.
bool qv_platform_current_dir(char* out, size_t cap);
// Text of the last OS error, for log lines.
const char* qv_platform_last_error_text(void);
// Text of an OS error number as qv_platform_last_error_code gives it
// (strerror's on POSIX, the system's message for a Windows error code).
const char* qv_platform_error_text(int32_t code);
// The running process's id (unique names for temporary files).
uint32_t qv_platform_process_id(void);

// >>whole files
// The one whole-file read and the one atomic write of the tree (storage, the
// pack tool and the headless runner use them), over the calls above.
enum {
  QV_FILE_OK = 0,
  QV_FILE_MISSING = 1,        // read: nothing at the path (or a folder on the way)
  QV_FILE_OPEN_FAILED = 2,    // read or write: the file could not be opened
  QV_FILE_SEEK_FAILED = 3,    // read: its size could not be taken
  QV_FILE_TOO_LARGE = 4,      // read: larger than the caller's limit
  QV_FILE_REWIND_FAILED = 5,  // read
  QV_FILE_NO_MEMORY = 6,      // read
  QV_FILE_IO_FAILED = 7,      // read or write: reading, writing, flushing or syncing failed
  QV_FILE_REPLACE_FAILED = 8, // write: the rename over the target failed
  QV_FILE_NOT_REGULAR = 9,    // read: a FIFO, device or folder is at the path (never waited on)
  QV_FILE_LINK_LOOP = 10,     // read: the path is a loop of links
};
// Reads the whole regular file (at most `max_size` bytes) into a malloc'd
// buffer with a zero byte after the data; the caller frees it. Returns QV_FILE_OK or the
// step that failed, with the OS error number in `os_error` (may be null).
int qv_platform_read_file(const char* path, size_t max_size, char** data, size_t* size, int32_t* os_error);
// Writes `size` bytes into a new temporary beside `path`,
// "<path>.tmp.<process>.<n>", created exclusively as a regular file (it never
// opens a file another process, or a stale temporary, has there), flushes
// them, syncs them to the device and closes the file; on failure the
// temporary is removed. Its name goes to `tmp` (at least `path` + 32 bytes).
// QV_FILE_OK, QV_FILE_OPEN_FAILED or QV_FILE_IO_FAILED with `os_error`.
int qv_platform_write_temp_beside(const char* path, const void* data, size_t size, char* tmp, size_t tmp_cap,
                                  int32_t* os_error);
// The atomic write for every output file of the tree (the pack tool, the
// headless runner's report, the game's captures and frame statistics):
// - a regular file or nothing at `path`: `data` goes to a new temporary beside
//   the target (qv_platform_write_temp_beside), which then replaces `path` in
//   one rename and the folder is synced; a failure at any step leaves the old
//   file as it was;
// - a device or a FIFO at `path` (/dev/stdout, a pipe a script reads): the
//   bytes are written into it, never replacing it;
// - a folder at `path`, or a parent that is not a folder: refused.
// Every failure writes its reason into `err`.
bool qv_platform_write_file_atomic(const char* path, const void* data, size_t size, char* err, size_t err_cap);

// >>signals
// Console interrupts (Ctrl+C, a terminating signal, the console or terminal
// the program runs in being closed; on Windows also Ctrl+Break) become a quit
// request that the frame loop polls, so the game can end its frame and shut
// down in order. A log line that can no longer reach a closed console never
// ends the process.
void qv_platform_install_quit_signals(void);
bool qv_platform_quit_requested(void);

// >>process
// Flushes the standard streams and ends the process at once with `status`,
// without running exit handlers or destructors: for a process whose window
// system has gone away under it, where any further call may crash.
[[noreturn]] void qv_platform_exit_now(int status);
// Keeps every loaded library whose file name contains `name_part` mapped
// until the process ends, even after its last user unloads it. Test builds
// keep the GL driver so that leak reports can name its frames.
void qv_platform_pin_loaded_libraries(const char* name_part);

// >>storage files
// Attribute queries, one-level folder creation and moves that report the OS
// error number, for the save storage (game/save). Numbers are the OS's own
// (errno on POSIX, Windows error codes on Windows); `qv_platform_error_word`
// names their kind for messages ("errno", "win32 error").
enum {
  QV_PATH_ATTR_EXISTS = 1u,
  QV_PATH_ATTR_DIRECTORY = 2u,
  QV_PATH_ATTR_READ_ONLY = 4u,  // no write permission bit set at all (POSIX), the read-only attribute (Windows)
  QV_PATH_ATTR_SPECIAL = 8u,    // neither a folder nor a regular file: a device, a FIFO, a socket
};
// 0 when nothing is at `path`.
uint32_t qv_platform_path_attributes(const char* path);
// Whether `c` separates folders in a native path ("/"; on Windows "\\" too).
bool qv_platform_is_path_separator(char c);
// Creates one folder; an entry that already exists is not an error.
bool qv_platform_make_dir(const char* path, int32_t* os_error);
// Moves a file. With `replace` an existing `to` is replaced in one step;
// without it the move fails when `to` exists. On success the new name
// survives a power loss (the folder is synced; MoveFileEx writes through).
bool qv_platform_move_file(const char* from, const char* to, bool replace, int32_t* os_error);
// The OS error number of the last failed call on this thread.
int32_t qv_platform_last_error_code(void);
const char* qv_platform_error_word(void);
// A sharing violation or a busy file: another process may let go soon. On
// POSIX a permission error is permanent and is not busy; on Windows access
// denied is also what a file open elsewhere gives, so it is busy there (the
// save storage still gives up at once on a folder or a read-only file).
bool qv_platform_error_is_busy(int32_t code);
// The file, or a folder on its way, does not exist.
bool qv_platform_error_is_not_found(int32_t code);
// The path leads through a loop of links.
bool qv_platform_error_is_link_loop(int32_t code);
// Opens an existing regular file for binary reading without waiting on it: a
// FIFO, device or folder at `path` is refused (`*not_regular` set) instead of
// blocking the caller. Null on failure, with the OS error number.
FILE* qv_platform_open_regular_read(const char* path, bool* not_regular, int32_t* os_error);
// Creates or truncates a regular file for binary writing, the same way: a
// FIFO without a reader, a device or a folder at `path` is refused at once.
FILE* qv_platform_open_regular_write(const char* path, bool* not_regular, int32_t* os_error);
// Creates a new regular file for binary writing; fails (EEXIST here) when
// anything is already at `path`.
FILE* qv_platform_open_new_write(const char* path, int32_t* os_error);
// Opens the device or FIFO at `path` for writing, as a tool writes its output
// there: nothing is created or truncated, and a FIFO waits for its reader.
FILE* qv_platform_open_special_write(const char* path, int32_t* os_error);
// Whether anything (a file, a folder, a FIFO, a dangling link) is at `path`.
bool qv_platform_path_entry_exists(const char* path);
// The same, telling "nothing there" apart from "cannot tell": 1 something is
// at `path`, 0 nothing is, -1 the lookup failed (a folder on the way cannot
// be searched) with the OS error number in `os_error`.
int qv_platform_path_entry_lookup(const char* path, int32_t* os_error);
// When `path` is a symbolic link, the path it finally leads to (following
// links to links; a relative target counts from the link's folder), which
// need not exist yet; otherwise `path` itself. False on a loop of links, a
// result longer than `cap` or a link that cannot be read, with `os_error`.
bool qv_platform_resolve_link(const char* path, char* out, size_t cap, int32_t* os_error);
// Calls `fn` with the name of every entry of the folder `dir` except "." and
// "..", in no particular order, until it returns false. False (with
// `os_error`) when the folder cannot be read.
typedef bool (*qv_platform_dir_entry_fn)(const char* name, void* user);
bool qv_platform_list_dir(const char* dir, qv_platform_dir_entry_fn fn, void* user, int32_t* os_error);

// >>file locks
// An exclusive advisory lock on the file at `path` (created when missing,
// never truncated), taken without waiting. The OS releases it when the
// process ends, however it ends, so a crash never leaves it held. Another
// open of the same file, in this process or another, cannot take it too.
enum {
  QV_LOCK_TAKEN = 0,
  QV_LOCK_BUSY = 1,    // someone else holds it
  QV_LOCK_FAILED = 2,  // the file could not be opened or locked: `os_error`
};
typedef struct qv_file_lock {
  intptr_t handle;  // 0: none
} qv_file_lock;
int qv_platform_lock_file(const char* path, qv_file_lock* lock, int32_t* os_error);
// Releases and closes a lock taken above; a lock of 0 is ignored.
void qv_platform_unlock_file(qv_file_lock* lock);
