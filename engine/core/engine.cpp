// Engine lifecycle and the frame loop.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "engine/core/core.h"
#include "engine/log/log.h"

namespace {

constexpr int kVersionMajor = 0;
constexpr int kVersionMinor = 1;
constexpr int kVersionPatch = 0;
// Frame pacing sleeps until this long before the deadline, then spins.
constexpr double kPacingSpinSeconds = 0.002;

qv_engine g_engine;
qv_frame g_frame;
qv_engine_host g_host;
bool g_has_host;
bool g_quit_flag;

const qv_frame kFrameInitial = {
    0.0f, 0.0, 0.1f, 0.0f, 0, false, 1.0f, 0, 1.0f / 60.0f, 0, false, 0.0f, nullptr,
};

// Its constructor fills g_frame during static initialization, so the state is already usable when
// the application adjusts it before the loop.
struct FrameStateInit {
  FrameStateInit() { g_frame = kFrameInitial; }
} g_frame_init;

// A host with a should_close callback decides alone; the built-in flag counts only without one.
bool should_close() {
  if (g_has_host && g_host.should_close) return g_host.should_close(g_host.user);
  return g_quit_flag;
}

}  // namespace

[[noreturn]] void qv_fatal(const char* function, const char* message) {
  fprintf(stderr, "qv: %s: %s\n", function, message);
  fflush(stderr);
  abort();
}

// >>lifecycle
const char* qv_engine_version(void) {
  // Formatted on the first call into static storage, so the returned pointer stays valid and
  // callers must not free it.
  if (!g_engine.version_text[0])
    snprintf(g_engine.version_text, sizeof g_engine.version_text, "%d.%d.%d", kVersionMajor, kVersionMinor,
             kVersionPatch);
  return g_engine.version_text;
}

const char* qv_engine_build_type(void) { return "Release"; }
const char* qv_engine_build_config(void) { return "native-release"; }

int qv_engine_init(const qv_engine_config* config) {
  if (g_engine.initialized) {
    qv_log(QV_LOG_ERROR, "core", "engine already initialized");
    return QV_ENGINE_ALREADY_INITIALIZED;
  }
  if (!config) {
    qv_log(QV_LOG_ERROR, "core", "invalid engine config");
    return QV_ENGINE_INVALID_CONFIG;
  }
  g_engine.initialized = true;
  qv_log(QV_LOG_INFO, "core", "Quorvane Engine %s initializing: app='%s'", qv_engine_version(),
         config->app_name ? config->app_name : "(unnamed)");
  return QV_ENGINE_OK;
}

void qv_engine_shutdown(void) {
  if (!g_engine.initialized) return;
  qv_log(QV_LOG_INFO, "core", "Quorvane Engine shutting down");
  g_engine.initialized = false;
}

bool qv_engine_initialized(void) { return g_engine.initialized; }

// >>frame loop
qv_frame* qv_frame_state(void) { return &g_frame; }

void qv_frame_reset(void) {
  g_frame = kFrameInitial;
  g_quit_flag = false;
}

void qv_engine_set_host(const qv_engine_host* host) {
  if (host) {
    g_host = *host;
    g_has_host = true;
  } else {
    g_host = qv_engine_host{};
    g_has_host = false;
  }
}

void qv_engine_request_quit(void) {
  if (g_has_host && g_host.request_close) g_host.request_close(g_host.user);
  g_quit_flag = true;
}

void qv_engine_run(qv_frame_fn frame_fn) {
  g_frame.frame_fn = frame_fn;
  double previous = qv_time_now();
  if (should_close()) return;
  for (;;) {
    double now = qv_time_now();
    bool counts = true;
    if (g_frame.step_mode == 1 && g_frame.pending_steps > 0) {
      g_frame.pending_steps -= 1;
      g_frame.dt = g_frame.step_dt;
    } else if (g_frame.step_mode == 1 || g_frame.paused) {
      g_frame.dt = 0.0f;
      counts = false;
    } else {
      float measured = g_frame.fixed_dt > 0.0f ? g_frame.fixed_dt : (float)(now - previous);
      float clamped = isnan(measured) ? g_frame.max_dt : fminf(g_frame.max_dt, measured);
      g_frame.dt = clamped * g_frame.time_scale;
    }
    g_frame.total_time += (double)g_frame.dt;
    if (counts) g_frame.frame_count += 1;

    if (frame_fn) frame_fn(g_frame.total_time);

    bool more_steps_queued = g_frame.step_mode == 1 && g_frame.pending_steps > 0;
    if (g_frame.target_frame_time > 0.0f && !more_steps_queued) {
      double deadline = now + (double)g_frame.target_frame_time;
      double remaining = deadline - qv_time_now();
      if (remaining > kPacingSpinSeconds) qv_sleep(remaining - kPacingSpinSeconds);
      while (qv_time_now() < deadline) {
      }
    }
    previous = now;
    if (should_close()) return;
  }
}

void qv_engine_set_frame_dt(float dt) {
  if (!isfinite(dt) || dt < 0.0f) qv_fatal("qv_engine_set_frame_dt", "dt must be finite and >= 0");
  g_frame.total_time += (double)dt - (double)g_frame.dt;
  g_frame.dt = dt;
}

void qv_engine_pause(void) { g_frame.paused = true; }
void qv_engine_resume(void) { g_frame.paused = false; }

void qv_engine_set_time_scale(float scale) {
  if (!isfinite(scale) || scale < 0.0f) qv_fatal("qv_engine_set_time_scale", "scale must be finite and >= 0");
  g_frame.time_scale = scale;
}

void qv_engine_set_step_mode(int mode) {
  if (mode != 0 && mode != 1) qv_fatal("qv_engine_set_step_mode", "mode must be 0 or 1");
  g_frame.step_mode = mode;
}

void qv_engine_set_step_dt(float seconds) {
  if (!isfinite(seconds) || seconds <= 0.0f) qv_fatal("qv_engine_set_step_dt", "step must be finite and > 0");
  g_frame.step_dt = seconds;
}

int64_t qv_engine_queue_steps(int32_t n) {
  if (n < 0) qv_fatal("qv_engine_queue_steps", "step count must be >= 0");
  // Summed in 64 bits: 10 more steps on a full queue return 2147483657, while pending_steps stays
  // at 2147483647.
  int64_t sum = (int64_t)g_frame.pending_steps + (int64_t)n;
  g_frame.pending_steps = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
  return sum;
}

void qv_engine_set_render_while_stepping(bool flag) { g_frame.render_while_stepping = flag; }
bool qv_engine_render_while_stepping(void) { return g_frame.render_while_stepping; }
