// Test and fuzz hooks of the graphics module: the GPU-less backend, failure
// injection, a simulated context loss and the backend's call counters.
// Nothing in the game calls these, except that an input script may ask for
// a simulated context loss (its lose-context entry).
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

// >>backend choice (takes effect at the next qv_gfx_init)
enum { QV_GFX_BACKEND_GL = 0, QV_GFX_BACKEND_NULL = 1 };
void qv_gfx_use_backend(uint32_t backend);

// >>null backend
// Capabilities the null backend reports (default: 4096, float targets, no
// compressed formats).
void qv_gfx_null_set_caps(const qv_gfx_caps* caps);
// Makes the null backend fail the operations named by these bits until cleared.
enum {
  QV_GFX_NULL_FAIL_INIT = 1u << 0,
  QV_GFX_NULL_FAIL_SHADER = 1u << 1,
  QV_GFX_NULL_FAIL_PIPELINE = 1u << 2,
  QV_GFX_NULL_FAIL_BUFFER = 1u << 3,
  QV_GFX_NULL_FAIL_TEXTURE = 1u << 4,
  QV_GFX_NULL_FAIL_SAMPLER = 1u << 5,
  QV_GFX_NULL_FAIL_FRAMEBUFFER = 1u << 6,
  QV_GFX_NULL_FAIL_READ_PIXELS = 1u << 7,
};
void qv_gfx_null_set_failures(uint32_t bits);
// Makes the null backend refuse render targets (creation and resize) wider
// or taller than `side` pixels, and, with `refuse_float`, any with an RGBA16F
// colour; 0 and false lift the limits.
void qv_gfx_null_set_target_limits(uint32_t side, bool refuse_float);
// Live objects the null backend holds (all kinds together): 0 after every
// made object was destroyed.
uint32_t qv_gfx_null_live_objects(void);

// >>context loss simulation (either backend)
// While `lost` is true the backend reports a lost context; the next
// `failing_restores` restore attempts fail. The GL backend deletes the GL
// objects of its tables when the loss begins, as a real loss would.
void qv_gfx_simulate_context_loss(bool lost, uint32_t failing_restores);

// >>backend counters (GL calls actually issued, for state-cache tests)
typedef struct qv_gfx_backend_counters {
  uint32_t texture_binds;
  uint32_t program_binds;
  uint32_t vertex_array_binds;
  uint32_t framebuffer_binds;
  uint32_t renderbuffers_created;
  uint32_t renderbuffers_deleted;
} qv_gfx_backend_counters;
qv_gfx_backend_counters qv_gfx_get_backend_counters(void);
void qv_gfx_reset_backend_counters(void);

// Live handles of a kind (QV_GFX_KIND_*), for leak checks.
uint32_t qv_gfx_live_count(uint32_t kind);

// Reflected uniforms stored for a pipeline (at most 16).
uint32_t qv_gfx_pipeline_uniform_count(qv_pipeline pipeline);
