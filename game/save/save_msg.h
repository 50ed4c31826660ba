// Message buffers of the save module: a caller-supplied buffer and its length,
// where a null buffer or a length of zero or less is allowed and ignored.
// Texts that do not fit are cut. Private to game/save.
#pragma once

#include <stdint.h>

#include "engine/log/log.h"  // QV_PRINTF_FORMAT

void game_save_msg_set(char* msg, int msg_len, const char* text);
void game_save_msg_format(char* msg, int msg_len, const char* format, ...) QV_PRINTF_FORMAT(3, 4);
// "<text> (<error word> <code>)", the form of messages that carry an OS error.
void game_save_msg_os(char* msg, int msg_len, const char* text, int32_t code);
