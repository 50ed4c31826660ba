// Quorvane material store: named shader pairs with up to four textures (and
// samplers), four vec4 uniforms, eight vertex-attribute names and fixed
// render state. Materials name their shaders and textures by pack resource
// id; qv_material_refresh_all re-resolves them through the resource registry
// every frame, so re-activated or replaced resources are picked up. The
// version of a material moves whenever a resolved shader changes, which tells
// the renderers to build a new pipeline.
//
// Not here: pipelines (the mesh and sprite renderers build and cache them),
// drawing.
//
// Capacities: max_materials from init (1 ... 65535); per material 4 textures,
// 4 uniforms, 8 attributes, 4 extra names; names up to 31 bytes.
//
// Error policy: a full store is logged ("material") and answered with 0.
// Contract violations (counts above the limits, an instance kind above 2, a
// bad blend or cull value, an over-long name, a uniform the material does not
// have, a stale handle where a live one is required, use before init) stop
// the process. Main thread only.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

enum {
  QV_MATERIAL_MAX_TEXTURES = 4,
  QV_MATERIAL_MAX_UNIFORMS = 4,
  QV_MATERIAL_MAX_ATTRIBUTES = 8,
  QV_MATERIAL_MAX_NAMES = 4,
  QV_MATERIAL_NAME_CAP = 32,  // 31 bytes and the terminator
};

// BLEND_ALPHA_KEEP blends the colour like BLEND_ALPHA and leaves the
// target's alpha as it was (the scene keeps an object class there).
enum { QV_MATERIAL_BLEND_OPAQUE = 0, QV_MATERIAL_BLEND_ALPHA = 1, QV_MATERIAL_BLEND_ALPHA_KEEP = 2 };

// Per-instance vertex layouts of the mesh renderer (locations 4-7).
enum {
  QV_INSTANCE_KIND_MATRIX = 0,        // 48 bytes: rows 0-2 of the world matrix
  QV_INSTANCE_KIND_MATRIX_RGBA8 = 1,  // 56 bytes: + UBYTE4N colour at location 7
  QV_INSTANCE_KIND_MATRIX_VEC4 = 2,   // 64 bytes: + FLOAT4 at location 7
};

// A material handle: pool index in the low 16 bits, generation above; 0 = none.
typedef uint32_t qv_material_handle;

// >>descriptor
typedef struct qv_material_texture_desc {
  const char* name;       // the sampler uniform
  uint64_t texture;       // resource id of a texture (type 2); 0 = none
  qv_sampler sampler;     // 0: the texture's own
} qv_material_texture_desc;

typedef struct qv_material_uniform_desc {
  const char* name;
  float value[4];
} qv_material_uniform_desc;

typedef struct qv_material_attribute_desc {
  const char* name;       // the mesh stream name it reads
  uint8_t location;
} qv_material_attribute_desc;

typedef struct qv_material_desc {
  uint64_t vertex_shader;    // resource ids (type 3)
  uint64_t fragment_shader;
  qv_material_texture_desc textures[QV_MATERIAL_MAX_TEXTURES];
  uint8_t texture_count;
  qv_material_uniform_desc uniforms[QV_MATERIAL_MAX_UNIFORMS];
  uint8_t uniform_count;
  qv_material_attribute_desc attributes[QV_MATERIAL_MAX_ATTRIBUTES];
  uint8_t attribute_count;
  const char* names[QV_MATERIAL_MAX_NAMES];  // stored hashed; free for callers
  uint8_t name_count;
  uint32_t blend_mode;  // QV_MATERIAL_BLEND_*
  uint8_t depth_test;
  uint8_t depth_write;
  uint32_t cull_mode;   // QV_CULL_*
  uint32_t instance_kind;
  const char* label;
} qv_material_desc;

// >>record
typedef struct qv_material {
  qv_shader vertex_shader;
  qv_shader fragment_shader;
  qv_texture textures[QV_MATERIAL_MAX_TEXTURES];
  uint32_t texture_hashes[QV_MATERIAL_MAX_TEXTURES];
  char texture_names[QV_MATERIAL_MAX_TEXTURES][QV_MATERIAL_NAME_CAP];
  qv_sampler samplers[QV_MATERIAL_MAX_TEXTURES];
  uint8_t texture_count;
  float uniforms[QV_MATERIAL_MAX_UNIFORMS][4];
  uint32_t uniform_hashes[QV_MATERIAL_MAX_UNIFORMS];
  char uniform_names[QV_MATERIAL_MAX_UNIFORMS][QV_MATERIAL_NAME_CAP];
  uint8_t uniform_count;
  uint32_t attribute_hashes[QV_MATERIAL_MAX_ATTRIBUTES];
  uint8_t attribute_locations[QV_MATERIAL_MAX_ATTRIBUTES];
  uint8_t attribute_count;
  uint32_t name_hashes[QV_MATERIAL_MAX_NAMES];
  uint8_t name_count;
  uint32_t blend_mode;
  uint8_t depth_test;
  uint8_t depth_write;
  uint32_t cull_mode;
  uint32_t instance_kind;
  uint32_t version;  // moves whenever a resolved shader handle changes
  uint8_t ready;     // both shaders resolved
  char label[QV_MATERIAL_NAME_CAP];
  uint64_t vertex_shader_id;
  uint64_t fragment_shader_id;
  uint64_t texture_ids[QV_MATERIAL_MAX_TEXTURES];
  qv_shader previous_vertex_shader;
  qv_shader previous_fragment_shader;
  // Registry handles of the ids above (0 for an absent texture).
  uint32_t vertex_shader_resource;
  uint32_t fragment_shader_resource;
  uint32_t texture_resources[QV_MATERIAL_MAX_TEXTURES];
} qv_material;

// >>lifecycle (the resource registry must be initialised first)
void qv_material_store_init(uint16_t max_materials);
void qv_material_store_shutdown(void);
bool qv_material_store_initialized(void);

// >>materials
qv_material_handle qv_material_create(const qv_material_desc* desc);
void qv_material_destroy(qv_material_handle handle);  // ignores 0 and stale handles
bool qv_material_valid(qv_material_handle handle);
const qv_material* qv_material_get(qv_material_handle handle);  // null for 0 and stale handles
uint32_t qv_material_count(void);  // live materials

// >>uniforms (the name must be one of the material's uniforms)
void qv_material_set_uniform(qv_material_handle handle, const char* name, const float* value4);
void qv_material_set_uniform_hash(qv_material_handle handle, uint32_t name_hash, const float* value4);
void qv_material_set_uniform_component(qv_material_handle handle, const char* name, uint32_t component, float value);
void qv_material_set_uniform_component_hash(qv_material_handle handle, uint32_t name_hash, uint32_t component,
                                            float value);
bool qv_material_has_uniform(qv_material_handle handle, const char* name);
bool qv_material_has_uniform_hash(qv_material_handle handle, uint32_t name_hash);

// Re-resolves every live material's shaders and textures; once per frame and
// after a context restore.
void qv_material_refresh_all(void);
