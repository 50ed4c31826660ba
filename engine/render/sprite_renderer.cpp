// The sprite renderer (see sprite.h).
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/sprite.h"

// Collects sprite draws as vertices and 16-bit indices in CPU memory, then uploads both arrays and
// issues an indexed draw per batch. qv_sprite_renderer_begin fixes the material, vertex format and
// pipeline and opens a batch; a draw then reserves room, picks its page texture where it has one,
// and appends its geometry. The state sits in g_sr, and staged data has one material and one
// stride at a time, so a change of material flushes first. Running out of room or batches also
// flushes, and drawing goes on in a fresh batch. After qv_sprite_renderer_flush a new begin is
// needed before the next draw.
#define SPRITE_TAG "sprite_renderer"

namespace {

// sprite_layout and put_vertex both depend on this size, so a change to the fixed attributes must
// be made in all three places.
constexpr uint32_t kBaseStride = 20;
constexpr uint32_t kMaxExtras = QV_MATERIAL_MAX_ATTRIBUTES;

// One indexed draw: a range of the shared index buffer plus the state it needs. Textures and
// samplers are copied in, so a later batch can change a slot without touching this one.
struct Batch {
  qv_pipeline pipeline;
  qv_material_handle material;
  qv_texture textures[QV_MATERIAL_MAX_TEXTURES];
  qv_sampler samplers[QV_MATERIAL_MAX_TEXTURES];
  uint32_t first_index;
  // Filled in by close_batch; it stays 0 while the batch is open.
  uint32_t index_count;
};

// A pipeline whose creation failed is cached too, with id 0, and flush_staged skips the batches
// that carry it.
struct CacheEntry {
  uint64_t key;
  qv_pipeline pipeline;
};

struct SpriteRenderer {
  bool initialized;
  qv_sprite_renderer_desc sizes;  // with defaults applied
  qv_buffer vertex_buffer;
  qv_buffer index_buffer;
  // Also the size of the CPU staging block, so whatever was staged within it fits the upload.
  uint32_t vertex_buffer_bytes;
  uint8_t* vertices;
  uint16_t* indices;
  // Equals vertex_count * stride: put_vertex advances both, and the stride changes only just after
  // a flush has zeroed them.
  uint32_t vertex_bytes;  // staged
  uint32_t vertex_count;
  uint32_t index_count;
  uint32_t quad_count;
  Batch batches[QV_SPRITE_MAX_BATCHES];
  uint32_t batch_count;
  bool open;  // batches[batch_count - 1] takes new indices
  // The current material and its vertex format.
  qv_material_handle material;
  // Compared in begin, so a material whose version has moved is flushed and gets its layout and
  // pipeline looked up again.
  uint32_t material_version;
  bool drawable;  // the material is ready: draws are staged
  qv_pipeline pipeline;
  uint32_t stride;
  uint32_t extra_count;
  float extras[kMaxExtras][4];
  CacheEntry cache[64];
  uint32_t cache_count;
  uint32_t flushes;
  uint32_t last_draws;
};

SpriteRenderer g_sr;

void require_init(const char* fn) {
  if (!g_sr.initialized) qv_fatal(fn, "sprite renderer not initialised");
}

qv_sprite_renderer_desc with_defaults(const qv_sprite_renderer_desc* d) {
  qv_sprite_renderer_desc s = d ? *d : qv_sprite_renderer_desc{};
  const char* fn = "qv_sprite_renderer_init";
  if (!s.pipeline_cache_size) s.pipeline_cache_size = 16;
  if (!s.max_vertices) s.max_vertices = 16384;
  if (!s.max_indices) s.max_indices = 36864;
  if (!s.max_quads) s.max_quads = 4096;
  // The cache array has 64 fixed entries; a larger size would let it be written past its end.
  if (s.pipeline_cache_size > 64) qv_fatal(fn, "pipeline cache size must be 1 ... 64");
  // Indices are 16 bits wide, so vertex 65535 is the last one they can reach.
  if (s.max_vertices > 65536) qv_fatal(fn, "at most 65536 vertices per flush");
  // reserve does not test a single request against the quad limit, so the minimum of 16 is what
  // guarantees that the nine quads of a nine-slice fit. A caller who sets max_vertices below 4096
  // must set max_quads as well, or the default of 4096 stops here.
  if (s.max_quads < 16 || s.max_quads > s.max_vertices) qv_fatal(fn, "quads per flush must be 16 ... the vertex maximum");
  return s;
}

// The vertex layout of the current material: the three fixed attributes and
// one FLOAT4 per further attribute location.
qv_vertex_layout sprite_layout(const qv_material* m, uint32_t* extra_count) {
  const char* fn = "qv_sprite_renderer_begin";
  qv_vertex_layout l = {};
  l.attrs[0] = {0, QV_VERTEX_FLOAT3, 0};
  l.attrs[1] = {3, QV_VERTEX_USHORT2N, 12};
  l.attrs[2] = {2, QV_VERTEX_UBYTE4N, 16};
  l.attr_count = 3;
  bool seen[3] = {false, false, false};  // locations 0, 2, 3 named by the material
  uint32_t extras = 0;
  for (uint32_t a = 0; a < m->attribute_count; ++a) {
    uint8_t loc = m->attribute_locations[a];
    if (loc == 0 || loc == 2 || loc == 3) {
      // Locations 0, 2 and 3 use entries 0, 1 and 2. Naming one of them once is allowed and adds
      // nothing, since the layout already holds it.
      bool* s = &seen[loc == 0 ? 0 : loc == 2 ? 1 : 2];
      if (*s) qv_fatal(fn, "the material repeats location 0, 2 or 3");
      *s = true;
      continue;
    }
    // Extras are packed in declaration order behind the fixed part: two of them land at offsets 20
    // and 36 and give a stride of 52.
    l.attrs[l.attr_count++] = {loc, QV_VERTEX_FLOAT4, (uint16_t)(kBaseStride + 16 * extras)};
    extras++;
  }
  l.stride = (uint16_t)(kBaseStride + 16 * extras);
  *extra_count = extras;
  return l;
}

qv_pipeline sprite_pipeline(const qv_material* m) {
  uint32_t extras = 0;
  qv_vertex_layout layout = sprite_layout(m, &extras);
  // Hash the fields, not the struct (its padding bytes are unspecified).
  uint32_t fields[3 * QV_GFX_MAX_VERTEX_ATTRS + 1];
  uint32_t n = 0;
  for (uint32_t i = 0; i < layout.attr_count; ++i) {
    fields[n++] = layout.attrs[i].location;
    fields[n++] = layout.attrs[i].format;
    fields[n++] = layout.attrs[i].offset;
  }
  fields[n++] = layout.stride;
  uint32_t layout_hash = qv_hash32(fields, n * sizeof(uint32_t));
  uint64_t key = qv_mesh_pipeline_key(layout_hash, m);
  for (uint32_t i = 0; i < g_sr.cache_count; ++i)
    if (g_sr.cache[i].key == key) return g_sr.cache[i].pipeline;
  if (g_sr.cache_count == g_sr.sizes.pipeline_cache_size) {
    // Called with nothing staged: no batch refers to the cached pipelines.
    for (uint32_t i = 0; i < g_sr.cache_count; ++i)
      if (g_sr.cache[i].pipeline.id) qv_gfx_destroy_pipeline(g_sr.cache[i].pipeline);
    g_sr.cache_count = 0;
  }
  qv_pipeline_desc d = {};
  d.vertex_shader = m->vertex_shader;
  d.fragment_shader = m->fragment_shader;
  d.layout = layout;
  d.depth_test = m->depth_test != 0;
  d.depth_write = m->depth_write != 0;
  d.depth_func = QV_DEPTH_LESS_EQUAL;
  d.cull_mode = (uint8_t)m->cull_mode;
  if (m->blend_mode != QV_MATERIAL_BLEND_OPAQUE) {
    d.blend_enabled = true;
    d.blend_src = QV_BLEND_SRC_ALPHA;
    d.blend_dst = QV_BLEND_ONE_MINUS_SRC_ALPHA;
    d.blend_keep_alpha = m->blend_mode == QV_MATERIAL_BLEND_ALPHA_KEEP;
  }
  d.label = "sprite_pipeline";
  qv_pipeline p = qv_gfx_make_pipeline(&d);
  g_sr.cache[g_sr.cache_count++] = CacheEntry{key, p};
  return p;
}

// A batch ends at the index count of the moment it is closed, so it must be closed before indices
// of the next one are staged. Without an open batch this does nothing.
void close_batch(void) {
  if (!g_sr.open) return;
  Batch* b = &g_sr.batches[g_sr.batch_count - 1];
  b->index_count = g_sr.index_count - b->first_index;
  if (b->index_count == 0) g_sr.batch_count--;  // an empty batch is dropped
  g_sr.open = false;
}

void flush_staged(void);

// Opens a batch of the current material with the given textures.
void open_batch(const qv_texture* textures, const qv_sampler* samplers) {
  // Closing first drops an empty batch, so its slot can be reused instead of counting towards the
  // limit. It also clears the open flag, so a flush here does not call back into open_batch.
  close_batch();
  if (g_sr.batch_count == QV_SPRITE_MAX_BATCHES) flush_staged();
  // This slot may be the one just dropped, so the arguments must not point into g_sr.batches: the
  // reset would clear them before they are copied.
  Batch* b = &g_sr.batches[g_sr.batch_count++];
  *b = Batch{};
  b->pipeline = g_sr.pipeline;
  b->material = g_sr.material;
  memcpy(b->textures, textures, sizeof b->textures);
  memcpy(b->samplers, samplers, sizeof b->samplers);
  b->first_index = g_sr.index_count;
  g_sr.open = true;
}

void flush_staged(void) {
  // Keep the open batch's textures to reopen it afterwards.
  bool reopen = g_sr.open;
  // Copied by value, because reopening writes to batches[0], which may be this very entry.
  Batch last = g_sr.batch_count ? g_sr.batches[g_sr.batch_count - 1] : Batch{};
  close_batch();
  if (g_sr.vertex_bytes > g_sr.vertex_buffer_bytes) qv_fatal("qv_sprite_renderer_flush", "staged vertices overflow");
  g_sr.last_draws = 0;
  if (g_sr.batch_count) {
    // Both arrays go up before the loop, since the batches share them and differ only in state and
    // index range.
    qv_gfx_orphan_buffer(g_sr.vertex_buffer, g_sr.vertices, g_sr.vertex_bytes);
    qv_gfx_orphan_buffer(g_sr.index_buffer, g_sr.indices, g_sr.index_count * 2);
    for (uint32_t i = 0; i < g_sr.batch_count; ++i) {
      const Batch* b = &g_sr.batches[i];
      const qv_material* m = qv_material_get(b->material);
      // A lost material or failed pipeline costs only its own batches; the others still draw.
      if (!m || !b->pipeline.id) continue;
      qv_gfx_bind_pipeline(b->pipeline);
      qv_gfx_bind_vertex_buffer(g_sr.vertex_buffer);
      qv_gfx_bind_index_buffer(g_sr.index_buffer);
      for (uint32_t j = 0; j < QV_MATERIAL_MAX_TEXTURES; ++j) {
        if (!b->textures[j].id) continue;
        qv_gfx_bind_texture(b->textures[j], j);
        // A texture set in a slot beyond the material's own count is bound, but has no name to
        // assign it to.
        if (j < m->texture_count) qv_gfx_set_uniform_int(m->texture_names[j], (int32_t)j);
        if (b->samplers[j].id) qv_gfx_bind_sampler(b->samplers[j], j);
      }
      // Uniform values are read now, at the flush, whereas textures were copied when the batch was
      // opened.
      for (uint32_t u = 0; u < m->uniform_count; ++u) qv_gfx_set_uniform_vec4(m->uniform_names[u], m->uniforms[u]);
      qv_gfx_draw_indexed(b->first_index, b->index_count, g_sr.vertex_count);
      g_sr.last_draws++;
    }
    g_sr.flushes++;
  }
  // Material, pipeline, stride and extras are kept, so a draw that forced this flush goes on with
  // the same vertex format.
  g_sr.vertex_bytes = g_sr.vertex_count = g_sr.index_count = g_sr.quad_count = 0;
  g_sr.batch_count = 0;
  if (reopen) open_batch(last.textures, last.samplers);
}

// Makes room for `vertices` vertices, `indices` indices and `quads` quads,
// flushing first when they would not fit. False when nothing can be drawn.
bool reserve(uint32_t vertices, uint32_t indices, uint32_t quads) {
  // The handle is 0 before the first begin and after each qv_sprite_renderer_flush.
  if (!g_sr.material) qv_fatal("qv_sprite_renderer_draw", "no batch begun");
  // Not an error: draws with an unready material are dropped until a later begin finds it ready.
  if (!g_sr.drawable) return false;
  // A request too large for empty buffers is refused, since no flush could make it fit.
  if (vertices > g_sr.sizes.max_vertices || indices > g_sr.sizes.max_indices ||
      vertices * g_sr.stride > g_sr.vertex_buffer_bytes)
    return false;
  // Bytes need their own test because extras widen the vertex. With the default sizes 16384
  // vertices of 20 bytes fit, but one extra makes the stride 36 and only 9557 fit in the 344064
  // bytes.
  if (g_sr.vertex_count + vertices > g_sr.sizes.max_vertices || g_sr.index_count + indices > g_sr.sizes.max_indices ||
      g_sr.quad_count + quads > g_sr.sizes.max_quads ||
      g_sr.vertex_bytes + vertices * g_sr.stride > g_sr.vertex_buffer_bytes)
    flush_staged();
  g_sr.quad_count += quads;
  return true;
}

// Appends one vertex without testing for room, so reserve must have succeeded first. The current
// extras are copied into it, which is why set_extra affects only vertices put afterwards.
void put_vertex(float x, float y, float z, uint16_t u, uint16_t v, uint32_t color) {
  uint8_t* p = g_sr.vertices + g_sr.vertex_bytes;
  const float pos[3] = {x, y, z};
  memcpy(p, pos, 12);
  memcpy(p + 12, &u, 2);
  memcpy(p + 14, &v, 2);
  memcpy(p + 16, &color, 4);
  if (g_sr.extra_count) memcpy(p + kBaseStride, g_sr.extras, 16 * g_sr.extra_count);
  g_sr.vertex_bytes += g_sr.stride;
  g_sr.vertex_count++;
}

// Indices count from the start of the shared vertex array, not of the batch, so base is the vertex
// count just before the shape's first vertex.
void put_index(uint32_t base, uint32_t local) { g_sr.indices[g_sr.index_count++] = (uint16_t)(base + local); }

// Slot 0 takes the region's page; a different page starts a new batch.
void use_texture(uint32_t slot, qv_texture t) {
  Batch* b = &g_sr.batches[g_sr.batch_count - 1];
  if (b->textures[slot].id == t.id) return;
  // Nothing has been staged for this batch yet, so the slot can change in place without spending
  // another batch.
  if (g_sr.index_count == b->first_index) {
    b->textures[slot] = t;
    return;
  }
  qv_texture textures[QV_MATERIAL_MAX_TEXTURES];
  // Local copies are needed because open_batch may overwrite the slot b points to. The sampler of
  // the changed slot stays as it was.
  memcpy(textures, b->textures, sizeof textures);
  qv_sampler samplers[QV_MATERIAL_MAX_TEXTURES];
  memcpy(samplers, b->samplers, sizeof samplers);
  textures[slot] = t;
  open_batch(textures, samplers);
}

// Maps 0 ... 1 to 0 ... 65535 with rounding: 0.5 becomes 32767.5 and then 32768. Values outside
// are clamped, and the negated comparison also turns NaN into 0.
uint16_t unorm16(float f) {
  float x = f * 65535.0f;
  if (!(x > 0.0f)) return 0;
  if (x >= 65535.0f) return 65535;
  return (uint16_t)(x + 0.5f);
}

}  // namespace

// >>lifecycle
int qv_sprite_renderer_init(const qv_sprite_renderer_desc* desc) {
  const char* fn = "qv_sprite_renderer_init";
  if (g_sr.initialized) qv_fatal(fn, "already initialised");
  qv_sprite_renderer_desc s = with_defaults(desc);
  g_sr = SpriteRenderer{};
  g_sr.sizes = s;
  // The larger need wins: by default 4096 * 84 = 344064 bytes against 16384 * 20 = 327680. Extras
  // are not counted in, so reserve has to watch the bytes.
  uint32_t quad_bytes = s.max_quads * 84, vertex_bytes = s.max_vertices * kBaseStride;
  g_sr.vertex_buffer_bytes = quad_bytes > vertex_bytes ? quad_bytes : vertex_bytes;
  g_sr.vertices = (uint8_t*)malloc(g_sr.vertex_buffer_bytes);
  g_sr.indices = (uint16_t*)malloc((size_t)s.max_indices * 2);
  if (!g_sr.vertices || !g_sr.indices) {
    qv_log(QV_LOG_ERROR, SPRITE_TAG, "failed to allocate sprite CPU staging");
    // free accepts null, so it does not matter which of the two allocations failed.
    free(g_sr.vertices);
    free(g_sr.indices);
    g_sr = SpriteRenderer{};
    return QV_SPRITE_RENDERER_ERROR;
  }
  qv_buffer_desc vb = {QV_BUFFER_VERTEX, QV_USAGE_DYNAMIC, nullptr, g_sr.vertex_buffer_bytes, QV_INDEX_NONE, "sprite_vertices"};
  qv_buffer_desc ib = {QV_BUFFER_INDEX, QV_USAGE_DYNAMIC, nullptr, s.max_indices * 2, QV_INDEX_U16, "sprite_indices"};
  g_sr.vertex_buffer = qv_gfx_make_buffer(&vb);
  g_sr.index_buffer = qv_gfx_make_buffer(&ib);
  if (!g_sr.vertex_buffer.id || !g_sr.index_buffer.id) {
    qv_log(QV_LOG_ERROR, SPRITE_TAG, "failed to create sprite buffers");
    if (g_sr.vertex_buffer.id) qv_gfx_destroy_buffer(g_sr.vertex_buffer);
    if (g_sr.index_buffer.id) qv_gfx_destroy_buffer(g_sr.index_buffer);
    free(g_sr.vertices);
    free(g_sr.indices);
    g_sr = SpriteRenderer{};
    return QV_SPRITE_RENDERER_ERROR;
  }
  g_sr.initialized = true;
  return QV_SPRITE_RENDERER_OK;
}

void qv_sprite_renderer_shutdown(void) {
  if (!g_sr.initialized) return;
  for (uint32_t i = 0; i < g_sr.cache_count; ++i)
    if (g_sr.cache[i].pipeline.id) qv_gfx_destroy_pipeline(g_sr.cache[i].pipeline);
  qv_gfx_destroy_buffer(g_sr.vertex_buffer);
  qv_gfx_destroy_buffer(g_sr.index_buffer);
  free(g_sr.vertices);
  free(g_sr.indices);
  g_sr = SpriteRenderer{};
}

// The sizes are copied out because shutdown clears g_sr; they already hold the defaults, so the
// limits stay the same. Staged draws, cached pipelines and the begun material are lost, and if
// init fails the renderer is left uninitialised.
int qv_sprite_renderer_restore(void) {
  require_init("qv_sprite_renderer_restore");
  qv_sprite_renderer_desc sizes = g_sr.sizes;
  qv_sprite_renderer_shutdown();
  return qv_sprite_renderer_init(&sizes);
}

// >>batches
bool qv_sprite_renderer_initialized(void) { return g_sr.initialized; }

void qv_sprite_renderer_begin(qv_material_handle material) {
  const char* fn = "qv_sprite_renderer_begin";
  require_init(fn);
  const qv_material* m = qv_material_get(material);
  if (!m) qv_fatal(fn, "invalid material handle");
  // Readiness is compared as well, so a material that has become ready since the last begin takes
  // the full path and gets its pipeline.
  bool same = material == g_sr.material && m->version == g_sr.material_version && g_sr.drawable == (m->ready != 0);
  if (!same) {
    // Must run before the material, stride and pipeline change, as the staged vertices still have
    // the old format. It may reopen a batch of the old material, which the next two lines discard.
    flush_staged();
    close_batch();
    g_sr.batch_count = 0;
    g_sr.material = material;
    g_sr.material_version = m->version;
    g_sr.drawable = m->ready != 0;
    sprite_layout(m, &g_sr.extra_count);
    g_sr.stride = kBaseStride + 16 * g_sr.extra_count;
    memset(g_sr.extras, 0, sizeof g_sr.extras);
    g_sr.pipeline = g_sr.drawable ? sprite_pipeline(m) : qv_pipeline{0};
  } else if (g_sr.open && g_sr.batch_count == QV_SPRITE_MAX_BATCHES) {
    flush_staged();
  }
  if (!g_sr.drawable) {
    g_sr.open = false;
    return;
  }
  close_batch();
  // A repeated begin of the same material also starts from the material's own textures, so earlier
  // set_texture choices do not carry over; the extras do.
  open_batch(m->textures, m->samplers);
}

void qv_sprite_renderer_set_texture(uint32_t slot, qv_texture texture) {
  require_init("qv_sprite_renderer_set_texture");
  if (slot >= QV_MATERIAL_MAX_TEXTURES) qv_fatal("qv_sprite_renderer_set_texture", "slot must be 0 ... 3");
  if (!g_sr.material) qv_fatal("qv_sprite_renderer_set_texture", "no batch begun");
  if (!g_sr.drawable) return;
  use_texture(slot, texture);
}

// Call it after begin, which zeroes the extras when the material changes or an explicit flush came
// before. value4 must hold four floats.
void qv_sprite_renderer_set_extra(uint32_t index, const float* value4) {
  require_init("qv_sprite_renderer_set_extra");
  if (index >= kMaxExtras || !value4) qv_fatal("qv_sprite_renderer_set_extra", "extra index must be 0 ... 7");
  memcpy(g_sr.extras[index], value4, 16);
}

// >>drawing
namespace {

// Where a sprite's vertices go: x' = a x + c y + tx, y' = b x + d y + ty.
struct Mapping {
  float a, b, c, d, tx, ty;
};
const Mapping kIdentity = {1, 0, 0, 1, 0, 0};

void put_mapped(const Mapping& m, float x, float y, float z, uint16_t u, uint16_t v, uint32_t color) {
  put_vertex(m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty, z, u, v, color);
}

void region_mapped(const qv_atlas* atlas, uint32_t index, float x, float y, float sx, float sy, uint32_t color,
                   float depth, const Mapping& m) {
  qv_atlas_draw_info info;
  if (!qv_atlas_region_draw_info(atlas, index, &info) || info.region->vertex_count == 0 || !info.page.id) return;
  const qv_atlas_region* r = info.region;
  if (!reserve(r->vertex_count, r->index_count, 0)) return;
  use_texture(0, info.page);
  uint32_t base = g_sr.vertex_count;
  for (uint32_t k = 0; k < r->vertex_count; ++k)
    put_mapped(m, x + info.world[2 * k] * sx, y + info.world[2 * k + 1] * sy, depth, info.vertices[k].u,
               info.vertices[k].v, color);
  for (uint32_t k = 0; k < r->index_count; ++k) put_index(base, info.indices[k]);
}

}  // namespace

void qv_sprite_renderer_draw_region(const qv_atlas* atlas, uint32_t index, float x, float y, float sx, float sy,
                                    uint32_t color, float depth) {
  require_init("qv_sprite_renderer_draw_region");
  region_mapped(atlas, index, x, y, sx, sy, color, depth, kIdentity);
}

// Samples whatever the open batch's slots hold, which after a region draw is that region's page in
// slot 0.
void qv_sprite_renderer_draw_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                  uint32_t color, float depth) {
  require_init("qv_sprite_renderer_draw_quad");
  if (!reserve(4, 6, 1)) return;
  uint32_t base = g_sr.vertex_count;
  put_vertex(x0, y0, depth, unorm16(u0), unorm16(v0), color);
  put_vertex(x1, y0, depth, unorm16(u1), unorm16(v0), color);
  put_vertex(x1, y1, depth, unorm16(u1), unorm16(v1), color);
  put_vertex(x0, y1, depth, unorm16(u0), unorm16(v1), color);
  static const uint8_t kQuad[6] = {0, 1, 2, 0, 2, 3};
  for (uint8_t i : kQuad) put_index(base, i);
}

namespace {

void nine_slice_mapped(const char* fn, const qv_atlas* atlas, uint32_t index, float x, float y, float w, float h,
                       float inset_scale, uint32_t color, float depth, const Mapping& m) {
  qv_atlas_draw_info info;
  if (!qv_atlas_region_draw_info(atlas, index, &info) || info.region->vertex_count == 0 || !info.page.id) return;
  const qv_atlas_region* r = info.region;
  if (r->flag || r->offset_x || r->offset_y || r->width == 0 || r->height == 0) {
    float pw = (float)r->width * info.units_per_pixel, ph = (float)r->height * info.units_per_pixel;
    region_mapped(atlas, index, x, y, pw > 0 ? w / pw : 1.0f, ph > 0 ? h / ph : 1.0f, color, depth, m);
    return;
  }
  float inset[4];
  for (int k = 0; k < 4; ++k) {
    float s = (float)r->insets[k] * inset_scale;
    if (!(s >= 0.0f && s <= 65535.0f)) qv_fatal(fn, "a scaled inset leaves 0 ... 65535");
    inset[k] = s * info.units_per_pixel;
  }
  // Borders wider than the rectangle shrink in proportion.
  if (inset[0] + inset[2] > w && inset[0] + inset[2] > 0) {
    float f = w / (inset[0] + inset[2]);
    inset[0] *= f;
    inset[2] *= f;
  }
  if (inset[1] + inset[3] > h && inset[1] + inset[3] > 0) {
    float f = h / (inset[1] + inset[3]);
    inset[1] *= f;
    inset[3] *= f;
  }
  // The region's uv rectangle, from its vertices.
  uint32_t umin = 65535, vmin = 65535, umax = 0, vmax = 0;
  for (uint32_t k = 0; k < r->vertex_count; ++k) {
    const qv_atlas_vertex* v = &info.vertices[k];
    umin = v->u < umin ? v->u : umin;
    umax = v->u > umax ? v->u : umax;
    vmin = v->v < vmin ? v->v : vmin;
    vmax = v->v > vmax ? v->v : vmax;
  }
  float du = (float)(umax - umin), dv = (float)(vmax - vmin);
  const float xs[4] = {x, x + inset[0], x + w - inset[2], x + w};
  const float ys[4] = {y, y + inset[1], y + h - inset[3], y + h};
  const float us[4] = {(float)umin, umin + du * r->insets[0] / r->width, umax - du * r->insets[2] / r->width,
                       (float)umax};
  const float vs[4] = {(float)vmin, vmin + dv * r->insets[1] / r->height, vmax - dv * r->insets[3] / r->height,
                       (float)vmax};
  if (!reserve(16, 54, 9)) return;
  use_texture(0, info.page);
  uint32_t base = g_sr.vertex_count;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i)
      put_mapped(m, xs[i], ys[j], depth, (uint16_t)lroundf(us[i]), (uint16_t)lroundf(vs[j]), color);
  for (uint32_t j = 0; j < 3; ++j)
    for (uint32_t i = 0; i < 3; ++i) {
      uint32_t a = j * 4 + i, b = a + 1, c = a + 5, d = a + 4;
      put_index(base, a);
      put_index(base, b);
      put_index(base, c);
      put_index(base, a);
      put_index(base, c);
      put_index(base, d);
    }
}

}  // namespace

void qv_sprite_renderer_draw_nine_slice(const qv_atlas* atlas, uint32_t index, float x, float y, float w, float h,
                                        float inset_scale, uint32_t color, float depth) {
  const char* fn = "qv_sprite_renderer_draw_nine_slice";
  require_init(fn);
  nine_slice_mapped(fn, atlas, index, x, y, w, h, inset_scale, color, depth, kIdentity);
}

void qv_sprite_renderer_draw_nine_slice_mapped(const qv_atlas* atlas, uint32_t index, float x, float y, float w,
                                               float h, float inset_scale, uint32_t color, float depth,
                                               const float m[6]) {
  const char* fn = "qv_sprite_renderer_draw_nine_slice_mapped";
  require_init(fn);
  for (int k = 0; k < 6; ++k)
    if (!isfinite(m[k])) qv_fatal(fn, "the mapping must be finite");
  nine_slice_mapped(fn, atlas, index, x, y, w, h, inset_scale, color, depth, {m[0], m[1], m[2], m[3], m[4], m[5]});
}

void qv_sprite_renderer_flush(void) {
  require_init("qv_sprite_renderer_flush");
  bool was_open = g_sr.open;
  flush_staged();
  // A flush ends the frame's use of the open batch.
  if (was_open) {
    close_batch();
    g_sr.batch_count = 0;
  }
  // Forces the next begin through its full path, and makes a draw that comes before it stop in
  // reserve.
  g_sr.material = 0;
}

qv_sprite_renderer_counters qv_sprite_renderer_stats(void) {
  return qv_sprite_renderer_counters{g_sr.flushes, g_sr.last_draws, g_sr.cache_count};
}
