// What the component stores share: a sparse set, the registry entry, and the
// asserting and tolerant lookups. Private to engine/render.
#pragma once

#include <stdint.h>

#include "engine/render/entity.h"

struct RenderStore {
  bool initialized;
  const char* name;
  qv_sparse_set set;
  uint8_t registry;
};

// Allocates the sparse set (sized by the entity manager) and registers the
// store; init and move keep the store's data arrays in step with it.
void render_store_init(RenderStore* store, const char* name, uint16_t capacity, qv_sparse_init_fn init,
                       qv_sparse_move_fn move, const char* function);
void render_store_shutdown(RenderStore* store);
uint16_t render_store_add(RenderStore* store, qv_entity entity, const char* function);
bool render_store_has(const RenderStore* store, qv_entity entity);
void render_store_remove(RenderStore* store, qv_entity entity);
// The dense index of a component the entity must have.
uint16_t render_store_dense(const RenderStore* store, qv_entity entity, const char* function);
// The dense index, or QV_SPARSE_ABSENT for a stale entity or one without it.
uint16_t render_store_find(const RenderStore* store, qv_entity entity);

// >>tolerant lookups for the renderers (0 / null / white when absent)
const float* render_transform_world_or_null(qv_entity entity);
uint32_t render_mesh_or_zero(qv_entity entity);
uint32_t render_material_or_zero(qv_entity entity);
const float* render_drawable_vec4_or_null(qv_entity entity);
uint32_t render_drawable_rgba8_or_white(qv_entity entity);
