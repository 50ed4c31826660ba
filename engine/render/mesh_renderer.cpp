// The instanced mesh renderer (see mesh_renderer.h).
#include "engine/render/mesh_renderer.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/gfx/blob.h"
#include "engine/log/log.h"
#include "engine/render/store_internal.h"

// Draws a list of items with instancing: neighbouring items with equal batch keys form a run, and
// a run becomes one draw. qv_mesh_renderer_submit cuts the list into chunks of at most batch_size
// items; submit_chunk writes a chunk's instance data to staging memory, uploads it once, then
// draws run by run, rebinding only when the material or mesh changes. Pipelines are built on first
// use and cached until shutdown. All state lives in g_mr, which init fills and shutdown clears.
// Items should arrive grouped by batch key, since scattered keys mean more draws.
#define MESH_TAG "mesh_renderer"

namespace {

// Looked up by key alone. A pipeline id of 0 records a build that failed.
struct CacheEntry {
  uint64_t key;
  qv_pipeline pipeline;
};

// byte_offset is stored because strides differ between runs, so it cannot be derived from first.
// material points into the material store, so the material must outlive the submit.
struct Run {
  uint32_t first;
  uint32_t length;
  uint32_t byte_offset;
  const qv_material* material;
  qv_material_handle material_handle;
  uint32_t mesh;
};

struct MeshRenderer {
  bool initialized;
  uint32_t batch_size;
  uint32_t cache_capacity;
  CacheEntry* cache;
  uint32_t cache_count;
  uint8_t* staging;  // batch_size x 64 bytes
  Run* runs;         // at most one run per item of a chunk
  qv_buffer instances;
  uint32_t last_draws;
  uint32_t last_instances;
};

MeshRenderer g_mr;

// The multiplier is odd, so multiplying by it modulo 2^64 maps different values to different
// values and no step of the key loses bits.
constexpr uint64_t kPhi = 0x9E3779B97F4A7C15ull;
static_assert(sizeof(qv_draw_item) == 16, "draw items are 16 bytes");
// The largest result of qv_instance_stride. Staging and the instance buffer are sized with it, so
// a full chunk fits whatever kinds its materials use.
constexpr uint32_t kMaxStride = 64;

// The run's per-item data, looked up once per item.
struct ItemParts {
  const float* world;
  qv_material_handle material;
  uint32_t mesh;
};

// Gathers what a run takes from its first item. A missing material is passed on as 0 and rejected
// by submit_chunk, while a missing transform stops here.
ItemParts item_parts(qv_entity e) {
  ItemParts p;
  p.world = render_transform_world_or_null(e);
  p.material = render_material_or_zero(e);
  p.mesh = render_mesh_or_zero(e);
  if (!p.world) qv_fatal("qv_mesh_renderer_submit", "a draw item's entity has no transform");
  return p;
}

// Must match the bytes write_instance produces. The matrix rows go to locations 4, 5 and 6 at
// offsets 0, 16 and 32; the colour or vector, if the kind has one, goes to location 7 at offset
// 48.
qv_vertex_layout instance_layout(uint32_t kind) {
  qv_vertex_layout l = {};
  for (uint8_t i = 0; i < 3; ++i) l.attrs[i] = {(uint8_t)(4 + i), QV_VERTEX_FLOAT4, (uint16_t)(16 * i)};
  l.attr_count = 3;
  if (kind == QV_INSTANCE_KIND_MATRIX_RGBA8) l.attrs[l.attr_count++] = {7, QV_VERTEX_UBYTE4N, 48};
  if (kind == QV_INSTANCE_KIND_MATRIX_VEC4) l.attrs[l.attr_count++] = {7, QV_VERTEX_FLOAT4, 48};
  l.stride = (uint16_t)qv_instance_stride(kind);
  return l;
}

// A format outside the table counts as 16 bytes, the largest entry, so the fit test in
// qv_mesh_vertex_layout leans towards leaving the attribute out.
uint32_t format_size(uint32_t f) {
  static const uint8_t kSizes[16] = {4, 8, 12, 16, 2, 4, 6, 8, 4, 4, 4, 8, 8, 4, 4, 4};
  return f < 16 ? kSizes[f] : 16;
}

qv_pipeline build_pipeline(const qv_mesh_info* mesh, const qv_material* m) {
  qv_pipeline_desc d = {};
  d.vertex_shader = m->vertex_shader;
  d.fragment_shader = m->fragment_shader;
  d.layout = qv_mesh_vertex_layout(mesh, m);
  d.instance_layout = instance_layout(m->instance_kind);
  d.depth_test = m->depth_test != 0;
  d.depth_write = m->depth_write != 0;
  d.depth_func = QV_DEPTH_LESS;
  d.cull_mode = (uint8_t)m->cull_mode;
  if (m->blend_mode != QV_MATERIAL_BLEND_OPAQUE) {
    d.blend_enabled = true;
    d.blend_src = QV_BLEND_SRC_ALPHA;
    d.blend_dst = QV_BLEND_ONE_MINUS_SRC_ALPHA;
    d.blend_keep_alpha = m->blend_mode == QV_MATERIAL_BLEND_ALPHA_KEEP;
  }
  d.label = m->label[0] ? m->label : "mesh_pipeline";
  return qv_gfx_make_pipeline(&d);
}

// A miss builds a pipeline and appends it. Entries are not evicted, so a replaced shader adds an
// entry beside the old one, and the capacity must cover every distinct key met between init and
// shutdown.
qv_pipeline cached_pipeline(const qv_mesh_info* mesh, const qv_material* m) {
  uint64_t key = qv_mesh_pipeline_key(mesh->layout_hash, m);
  for (uint32_t i = 0; i < g_mr.cache_count; ++i)
    if (g_mr.cache[i].key == key) return g_mr.cache[i].pipeline;
  if (g_mr.cache_count == g_mr.cache_capacity) qv_fatal("qv_mesh_renderer_submit", "pipeline cache full");
  qv_pipeline p = build_pipeline(mesh, m);
  // A failed build (logged by the graphics layer) is cached too: the same
  // inputs would fail again every frame.
  g_mr.cache[g_mr.cache_count++] = CacheEntry{key, p};
  return p;
}

void bind_run_state(qv_pipeline pipeline, const qv_mesh_info* mesh, const qv_material* m) {
  qv_gfx_bind_pipeline(pipeline);
  for (uint32_t j = 0; j < m->texture_count; ++j) {
    if (!m->textures[j].id) continue;
    qv_gfx_bind_texture(m->textures[j], j);
    // j is both the unit the texture was bound to and the value of the sampler uniform, so the two
    // must stay the same number.
    qv_gfx_set_uniform_int(m->texture_names[j], (int32_t)j);
    if (m->samplers[j].id) qv_gfx_bind_sampler(m->samplers[j], j);
  }
  for (uint32_t u = 0; u < m->uniform_count; ++u) qv_gfx_set_uniform_vec4(m->uniform_names[u], m->uniforms[u]);
  qv_gfx_bind_vertex_buffer(mesh->vertex_buffer);
  if (mesh->index_buffer.id) qv_gfx_bind_index_buffer(mesh->index_buffer);
}

// Writes one item's instance data; returns the bytes written.
uint32_t write_instance(uint8_t* dst, qv_entity e, const float* w, uint32_t kind) {
  // Rows 0, 1, 2 of the column-major world matrix.
  float rows[12];
  // Element (r, c) sits at w[c * 4 + r], so row 0 is w[0], w[4], w[8], w[12], with the translation
  // in the fourth column. The matrix's last row is not sent, which saves 16 bytes per instance.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) rows[r * 4 + c] = w[c * 4 + r];
  memcpy(dst, rows, sizeof rows);
  if (kind == QV_INSTANCE_KIND_MATRIX_RGBA8) {
    uint32_t packed = render_drawable_rgba8_or_white(e);
    memcpy(dst + 48, &packed, 4);
    // Bytes 52 to 55 fill the stride of 56 and no attribute reads them. Staging comes from malloc,
    // so without this they would be uploaded unset.
    memset(dst + 52, 0, 4);
  } else if (kind == QV_INSTANCE_KIND_MATRIX_VEC4) {
    static const float kOnes[4] = {1, 1, 1, 1};
    const float* v = render_drawable_vec4_or_null(e);
    memcpy(dst + 48, v ? v : kOnes, 16);
  }
  return qv_instance_stride(kind);
}


// Needs count <= batch_size, which sizes both staging and runs. The prev values carry the bound
// state from chunk to chunk: a run cut at a chunk border becomes two draws, but its pipeline and
// material are bound once.
void submit_chunk(const qv_draw_item* items, uint32_t count, qv_material_handle* prev_material, uint32_t* prev_mesh,
                  bool* prev_ok) {
  const char* fn = "qv_mesh_renderer_submit";
  // a. Fill the staging area run by run; a run is consecutive items with
  // equal batch key and takes the instance kind of its first item.
  Run* run_list = g_mr.runs;
  uint32_t run_count = 0;
  uint32_t bytes = 0;
  uint32_t i = 0;
  while (i < count) {
    uint32_t key = items[i].batch_key;
    uint32_t first = i;
    // Only the first item's material and mesh are looked up, so items that share a batch key must
    // share both. Transforms and colours are read per item.
    ItemParts head = item_parts(items[i].entity);
    const qv_material* m = qv_material_get(head.material);
    if (!m) qv_fatal(fn, "a draw item's entity has no valid material");
    uint32_t kind = m->instance_kind;
    uint32_t run_bytes = bytes;
    for (; i < count && items[i].batch_key == key; ++i) {
      const float* w = i == first ? head.world : render_transform_world_or_null(items[i].entity);
      if (!w) qv_fatal(fn, "a draw item's entity has no transform");
      bytes += write_instance(g_mr.staging + bytes, items[i].entity, w, kind);
    }
    // Kinds can mix within a chunk: ten MATRIX items followed by five MATRIX_RGBA8 items fill
    // bytes 0 to 479 and 480 to 759, so the second run gets byte_offset 480.
    run_list[run_count++] = Run{first, i - first, run_bytes, m, head.material, head.mesh};
  }
  // b. One upload for the chunk.
  qv_gfx_update_buffer(g_mr.instances, g_mr.staging, bytes);
  qv_gfx_bind_instance_buffer(g_mr.instances);
  // c, d. One instanced draw per run.
  for (uint32_t r = 0; r < run_count; ++r) {
    const Run* run = &run_list[r];
    const qv_mesh_info* mesh = qv_gfx_get_mesh(qv_mesh{run->mesh});
    if (!mesh) qv_fatal(fn, "a draw item's mesh is not activated");
    if (!run->material->ready) qv_fatal(fn, "a draw item's material is not ready");
    // Runs with different batch keys can still share this pair and then keep the bindings. Handle
    // 0 is no material, so the first run of a submit binds.
    if (run->material_handle != *prev_material || run->mesh != *prev_mesh) {
      qv_pipeline p = cached_pipeline(mesh, run->material);
      *prev_material = run->material_handle;
      *prev_mesh = run->mesh;
      *prev_ok = p.id != 0;
      if (*prev_ok) bind_run_state(p, mesh, run->material);
    }
    // A pipeline the graphics layer could not build draws nothing (it said
    // why when the build failed).
    if (!*prev_ok) continue;
    qv_gfx_set_instance_offset(run->byte_offset);
    if (mesh->index_buffer.id)
      qv_gfx_draw_indexed_instanced(0, mesh->index_count, mesh->vertex_count, run->length);
    else
      qv_gfx_draw_instanced(0, mesh->vertex_count, run->length);
    g_mr.last_draws++;
    g_mr.last_instances += run->length;
  }
}

}  // namespace

// Walks the interleaved streams with a running offset and matches each to the first material
// attribute with the same name hash. After a 12-byte first stream the next starts at offset 12,
// whether or not the material uses the first.
qv_vertex_layout qv_mesh_vertex_layout(const qv_mesh_info* mesh, const qv_material* m) {
  qv_vertex_layout l = {};
  uint32_t offset = 0;
  for (uint32_t s = 0; s < mesh->stream_count; ++s) {
    const qv_mesh_stream* st = &mesh->streams[s];
    uint32_t size = qv_gfx_mesh_component_size(st->component_type) * st->component_count;
    for (uint32_t a = 0; a < m->attribute_count; ++a) {
      if (m->attribute_hashes[a] != st->name_hash) continue;
      if (l.attr_count == QV_GFX_MAX_VERTEX_ATTRS)
        qv_fatal("qv_mesh_renderer_submit", "more than 16 matched vertex attributes");
      uint32_t format = qv_mesh_stream_format(st);
      // A fallback format that would read past the vertex is left out: the
      // shader input then reads its constant value.
      if (offset + format_size(format) <= mesh->stride)
        l.attrs[l.attr_count++] = {m->attribute_locations[a], format, (uint16_t)offset};
      break;
    }
    offset += size;  // streams the material does not name keep their bytes
  }
  l.stride = mesh->stride;
  return l;
}

uint32_t qv_instance_stride(uint32_t kind) {
  return kind == QV_INSTANCE_KIND_MATRIX_RGBA8 ? 56 : kind == QV_INSTANCE_KIND_MATRIX_VEC4 ? 64 : 48;
}

// Short types have formats for two and four components only, so three become four. Half and float
// add n - 1 to the one-component format, which needs the four formats of each type to have
// consecutive values. Combinations that leave the switch are logged and treated as FLOAT4.
uint32_t qv_mesh_stream_format(const qv_mesh_stream* s) {
  uint32_t n = s->component_count;
  switch (s->component_type) {
    case 0:
      if (n == 4) return s->normalized ? QV_VERTEX_UBYTE4N : QV_VERTEX_UBYTE4;
      break;
    case 1:
      if (n == 4) return QV_VERTEX_BYTE4N;
      break;
    case 2: return n > 2 ? QV_VERTEX_SHORT4 : QV_VERTEX_SHORT2;
    case 3:
      if (n > 2) return s->normalized ? QV_VERTEX_SHORT4N : QV_VERTEX_SHORT4;
      return s->normalized ? QV_VERTEX_SHORT2N : QV_VERTEX_SHORT2;
    case 4: return (n >= 1 && n <= 4) ? (uint32_t)QV_VERTEX_HALF + (n - 1) : (uint32_t)QV_VERTEX_HALF4;
    case 5: return (n >= 1 && n <= 4) ? (uint32_t)QV_VERTEX_FLOAT + (n - 1) : (uint32_t)QV_VERTEX_FLOAT4;
    default: break;
  }
  qv_log(QV_LOG_WARN, MESH_TAG, "unmapped stream type in vertex layout");
  return QV_VERTEX_FLOAT4;
}

// State values sit in separate bit ranges: blend 1, depth test on, depth write off, cull 1 and
// kind 2 give 1 + 16 + 64 + 512 = 593. Multiplying between the additions makes order count, so
// swapping the shader ids changes the key. New shader ids after a refresh also change it, so
// version need not be read here.
uint64_t qv_mesh_pipeline_key(uint32_t layout_hash, const qv_material* m) {
  uint64_t state = (uint64_t)m->blend_mode | (uint64_t)m->depth_test << 4 | (uint64_t)m->depth_write << 5 |
                   (uint64_t)m->cull_mode << 6 | (uint64_t)m->instance_kind << 8;
  uint64_t k = (uint64_t)layout_hash * kPhi + m->vertex_shader.id;
  k = k * kPhi + m->fragment_shader.id;
  return k * kPhi + state;
}

// Bad arguments or a second init stop the process. Failed allocations return
// QV_MESH_RENDERER_ERROR with earlier allocations freed, so init can be called again; initialized
// is set only once everything exists.
int qv_mesh_renderer_init(uint32_t batch_size, uint32_t cache_capacity) {
  const char* fn = "qv_mesh_renderer_init";
  if (g_mr.initialized) qv_fatal(fn, "already initialised");
  if (batch_size == 0 || cache_capacity == 0) qv_fatal(fn, "batch size and cache capacity must be non-zero");
  // Multiplied in 64 bits so that the product cannot wrap, because the buffer size and run offsets
  // are 32-bit. The largest batch size that passes is 67108863.
  if ((uint64_t)batch_size * kMaxStride > 0xFFFFFFFFull) qv_fatal(fn, "batch size too large");
  g_mr = MeshRenderer{};
  g_mr.batch_size = batch_size;
  g_mr.cache_capacity = cache_capacity;
  g_mr.cache = (CacheEntry*)calloc(cache_capacity, sizeof(CacheEntry));
  if (!g_mr.cache) {
    qv_log(QV_LOG_ERROR, MESH_TAG, "failed to allocate pipeline cache");
    return QV_MESH_RENDERER_ERROR;
  }
  g_mr.staging = (uint8_t*)malloc((size_t)batch_size * kMaxStride);
  g_mr.runs = (Run*)malloc((size_t)batch_size * sizeof(Run));
  if (!g_mr.staging || !g_mr.runs) {
    qv_log(QV_LOG_ERROR, MESH_TAG, "failed to allocate instance data");
    free(g_mr.cache);
    free(g_mr.staging);
    free(g_mr.runs);
    g_mr = MeshRenderer{};
    return QV_MESH_RENDERER_ERROR;
  }
  qv_buffer_desc bd = {};
  bd.type = QV_BUFFER_VERTEX;
  bd.usage = QV_USAGE_STREAM;
  bd.size = batch_size * kMaxStride;
  bd.label = "mesh_instances";
  g_mr.instances = qv_gfx_make_buffer(&bd);
  if (!g_mr.instances.id) {
    qv_log(QV_LOG_ERROR, MESH_TAG, "failed to create instance buffer");
    free(g_mr.cache);
    free(g_mr.staging);
    free(g_mr.runs);
    g_mr = MeshRenderer{};
    return QV_MESH_RENDERER_ERROR;
  }
  qv_gfx_set_constant_attrib(7, 1.0f, 1.0f, 1.0f, 1.0f);
  g_mr.initialized = true;
  return QV_MESH_RENDERER_OK;
}

void qv_mesh_renderer_shutdown(void) {
  if (!g_mr.initialized) return;
  // Failed builds sit in the cache with id 0 and have nothing to destroy.
  for (uint32_t i = 0; i < g_mr.cache_count; ++i)
    if (g_mr.cache[i].pipeline.id) qv_gfx_destroy_pipeline(g_mr.cache[i].pipeline);
  qv_gfx_destroy_buffer(g_mr.instances);
  free(g_mr.cache);
  free(g_mr.staging);
  free(g_mr.runs);
  g_mr = MeshRenderer{};
}

int qv_mesh_renderer_restore(void) {
  if (!g_mr.initialized) qv_fatal("qv_mesh_renderer_restore", "not initialised");
  // Copied first because shutdown clears g_mr. The new cache is empty, so pipelines are built
  // again by later submits; if init fails, the renderer stays uninitialised and a submit stops the
  // process.
  uint32_t batch = g_mr.batch_size, cache = g_mr.cache_capacity;
  qv_mesh_renderer_shutdown();
  return qv_mesh_renderer_init(batch, cache);
}

void qv_mesh_renderer_submit(const qv_draw_item* items, uint32_t count) {
  if (!g_mr.initialized) qv_fatal("qv_mesh_renderer_submit", "mesh renderer not initialised");
  g_mr.last_draws = 0;
  g_mr.last_instances = 0;
  // Kind MATRIX has no attribute at location 7, so a shader that reads it gets this constant.
  // Setting it on each submit replaces any value left by other drawing code.
  qv_gfx_set_constant_attrib(7, 1.0f, 1.0f, 1.0f, 1.0f);
  if (count && !items) qv_fatal("qv_mesh_renderer_submit", "items is null");
  qv_material_handle prev_material = 0;
  uint32_t prev_mesh = 0;
  bool prev_ok = false;
  // With 2500 items and a batch_size of 1000 the chunks hold 1000, 1000 and 500 items.
  for (uint32_t at = 0; at < count; at += g_mr.batch_size) {
    uint32_t n = count - at < g_mr.batch_size ? count - at : g_mr.batch_size;
    submit_chunk(items + at, n, &prev_material, &prev_mesh, &prev_ok);
  }
}

// Draws and instances describe the latest submit and leave out runs skipped for a failed pipeline.
// The cache count grows from init on and includes failed builds.
qv_mesh_renderer_counters qv_mesh_renderer_stats(void) {
  return qv_mesh_renderer_counters{g_mr.cache_count, g_mr.last_draws, g_mr.last_instances};
}
