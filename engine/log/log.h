// Quorvane logger: three levels, a minimum-level filter, up to four extra
// sinks and console lines ("LEVEL [tag] message" or "LEVEL message").
// Messages are formatted into a 512-byte buffer on the stack; a longer text is
// cut at a UTF-8 boundary and marked with "...". `qv_log_unique` emits each
// distinct text once per run (up to 1024 texts).
//
// Main thread only. Registration misuse (a null sink, a fifth sink) aborts;
// nothing else here can fail.
#pragma once

#include <stdint.h>
#include <stdio.h>

// printf-style argument checking for our own formatting functions. MinGW's
// stdio names the printf it uses (GNU's, with C++), where plain "printf"
// would check against Microsoft's and refuse "%zu".
#ifdef __MINGW_PRINTF_FORMAT
#define QV_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(__MINGW_PRINTF_FORMAT, format_index, first_arg)))
#else
#define QV_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#endif

enum {
  QV_LOG_INFO = 0,
  QV_LOG_WARN = 1,
  QV_LOG_ERROR = 2,
  QV_LOG_NONE = 3,
};

enum {
  QV_LOG_MESSAGE_CAP = 512,
  QV_LOG_MAX_SINKS = 4,
  QV_LOG_UNIQUE_CAP = 1024,
};

// A sink receives every message that passes the filter. `tag` is never null
// (empty for untagged messages).
typedef void (*qv_log_sink_fn)(int level, const char* tag, const char* message, void* user);

void qv_log(int level, const char* tag, const char* format, ...) QV_PRINTF_FORMAT(3, 4);
bool qv_log_unique(int level, const char* tag, const char* format, ...) QV_PRINTF_FORMAT(3, 4);

void qv_log_set_level(int level);
// Info lines go to standard error too, for a tool whose standard output
// carries data (the headless runner's report).
void qv_log_set_info_to_stderr(bool on);
int qv_log_level(void);
int qv_log_add_sink(qv_log_sink_fn fn, void* user);
int qv_log_remove_sink(qv_log_sink_fn fn, void* user);

const char* qv_log_level_name(int level);

// Cuts `text` (zero-terminated, in a buffer of QV_LOG_MESSAGE_CAP bytes) the
// way an overlong message is cut: at a UTF-8 character boundary, then "...".
// Only for texts of QV_LOG_MESSAGE_CAP - 1 bytes or more; exposed for tests.
void qv_log_cut_utf8(char* text);

// Forgets every recorded unique text and the saturation state. Tests only.
void qv_log_reset_unique_for_tests(void);
