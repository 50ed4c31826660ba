// Graphics front end: creation, destruction and queries of shaders,
// pipelines, buffers, textures and samplers.
#include <string.h>

#include "engine/core/core.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Turns descriptions into handles: each maker checks its input, reserves a pool slot, asks the
// backend for the object and stores the backend id under the slot's index. While the context is
// lost the backend is not asked, and the handle is returned with id 0. Contract errors go to
// qv_fatal, while full pools and backend failures are logged and yield handle 0. Samplers differ:
// they sit in a cache shared by equal settings and have no destroy call here. Each new texture
// takes its default sampler from that cache.
static const char kTag[] = "gfx";

// >>lookups
// Null for anything that may be stale; the asserting form is for contract paths.
static const qv_texture_info* texture_lookup(uint32_t handle) {
  // The pointer leads into the shared info array, and destroying the texture zeroes that entry, so
  // it should not be held past the texture's life.
  return qv_pool_valid(&g_gfx.textures, handle) ? &g_gfx.texture_info[qv_pool_index(handle)] : nullptr;
}

// >>shaders
qv_shader qv_gfx_make_shader(const qv_shader_desc* desc) {
  qv_gfx_require_init("qv_gfx_make_shader");
  qv_shader result = {0};
  if (!desc) return result;
  if (desc->stage > QV_SHADER_FRAGMENT) qv_fatal("qv_gfx_make_shader", "unknown shader stage");
  if (!desc->source) qv_fatal("qv_gfx_make_shader", "source is null");
  uint32_t handle = qv_pool_alloc(&g_gfx.shaders);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "shader pool full");
    return result;
  }
  uint32_t id = 0;
  // The front-end state keeps no copy of the source, so a shader made during a loss has only its
  // handle and id 0.
  if (!g_gfx.context_lost) {
    id = g_gfx.backend->create_shader(desc->stage, desc->source);
    if (!id) {
      qv_log(QV_LOG_ERROR, kTag, "backend shader creation failed");
      // Giving the slot back keeps repeated failures, such as a shader that does not compile, from
      // using up the pool.
      qv_pool_free(&g_gfx.shaders, handle);
      return result;
    }
  }
  g_gfx.shader_backend[qv_pool_index(handle)] = id;
  result.id = handle;
  return result;
}

void qv_gfx_destroy_shader(qv_shader shader) {
  qv_gfx_require_init("qv_gfx_destroy_shader");
  // A stale handle is only logged here, unlike for render targets, where it is fatal.
  if (!qv_pool_valid(&g_gfx.shaders, shader.id)) {
    qv_log(QV_LOG_ERROR, kTag, "destroy_shader: invalid handle");
    return;
  }
  uint32_t index = qv_pool_index(shader.id);
  if (g_gfx.shader_backend[index]) g_gfx.backend->delete_shader(g_gfx.shader_backend[index]);
  g_gfx.shader_backend[index] = 0;
  qv_pool_free(&g_gfx.shaders, shader.id);
}

// >>pipelines
static void check_layout(const qv_vertex_layout* layout) {
  // The count must be checked against the array size before this loop, which is why the caller
  // does that first. Both layouts share one range of locations, so location 16 is rejected in
  // either.
  for (uint32_t i = 0; i < layout->attr_count; ++i)
    if (layout->attrs[i].location >= QV_GFX_MAX_VERTEX_ATTRS)
      qv_fatal("qv_gfx_make_pipeline", "attribute location above 15");
}

qv_pipeline qv_gfx_make_pipeline(const qv_pipeline_desc* desc) {
  qv_gfx_require_init("qv_gfx_make_pipeline");
  qv_pipeline result = {0};
  if (!desc) return result;
  // Only the handles are tested here; a valid handle can still have backend id 0, which is caught
  // further down.
  if (!qv_pool_valid(&g_gfx.shaders, desc->vertex_shader.id) || !qv_pool_valid(&g_gfx.shaders, desc->fragment_shader.id)) {
    qv_log(QV_LOG_ERROR, kTag, "pipeline creation failed: invalid shader handle");
    return result;
  }
  if (desc->layout.attr_count > QV_GFX_MAX_VERTEX_ATTRS) {
    qv_log(QV_LOG_ERROR, kTag, "pipeline creation failed: too many vertex attrs");
    return result;
  }
  if (desc->instance_layout.attr_count > QV_GFX_MAX_INSTANCE_ATTRS) {
    qv_log(QV_LOG_ERROR, kTag, "pipeline creation failed: too many instance attrs");
    return result;
  }
  if (desc->depth_func > QV_DEPTH_ALWAYS) qv_fatal("qv_gfx_make_pipeline", "unknown depth function");
  if (desc->cull_mode > QV_CULL_FRONT) qv_fatal("qv_gfx_make_pipeline", "unknown cull mode");
  check_layout(&desc->layout);
  check_layout(&desc->instance_layout);
  uint32_t handle = qv_pool_alloc(&g_gfx.pipelines);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "pipeline pool full");
    return result;
  }
  uint32_t id = 0;
  if (!g_gfx.context_lost) {
    uint32_t vs = g_gfx.shader_backend[qv_pool_index(desc->vertex_shader.id)];
    uint32_t fs = g_gfx.shader_backend[qv_pool_index(desc->fragment_shader.id)];
    // A shader made during a loss has id 0, and the pipeline then fails here without calling the
    // backend. The block bindings recorded so far go along with the call.
    id = vs && fs ? g_gfx.backend->create_pipeline(desc, vs, fs, g_gfx.blocks, g_gfx.block_count) : 0;
    if (!id) {
      qv_log(QV_LOG_ERROR, kTag, "backend pipeline creation failed");
      qv_pool_free(&g_gfx.pipelines, handle);
      return result;
    }
  }
  g_gfx.pipeline_backend[qv_pool_index(handle)] = id;
  result.id = handle;
  return result;
}

void qv_gfx_destroy_pipeline(qv_pipeline pipeline) {
  qv_gfx_require_init("qv_gfx_destroy_pipeline");
  if (!qv_pool_valid(&g_gfx.pipelines, pipeline.id)) {
    qv_log(QV_LOG_ERROR, kTag, "destroy_pipeline: invalid handle");
    return;
  }
  uint32_t index = qv_pool_index(pipeline.id);
  // The binding is dropped before the delete, so the front end does not go on naming a pipeline
  // that no longer exists.
  if (g_gfx.bound_pipeline.id == pipeline.id) {
    g_gfx.bound_pipeline.id = 0;
    g_gfx.bound_pipeline_backend = 0;
  }
  if (g_gfx.pipeline_backend[index]) g_gfx.backend->delete_pipeline(g_gfx.pipeline_backend[index]);
  g_gfx.pipeline_backend[index] = 0;
  qv_pool_free(&g_gfx.pipelines, pipeline.id);
}

// >>buffers
qv_buffer qv_gfx_make_buffer(const qv_buffer_desc* desc) {
  qv_gfx_require_init("qv_gfx_make_buffer");
  qv_buffer result = {0};
  if (!desc) return result;
  if (desc->type > QV_BUFFER_UNIFORM) qv_fatal("qv_gfx_make_buffer", "unknown buffer type");
  if (desc->usage > QV_USAGE_STREAM) qv_fatal("qv_gfx_make_buffer", "unknown buffer usage");
  if (desc->index_type > QV_INDEX_U32) qv_fatal("qv_gfx_make_buffer", "unknown index type");
  // The backend's indexed draws take an index type, so an index buffer has to state its own.
  if (desc->type == QV_BUFFER_INDEX && desc->index_type == QV_INDEX_NONE)
    qv_fatal("qv_gfx_make_buffer", "an index buffer needs an index type");
  uint32_t handle = qv_pool_alloc(&g_gfx.buffers);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "buffer pool full");
    return result;
  }
  uint32_t id = 0;
  // During a loss the type, usage and size are still recorded, so qv_gfx_get_buffer_info answers
  // as usual although no backend buffer exists.
  if (!g_gfx.context_lost) {
    id = g_gfx.backend->create_buffer(desc);
    if (!id) {
      qv_log(QV_LOG_ERROR, kTag, "backend buffer creation failed");
      qv_pool_free(&g_gfx.buffers, handle);
      return result;
    }
  }
  uint32_t index = qv_pool_index(handle);
  g_gfx.buffer_backend[index] = id;
  qv_buffer_info* info = &g_gfx.buffer_info[index];
  info->type = (uint8_t)desc->type;
  info->usage = (uint8_t)desc->usage;
  info->index_type = desc->index_type;
  info->size = desc->size;
  result.id = handle;
  return result;
}

void qv_gfx_destroy_buffer(qv_buffer buffer) {
  qv_gfx_require_init("qv_gfx_destroy_buffer");
  if (!qv_pool_valid(&g_gfx.buffers, buffer.id)) {
    qv_log(QV_LOG_ERROR, kTag, "destroy_buffer: invalid handle");
    return;
  }
  uint32_t index = qv_pool_index(buffer.id);
  if (g_gfx.buffer_backend[index]) g_gfx.backend->delete_buffer(g_gfx.buffer_backend[index]);
  g_gfx.buffer_backend[index] = 0;
  // qv_gfx_make_buffer fills the record field by field without clearing it first, so the old
  // values are wiped here.
  memset(&g_gfx.buffer_info[index], 0, sizeof g_gfx.buffer_info[index]);
  qv_pool_free(&g_gfx.buffers, buffer.id);
}

// Null for a stale handle; otherwise a pointer into the table, whose entry is zeroed when the
// buffer is destroyed.
const qv_buffer_info* qv_gfx_get_buffer_info(qv_buffer buffer) {
  qv_gfx_require_init("qv_gfx_get_buffer_info");
  return qv_pool_valid(&g_gfx.buffers, buffer.id) ? &g_gfx.buffer_info[qv_pool_index(buffer.id)] : nullptr;
}

// >>samplers
qv_sampler qv_gfx_make_sampler(const qv_sampler_desc* desc) {
  qv_gfx_require_init("qv_gfx_make_sampler");
  qv_sampler result = {0};
  if (!desc) return result;
  // A bad mag filter or compare mode is fatal, while a bad min filter or wrap mode is quietly
  // replaced by NEAREST or CLAMP below.
  if (desc->mag_filter > QV_FILTER_LINEAR) qv_fatal("qv_gfx_make_sampler", "mag filter must be NEAREST or LINEAR");
  if (desc->compare > QV_COMPARE_LESS) qv_fatal("qv_gfx_make_sampler", "unknown depth-compare mode");
  qv_sampler_desc d = *desc;
  // The cached entry outlives this call, so it must not keep the caller's string. Samplers that
  // differ only in label therefore share one entry.
  d.label = nullptr;
  // These corrections must come before the key is built, or an oversized value would spill into
  // the bits of its neighbour.
  if (d.min_filter > QV_FILTER_LINEAR_MIPMAP_LINEAR) d.min_filter = QV_FILTER_NEAREST;
  if (d.wrap_u > QV_WRAP_MIRRORED_REPEAT) d.wrap_u = QV_WRAP_CLAMP;
  if (d.wrap_v > QV_WRAP_MIRRORED_REPEAT) d.wrap_v = QV_WRAP_CLAMP;
  // Min filter starts at bit 0, mag filter at bit 3, the wraps at bits 4 and 6, compare at bit 8.
  // Values 1, 1, 1, 0, 0 give 1 + 8 + 16 = 25.
  uint32_t key = d.min_filter | d.mag_filter << 3 | d.wrap_u << 4 | d.wrap_v << 6 | d.compare << 8;

  for (uint32_t i = 0; i < g_gfx.sampler_count; ++i) {
    qv_gfx_sampler_entry* e = &g_gfx.samplers[i];
    if (e->key != key) continue;
    if (!e->backend && !g_gfx.context_lost) {
      // Entries survive a context loss without their backend object.
      e->backend = g_gfx.backend->create_sampler(&e->desc);
      // The entry stays in the cache without a backend object, so the next request for the same
      // settings tries again.
      if (!e->backend) {
        qv_log(QV_LOG_ERROR, kTag, "make_sampler: backend failed");
        return result;
      }
    }
    // The handle is the cache position plus one, which keeps 0 free for no sampler: the first
    // entry is handle 1.
    result.id = i + 1;
    return result;
  }
  // Reached only when no entry matched, so a full cache still serves the settings it already
  // holds.
  if (g_gfx.sampler_count >= QV_GFX_MAX_SAMPLERS)
    qv_fatal("qv_gfx_make_sampler", "sampler cache full (128 distinct samplers)");
  uint32_t id = 0;
  if (!g_gfx.context_lost) {
    // The backend object is made before an entry is taken, so a failure uses up no place in the
    // cache.
    id = g_gfx.backend->create_sampler(&d);
    if (!id) {
      qv_log(QV_LOG_ERROR, kTag, "make_sampler: backend failed");
      return result;
    }
  }
  qv_gfx_sampler_entry* e = &g_gfx.samplers[g_gfx.sampler_count++];
  e->key = key;
  e->backend = id;
  e->desc = d;
  // The count has already been raised, so it equals the new position plus one, the same handle a
  // later cache hit returns.
  result.id = g_gfx.sampler_count;
  return result;
}

// >>textures
static void check_texture_preconditions(const qv_texture_desc* desc) {
  const char* fn = "qv_gfx_make_texture";
  uint32_t f = desc->format;
  if (f < QV_PIXEL_FORMAT_RGBA8 || f > QV_PIXEL_FORMAT_DEPTH32F) qv_fatal(fn, "unknown pixel format");
  if (desc->mag_filter > QV_FILTER_LINEAR) qv_fatal(fn, "mag filter must be NEAREST or LINEAR");
  if (desc->generate_mipmaps && !desc->data) qv_fatal(fn, "mipmap generation needs pixel data");
  if (desc->data_has_mip_levels && !desc->generate_mipmaps) qv_fatal(fn, "mip levels in the data need generate_mipmaps");
  bool nearest = desc->min_filter == QV_FILTER_NEAREST && desc->mag_filter == QV_FILTER_NEAREST;
  if (f == QV_PIXEL_FORMAT_RG16UI && (!nearest || desc->generate_mipmaps))
    qv_fatal(fn, "RG16UI needs NEAREST filters and no mipmaps");
  if (qv_gfx_is_depth_format(f)) {
    if (desc->data) qv_fatal(fn, "depth textures take no pixel data");
    if (!nearest || desc->generate_mipmaps) qv_fatal(fn, "depth textures need NEAREST filters and no mipmaps");
  } else if (!desc->generate_mipmaps && desc->min_filter > QV_FILTER_LINEAR) {
    qv_fatal(fn, "a mipmapped min filter needs generated mipmaps");
  }
}

qv_texture qv_gfx_make_texture(const qv_texture_desc* desc) {
  qv_gfx_require_init("qv_gfx_make_texture");
  qv_texture result = {0};
  if (!desc) return result;
  // Size problems are logged rather than fatal, and they are tested first, so a zero-sized request
  // with a bad format just returns an empty handle.
  if (desc->width == 0 || desc->height == 0) {
    qv_log(QV_LOG_ERROR, kTag, "make_texture: zero dimension");
    return result;
  }
  uint32_t limit = g_gfx.caps.max_texture_size;
  if (desc->width > limit || desc->height > limit) {
    qv_log(QV_LOG_ERROR, kTag, "make_texture: %ux%u exceeds GPU max_texture_size %u", (unsigned)desc->width,
           (unsigned)desc->height, (unsigned)limit);
    return result;
  }
  check_texture_preconditions(desc);
  uint32_t handle = qv_pool_alloc(&g_gfx.textures);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "texture pool full");
    return result;
  }
  uint32_t id = 0;
  // During a loss the size and format are recorded but the pixel data is not kept in the front-end
  // state, and qv_gfx_texture_ready reports false.
  if (!g_gfx.context_lost) {
    id = g_gfx.backend->create_texture(desc);
    if (!id) {
      qv_log(QV_LOG_ERROR, kTag, "backend texture creation failed");
      qv_pool_free(&g_gfx.textures, handle);
      return result;
    }
  }
  uint32_t index = qv_pool_index(handle);
  g_gfx.texture_backend[index] = id;
  qv_texture_info* info = &g_gfx.texture_info[index];
  // This also clears render_target_owned, so a render target has to set that flag after the
  // texture has been made.
  memset(info, 0, sizeof *info);
  info->width = desc->width;
  info->height = desc->height;
  info->format = (uint8_t)desc->format;
  info->mip_levels = 1;
  if (desc->generate_mipmaps && desc->data) info->mip_levels = (uint8_t)qv_gfx_full_mip_count(desc->width, desc->height);
  qv_sampler_desc sd = {.min_filter = desc->min_filter,
                        .mag_filter = desc->mag_filter,
                        .wrap_u = desc->wrap_u,
                        .wrap_v = desc->wrap_v,
                        .compare = QV_COMPARE_NONE,
                        .label = nullptr};
  // A sampler the backend cannot make leaves sampler 0: the texture's own
  // filter state then applies (make_sampler has logged why).
  info->default_sampler = qv_gfx_make_sampler(&sd);
  result.id = handle;
  return result;
}

static void destroy_texture_impl(qv_texture texture, bool allow_render_target_owned) {
  if (!qv_pool_valid(&g_gfx.textures, texture.id)) {
    qv_log(QV_LOG_ERROR, kTag, "destroy_texture: invalid handle");
    return;
  }
  uint32_t index = qv_pool_index(texture.id);
  // Tested before anything changes. Deleting such a texture from outside would leave its target's
  // framebuffer without an attachment it needs.
  if (g_gfx.texture_info[index].render_target_owned && !allow_render_target_owned)
    qv_fatal("qv_gfx_destroy_texture", "the texture belongs to a render target");
  if (g_gfx.texture_backend[index]) g_gfx.backend->delete_texture(g_gfx.texture_backend[index]);
  g_gfx.texture_backend[index] = 0;
  memset(&g_gfx.texture_info[index], 0, sizeof g_gfx.texture_info[index]);
  // One texture can sit in several slots, so the loop does not stop at the first match.
  for (uint32_t s = 0; s < QV_GFX_MAX_TEXTURE_SLOTS; ++s)
    if (g_gfx.slot_texture[s].id == texture.id) g_gfx.slot_texture[s].id = 0;
  qv_pool_free(&g_gfx.textures, texture.id);
}

void qv_gfx_destroy_texture(qv_texture texture) {
  qv_gfx_require_init("qv_gfx_destroy_texture");
  destroy_texture_impl(texture, false);
}

// Skips the ownership check but still only logs a stale handle. It does no init check of its own.
void qv_gfx_destroy_owned_texture(qv_texture texture) { destroy_texture_impl(texture, true); }

bool qv_gfx_texture_size(qv_texture texture, uint32_t* width, uint32_t* height) {
  qv_gfx_require_init("qv_gfx_texture_size");
  const qv_texture_info* info = texture_lookup(texture.id);
  // Either output may be null. For a stale handle both are set to 0 rather than left untouched.
  if (width) *width = info ? info->width : 0;
  if (height) *height = info ? info->height : 0;
  return info != nullptr;
}

uint32_t qv_gfx_texture_format(qv_texture texture) {
  qv_gfx_require_init("qv_gfx_texture_format");
  const qv_texture_info* info = texture_lookup(texture.id);
  return info ? info->format : (uint32_t)QV_PIXEL_FORMAT_NONE;
}

qv_sampler qv_gfx_texture_sampler(qv_texture texture) {
  qv_gfx_require_init("qv_gfx_texture_sampler");
  const qv_texture_info* info = texture_lookup(texture.id);
  qv_sampler none = {0};
  // Can be 0 for a live texture too, when its sampler could not be made.
  return info ? info->default_sampler : none;
}

bool qv_gfx_texture_ready(qv_texture texture) {
  qv_gfx_require_init("qv_gfx_texture_ready");
  // False for a stale handle and also for a live texture without a backend object, such as one
  // made during a loss.
  return texture_lookup(texture.id) && g_gfx.texture_backend[qv_pool_index(texture.id)] != 0;
}

const qv_texture_info* qv_gfx_get_texture_info(qv_texture texture) {
  qv_gfx_require_init("qv_gfx_get_texture_info");
  return texture_lookup(texture.id);
}

// Follows the same rule as the other info queries: null for a stale handle, otherwise a pointer
// into the shared table, not a copy.
const qv_mesh_info* qv_gfx_get_mesh(qv_mesh mesh) {
  qv_gfx_require_init("qv_gfx_get_mesh");
  return qv_pool_valid(&g_gfx.meshes, mesh.id) ? &g_gfx.mesh_info[qv_pool_index(mesh.id)] : nullptr;
}
