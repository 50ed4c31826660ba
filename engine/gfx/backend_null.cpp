// The GPU-less backend: hands out ids from tables sized like the GL
// backend's, fails on request, and reads back a coordinate pattern
// (red = x, green = y, blue 7, alpha 255, bottom row first like GL). Tests
// and the blob fuzzer run the whole front end on it without a context.
#include <stdlib.h>
#include <string.h>

#include "engine/gfx/gfx_internal.h"

// >>state
typedef struct null_table {
  // One byte per slot, 1 for live and 0 for free. table_live adds the bytes up, so no other value
  // may be stored.
  uint8_t* used;
  uint32_t capacity;
} null_table;

static struct {
  // Set once all four tables are allocated; until then qv_gfx_null_live_objects reports 0.
  bool ready;
  null_table programs, buffers, textures, framebuffers;
  uint32_t live_shaders;
  uint32_t live_samplers;
  // Counts up and is not rewound by null_restore, so shader ids are not reused before a shutdown,
  // unlike table ids. next_sampler works the same way.
  uint32_t next_shader;
  uint32_t next_sampler;
  // Bit mask of the operations that should fail, tested by failing().
  uint32_t failures;
  bool lost;
  uint32_t failing_restores;
} g_null;

// Kept outside g_null together with the two limits below, so the memset in null_shutdown leaves
// them as they were set.
static qv_gfx_caps g_null_caps = {0, 0, 0, 1, 4096};
// Largest allowed width or height of a render target; 0 means no limit.
static uint32_t g_null_target_side;
static bool g_null_refuse_float;

// Null brings the defaults back. They repeat the initial value of g_null_caps, so the two must be
// changed together.
void qv_gfx_null_set_caps(const qv_gfx_caps* caps) {
  static const qv_gfx_caps defaults = {0, 0, 0, 1, 4096};
  g_null_caps = caps ? *caps : defaults;
}

// Replaces the whole mask, so passing 0 ends every failure. It takes effect from the next call and
// may be set before init.
void qv_gfx_null_set_failures(uint32_t bits) { g_null.failures = bits; }

void qv_gfx_null_set_target_limits(uint32_t side, bool refuse_float) {
  g_null_target_side = side;
  g_null_refuse_float = refuse_float;
}

// Sums the flags over the whole table, so the cost grows with capacity rather than with the number
// of live objects.
static uint32_t table_live(const null_table* t) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < t->capacity; ++i) n += t->used[i];
  return n;
}

// Shaders and samplers have no table and are added from their counters. Once each created object
// has been deleted the sum is 0, which makes leaks visible.
uint32_t qv_gfx_null_live_objects(void) {
  if (!g_null.ready) return 0;
  return table_live(&g_null.programs) + table_live(&g_null.buffers) + table_live(&g_null.textures) +
         table_live(&g_null.framebuffers) + g_null.live_shaders + g_null.live_samplers;
}

static bool table_init(null_table* t, uint32_t capacity) {
  t->used = (uint8_t*)calloc(capacity, 1);
  t->capacity = capacity;
  return t->used != nullptr;
}

static void table_free(null_table* t) {
  free(t->used);
  t->used = nullptr;
  t->capacity = 0;
}

// Hands out the lowest free slot as a 1-based id, or 0 when the table is full. With ids 1, 2 and 3
// taken, releasing 2 makes the next call return 2 again.
static uint32_t table_take(null_table* t) {
  for (uint32_t i = 0; i < t->capacity; ++i)
    if (!t->used[i]) {
      t->used[i] = 1;
      return i + 1;
    }
  return 0;
}

// Id 0 and ids past the table are ignored, and releasing a free slot changes nothing.
static void table_release(null_table* t, uint32_t id) {
  if (id >= 1 && id <= t->capacity) t->used[id - 1] = 0;
}

static bool failing(uint32_t bit) { return (g_null.failures & bit) != 0; }

// >>lifecycle
static void null_shutdown(void) {
  table_free(&g_null.programs);
  table_free(&g_null.buffers);
  table_free(&g_null.textures);
  table_free(&g_null.framebuffers);
  // Saved because the memset wipes the whole struct, including a simulated loss and its remaining
  // failed restores.
  uint32_t failures = g_null.failures;
  memset(&g_null, 0, sizeof g_null);
  g_null.failures = failures;  // a test's failure plan outlives one init
}

static bool null_init(const qv_gfx_desc* limits) {
  // Drops the tables of an earlier init, so initialising twice does not leak them. It also keeps
  // the failure mask, which the next line reads.
  null_shutdown();
  if (failing(QV_GFX_NULL_FAIL_INIT)) return false;
  // The first failed allocation stops the chain. Tables not reached still hold null and capacity
  // 0, so the shutdown below can free all four alike.
  if (!table_init(&g_null.programs, limits->max_pipelines) || !table_init(&g_null.buffers, limits->max_buffers) ||
      !table_init(&g_null.textures, limits->max_textures) ||
      !table_init(&g_null.framebuffers, limits->max_render_targets)) {
    null_shutdown();
    return false;
  }
  g_null.ready = true;
  return true;
}

static bool null_is_context_lost(void) { return g_null.lost; }

static bool null_restore(void) {
  // Uses up one planned failure per call: with 2 set, two calls return false and the third
  // restores.
  if (g_null.failing_restores) {
    --g_null.failing_restores;
    return false;
  }
  // The old objects died with the context.
  memset(g_null.programs.used, 0, g_null.programs.capacity);
  // The tables keep their memory and capacity; only the flags are cleared, so ids start again from
  // 1.
  memset(g_null.buffers.used, 0, g_null.buffers.capacity);
  memset(g_null.textures.used, 0, g_null.textures.capacity);
  memset(g_null.framebuffers.used, 0, g_null.framebuffers.capacity);
  // Reset along with the tables, so the live count drops to 0 until the front end creates its
  // objects again.
  g_null.live_shaders = 0;
  g_null.live_samplers = 0;
  return true;
}

// Sets both values together, so a new call also replaces failures left over from an earlier one.
static void null_simulate_loss(bool lost, uint32_t failing_restores) {
  g_null.lost = lost;
  g_null.failing_restores = failing_restores;
}

static void null_nothing(void) {}
static void null_query_caps(qv_gfx_caps* caps) { *caps = g_null_caps; }

// >>objects
static uint32_t null_create_shader(uint32_t, const char*) {
  // Checked before the counters move, so a refused shader neither counts as live nor uses up an
  // id.
  if (failing(QV_GFX_NULL_FAIL_SHADER)) return 0;
  ++g_null.live_shaders;
  return ++g_null.next_shader;
}
// The id is not looked at. The guard stops the unsigned counter from wrapping when shaders from
// before a restore are deleted after it has been reset to 0.
static void null_delete_shader(uint32_t) {
  if (g_null.live_shaders) --g_null.live_shaders;
}
// The description is ignored, so creation fails only on request or when all max_pipelines slots
// are taken.
static uint32_t null_create_pipeline(const qv_pipeline_desc*, uint32_t, uint32_t, const qv_gfx_block_binding*,
                                     uint32_t) {
  return failing(QV_GFX_NULL_FAIL_PIPELINE) ? 0 : table_take(&g_null.programs);
}
static void null_delete_pipeline(uint32_t id) { table_release(&g_null.programs, id); }
static void null_bind_pipeline(uint32_t) {}
// Reports no uniforms, since no program is ever linked here.
static uint32_t null_pipeline_uniform_count(uint32_t) { return 0; }

static uint32_t null_create_buffer(const qv_buffer_desc*) {
  return failing(QV_GFX_NULL_FAIL_BUFFER) ? 0 : table_take(&g_null.buffers);
}
static void null_delete_buffer(uint32_t id) { table_release(&g_null.buffers, id); }
// Serves both update_buffer and orphan_buffer. The data is dropped, so nothing written can be read
// back.
static void null_buffer_data(uint32_t, const void*, uint32_t) {}
// Shared by the table entries that take a single id and have no effect here; null_id_binding does
// the same for pairs.
static void null_id(uint32_t) {}
static void null_id_binding(uint32_t, uint32_t) {}
static void null_set_uniform_block(uint32_t, const char*, uint32_t) {}

static uint32_t null_create_texture(const qv_texture_desc*) {
  return failing(QV_GFX_NULL_FAIL_TEXTURE) ? 0 : table_take(&g_null.textures);
}
static void null_delete_texture(uint32_t id) { table_release(&g_null.textures, id); }
static void null_update_texture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const void*) {}

static uint32_t null_create_sampler(const qv_sampler_desc*) {
  if (failing(QV_GFX_NULL_FAIL_SAMPLER)) return 0;
  ++g_null.live_samplers;
  return ++g_null.next_sampler;
}
// Guarded against wrapping below 0 in the same way as null_delete_shader.
static void null_delete_sampler(uint32_t) {
  if (g_null.live_samplers) --g_null.live_samplers;
}

// The limit is inclusive and applies to each side: with 2048 set, 2048 x 2048 passes and 2049 x 1
// is refused. The float refusal looks at the colour format alone.
static bool target_refused(const qv_render_target_desc* d) {
  if (g_null_target_side && (d->width > g_null_target_side || d->height > g_null_target_side)) return true;
  return g_null_refuse_float && d->color_format == QV_PIXEL_FORMAT_RGBA16F;
}
// A missing colour texture fails as it does in the GL backend. The depth texture id is ignored.
static uint32_t null_create_framebuffer(const qv_render_target_desc* d, uint32_t color, uint32_t) {
  if (!color || failing(QV_GFX_NULL_FAIL_FRAMEBUFFER) || target_refused(d)) return 0;
  return table_take(&g_null.framebuffers);
}
static void null_delete_framebuffer(uint32_t id) { table_release(&g_null.framebuffers, id); }
// Also honours the texture failure bit, because a resize in the GL backend makes new textures. The
// id is not checked and no table changes, as sizes are not stored.
static bool null_resize_framebuffer(uint32_t, const qv_render_target_desc* d, uint32_t, uint32_t) {
  return !failing(QV_GFX_NULL_FAIL_FRAMEBUFFER) && !failing(QV_GFX_NULL_FAIL_TEXTURE) && !target_refused(d);
}
static void null_begin_pass(uint32_t, const qv_pass_desc*, uint32_t, uint32_t) {}

// >>drawing
static void null_draw(uint32_t, uint32_t) {}
static void null_draw3(uint32_t, uint32_t, uint32_t) {}
static void null_draw4(uint32_t, uint32_t, uint32_t, uint32_t) {}
static void null_rect(int32_t, int32_t, int32_t, int32_t) {}
static void null_flag(bool) {}
static void null_uniform_ptr(uint32_t, const float*) {}
static void null_uniform_float(uint32_t, float) {}
static void null_uniform_int(uint32_t, int32_t) {}
static void null_constant_attrib(uint32_t, float, float, float, float) {}

// Writes 4 bytes per pixel without row padding, so destination must hold width * height * 4 bytes.
// Coordinates wrap at 256: reading from x = 250, the pixel at i = 10 gets red 260 - 256 = 4. On a
// requested failure destination is left untouched.
static bool null_read_pixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination) {
  if (failing(QV_GFX_NULL_FAIL_READ_PIXELS)) return false;
  uint8_t* p = (uint8_t*)destination;
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      *p++ = (uint8_t)(x + i);
      *p++ = (uint8_t)(y + j);
      *p++ = 7;
      *p++ = 255;
    }
  return true;
}

// >>timing (no timer queries here)
static bool null_false(void) { return false; }
static void null_timing_begin(const char*) {}
// Returns false without writing the output value, so a caller must not read it after a false
// result.
static bool null_timing_read(const char*, uint64_t*) { return false; }

static qv_gfx_backend_counters null_get_counters(void) {
  qv_gfx_backend_counters c;
  // Nothing is counted here, so every counter reads 0, and reset_counters can be a no-op.
  memset(&c, 0, sizeof c);
  return c;
}

// Entries that do nothing share a stub with the matching signature. One that gains behaviour needs
// its own function, or the change reaches every entry using that stub.
static const qv_gfx_backend kNullBackend = {
    .init = null_init,
    .shutdown = null_shutdown,
    .is_context_lost = null_is_context_lost,
    .restore = null_restore,
    .frame_reset = null_nothing,
    .frame_end = null_nothing,
    .query_caps = null_query_caps,
    .simulate_loss = null_simulate_loss,
    .create_shader = null_create_shader,
    .delete_shader = null_delete_shader,
    .create_pipeline = null_create_pipeline,
    .delete_pipeline = null_delete_pipeline,
    .bind_pipeline = null_bind_pipeline,
    .pipeline_uniform_count = null_pipeline_uniform_count,
    .create_buffer = null_create_buffer,
    .delete_buffer = null_delete_buffer,
    .update_buffer = null_buffer_data,
    .orphan_buffer = null_buffer_data,
    .bind_vertex_buffer = null_id,
    .bind_index_buffer = null_id,
    .bind_instance_buffer = null_id,
    .set_instance_offset = null_id,
    .bind_uniform_buffer = null_id_binding,
    .set_uniform_block = null_set_uniform_block,
    .create_texture = null_create_texture,
    .delete_texture = null_delete_texture,
    .update_texture = null_update_texture,
    .bind_texture = null_id_binding,
    .create_sampler = null_create_sampler,
    .delete_sampler = null_delete_sampler,
    .bind_sampler = null_id_binding,
    .create_framebuffer = null_create_framebuffer,
    .delete_framebuffer = null_delete_framebuffer,
    .resize_framebuffer = null_resize_framebuffer,
    .begin_pass = null_begin_pass,
    .end_pass = null_nothing,
    .draw = null_draw,
    .draw_instanced = null_draw3,
    .draw_indexed = null_draw3,
    .draw_indexed_instanced = null_draw4,
    .set_viewport = null_rect,
    .set_scissor = null_rect,
    .enable_scissor = null_flag,
    .set_uniform_mat4 = null_uniform_ptr,
    .set_uniform_vec4 = null_uniform_ptr,
    .set_uniform_float = null_uniform_float,
    .set_uniform_int = null_uniform_int,
    .set_constant_attrib = null_constant_attrib,
    .read_pixels = null_read_pixels,
    .timing_available = null_false,
    .timing_begin = null_timing_begin,
    .timing_end = null_nothing,
    .timing_read = null_timing_read,
    .timing_enable = null_flag,
    .timing_reset = null_nothing,
    .get_counters = null_get_counters,
    .reset_counters = null_nothing,
};

// The table is static and constant, so the pointer stays valid for the whole run and must not be
// freed.
const qv_gfx_backend* qv_gfx_backend_null(void) { return &kNullBackend; }
