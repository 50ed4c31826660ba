// Quorvane component stores: "transform", "mesh", "material" and "drawable".
// Each is a sparse set (entity.h) with dense arrays of component data kept
// packed by swap-remove; lookups are O(1). Every store registers itself with
// the entity manager at init, so destroying an entity removes its components.
//
// Not here: drawing (mesh_renderer.h).
//
// Capacities: per store from its init (1 ... 65534 components).
//
// Error policy: all misuse is a contract violation and stops the process: a
// store used before init or initialised twice, adding an invalid entity, a
// double add, a full store, reading a component the entity does not have.
// has() answers false and remove() does nothing for stale handles. Main thread
// only; the entity manager must be initialised first and shut down last.
#pragma once

#include <stdint.h>

#include "engine/render/entity.h"

// >>all four
void qv_render_stores_init(uint16_t capacity);
void qv_render_stores_shutdown(void);

// >>transform ("transform"): position (0, 0, 0), rotation quaternion x, y, z,
// w (0, 0, 0, 1), scale (1, 1, 1), world matrix (identity, column-major),
// dirty (1). Setters mark the transform dirty; qv_transform_update_all
// rebuilds world = translation x rotation x scale for every dirty one.
void qv_transforms_init(uint16_t capacity);
void qv_transforms_shutdown(void);
void qv_transform_add(qv_entity entity);
bool qv_transform_has(qv_entity entity);
void qv_transform_remove(qv_entity entity);
const float* qv_transform_position(qv_entity entity);  // 3 floats
const float* qv_transform_rotation(qv_entity entity);  // 4 floats
const float* qv_transform_scale(qv_entity entity);     // 3 floats
void qv_transform_set_position(qv_entity entity, float x, float y, float z);
void qv_transform_set_scale(qv_entity entity, float x, float y, float z);
// Normalised on the way in; a zero (or non-finite) quaternion becomes identity.
void qv_transform_set_rotation(qv_entity entity, float x, float y, float z, float w);
const float* qv_transform_world(qv_entity entity);  // 16 floats
bool qv_transform_dirty(qv_entity entity);
void qv_transform_update_all(void);

typedef struct qv_transform_view {
  uint32_t count;
  const uint16_t* entities;  // entity indices (qv_entity_from_index gives the handles)
  const float* matrices;     // 16 floats per component, in the same order
} qv_transform_view;
qv_transform_view qv_transform_dense(void);

// >>mesh ("mesh"): the mesh handle (qv_mesh id), 0 by default.
void qv_mesh_components_init(uint16_t capacity);
void qv_mesh_components_shutdown(void);
void qv_mesh_component_add(qv_entity entity);
bool qv_mesh_component_has(qv_entity entity);
void qv_mesh_component_remove(qv_entity entity);
uint32_t* qv_mesh_component_ref(qv_entity entity);

// >>material ("material"): the material handle, 0 by default.
void qv_material_components_init(uint16_t capacity);
void qv_material_components_shutdown(void);
void qv_material_component_add(qv_entity entity);
bool qv_material_component_has(qv_entity entity);
void qv_material_component_remove(qv_entity entity);
uint32_t* qv_material_component_ref(qv_entity entity);

// >>drawable ("drawable"): the layer word (0; for the caller), visible (1),
// a colour / parameter vec4 (1, 1, 1, 1) and its RGBA8 packing (0xFFFFFFFF).
void qv_drawables_init(uint16_t capacity);
void qv_drawables_shutdown(void);
void qv_drawable_add(qv_entity entity);
bool qv_drawable_has(qv_entity entity);
void qv_drawable_remove(qv_entity entity);
uint32_t* qv_drawable_layer(qv_entity entity);
uint8_t* qv_drawable_visible(qv_entity entity);
const float* qv_drawable_vec4(qv_entity entity);  // 4 floats
uint32_t qv_drawable_rgba8(qv_entity entity);
// Stores the vec4 and packs each component as clamp(round(255 v), 0, 255).
void qv_drawable_set_color(qv_entity entity, float r, float g, float b, float a);
void qv_drawable_set_alpha(qv_entity entity, float a);
