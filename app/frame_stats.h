// Frame statistics of a run (--frame-stats FILE): whole-frame CPU times from
// the start of one frame to the start of the next over the frames after the
// game started, the frames drawn, and the last frame's draw calls and
// instances, and how long the start took: from the top of the program to the
// end of the first frame that showed the scene; written at the end of the
// run as one JSON object with the renderer's latest GPU segment times.
//
// Capacity: the last 65536 frame times. A file that cannot be written is
// logged and reported as false. Main thread only.
#pragma once

#include <stdint.h>

void frame_stats_reset(void);
// At the start of every frame; `started` whether the game has started.
void frame_stats_frame_start(double now_seconds, bool started);
void frame_stats_frame_drawn(uint32_t draw_calls, uint32_t instances);
// The time the program started (the top of main), and the end of a frame
// that showed the scene (only the first counts).
void frame_stats_program_start(double now_seconds);
void frame_stats_scene_shown(double now_seconds);
// Median and 95th percentile of the recorded frame times (0 without any).
void frame_stats_cpu_ms(float* median, float* p95);
bool frame_stats_write(const char* path, float gpu_scene_ms, float gpu_postfx_ms, float gpu_ui_ms);
