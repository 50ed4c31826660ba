// Graphics front end: lifecycle, the frame/pass state machine, the context
// loss/restore protocol, the uniform-block registry and the test hooks.
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Holds the graphics module's shared state and drives its backend through init, frames, passes and
// shutdown. A frame goes idle, in frame, in pass and back, and calls out of that order are fatal.
// Loss of the context is noticed in qv_gfx_begin_frame, which drops backend ids but keeps handles,
// then tries to restore on later calls. While the context is lost, the frame and pass calls do
// nothing, so callers can keep running their loop. Resource records are arrays indexed by pool
// slot, parallel to the handle pools.
qv_gfx_state g_gfx;

// Kept outside g_gfx, because init and shutdown zero that record and the choice has to survive
// both.
static uint32_t g_backend_choice = QV_GFX_BACKEND_GL;
// Set once the backend's init has succeeded; it tells shutdown whether there are GPU objects to
// release.
static bool g_backend_started;
// Outside the state record: the window may report its size before init.
static uint32_t g_framebuffer_width;
static uint32_t g_framebuffer_height;

static const char kTag[] = "gfx";

// >>helpers
void qv_gfx_require_init(const char* function) {
  // Callers carry on without testing a result, so they depend on qv_fatal not returning.
  if (!g_gfx.initialized) qv_fatal(function, "graphics module is not initialised");
}

// Relies on the depth formats being consecutive values from DEPTH16 to DEPTH32F.
bool qv_gfx_is_depth_format(uint32_t format) {
  return format >= QV_PIXEL_FORMAT_DEPTH16 && format <= QV_PIXEL_FORMAT_DEPTH32F;
}

// Counts how often the larger side can be halved before reaching 0: 256x64 gives 9 levels, and 5x3
// goes 5, 2, 1 and gives 3.
uint32_t qv_gfx_full_mip_count(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  uint32_t side = width > height ? width : height;
  uint32_t levels = 0;
  while (side) {
    ++levels;
    side >>= 1;
  }
  return levels;
}

uint64_t qv_gfx_mip_chain_bytes(uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
  uint64_t bytes = 0;
  for (uint32_t level = 0, n = qv_gfx_full_mip_count(width, height); level < n; ++level) {
    uint64_t w = width >> level, h = height >> level;
    bytes += (w ? w : 1) * (h ? h : 1) * bytes_per_pixel;
  }
  return bytes;
}

// Widened before multiplying, so large sides do not overflow 32 bits. Zero or negative sides give
// 0.
uint64_t qv_gfx_read_pixels_size(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return (uint64_t)width * (uint64_t)height * 4u;
}

// >>lifecycle
static void* alloc_records(uint16_t capacity, size_t size) { return calloc((size_t)capacity + 1, size); }

// Also used after a partly failed init, where some arrays are null, which free accepts. The final
// memset clears the backend pointer, the capabilities and the initialized flag, so it has to come
// last.
static void free_all(void) {
  qv_pool_destroy(&g_gfx.shaders);
  qv_pool_destroy(&g_gfx.pipelines);
  qv_pool_destroy(&g_gfx.buffers);
  qv_pool_destroy(&g_gfx.textures);
  qv_pool_destroy(&g_gfx.meshes);
  qv_pool_destroy(&g_gfx.render_targets);
  free(g_gfx.shader_backend);
  free(g_gfx.pipeline_backend);
  free(g_gfx.buffer_info);
  free(g_gfx.buffer_backend);
  free(g_gfx.texture_info);
  free(g_gfx.texture_backend);
  free(g_gfx.render_target_rec);
  free(g_gfx.mesh_info);
  memset(&g_gfx, 0, sizeof g_gfx);
}

bool qv_gfx_init(const qv_gfx_desc* desc) {
  if (!desc) qv_fatal("qv_gfx_init", "descriptor is null");
  if (!desc->max_shaders || !desc->max_pipelines || !desc->max_buffers || !desc->max_textures ||
      !desc->max_meshes || !desc->max_render_targets)
    qv_fatal("qv_gfx_init", "every pool limit must be non-zero");
  if (g_gfx.initialized) qv_fatal("qv_gfx_init", "already initialised");

  // Drops leftovers such as uniform-block registrations; the backend pointer must be set after
  // this.
  memset(&g_gfx, 0, sizeof g_gfx);
  g_gfx.limits = *desc;
  g_gfx.backend = g_backend_choice == QV_GFX_BACKEND_NULL ? qv_gfx_backend_null() : qv_gfx_backend_gl();

  // The chain stops at the first pool that fails. The arrays below are still requested, and one
  // test then covers both.
  bool ok = qv_pool_init(&g_gfx.shaders, desc->max_shaders) && qv_pool_init(&g_gfx.pipelines, desc->max_pipelines) &&
            qv_pool_init(&g_gfx.buffers, desc->max_buffers) && qv_pool_init(&g_gfx.textures, desc->max_textures) &&
            qv_pool_init(&g_gfx.meshes, desc->max_meshes) &&
            qv_pool_init(&g_gfx.render_targets, desc->max_render_targets);
  // The arrays have capacity + 1 zeroed entries because slots count from 1; entry 0 goes with the
  // null handle.
  g_gfx.shader_backend = (uint32_t*)alloc_records(desc->max_shaders, sizeof(uint32_t));
  g_gfx.pipeline_backend = (uint32_t*)alloc_records(desc->max_pipelines, sizeof(uint32_t));
  g_gfx.buffer_info = (qv_buffer_info*)alloc_records(desc->max_buffers, sizeof(qv_buffer_info));
  g_gfx.buffer_backend = (uint32_t*)alloc_records(desc->max_buffers, sizeof(uint32_t));
  g_gfx.texture_info = (qv_texture_info*)alloc_records(desc->max_textures, sizeof(qv_texture_info));
  g_gfx.texture_backend = (uint32_t*)alloc_records(desc->max_textures, sizeof(uint32_t));
  g_gfx.render_target_rec =
      (qv_gfx_render_target_rec*)alloc_records(desc->max_render_targets, sizeof(qv_gfx_render_target_rec));
  g_gfx.mesh_info = (qv_mesh_info*)alloc_records(desc->max_meshes, sizeof(qv_mesh_info));
  ok = ok && g_gfx.shader_backend && g_gfx.pipeline_backend && g_gfx.buffer_info && g_gfx.buffer_backend &&
       g_gfx.texture_info && g_gfx.texture_backend && g_gfx.render_target_rec && g_gfx.mesh_info;
  if (!ok) {
    qv_log(QV_LOG_ERROR, kTag, "init: out of memory for the resource pools");
    // Calls free_all rather than qv_gfx_shutdown, since the backend has not been started and needs
    // no shutdown.
    free_all();
    return false;
  }

  if (!g_gfx.backend->init(&g_gfx.limits)) {
    qv_log(QV_LOG_ERROR, kTag, "backend init failed");
    // g_backend_started is still false here, so shutdown takes its branch for a half-started
    // backend and then frees the pools.
    qv_gfx_shutdown();
    return false;
  }
  g_backend_started = true;
  g_gfx.backend->query_caps(&g_gfx.caps);
  g_gfx.initialized = true;
  return true;
}

// Releases GPU objects while the pools and the backend are still alive, then the backend, then the
// memory. Without a previous init both branches are skipped and free_all works on a zeroed record.
void qv_gfx_shutdown(void) {
  if (g_backend_started) {
    const qv_gfx_backend* be = g_gfx.backend;
    qv_gfx_render_targets_shutdown();
    for (uint32_t i = 1; i <= g_gfx.meshes.capacity; ++i) {
      // A slot stores its handle, and the pool check tells live slots from free ones.
      uint32_t handle = g_gfx.meshes.slots[i];
      if (!qv_pool_valid(&g_gfx.meshes, handle)) continue;
      const qv_mesh_info* mesh = &g_gfx.mesh_info[i];
      // The mesh owns its buffers, so they go through the normal destroy call; the mesh slots
      // themselves vanish with the pool in free_all.
      if (mesh->vertex_buffer.id) qv_gfx_destroy_buffer(mesh->vertex_buffer);
      if (mesh->index_buffer.id) qv_gfx_destroy_buffer(mesh->index_buffer);
    }
    for (uint32_t i = 0; i < g_gfx.sampler_count; ++i)
      if (g_gfx.samplers[i].backend) be->delete_sampler(g_gfx.samplers[i].backend);
    // Objects their owners did not destroy are released too, so nothing
    // outlives the module on the GPU.
    for (uint32_t i = 1; i <= g_gfx.limits.max_pipelines; ++i)
      if (qv_pool_valid(&g_gfx.pipelines, g_gfx.pipelines.slots[i]) && g_gfx.pipeline_backend[i])
        be->delete_pipeline(g_gfx.pipeline_backend[i]);
    // A backend id of 0 means there is no GPU object behind the handle, as after a context loss,
    // so there is nothing to delete.
    for (uint32_t i = 1; i <= g_gfx.limits.max_shaders; ++i)
      if (qv_pool_valid(&g_gfx.shaders, g_gfx.shaders.slots[i]) && g_gfx.shader_backend[i])
        be->delete_shader(g_gfx.shader_backend[i]);
    for (uint32_t i = 1; i <= g_gfx.limits.max_buffers; ++i)
      if (qv_pool_valid(&g_gfx.buffers, g_gfx.buffers.slots[i]) && g_gfx.buffer_backend[i])
        be->delete_buffer(g_gfx.buffer_backend[i]);
    for (uint32_t i = 1; i <= g_gfx.limits.max_textures; ++i)
      if (qv_pool_valid(&g_gfx.textures, g_gfx.textures.slots[i]) && g_gfx.texture_backend[i])
        be->delete_texture(g_gfx.texture_backend[i]);
    be->shutdown();
    g_backend_started = false;
  } else if (g_gfx.backend && !g_gfx.initialized) {
    // A failed backend init may have half-started; its shutdown tolerates that.
    g_gfx.backend->shutdown();
  }
  // Runs on both paths and leaves the module ready for another qv_gfx_init.
  free_all();
}

bool qv_gfx_initialized(void) { return g_gfx.initialized; }

// Copies the name, so the caller's string may go away afterwards. Entries are appended without a
// search for duplicates, and they stay registered across a context loss.
void qv_gfx_register_uniform_block(const char* name, uint32_t binding) {
  qv_gfx_require_init("qv_gfx_register_uniform_block");
  if (!name || !name[0]) qv_fatal("qv_gfx_register_uniform_block", "name is empty");
  // The capacity includes the NUL, so the longest accepted name is one character shorter.
  if (strlen(name) >= QV_GFX_UNIFORM_BLOCK_NAME_CAP) qv_fatal("qv_gfx_register_uniform_block", "name is too long");
  if (g_gfx.block_count >= QV_GFX_MAX_UNIFORM_BLOCKS)
    qv_fatal("qv_gfx_register_uniform_block", "more than 8 uniform blocks");
  qv_gfx_block_binding* b = &g_gfx.blocks[g_gfx.block_count++];
  memcpy(b->name, name, strlen(name) + 1);
  b->binding = binding;
}

// Just stores the size; the next pass on the default framebuffer picks it up.
void qv_gfx_set_framebuffer_size(uint32_t width, uint32_t height) {
  g_framebuffer_width = width;
  g_framebuffer_height = height;
}

void qv_gfx_framebuffer_size(uint32_t* width, uint32_t* height) {
  if (width) *width = g_framebuffer_width;
  if (height) *height = g_framebuffer_height;
}

// Returned by value, and zeroed before init and after shutdown. A restore queries the capabilities
// again, so an older copy can be out of date.
qv_gfx_caps qv_gfx_get_caps(void) { return g_gfx.caps; }
// The counters are cleared when a frame begins, so they can still be read after qv_gfx_end_frame.
qv_gfx_frame_stats qv_gfx_get_frame_stats(void) { return g_gfx.stats; }
bool qv_gfx_restored_this_frame(void) { return g_gfx.restored_this_frame; }
bool qv_gfx_context_lost(void) { return g_gfx.context_lost; }

// >>context loss
// Every backend object died with the context: forget their ids but keep the
// handles, so the game can re-create the objects behind them.
static void handle_context_loss(void) {
  // Zeroed ids turn live handles into the ALLOC state reported by qv_gfx_resource_state.
  memset(g_gfx.shader_backend, 0, ((size_t)g_gfx.limits.max_shaders + 1) * sizeof(uint32_t));
  memset(g_gfx.pipeline_backend, 0, ((size_t)g_gfx.limits.max_pipelines + 1) * sizeof(uint32_t));
  memset(g_gfx.buffer_backend, 0, ((size_t)g_gfx.limits.max_buffers + 1) * sizeof(uint32_t));
  memset(g_gfx.texture_backend, 0, ((size_t)g_gfx.limits.max_textures + 1) * sizeof(uint32_t));
  // Default samplers are stored per texture, so these references have to be dropped as well.
  for (uint32_t i = 1; i <= g_gfx.limits.max_textures; ++i) g_gfx.texture_info[i].default_sampler.id = 0;
  qv_gfx_render_targets_lost();
  g_gfx.bound_pipeline.id = 0;
  g_gfx.bound_pipeline_backend = 0;
  memset(g_gfx.slot_texture, 0, sizeof g_gfx.slot_texture);
  // The sampler entries and their count remain; just the dead GPU ids are cleared.
  for (uint32_t i = 0; i < g_gfx.sampler_count; ++i) g_gfx.samplers[i].backend = 0;
  g_gfx.backend->timing_reset();
  g_gfx.context_lost = true;
  // With this false, qv_gfx_begin_frame waits until the backend no longer reports a loss before
  // its first restore attempt.
  g_gfx.restore_pending = false;
  qv_log(QV_LOG_ERROR, kTag, "WebGL context lost");
}

static bool try_restore(void) {
  if (!g_gfx.backend->restore()) {
    // Makes the next qv_gfx_begin_frame try again even if the backend still reports the context as
    // lost.
    g_gfx.restore_pending = true;
    qv_log(QV_LOG_ERROR, kTag, "WebGL context restore failed");
    return false;
  }
  // Queried again because the new context may have other limits than the old one.
  g_gfx.backend->query_caps(&g_gfx.caps);
  g_gfx.restore_pending = false;
  g_gfx.context_lost = false;
  g_gfx.restored_this_frame = true;
  g_gfx.scissor_enabled = false;
  if (qv_gfx_render_targets_restore())
    qv_log(QV_LOG_INFO, kTag, "WebGL context restored -- render targets restored, game must re-create other resources");
  else
    qv_log(QV_LOG_ERROR, kTag, "WebGL context restored -- one or more render targets failed to restore");
  // True even when some render targets failed: the frame goes ahead, but opening a pass on an
  // unusable target is fatal.
  return true;
}

// >>frame
bool qv_gfx_begin_frame(void) {
  qv_gfx_require_init("qv_gfx_begin_frame");
  // Polled once per call. The call that first sees the loss only cleans up and returns false;
  // restoring is left to a later call.
  bool lost_now = g_gfx.backend->is_context_lost();
  if (lost_now && !g_gfx.context_lost) {
    handle_context_loss();
    return false;
  }
  if (g_gfx.context_lost) {
    // Still lost and no failed attempt yet: keep waiting. Once the loss clears, or after a failed
    // attempt, try_restore runs.
    if (lost_now && !g_gfx.restore_pending) return false;
    if (!try_restore()) return false;
  }
  if (g_gfx.frame_state != QV_GFX_FRAME_IDLE) qv_fatal("qv_gfx_begin_frame", "a frame is already in progress");
  g_gfx.frame_state = QV_GFX_FRAME_IN_FRAME;
  // Reached just when a frame really starts, so a refused frame keeps the previous counters.
  memset(&g_gfx.stats, 0, sizeof g_gfx.stats);
  // The backend resets GL to its default state; nothing is bound afterwards.
  g_gfx.bound_pipeline.id = 0;
  g_gfx.bound_pipeline_backend = 0;
  g_gfx.bound_index_type = QV_INDEX_NONE;
  g_gfx.backend->frame_reset();
  return true;
}

void qv_gfx_end_frame(void) {
  qv_gfx_require_init("qv_gfx_end_frame");
  // When qv_gfx_begin_frame refused the frame because of a loss, this call is harmless instead of
  // fatal.
  if (g_gfx.context_lost) return;
  if (g_gfx.frame_state != QV_GFX_FRAME_IN_FRAME)
    qv_fatal("qv_gfx_end_frame", g_gfx.frame_state == QV_GFX_FRAME_IN_PASS ? "a pass is still open" : "no frame in progress");
  g_gfx.frame_state = QV_GFX_FRAME_IDLE;
  g_gfx.backend->frame_end();
  // The flag is set during qv_gfx_begin_frame and lasts until here, giving the game one whole
  // frame to re-create its resources.
  g_gfx.restored_this_frame = false;
}

// >>passes
void qv_gfx_begin_pass(const qv_pass_desc* pass) {
  qv_gfx_require_init("qv_gfx_begin_pass");
  if (!pass) qv_fatal("qv_gfx_begin_pass", "pass descriptor is null");
  if (g_gfx.context_lost) return;
  if (g_gfx.frame_state != QV_GFX_FRAME_IN_FRAME)
    qv_fatal("qv_gfx_begin_pass", g_gfx.frame_state == QV_GFX_FRAME_IN_PASS ? "already in a pass" : "no frame in progress");
  // Framebuffer 0 is the window's default framebuffer, used with the stored window size when the
  // pass names no target.
  uint32_t framebuffer = 0;
  uint32_t width = g_framebuffer_width;
  uint32_t height = g_framebuffer_height;
  if (pass->target.id) {
    if (!qv_pool_valid(&g_gfx.render_targets, pass->target.id))
      qv_fatal("qv_gfx_begin_pass", "invalid render target handle");
    const qv_gfx_render_target_rec* rt = &g_gfx.render_target_rec[qv_pool_index(pass->target.id)];
    // A handle can be live while its GPU object is not, so validity alone is not enough to render
    // into it.
    if (!rt->usable || !rt->backend) qv_fatal("qv_gfx_begin_pass", "render target is not usable");
    framebuffer = rt->backend;
    width = rt->desc.width;
    height = rt->desc.height;
  }
  g_gfx.frame_state = QV_GFX_FRAME_IN_PASS;
  // Records the full target area as the current viewport, so a viewport from an earlier pass does
  // not carry over.
  g_gfx.viewport[0] = 0;
  g_gfx.viewport[1] = 0;
  g_gfx.viewport[2] = (int32_t)width;
  g_gfx.viewport[3] = (int32_t)height;
  g_gfx.backend->begin_pass(framebuffer, pass, width, height);
}

void qv_gfx_end_pass(void) {
  qv_gfx_require_init("qv_gfx_end_pass");
  if (g_gfx.context_lost) return;
  if (g_gfx.frame_state != QV_GFX_FRAME_IN_PASS) qv_fatal("qv_gfx_end_pass", "no pass in progress");
  // Back to the in-frame state, so another pass can open or the frame can end.
  g_gfx.frame_state = QV_GFX_FRAME_IN_FRAME;
  g_gfx.backend->end_pass();
}

// >>slot states
uint32_t qv_gfx_resource_state(uint32_t kind, uint32_t handle) {
  qv_gfx_require_init("qv_gfx_resource_state");
  const qv_pool* pool = nullptr;
  const uint32_t* backend = nullptr;
  switch (kind) {
    case QV_GFX_KIND_SHADER: pool = &g_gfx.shaders; backend = g_gfx.shader_backend; break;
    case QV_GFX_KIND_PIPELINE: pool = &g_gfx.pipelines; backend = g_gfx.pipeline_backend; break;
    case QV_GFX_KIND_BUFFER: pool = &g_gfx.buffers; backend = g_gfx.buffer_backend; break;
    case QV_GFX_KIND_TEXTURE: pool = &g_gfx.textures; backend = g_gfx.texture_backend; break;
    case QV_GFX_KIND_RENDER_TARGET:
      if (!qv_pool_valid(&g_gfx.render_targets, handle)) return QV_GFX_STATE_INVALID;
      return g_gfx.render_target_rec[qv_pool_index(handle)].usable ? QV_GFX_STATE_VALID : QV_GFX_STATE_ALLOC;
    // A mesh has no backend id of its own. Its state follows the vertex buffer, which must be live
    // and have a GPU object; the index buffer is not consulted.
    case QV_GFX_KIND_MESH: {
      if (!qv_pool_valid(&g_gfx.meshes, handle)) return QV_GFX_STATE_INVALID;
      uint32_t vb = g_gfx.mesh_info[qv_pool_index(handle)].vertex_buffer.id;
      bool ready = qv_pool_valid(&g_gfx.buffers, vb) && g_gfx.buffer_backend[qv_pool_index(vb)] != 0;
      return ready ? QV_GFX_STATE_VALID : QV_GFX_STATE_ALLOC;
    }
    default: qv_fatal("qv_gfx_resource_state", "unknown resource kind");
  }
  if (!qv_pool_valid(pool, handle)) return QV_GFX_STATE_INVALID;
  // A live handle without a backend id is ALLOC: the slot exists but its GPU object has to be
  // created again.
  return backend[qv_pool_index(handle)] ? QV_GFX_STATE_VALID : QV_GFX_STATE_ALLOC;
}

// >>test hooks
void qv_gfx_use_backend(uint32_t backend) {
  if (backend != QV_GFX_BACKEND_GL && backend != QV_GFX_BACKEND_NULL) qv_fatal("qv_gfx_use_backend", "unknown backend");
  // The choice is read once, in qv_gfx_init, so a later change would have no effect on the running
  // backend.
  if (g_gfx.initialized) qv_fatal("qv_gfx_use_backend", "choose the backend before qv_gfx_init");
  g_backend_choice = backend;
}

void qv_gfx_simulate_context_loss(bool lost, uint32_t failing_restores) {
  qv_gfx_require_init("qv_gfx_simulate_context_loss");
  // The front end's own state does not change here; it reacts when qv_gfx_begin_frame next polls
  // the backend.
  g_gfx.backend->simulate_loss(lost, failing_restores);
}

qv_gfx_backend_counters qv_gfx_get_backend_counters(void) {
  qv_gfx_require_init("qv_gfx_get_backend_counters");
  return g_gfx.backend->get_counters();
}

void qv_gfx_reset_backend_counters(void) {
  qv_gfx_require_init("qv_gfx_reset_backend_counters");
  g_gfx.backend->reset_counters();
}

uint32_t qv_gfx_live_count(uint32_t kind) {
  qv_gfx_require_init("qv_gfx_live_count");
  // Indexed directly by kind, so the order must match the QV_GFX_KIND values, with MESH last as
  // the upper bound.
  const qv_pool* pools[] = {&g_gfx.shaders, &g_gfx.pipelines, &g_gfx.buffers,
                            &g_gfx.textures, &g_gfx.render_targets, &g_gfx.meshes};
  if (kind > QV_GFX_KIND_MESH) qv_fatal("qv_gfx_live_count", "unknown resource kind");
  return qv_pool_live_count(pools[kind]);
}

uint32_t qv_gfx_pipeline_uniform_count(qv_pipeline pipeline) {
  qv_gfx_require_init("qv_gfx_pipeline_uniform_count");
  if (!qv_pool_valid(&g_gfx.pipelines, pipeline.id)) return 0;
  uint32_t id = g_gfx.pipeline_backend[qv_pool_index(pipeline.id)];
  // 0 can mean a stale handle, a pipeline without a GPU object, or one that has no uniforms.
  return id ? g_gfx.backend->pipeline_uniform_count(id) : 0;
}
