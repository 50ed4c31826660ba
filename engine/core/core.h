// Quorvane engine core: lifecycle, the frame loop with clamped and scaled
// time, pause and frame-step mode, frame pacing, the clock and sleep, the
// fixed-step accumulator and the per-frame scratch arena.
//
// The loop asks a host (the window, installed by the application) whether it
// should stop; without a host it keeps its own quit flag. The clock and sleep
// can be replaced for tests.
//
// Error policy: a second init and a null config are logged ("core") and
// returned as codes; setter and arena misuse are programming errors and abort.
#pragma once

#include <stddef.h>
#include <stdint.h>

// >>lifecycle
typedef struct qv_engine_config {
  const char* app_name;  // may be null: logged as "(unnamed)"
} qv_engine_config;

enum {
  QV_ENGINE_OK = 0,
  QV_ENGINE_ALREADY_INITIALIZED = 1,
  QV_ENGINE_INVALID_CONFIG = 2,
};

typedef struct qv_engine {
  bool initialized;
  char version_text[32];
} qv_engine;

int qv_engine_init(const qv_engine_config* config);
void qv_engine_shutdown(void);
bool qv_engine_initialized(void);
const char* qv_engine_version(void);
const char* qv_engine_build_type(void);
const char* qv_engine_build_config(void);

// >>frame loop
typedef void (*qv_frame_fn)(double total_time);

typedef struct qv_frame {
  float dt;
  double total_time;
  float max_dt;
  float target_frame_time;
  uint32_t frame_count;
  bool paused;
  float time_scale;
  int32_t step_mode;
  float step_dt;
  int32_t pending_steps;
  bool render_while_stepping;
  // > 0: every running frame measures exactly this long, whatever the clock
  // says, so scripted runs advance alike on fast and slow machines.
  float fixed_dt;
  qv_frame_fn frame_fn;
} qv_frame;

// The frame state; the application may read it and set `max_dt`,
// `target_frame_time` and `fixed_dt` before running the loop.
qv_frame* qv_frame_state(void);
// Replaces the time step of the frame in progress (a replay gives every
// frame the step it had when it was recorded); the total time follows.
// Call at the start of the frame, before anything reads `dt`. A negative or
// non-finite step is a programming error.
void qv_engine_set_frame_dt(float dt);
// Restores the frame state to its initial values (tests and restarts).
void qv_frame_reset(void);

// Where the loop learns that it should stop, and where a quit request goes.
typedef struct qv_engine_host {
  bool (*should_close)(void* user);
  void (*request_close)(void* user);
  void* user;
} qv_engine_host;

void qv_engine_set_host(const qv_engine_host* host);  // null: the built-in quit flag
void qv_engine_run(qv_frame_fn frame_fn);
void qv_engine_request_quit(void);
void qv_engine_pause(void);
void qv_engine_resume(void);
void qv_engine_set_time_scale(float scale);
void qv_engine_set_step_mode(int mode);
void qv_engine_set_step_dt(float seconds);
int64_t qv_engine_queue_steps(int32_t n);  // returns the unsaturated sum
void qv_engine_set_render_while_stepping(bool flag);
bool qv_engine_render_while_stepping(void);

// >>clock
double qv_time_now(void);
uint64_t qv_time_now_ns(void);
void qv_sleep(double seconds);
// Whole milliseconds a sleep of `seconds` waits (0 for requests under 1 ms).
uint32_t qv_sleep_ms_for(double seconds);

// Replaces the clock and the sleep (tests). Null restores the real ones.
typedef struct qv_time_source {
  double (*now)(void* user);
  void (*sleep_ms)(uint32_t ms, void* user);
  void* user;
} qv_time_source;
void qv_time_set_source(const qv_time_source* source);

// >>fixed step
typedef struct qv_fixed_step {
  float step;
  float accumulator;
  int32_t max_steps;
} qv_fixed_step;

int32_t qv_fixed_step_advance(qv_fixed_step* acc, float dt);

// >>frame arena
typedef struct qv_frame_arena {
  uint8_t* buffer;
  size_t capacity;
  size_t used;
  size_t high_water;
  bool ready;
} qv_frame_arena;

void qv_frame_arena_create(size_t capacity);
void qv_frame_arena_destroy(void);
void qv_frame_arena_reset(void);
void* qv_frame_arena_alloc(size_t size, size_t align);
void* qv_frame_arena_alloc_array(size_t count, size_t size, size_t align);
size_t qv_frame_arena_high_water(void);
const qv_frame_arena* qv_frame_arena_state(void);

// >>contract
// Stops the process after printing "qv: <function>: <message>" to stderr.
[[noreturn]] void qv_fatal(const char* function, const char* message);
