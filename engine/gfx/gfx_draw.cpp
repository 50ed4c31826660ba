// Graphics front end: binding, uniforms, updates, draws, viewport and
// scissor, read-back and GPU timing. Every call here is a silent no-op while
// the context is lost.
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Checks each call against the CPU-side records in g_gfx and then forwards it to the function
// table of the backend. Handles are resolved in two steps: the pool confirms that the handle is
// live, then its slot index selects the matching record and backend id. Binding calls leave state
// behind that later calls depend on: the pipeline and index type are read by the draws, and the
// texture in a slot is read by the sampler check. So a pipeline, and for indexed draws an index
// buffer, must be bound before drawing, and a texture before a sampler of its own.
static const char kTag[] = "gfx";

// Returns the record in place, or null when the pool rejects the handle. The bind and update calls
// rely on that null to tell a stale handle from a usable one.
static const qv_buffer_info* buffer_lookup(uint32_t handle) {
  return qv_pool_valid(&g_gfx.buffers, handle) ? &g_gfx.buffer_info[qv_pool_index(handle)] : nullptr;
}

// Does no validity check of its own, so call it only after buffer_lookup has accepted the handle.
// The result can be 0 for a live buffer that has no GPU object.
static uint32_t buffer_backend(uint32_t handle) { return g_gfx.buffer_backend[qv_pool_index(handle)]; }

// >>pipelines and buffers
void qv_gfx_bind_pipeline(qv_pipeline pipeline) {
  qv_gfx_require_init("qv_gfx_bind_pipeline");
  if (g_gfx.context_lost) return;
  if (!qv_pool_valid(&g_gfx.pipelines, pipeline.id)) {
    qv_log(QV_LOG_ERROR, kTag, "bind_pipeline: invalid handle");
    return;
  }
  uint32_t id = g_gfx.pipeline_backend[qv_pool_index(pipeline.id)];
  // A live handle can still lack a GPU object. Going on would leave the previous pipeline bound
  // and draw with the wrong state, so this aborts instead of returning.
  if (!id) qv_fatal("qv_gfx_bind_pipeline", "pipeline has no backend object (re-create it after a restore)");
  g_gfx.bound_pipeline = pipeline;
  // check_draw tests this id, so the draws need no second pool lookup.
  g_gfx.bound_pipeline_backend = id;
  g_gfx.backend->bind_pipeline(id);
}

// Shared gate of the buffer binds. A stale handle is logged and gives null, so the caller returns
// and the earlier binding stays; a live buffer of another type is a caller's mistake and aborts.
static const qv_buffer_info* bindable_buffer(qv_buffer buffer, uint32_t type, const char* message,
                                             const char* function) {
  const qv_buffer_info* info = buffer_lookup(buffer.id);
  if (!info) {
    qv_log(QV_LOG_ERROR, kTag, "%s", message);
    return nullptr;
  }
  if (info->type != type) qv_fatal(function, "buffer is of the wrong type");
  return info;
}

void qv_gfx_bind_vertex_buffer(qv_buffer buffer) {
  qv_gfx_require_init("qv_gfx_bind_vertex_buffer");
  if (g_gfx.context_lost) return;
  if (!bindable_buffer(buffer, QV_BUFFER_VERTEX, "bind_vertex_buffer: invalid handle", "qv_gfx_bind_vertex_buffer"))
    return;
  g_gfx.backend->bind_vertex_buffer(buffer_backend(buffer.id));
}

void qv_gfx_bind_index_buffer(qv_buffer buffer) {
  qv_gfx_require_init("qv_gfx_bind_index_buffer");
  if (g_gfx.context_lost) return;
  const qv_buffer_info* info =
      bindable_buffer(buffer, QV_BUFFER_INDEX, "bind_index_buffer: invalid handle", "qv_gfx_bind_index_buffer");
  if (!info) return;
  // The indexed draws take no index type argument; they use the one remembered here. It has to
  // change together with the backend binding, or 16-bit indices would be read as 32-bit ones.
  g_gfx.bound_index_type = info->index_type;
  g_gfx.backend->bind_index_buffer(buffer_backend(buffer.id));
}

// Instance data has no buffer type of its own: it lives in a buffer made as QV_BUFFER_VERTEX, and
// only the bind point differs.
void qv_gfx_bind_instance_buffer(qv_buffer buffer) {
  qv_gfx_require_init("qv_gfx_bind_instance_buffer");
  if (g_gfx.context_lost) return;
  if (!bindable_buffer(buffer, QV_BUFFER_VERTEX, "bind_instance_buffer: invalid handle", "qv_gfx_bind_instance_buffer"))
    return;
  g_gfx.backend->bind_instance_buffer(buffer_backend(buffer.id));
}

void qv_gfx_set_instance_offset(uint32_t byte_offset) {
  qv_gfx_require_init("qv_gfx_set_instance_offset");
  if (g_gfx.context_lost) return;
  g_gfx.backend->set_instance_offset(byte_offset);
}

void qv_gfx_bind_uniform_buffer(qv_buffer buffer, uint32_t binding) {
  qv_gfx_require_init("qv_gfx_bind_uniform_buffer");
  if (g_gfx.context_lost) return;
  if (!bindable_buffer(buffer, QV_BUFFER_UNIFORM, "bind_uniform_buffer: invalid handle", "qv_gfx_bind_uniform_buffer"))
    return;
  g_gfx.backend->bind_uniform_buffer(buffer_backend(buffer.id), binding);
}

void qv_gfx_set_uniform_block(qv_pipeline pipeline, const char* name, uint32_t binding) {
  qv_gfx_require_init("qv_gfx_set_uniform_block");
  if (g_gfx.context_lost) return;
  if (!qv_pool_valid(&g_gfx.pipelines, pipeline.id)) {
    qv_log(QV_LOG_ERROR, kTag, "set_uniform_block: invalid pipeline handle");
    return;
  }
  if (!name) qv_fatal("qv_gfx_set_uniform_block", "name is null");
  uint32_t id = g_gfx.pipeline_backend[qv_pool_index(pipeline.id)];
  // Works on the pipeline passed in, which need not be the bound one. A live pipeline without a
  // GPU object is skipped quietly, unlike in qv_gfx_bind_pipeline, which aborts.
  if (id) g_gfx.backend->set_uniform_block(id, name, binding);
}

// >>textures and samplers
void qv_gfx_bind_texture(qv_texture texture, uint32_t slot) {
  qv_gfx_require_init("qv_gfx_bind_texture");
  if (g_gfx.context_lost) return;
  if (!qv_pool_valid(&g_gfx.textures, texture.id)) {
    qv_log(QV_LOG_ERROR, kTag, "bind_texture: invalid handle");
    return;
  }
  if (slot >= QV_GFX_MAX_TEXTURE_SLOTS) {
    qv_log(QV_LOG_ERROR, kTag, "bind_texture: slot exceeds max");
    return;
  }
  uint32_t index = qv_pool_index(texture.id);
  g_gfx.backend->bind_texture(g_gfx.texture_backend[index], slot);
  // Must be recorded before the sampler bind below, which checks the sampler against the texture
  // in this slot. In the other order the check would run against the previous texture.
  g_gfx.slot_texture[slot] = texture;
  // Each texture bind resets the slot to the texture's default sampler. A caller that wants
  // another sampler must bind it after the texture, not before.
  qv_gfx_bind_sampler(g_gfx.texture_info[index].default_sampler, slot);
}

// Violations are programming errors: samplers come from code, not from data.
static void check_sampler_compatibility(const qv_sampler_desc* s, uint32_t slot) {
  // Judges a sampler against whatever texture the slot currently records, so the result depends on
  // bind order.
  const char* fn = "qv_gfx_bind_sampler";
  qv_texture texture = g_gfx.slot_texture[slot];
  // An empty slot, or one whose texture has since been destroyed, gives no format to test. Only
  // compare samplers are refused then; the filter rules are not applied.
  if (!qv_pool_valid(&g_gfx.textures, texture.id)) {
    if (s->compare != QV_COMPARE_NONE) qv_fatal(fn, "a depth-compare sampler needs a depth texture in the slot");
    return;
  }
  const qv_texture_info* t = &g_gfx.texture_info[qv_pool_index(texture.id)];
  bool depth = qv_gfx_is_depth_format(t->format);
  if (s->compare != QV_COMPARE_NONE && !depth) qv_fatal(fn, "a depth-compare sampler needs a depth texture");
  // Integer textures cannot be filtered in GL, and depth read without comparison is held to the
  // same rule here. A depth texture with a compare sampler may use LINEAR.
  bool nearest_only = t->format == QV_PIXEL_FORMAT_RG16UI || (depth && s->compare == QV_COMPARE_NONE);
  if (nearest_only) {
    // This also rules out the mipmapped min filters, since only plain NEAREST passes.
    if (s->min_filter != QV_FILTER_NEAREST || s->mag_filter != QV_FILTER_NEAREST)
      qv_fatal(fn, "RG16UI and plainly sampled depth textures need NEAREST filters");
  } else if (s->min_filter > QV_FILTER_LINEAR && t->mip_levels < qv_gfx_full_mip_count(t->width, t->height)) {
    qv_fatal(fn, "a mipmapped min filter needs a texture with a full mip chain");
  }
}

void qv_gfx_bind_sampler(qv_sampler sampler, uint32_t slot) {
  qv_gfx_require_init("qv_gfx_bind_sampler");
  if (g_gfx.context_lost) return;
  if (slot >= QV_GFX_MAX_TEXTURE_SLOTS) {
    qv_log(QV_LOG_ERROR, kTag, "bind_sampler: slot exceeds max");
    return;
  }
  // Id 0 means no sampler: it clears the slot's sampler and skips the compatibility check.
  if (sampler.id == 0) {
    g_gfx.backend->bind_sampler(0, slot);
    return;
  }
  // Ids are 1-based, so with 3 cached samplers ids 1 to 3 are accepted, and id 3 reads samplers[2]
  // below.
  if (sampler.id > g_gfx.sampler_count) qv_fatal("qv_gfx_bind_sampler", "sampler index exceeds the cache");
  qv_gfx_sampler_entry* e = &g_gfx.samplers[sampler.id - 1];
  check_sampler_compatibility(&e->desc, slot);
  // The GPU sampler is created on the first bind that finds the entry without one, then kept in
  // the entry for later binds. If creation fails, the slot keeps its previous sampler and the next
  // bind tries again.
  if (!e->backend) {
    e->backend = g_gfx.backend->create_sampler(&e->desc);
    if (!e->backend) {
      qv_log(QV_LOG_ERROR, kTag, "make_sampler: backend failed");
      return;
    }
  }
  g_gfx.backend->bind_sampler(e->backend, slot);
}

void qv_gfx_set_constant_attrib(uint32_t location, float x, float y, float z, float w) {
  qv_gfx_require_init("qv_gfx_set_constant_attrib");
  if (g_gfx.context_lost) return;
  if (location >= QV_GFX_MAX_VERTEX_ATTRS) qv_fatal("qv_gfx_set_constant_attrib", "location above 15");
  g_gfx.backend->set_constant_attrib(location, x, y, z, w);
}

// >>uniforms
void qv_gfx_set_uniform_mat4(const char* name, const float* m16) {
  qv_gfx_require_init("qv_gfx_set_uniform_mat4");
  if (g_gfx.context_lost || !name || !m16) return;
  // The backend receives only the hash of the name, not the string. The other uniform setters do
  // the same.
  g_gfx.backend->set_uniform_mat4(qv_hash32_str(name), m16);
}

void qv_gfx_set_uniform_vec4(const char* name, const float* v4) {
  qv_gfx_require_init("qv_gfx_set_uniform_vec4");
  if (g_gfx.context_lost || !name || !v4) return;
  g_gfx.backend->set_uniform_vec4(qv_hash32_str(name), v4);
}

void qv_gfx_set_uniform_float(const char* name, float value) {
  qv_gfx_require_init("qv_gfx_set_uniform_float");
  if (g_gfx.context_lost || !name) return;
  g_gfx.backend->set_uniform_float(qv_hash32_str(name), value);
}

void qv_gfx_set_uniform_int(const char* name, int32_t value) {
  qv_gfx_require_init("qv_gfx_set_uniform_int");
  if (g_gfx.context_lost || !name) return;
  g_gfx.backend->set_uniform_int(qv_hash32_str(name), value);
}

// >>updates
void qv_gfx_update_buffer(qv_buffer buffer, const void* data, uint32_t size) {
  qv_gfx_require_init("qv_gfx_update_buffer");
  if (g_gfx.context_lost) return;
  const qv_buffer_info* info = buffer_lookup(buffer.id);
  if (!info) {
    qv_log(QV_LOG_ERROR, kTag, "update_buffer: invalid handle");
    return;
  }
  if (info->usage == QV_USAGE_STATIC) qv_fatal("qv_gfx_update_buffer", "static buffers cannot be updated");
  if (size > info->size) qv_fatal("qv_gfx_update_buffer", "size exceeds the buffer");
  // Checked before the size test below, so a null pointer aborts even for a zero-byte update.
  if (!data) qv_fatal("qv_gfx_update_buffer", "data is null");
  uint32_t id = buffer_backend(buffer.id);
  if (id && size) g_gfx.backend->update_buffer(id, data, size);
}

void qv_gfx_orphan_buffer(qv_buffer buffer, const void* data, uint32_t size) {
  qv_gfx_require_init("qv_gfx_orphan_buffer");
  if (g_gfx.context_lost) return;
  const qv_buffer_info* info = buffer_lookup(buffer.id);
  if (!info) {
    qv_log(QV_LOG_ERROR, kTag, "orphan_buffer: invalid handle");
    return;
  }
  // Stricter than qv_gfx_update_buffer, which also accepts stream buffers.
  if (info->usage != QV_USAGE_DYNAMIC) qv_fatal("qv_gfx_orphan_buffer", "only dynamic buffers can be orphaned");
  if (size > info->size) qv_fatal("qv_gfx_orphan_buffer", "size exceeds the buffer");
  uint32_t id = buffer_backend(buffer.id);
  // Unlike in qv_gfx_update_buffer, null data and a zero size are passed on to the backend.
  if (id) g_gfx.backend->orphan_buffer(id, data, size);
}

void qv_gfx_update_texture(qv_texture texture, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                           const void* data) {
  qv_gfx_require_init("qv_gfx_update_texture");
  if (g_gfx.context_lost) return;
  if (!qv_pool_valid(&g_gfx.textures, texture.id)) {
    qv_log(QV_LOG_ERROR, kTag, "update_texture: invalid handle");
    return;
  }
  const char* fn = "qv_gfx_update_texture";
  uint32_t index = qv_pool_index(texture.id);
  const qv_texture_info* t = &g_gfx.texture_info[index];
  // Relies on the numbering of the formats: the depth formats are the values from DEPTH16 (8)
  // upwards. A new colour format numbered above that would be refused here.
  if (t->format == QV_PIXEL_FORMAT_NONE || t->format >= QV_PIXEL_FORMAT_DEPTH16) qv_fatal(fn, "not a colour texture");
  if (t->render_target_owned) qv_fatal(fn, "render-target textures cannot be updated");
  if (t->compressed) qv_fatal(fn, "compressed textures cannot be updated");
  // Only level 0 would be written, which would leave the smaller levels showing the old image.
  if (t->mip_levels != 1) qv_fatal(fn, "mipmapped textures cannot be updated");
  if (!data) qv_fatal(fn, "data is null");
  if (width == 0 || height == 0) qv_fatal(fn, "zero-sized rectangle");
  // The sums are made in 64 bits because they could wrap in 32: x = 4294967295 with width 2 would
  // give 1 and pass. A rectangle that ends exactly at the edge is allowed.
  if ((uint64_t)x + width > t->width || (uint64_t)y + height > t->height) qv_fatal(fn, "rectangle outside the texture");
  uint32_t id = g_gfx.texture_backend[index];
  if (id) g_gfx.backend->update_texture(id, t->format, x, y, width, height, data);
}

// >>draws
static void check_draw(const char* function) {
  if (g_gfx.frame_state != QV_GFX_FRAME_IN_PASS) qv_fatal(function, "draw outside a pass");
  if (!g_gfx.bound_pipeline_backend) qv_fatal(function, "no pipeline bound");
}

void qv_gfx_draw(uint32_t first_vertex, uint32_t vertex_count) {
  qv_gfx_require_init("qv_gfx_draw");
  if (g_gfx.context_lost) return;
  check_draw("qv_gfx_draw");
  g_gfx.stats.draw_calls += 1;
  g_gfx.stats.vertices += vertex_count;
  g_gfx.backend->draw(first_vertex, vertex_count);
}

void qv_gfx_draw_instanced(uint32_t first_vertex, uint32_t vertex_count, uint32_t instance_count) {
  qv_gfx_require_init("qv_gfx_draw_instanced");
  if (g_gfx.context_lost) return;
  check_draw("qv_gfx_draw_instanced");
  g_gfx.stats.draw_calls += 1;
  g_gfx.stats.instanced_draw_calls += 1;
  // Counts the vertices of all instances: 36 vertices drawn 100 times add 3600. The call itself
  // was added to both draw counters, so instanced draws are a subset of draw_calls.
  g_gfx.stats.vertices += vertex_count * instance_count;
  g_gfx.stats.instances += instance_count;
  g_gfx.backend->draw_instanced(first_vertex, vertex_count, instance_count);
}

void qv_gfx_draw_indexed(uint32_t first_index, uint32_t index_count, uint32_t vertex_count) {
  qv_gfx_require_init("qv_gfx_draw_indexed");
  if (g_gfx.context_lost) return;
  check_draw("qv_gfx_draw_indexed");
  if (g_gfx.bound_index_type == QV_INDEX_NONE) qv_fatal("qv_gfx_draw_indexed", "no index buffer bound");
  g_gfx.stats.draw_calls += 1;
  // vertex_count serves the statistics only; the backend is not given it, so a wrong value spoils
  // the counts but not the picture.
  g_gfx.stats.vertices += vertex_count;
  g_gfx.stats.indices += index_count;
  g_gfx.backend->draw_indexed(first_index, index_count, g_gfx.bound_index_type);
}

void qv_gfx_draw_indexed_instanced(uint32_t first_index, uint32_t index_count, uint32_t vertex_count,
                                   uint32_t instance_count) {
  qv_gfx_require_init("qv_gfx_draw_indexed_instanced");
  if (g_gfx.context_lost) return;
  check_draw("qv_gfx_draw_indexed_instanced");
  // The type is remembered from the last index buffer bind. NONE means the backend would have no
  // element size to read indices with.
  if (g_gfx.bound_index_type == QV_INDEX_NONE) qv_fatal("qv_gfx_draw_indexed_instanced", "no index buffer bound");
  g_gfx.stats.draw_calls += 1;
  g_gfx.stats.instanced_draw_calls += 1;
  g_gfx.stats.vertices += vertex_count * instance_count;
  g_gfx.stats.indices += index_count * instance_count;
  g_gfx.stats.instances += instance_count;
  g_gfx.backend->draw_indexed_instanced(first_index, index_count, g_gfx.bound_index_type, instance_count);
}

// >>viewport and scissor
void qv_gfx_set_viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  qv_gfx_require_init("qv_gfx_set_viewport");
  if (g_gfx.context_lost) return;
  // The rectangle is kept in g_gfx as well as sent on, so the module knows the current viewport
  // without asking GL.
  g_gfx.viewport[0] = x;
  g_gfx.viewport[1] = y;
  g_gfx.viewport[2] = width;
  g_gfx.viewport[3] = height;
  g_gfx.backend->set_viewport(x, y, width, height);
}

void qv_gfx_set_scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  qv_gfx_require_init("qv_gfx_set_scissor");
  if (g_gfx.context_lost) return;
  // GL rejects negative sizes. A negative x or y is allowed, and so is an empty rectangle.
  if (width < 0 || height < 0) qv_fatal("qv_gfx_set_scissor", "negative width or height");
  g_gfx.scissor[0] = x;
  g_gfx.scissor[1] = y;
  g_gfx.scissor[2] = width;
  g_gfx.scissor[3] = height;
  g_gfx.backend->set_scissor(x, y, width, height);
}

void qv_gfx_set_scissor_enabled(bool enabled) {
  qv_gfx_require_init("qv_gfx_set_scissor_enabled");
  if (g_gfx.context_lost) return;
  g_gfx.scissor_enabled = enabled;
  g_gfx.backend->enable_scissor(enabled);
}

// Answers from the record, not from GL. Calls made while the context is lost do not change it, so
// it holds the last setting that was accepted.
bool qv_gfx_scissor_enabled(void) { return g_gfx.scissor_enabled; }

// >>read-back
bool qv_gfx_read_pixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination,
                        uint64_t destination_size) {
  qv_gfx_require_init("qv_gfx_read_pixels");
  if (!destination) qv_fatal("qv_gfx_read_pixels", "destination is null");
  uint64_t needed = qv_gfx_read_pixels_size(width, height);
  // The size helper gives 0 for non-positive sides, so past this line width and height are both
  // positive and the casts below keep their values.
  if (needed == 0 || g_gfx.context_lost || destination_size < needed) return false;
  if (!g_gfx.backend->read_pixels(x, y, width, height, destination)) return false;
  // GL returns the bottom row first; callers get the top row first.
  uint8_t* rows = (uint8_t*)destination;
  size_t row_bytes = (size_t)width * 4u;
  // Swaps rows in place from the outside inwards. With height 5 the loop runs twice, for rows 0
  // and 4, then 1 and 3; the middle row stays where it is.
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* a = rows + (size_t)i * row_bytes;
    uint8_t* b = rows + (size_t)(height - 1 - i) * row_bytes;
    uint8_t chunk[256];
    // Rows are swapped through a small stack buffer, so no heap memory is needed whatever the
    // width. A row of 100 pixels has 400 bytes and takes two steps, of 256 and 144 bytes.
    for (size_t off = 0; off < row_bytes; off += sizeof chunk) {
      size_t n = row_bytes - off < sizeof chunk ? row_bytes - off : sizeof chunk;
      memcpy(chunk, a + off, n);
      memcpy(a + off, b + off, n);
      memcpy(b + off, chunk, n);
    }
  }
  return true;
}

// >>gpu timing
void qv_gfx_gpu_timing_begin(const char* name) {
  qv_gfx_require_init("qv_gfx_gpu_timing_begin");
  if (g_gfx.context_lost || !name) return;
  g_gfx.backend->timing_begin(name);
}

void qv_gfx_gpu_timing_end(void) {
  qv_gfx_require_init("qv_gfx_gpu_timing_end");
  if (g_gfx.context_lost) return;
  g_gfx.backend->timing_end();
}

bool qv_gfx_gpu_timing_read(const char* name, uint64_t* nanoseconds) {
  qv_gfx_require_init("qv_gfx_gpu_timing_read");
  // False covers a lost context and null arguments as well as the backend having no result to
  // give, so callers can simply ask again later.
  if (g_gfx.context_lost || !name || !nanoseconds) return false;
  return g_gfx.backend->timing_read(name, nanoseconds);
}

bool qv_gfx_gpu_timing_available(void) {
  qv_gfx_require_init("qv_gfx_gpu_timing_available");
  // Asks the backend without looking at the loss flag, as does qv_gfx_set_gpu_timing_enabled, so
  // both reach it even while the context is lost.
  return g_gfx.backend->timing_available();
}

void qv_gfx_set_gpu_timing_enabled(bool enabled) {
  qv_gfx_require_init("qv_gfx_set_gpu_timing_enabled");
  g_gfx.backend->timing_enable(enabled);
}
