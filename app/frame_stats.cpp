// Frame statistics of a run.
#include "app/frame_stats.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/platform/platform.h"

namespace {

enum { kFrameTimeCap = 65536 };

struct FrameStats {
  float cpu_ms[kFrameTimeCap];
  uint32_t count;  // recorded times (the ring keeps the last kFrameTimeCap)
  double last_start;
  bool last_started;
  uint32_t frames_drawn;
  uint32_t draw_calls;
  uint32_t instances;
  double program_start;
  double first_scene;  // 0 until the scene was first shown
};

FrameStats g_stats;
// Scratch copy for sorting, so the ring in g_stats keeps its write order.
float g_sorted[kFrameTimeCap];

int compare_float(const void* a, const void* b) {
  float x = *static_cast<const float*>(a), y = *static_cast<const float*>(b);
  // Gives -1, 0 or 1. Returning the difference as an int would turn 0.4 into 0 and call unequal
  // times equal.
  return (x > y) - (x < y);
}

}  // namespace

void frame_stats_reset(void) { memset(&g_stats, 0, sizeof g_stats); }

void frame_stats_frame_start(double now, bool started) {
  // An interval is recorded only if the frame that began it ran with the game started, which
  // leaves boot frames out. The first call after a reset records nothing.
  if (g_stats.last_started && g_stats.last_start > 0.0) {
    // Milliseconds from one frame start to the next. Once the ring is full the oldest entry is
    // overwritten: count 65536 writes slot 0 again.
    g_stats.cpu_ms[g_stats.count % kFrameTimeCap] = float((now - g_stats.last_start) * 1000.0);
    ++g_stats.count;
  }
  g_stats.last_start = now;
  g_stats.last_started = started;
}

void frame_stats_frame_drawn(uint32_t draw_calls, uint32_t instances) {
  ++g_stats.frames_drawn;
  g_stats.draw_calls = draw_calls;
  g_stats.instances = instances;
}

void frame_stats_program_start(double now) { g_stats.program_start = now; }

void frame_stats_scene_shown(double now) {
  if (g_stats.first_scene == 0.0) g_stats.first_scene = now;
}

void frame_stats_cpu_ms(float* median, float* p95) {
  uint32_t n = g_stats.count < kFrameTimeCap ? g_stats.count : uint32_t(kFrameTimeCap);
  *median = *p95 = 0.0f;
  if (n == 0) return;
  memcpy(g_sorted, g_stats.cpu_ms, sizeof(float) * n);
  qsort(g_sorted, n, sizeof(float), compare_float);
  *median = n % 2 ? g_sorted[n / 2] : 0.5f * (g_sorted[n / 2 - 1] + g_sorted[n / 2]);
  // Nearest rank, rounded by adding 0.5: for n = 100, 0.95 * 99 + 0.5 = 94.55 gives index 94. The
  // index cannot exceed n - 1.
  uint32_t k = uint32_t(0.95 * double(n - 1) + 0.5);
  *p95 = g_sorted[k];
}

bool frame_stats_write(const char* path, float scene, float postfx, float ui) {
  float median, p95;
  frame_stats_cpu_ms(&median, &p95);
  // -1 when the scene was never shown.
  double first_scene_ms = g_stats.first_scene > 0.0 ? (g_stats.first_scene - g_stats.program_start) * 1000.0 : -1.0;
  char text[512];
  int n = snprintf(text, sizeof text,
                   "{\"frames\": %u, \"cpu_ms_median\": %.3f, \"cpu_ms_p95\": %.3f, "
                   "\"gpu_ms\": {\"scene\": %.3f, \"postfx\": %.3f, \"ui\": %.3f}, "
                   "\"draw_calls\": %u, \"instances\": %u, \"first_scene_ms\": %.3f}\n",
                   g_stats.frames_drawn, double(median), double(p95), double(scene), double(postfx), double(ui),
                   g_stats.draw_calls, g_stats.instances, first_scene_ms);
  // Ten integers and seven floats of at most 46 characters each always fit.
  char err[1200];
  bool ok = qv_platform_write_file_atomic(path, text, (size_t)n, err, sizeof err);
  if (!ok) qv_log(2, nullptr, "frame_stats: %s", err);
  return ok;
}
