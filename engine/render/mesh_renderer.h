// Quorvane instanced mesh renderer. It takes a list of draw items (entities
// with a transform, a mesh and a material), streams their world matrices and
// per-instance data into one instance buffer chunk by chunk, builds or reuses
// a pipeline per (mesh vertex layout, material) and issues one instanced draw
// per run of items with equal batch key.
//
// Instance layouts by the material's instance kind (locations 4-7): rows 0-2
// of the world matrix as FLOAT4 at 4, 5, 6; kind 1 adds the drawable's colour
// as UBYTE4N at 7, kind 2 its vec4 as FLOAT4 at 7. Location 7 reads
// (1, 1, 1, 1) where no buffer feeds it.
//
// Also here: the stable radix sort of draw items by their 64-bit key.
//
// Not here: building draw lists and their keys (the scene does that).
//
// Capacities: M instances per chunk and C cached pipelines from init.
//
// Error policy: allocation failures at init are logged ("mesh_renderer") and
// returned as 1. A mesh stream of an unknown type is logged and read as
// FLOAT4 (left out when that would read past the vertex). A pipeline the
// graphics layer cannot build is remembered and its runs draw nothing.
// Contract violations stop the process: submit before init, an item
// whose entity lacks a transform, mesh or material, a material that is not
// ready, a mesh that is not activated, a full pipeline cache, more than 16
// matched attributes. Main thread only; submit inside a graphics pass.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"

// 16 bytes: the renderer reads the entity and the batch key; the caller
// sorts by the key (material << 32 | mesh for opaque lists, depth for blended).
typedef struct qv_draw_item {
  uint64_t sort_key;
  qv_entity entity;
  uint32_t batch_key;
} qv_draw_item;

typedef struct qv_mesh_renderer_counters {
  uint32_t cached_pipelines;
  uint32_t draws;      // of the last submission
  uint32_t instances;  // of the last submission
} qv_mesh_renderer_counters;

enum { QV_MESH_RENDERER_OK = 0, QV_MESH_RENDERER_ERROR = 1 };

// Instance stride of an instance kind (48, 56, 64).
uint32_t qv_instance_stride(uint32_t instance_kind);

int qv_mesh_renderer_init(uint32_t batch_size, uint32_t cache_capacity);
void qv_mesh_renderer_shutdown(void);
// Shutdown and init with the same sizes (after a context restore).
int qv_mesh_renderer_restore(void);
void qv_mesh_renderer_submit(const qv_draw_item* items, uint32_t count);
qv_mesh_renderer_counters qv_mesh_renderer_stats(void);

// The vertex format a mesh stream maps to (logs an unmapped type).
uint32_t qv_mesh_stream_format(const qv_mesh_stream* stream);
// The vertex layout of a mesh for a material: one attribute per stream the
// material names, at the material's location and the stream's offset.
qv_vertex_layout qv_mesh_vertex_layout(const qv_mesh_info* mesh, const qv_material* material);
// Pipeline cache key of (mesh layout, material).
uint64_t qv_mesh_pipeline_key(uint32_t layout_hash, const qv_material* material);

// Stable LSD radix sort by sort_key, 8 passes of 8 bits, skipping passes in
// which every key has the same byte. `scratch` holds `count` items; the
// result is always in `items`.
void qv_sort_draw_items(qv_draw_item* items, uint32_t count, qv_draw_item* scratch);
