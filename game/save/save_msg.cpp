// Message buffers of the save module.
#include "game/save/save_msg.h"

#include <stdarg.h>
#include <stdio.h>

#include "engine/platform/platform.h"

// Fills message buffers with bounded printing, so 10 characters sent to an 8-byte buffer keep 7
// plus the terminator. A null plain text becomes an empty string, and the OS form relies on the
// formatter's buffer check.
void game_save_msg_set(char* msg, int msg_len, const char* text) {
  if (!msg || msg_len <= 0) return;
  snprintf(msg, (size_t)msg_len, "%s", text ? text : "");
}

void game_save_msg_format(char* msg, int msg_len, const char* format, ...) {
  if (!msg || msg_len <= 0) return;
  va_list args;
  va_start(args, format);
  vsnprintf(msg, (size_t)msg_len, format, args);
  va_end(args);
}

void game_save_msg_os(char* msg, int msg_len, const char* text, int32_t code) {
  game_save_msg_format(msg, msg_len, "%s (%s %ld)", text, qv_platform_error_word(), (long)code);
}
