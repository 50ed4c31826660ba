// Leveled logger with sinks and once-per-run messages.
#include "engine/log/log.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xxhash.h>

namespace {

// Filters messages by level, formats the accepted ones into a fixed stack buffer, and passes the
// text to the registered sinks and then to one console stream. The shared state is a
// zero-initialised global, so logging works before any setup, with INFO as the lowest level and no
// sinks. The once-only variant compares a hash of the formatted text with those already recorded
// and forwards new texts to the ordinary log call.
struct LogSink {
  qv_log_sink_fn fn;
  void* user;
};

struct LogState {
  int min_level;
  LogSink sinks[QV_LOG_MAX_SINKS];
  uint8_t sink_count;
  uint64_t unique_hashes[QV_LOG_UNIQUE_CAP];
  uint32_t unique_count;
  bool unique_saturated;
  bool info_to_stderr;
};

LogState g_log;

// The last index at which a kept text may end before "..." is appended:
// 508 bytes of text, three dots and the terminator fit 512 bytes.
constexpr int kCutLastIndex = QV_LOG_MESSAGE_CAP - 5;

// A minimum of QV_LOG_NONE (3) silences everything, since a message's own level may not exceed
// QV_LOG_ERROR (2).
bool passes_filter(int level) { return level >= 0 && level <= QV_LOG_ERROR && level >= g_log.min_level; }

// Formats into `out` (QV_LOG_MESSAGE_CAP bytes) and applies the cut.
void format_message(char* out, const char* format, va_list args) {
  int n = vsnprintf(out, QV_LOG_MESSAGE_CAP, format, args);
  if (n < 0) {
    out[0] = '\0';
    return;
  }
  // vsnprintf returns the length the whole text would need. A result of 510 is kept as it is,
  // while 511 is cut even though it would just fit.
  if (n >= QV_LOG_MESSAGE_CAP - 1) qv_log_cut_utf8(out);
}

void emit(int level, const char* tag, const char* message) {
  const char* sink_tag = tag ? tag : "";
  for (uint8_t i = 0; i < g_log.sink_count; ++i) g_log.sinks[i].fn(level, sink_tag, message, g_log.sinks[i].user);
  FILE* stream = level == QV_LOG_INFO && !g_log.info_to_stderr ? stdout : stderr;
  if (tag) fprintf(stream, "%s [%s] %s\n", qv_log_level_name(level), tag, message);
  else fprintf(stream, "%s %s\n", qv_log_level_name(level), message);
  // Console lines appear as they happen, also when stdout is a pipe.
  if (stream == stdout) fflush(stdout);
}

}  // namespace

const char* qv_log_level_name(int level) {
  switch (level) {
    case QV_LOG_INFO: return "INFO";
    case QV_LOG_WARN: return "WARN";
    case QV_LOG_ERROR: return "ERROR";
    default: return "NONE";
  }
}

void qv_log_cut_utf8(char* text) {
  int j = kCutLastIndex;
  while (j >= 0 && ((unsigned char)text[j] & 0xC0u) == 0x80u) --j;
  // An ASCII byte at index 507 is kept, giving 508 bytes. Otherwise j stands on the lead byte of a
  // multi-byte character, which is dropped whole: one occupying 506 and 507 leaves 506 bytes.
  int keep = 0;
  if (j >= 0) keep = ((unsigned char)text[j] < 0x80u) ? j + 1 : j;
  memcpy(text + keep, "...", 4);
}

void qv_log(int level, const char* tag, const char* format, ...) {
  if (!passes_filter(level)) return;
  char message[QV_LOG_MESSAGE_CAP];
  va_list args;
  va_start(args, format);
  format_message(message, format ? format : "", args);
  va_end(args);
  emit(level, tag, message);
}

bool qv_log_unique(int level, const char* tag, const char* format, ...) {
  // Filtered messages are not recorded, so the same text can still appear after the minimum level
  // is lowered.
  if (!passes_filter(level)) return false;
  char message[QV_LOG_MESSAGE_CAP];
  va_list args;
  va_start(args, format);
  format_message(message, format ? format : "", args);
  va_end(args);

  // Only the formatted text is hashed, so the same words under another tag or level count as a
  // repeat.
  uint64_t hash = XXH64(message, strlen(message), 0);
  for (uint32_t i = 0; i < g_log.unique_count; ++i)
    if (g_log.unique_hashes[i] == hash) return false;
  if (g_log.unique_count >= QV_LOG_UNIQUE_CAP) {
    if (!g_log.unique_saturated) {
      g_log.unique_saturated = true;
      qv_log(QV_LOG_WARN, nullptr, "qv_log: unique-dedup saturated at %d messages, suppressing further",
             (int)QV_LOG_UNIQUE_CAP);
    }
    return false;
  }
  g_log.unique_hashes[g_log.unique_count++] = hash;
  // The text is passed as an argument because it may contain percent signs, which would be read as
  // conversions if it were the format.
  qv_log(level, tag, "%s", message);
  return true;
}

void qv_log_set_level(int level) { g_log.min_level = level; }

void qv_log_set_info_to_stderr(bool on) { g_log.info_to_stderr = on; }

int qv_log_level(void) { return g_log.min_level; }

int qv_log_add_sink(qv_log_sink_fn fn, void* user) {
  if (!fn) {
    fprintf(stderr, "qv_log_add_sink: null sink callback\n");
    abort();
  }
  // Callback and user pointer together identify a sink. Adding the same pair again changes
  // nothing, and is accepted even when all the places are taken.
  for (uint8_t i = 0; i < g_log.sink_count; ++i)
    if (g_log.sinks[i].fn == fn && g_log.sinks[i].user == user) return g_log.sink_count;
  if (g_log.sink_count >= QV_LOG_MAX_SINKS) {
    fprintf(stderr, "qv_log_add_sink: more than %d sinks\n", (int)QV_LOG_MAX_SINKS);
    abort();
  }
  g_log.sinks[g_log.sink_count++] = LogSink{fn, user};
  return g_log.sink_count;
}

int qv_log_remove_sink(qv_log_sink_fn fn, void* user) {
  if (!fn) {
    fprintf(stderr, "qv_log_remove_sink: null sink callback\n");
    abort();
  }
  for (uint8_t i = 0; i < g_log.sink_count; ++i) {
    if (g_log.sinks[i].fn != fn || g_log.sinks[i].user != user) continue;
    // Closing the gap keeps the remaining sinks in registration order: removing index 1 of 4 moves
    // two entries down.
    memmove(&g_log.sinks[i], &g_log.sinks[i + 1], sizeof(LogSink) * (size_t)(g_log.sink_count - i - 1));
    --g_log.sink_count;
    break;
  }
  return g_log.sink_count;
}

void qv_log_reset_unique_for_tests(void) {
  g_log.unique_count = 0;
  g_log.unique_saturated = false;
}
