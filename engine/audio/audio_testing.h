// Test hooks of the audio module: smaller memory limits, so the limit rules
// can be shown with clips of a few seconds. Not for game code.
#pragma once

#include <stdint.h>

// Until the next qv_audio_init; 0 restores a default.
void qv_audio_set_memory_limits_for_tests(uint64_t clip_bytes, uint64_t total_bytes);
