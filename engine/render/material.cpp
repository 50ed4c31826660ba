// The material store (see material.h).
#include "engine/render/material.h"

#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/gfx/pool.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"

// Keeps material records in a fixed array addressed by pooled handles. Creation checks the
// descriptor, copies names and settings into the record and requests the shaders and textures from
// the resource registry; the graphics handles stay 0 until qv_material_refresh_all reads them
// back. Names are hashed on the way in, and uniforms are later found by hash. The registry must be
// up before the store is initialised, and a refresh must run before a new material can become
// ready. Setters stop the process on a bad handle, while lookups answer false or null.
#define MATERIAL_TAG "material"

namespace {

struct MaterialStore {
  bool initialized;
  qv_pool pool;
  qv_material* records;  // capacity + 1, index 0 unused
};

MaterialStore g_materials;

void require_init(const char* function) {
  if (!g_materials.initialized) qv_fatal(function, "material store not initialised");
}

// Copies a name into a fixed slot; over-long names are the caller's mistake.
void copy_name(char* dst, const char* src, const char* function) {
  // A null name is stored as an empty one. Copying n + 1 bytes takes the terminator along, so 31
  // bytes is the longest name that fits.
  if (!src) src = "";
  size_t n = strlen(src);
  if (n >= QV_MATERIAL_NAME_CAP) qv_fatal(function, "name longer than 31 bytes");
  memcpy(dst, src, n + 1);
}

// The result is never null, because anything but a live handle ends the process. qv_material_get
// is the counterpart that answers null instead.
qv_material* live(qv_material_handle handle, const char* function) {
  require_init(function);
  if (!qv_pool_valid(&g_materials.pool, handle)) qv_fatal(function, "invalid material handle");
  return &g_materials.records[qv_pool_index(handle)];
}

// A miss is fatal, so the returned slot is below uniform_count and callers index with it
// unchecked. If two hashes were equal, the first would win.
uint32_t uniform_slot(const qv_material* m, uint32_t hash, const char* function) {
  for (uint32_t i = 0; i < m->uniform_count; ++i)
    if (m->uniform_hashes[i] == hash) return i;
  qv_fatal(function, "the material has no uniform of that name");
}

void check_desc(const qv_material_desc* d) {
  const char* fn = "qv_material_create";
  if (!d) qv_fatal(fn, "descriptor is null");
  if (d->texture_count > QV_MATERIAL_MAX_TEXTURES) qv_fatal(fn, "more than 4 textures");
  if (d->uniform_count > QV_MATERIAL_MAX_UNIFORMS) qv_fatal(fn, "more than 4 uniforms");
  if (d->attribute_count > QV_MATERIAL_MAX_ATTRIBUTES) qv_fatal(fn, "more than 8 attributes");
  if (d->name_count > QV_MATERIAL_MAX_NAMES) qv_fatal(fn, "more than 4 names");
  if (d->instance_kind > QV_INSTANCE_KIND_MATRIX_VEC4) qv_fatal(fn, "instance kind above 2");
  if (d->blend_mode > QV_MATERIAL_BLEND_ALPHA_KEEP) qv_fatal(fn, "blend mode must be 0, 1 or 2");
  if (d->cull_mode > QV_CULL_FRONT) qv_fatal(fn, "cull mode must be 0, 1 or 2");
  for (uint32_t i = 0; i < d->attribute_count; ++i)
    if (d->attributes[i].location >= QV_GFX_MAX_VERTEX_ATTRS) qv_fatal(fn, "attribute location above 15");
}

}  // namespace

// >>lifecycle
void qv_material_store_init(uint16_t max_materials) {
  if (g_materials.initialized) qv_fatal("qv_material_store_init", "already initialised");
  if (max_materials == 0) qv_fatal("qv_material_store_init", "max_materials must be non-zero");
  // qv_material_create requests its shaders and textures from this registry.
  if (!qv_resource_initialized()) qv_fatal("qv_material_store_init", "the resource registry must be initialised first");
  g_materials.records = (qv_material*)calloc((size_t)max_materials + 1, sizeof(qv_material));
  if (!g_materials.records || !qv_pool_init(&g_materials.pool, max_materials))
    qv_fatal("qv_material_store_init", "out of memory");
  g_materials.initialized = true;
}

void qv_material_store_shutdown(void) {
  if (!g_materials.initialized) return;
  qv_pool_destroy(&g_materials.pool);
  free(g_materials.records);
  // Clearing the whole state allows another init and makes qv_material_valid answer false until
  // then.
  g_materials = MaterialStore{};
}

bool qv_material_store_initialized(void) { return g_materials.initialized; }

// >>materials
qv_material_handle qv_material_create(const qv_material_desc* d) {
  const char* fn = "qv_material_create";
  require_init(fn);
  check_desc(d);
  uint32_t handle = qv_pool_alloc(&g_materials.pool);
  if (!handle) {
    qv_log(QV_LOG_ERROR, MATERIAL_TAG, "pool full -- increase max_materials");
    return 0;
  }
  qv_material* m = &g_materials.records[qv_pool_index(handle)];
  *m = qv_material{};
  m->vertex_shader_id = d->vertex_shader;
  m->fragment_shader_id = d->fragment_shader;
  // This is only a request: the shader handles and ready stay 0 until a refresh. An id of 0
  // requests nothing, so its resource handle stays 0.
  if (d->vertex_shader) m->vertex_shader_resource = qv_resource_request(d->vertex_shader, QV_RESOURCE_SHADER);
  if (d->fragment_shader) m->fragment_shader_resource = qv_resource_request(d->fragment_shader, QV_RESOURCE_SHADER);
  m->texture_count = d->texture_count;
  for (uint32_t i = 0; i < d->texture_count; ++i) {
    const qv_material_texture_desc* t = &d->textures[i];
    copy_name(m->texture_names[i], t->name, fn);
    m->texture_hashes[i] = qv_hash32_str(m->texture_names[i]);
    m->texture_ids[i] = t->texture;
    m->samplers[i] = t->sampler;
    if (t->texture) m->texture_resources[i] = qv_resource_request(t->texture, QV_RESOURCE_TEXTURE);
  }
  m->uniform_count = d->uniform_count;
  for (uint32_t i = 0; i < d->uniform_count; ++i) {
    copy_name(m->uniform_names[i], d->uniforms[i].name, fn);
    m->uniform_hashes[i] = qv_hash32_str(m->uniform_names[i]);
    memcpy(m->uniforms[i], d->uniforms[i].value, sizeof m->uniforms[i]);
  }
  m->attribute_count = d->attribute_count;
  for (uint32_t i = 0; i < d->attribute_count; ++i) {
    m->attribute_hashes[i] = qv_hash32_str(d->attributes[i].name);
    m->attribute_locations[i] = d->attributes[i].location;
  }
  m->name_count = d->name_count;
  for (uint32_t i = 0; i < d->name_count; ++i) m->name_hashes[i] = qv_hash32_str(d->names[i]);
  m->blend_mode = d->blend_mode;
  // Reduced to 0 or 1 because the pipeline key gives each depth flag one bit. A depth_test of 2
  // would shift to 32, which is the bit of depth_write.
  m->depth_test = d->depth_test ? 1 : 0;
  m->depth_write = d->depth_write ? 1 : 0;
  m->cull_mode = d->cull_mode;
  m->instance_kind = d->instance_kind;
  copy_name(m->label, d->label, fn);
  return handle;
}

void qv_material_destroy(qv_material_handle handle) {
  require_init("qv_material_destroy");
  if (!qv_pool_valid(&g_materials.pool, handle)) return;
  // Cleared before the slot is freed, so a pointer still held from qv_material_get reads a
  // material that is not ready and has no uniforms, until the slot is reused.
  g_materials.records[qv_pool_index(handle)] = qv_material{};
  qv_pool_free(&g_materials.pool, handle);
}

bool qv_material_valid(qv_material_handle handle) {
  return g_materials.initialized && qv_pool_valid(&g_materials.pool, handle);
}

// The pointer leads into the record array, which does not move before shutdown, so the mesh
// renderer can hold it across a chunk. Its contents follow later setters and refreshes.
const qv_material* qv_material_get(qv_material_handle handle) {
  if (!qv_material_valid(handle)) return nullptr;
  return &g_materials.records[qv_pool_index(handle)];
}

uint32_t qv_material_count(void) { return g_materials.initialized ? qv_pool_live_count(&g_materials.pool) : 0; }

// >>uniforms
void qv_material_set_uniform_hash(qv_material_handle handle, uint32_t name_hash, const float* value4) {
  const char* fn = "qv_material_set_uniform";
  qv_material* m = live(handle, fn);
  if (!value4) qv_fatal(fn, "value is null");
  // version does not move, since uniform values are not part of the pipeline key; a renderer picks
  // the new value up when it next binds the material.
  memcpy(m->uniforms[uniform_slot(m, name_hash, fn)], value4, 4 * sizeof(float));
}

void qv_material_set_uniform(qv_material_handle handle, const char* name, const float* value4) {
  qv_material_set_uniform_hash(handle, qv_hash32_str(name), value4);
}

void qv_material_set_uniform_component_hash(qv_material_handle handle, uint32_t name_hash, uint32_t component,
                                            float value) {
  const char* fn = "qv_material_set_uniform_component";
  qv_material* m = live(handle, fn);
  // A larger component would write outside the uniform's four floats.
  if (component > 3) qv_fatal(fn, "component must be 0 ... 3");
  m->uniforms[uniform_slot(m, name_hash, fn)][component] = value;
}

void qv_material_set_uniform_component(qv_material_handle handle, const char* name, uint32_t component, float value) {
  qv_material_set_uniform_component_hash(handle, qv_hash32_str(name), component, value);
}

// Answers false for a stale handle too, so it can be asked before a setter, which stops the
// process when the uniform is missing.
bool qv_material_has_uniform_hash(qv_material_handle handle, uint32_t name_hash) {
  const qv_material* m = qv_material_get(handle);
  if (!m) return false;
  for (uint32_t i = 0; i < m->uniform_count; ++i)
    if (m->uniform_hashes[i] == name_hash) return true;
  return false;
}

bool qv_material_has_uniform(qv_material_handle handle, const char* name) {
  return qv_material_has_uniform_hash(handle, qv_hash32_str(name));
}

// >>refresh
void qv_material_refresh_all(void) {
  require_init("qv_material_refresh_all");
  for (uint32_t i = 1; i <= g_materials.pool.capacity; ++i) {
    // Each slot's value is tested as a handle; slots that hold no live material fail the test and
    // are skipped.
    uint32_t handle = g_materials.pool.slots[i];
    if (!qv_pool_valid(&g_materials.pool, handle)) continue;
    qv_material* m = &g_materials.records[i];
    qv_shader vs = {qv_resource_value(m->vertex_shader_resource)};
    qv_shader fs = {qv_resource_value(m->fragment_shader_resource)};
    // A new record starts with both previous ids at 0. If both shaders resolve in one refresh,
    // version goes from 0 to 1; if the fragment shader follows a refresh later, it ends at 2. An
    // id that falls back to 0 counts as a change as well.
    if (vs.id != m->previous_vertex_shader.id || fs.id != m->previous_fragment_shader.id) {
      m->version++;
      m->previous_vertex_shader = vs;
      m->previous_fragment_shader = fs;
    }
    m->vertex_shader = vs;
    m->fragment_shader = fs;
    // Textures do not count: a material with an unresolved texture is still ready, and the mesh
    // renderer skips texture slots whose id is 0.
    m->ready = (vs.id != 0 && fs.id != 0) ? 1 : 0;
    for (uint32_t t = 0; t < m->texture_count; ++t) m->textures[t] = qv_texture{qv_resource_value(m->texture_resources[t])};
  }
}
