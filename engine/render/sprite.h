// Quorvane sprites: the "sprite" component store (an atlas region attached
// to an entity, resolved by region id) and the sprite renderer, which batches
// region meshes, nine-slices and quads into one dynamic vertex and one index
// buffer per flush, one batch per material (and page texture).
//
// Sprite vertex (20 bytes + extras): location 0 FLOAT3 position, location 3
// USHORT2N uv at 12, location 2 UBYTE4N colour at 16, then one FLOAT4 per
// attribute the material declares at another location (the extras, set with
// qv_sprite_renderer_set_extra).
//
// Not here: atlases themselves (atlas.h), projection (the material's shaders
// and uniforms decide how positions map to the screen).
//
// Capacities: from qv_sprite_renderer_desc (0 = default): 16 cached pipelines
// (1 ... 64), 16384 vertices (at most 65536), 36864 indices and 4096 quads per
// flush (16 ... the vertex maximum); 256 batches per flush.
//
// Error policy: a staging allocation failure is logged ("sprite_renderer")
// and init returns 1. Drawing an unresolved atlas or region draws nothing.
// Contract violations stop: drawing before init or outside a begun batch, a
// material that repeats location 0, 2 or 3, a region set by index that has
// no vertices, a nine-slice inset that scales outside 0 ... 65535.
#pragma once

#include <stdint.h>

#include "engine/render/atlas.h"
#include "engine/render/entity.h"
#include "engine/render/material.h"

// >>sprite store ("sprite")
enum {
  QV_SPRITE_FLAG_PAIR_SET = 4,  // the pair was set explicitly
  QV_SPRITE_FLAG_RESOLVED = 8,  // the region is resolved
};

void qv_sprites_init(uint16_t capacity);
void qv_sprites_shutdown(void);
void qv_sprite_add(qv_entity entity);
bool qv_sprite_has(qv_entity entity);
void qv_sprite_remove(qv_entity entity);
// By index: the atlas must be active and the region must have vertices.
void qv_sprite_set(qv_entity entity, uint32_t atlas, uint32_t region_index);
// By id: resolved by qv_sprite_refresh_all once the atlas has the region.
void qv_sprite_set_by_id(qv_entity entity, uint32_t atlas, uint64_t region_id);
const float* qv_sprite_pair(qv_entity entity);  // 2 floats
void qv_sprite_set_pair(qv_entity entity, float a, float b);
float qv_sprite_value(qv_entity entity);
void qv_sprite_set_value(qv_entity entity, float value);
uint32_t qv_sprite_flags(qv_entity entity);
uint32_t qv_sprite_region_index(qv_entity entity);
// Null while the sprite is unresolved (or its atlas changed since the last
// refresh).
const qv_atlas_draw_info* qv_sprite_draw_info(qv_entity entity);
// Re-resolves sprites when the registry's activation counter moved or a
// sprite changed; once per frame.
void qv_sprite_refresh_all(void);

// >>sprite renderer
typedef struct qv_sprite_renderer_desc {
  uint32_t pipeline_cache_size;
  uint32_t max_vertices;
  uint32_t max_indices;
  uint32_t max_quads;
} qv_sprite_renderer_desc;

enum { QV_SPRITE_RENDERER_OK = 0, QV_SPRITE_RENDERER_ERROR = 1, QV_SPRITE_MAX_BATCHES = 256 };

int qv_sprite_renderer_init(const qv_sprite_renderer_desc* desc);  // null: all defaults
int qv_sprite_renderer_restore(void);
void qv_sprite_renderer_shutdown(void);
bool qv_sprite_renderer_initialized(void);
// Starts a batch for a material (flushing when the material changes or 256
// batches are open). The material's textures fill the batch's slots; a
// region's page goes to slot 0.
void qv_sprite_renderer_begin(qv_material_handle material);
// A region at (x, y) scaled per axis; colour RGBA8 (red lowest).
void qv_sprite_renderer_draw_region(const qv_atlas* atlas, uint32_t region_index, float x, float y, float scale_x,
                                    float scale_y, uint32_t color, float depth);
// A region stretched over (x, y, width, height) in world units keeping its
// nine-slice borders at inset_scale x their pixel size; regions with a flag
// byte or offsets are drawn plain, stretched to the rectangle.
void qv_sprite_renderer_draw_nine_slice(const qv_atlas* atlas, uint32_t region_index, float x, float y, float width,
                                        float height, float inset_scale, uint32_t color, float depth);
// The same with every vertex then mapped by the affine `m` (x' = m[0] x +
// m[2] y + m[4], y' = m[1] x + m[3] y + m[5]): a sprite turned, sheared or
// mirrored with what it is drawn in.
void qv_sprite_renderer_draw_nine_slice_mapped(const qv_atlas* atlas, uint32_t region_index, float x, float y,
                                               float width, float height, float inset_scale, uint32_t color,
                                               float depth, const float m[6]);
// A quad from (x0, y0) to (x1, y1) with uv (0 ... 1) corners.
void qv_sprite_renderer_draw_quad(float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                                  uint32_t color, float depth);
// Binds a texture to a slot of the open batch (a new batch when it differs).
void qv_sprite_renderer_set_texture(uint32_t slot, qv_texture texture);
// The value of extra attribute `index` (declaration order) for the vertices
// that follow.
void qv_sprite_renderer_set_extra(uint32_t index, const float* value4);
// Uploads the staged vertices and indices once and draws every batch.
void qv_sprite_renderer_flush(void);

typedef struct qv_sprite_renderer_counters {
  uint32_t flushes;
  uint32_t draws;  // of the last flush
  uint32_t cached_pipelines;
} qv_sprite_renderer_counters;
qv_sprite_renderer_counters qv_sprite_renderer_stats(void);
