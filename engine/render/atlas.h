// Quorvane texture atlases: pack resources of type 6 ("ATLS" blobs) listing
// regions, each a small triangle mesh in pixel units over one of up to eight
// page textures. The runtime object keeps the regions in a hash table by
// 64-bit id and their vertices in world units (pixels x 1 / pixels_per_unit).
// Re-activation merges the new blob into the existing object, so region
// indices held by sprites stay valid; a region the new blob lacks stays as an
// empty slot (with a warning).
//
// How it meets the registry: activation validates the blob; the resolve hook
// creates or merges the atlas object kept in the handle's user slot; the
// changed hook runs the post-activation step (page textures, pixels per unit,
// world positions). Page textures are looked up through their resource
// handles when asked for, so textures that activate later (or again after a
// context restore) are picked up.
//
// Not here: drawing (sprite.h).
//
// Capacities: 8 pages per atlas, 65535 regions, 64 atlas objects.
//
// Error policy: blobs that fail validation (another magic or version, too
// many pages, tables out of bounds, bad regions or indices) are refused: the
// registry keeps the entry failed and the reason is logged ("atlas"). A bad
// "pixels_per_unit" record is logged and the default 1 used. Main thread only.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

enum {
  QV_RESOURCE_ATLAS = 6,
  QV_ATLAS_BLOB_VERSION = 7,
  QV_ATLAS_HEADER_BYTES = 28,
  QV_ATLAS_REGION_BYTES = 48,
  QV_ATLAS_MAX_PAGES = 8,
  QV_ATLAS_MAX_OBJECTS = 64,
  QV_ATLAS_NO_REGION = 0xFFFFFFFFu,
};

typedef struct qv_atlas_region {
  uint64_t id;
  uint32_t first_vertex;
  uint32_t first_index;
  float pair[2];  // the default pair for sprites without their own
  uint16_t width;
  uint16_t height;
  int16_t offset_x;
  int16_t offset_y;
  uint8_t vertex_count;
  uint8_t index_count;
  uint8_t page;
  uint8_t flag;   // non-zero: never drawn as nine-slice
  uint8_t extra;
  uint8_t zero;
  uint16_t insets[4];  // nine-slice left, top, right, bottom in pixels
} qv_atlas_region;

typedef struct qv_atlas_vertex {
  int16_t x, y;    // pixels relative to the region origin
  uint16_t u, v;   // 0 ... 65535
} qv_atlas_vertex;

typedef struct qv_atlas_hash_entry {
  uint64_t id;
  uint32_t index_plus_one;  // 0: empty
} qv_atlas_hash_entry;

typedef struct qv_atlas {
  qv_atlas_region* regions;
  uint32_t region_count, region_capacity;
  qv_atlas_vertex* vertices;
  uint32_t vertex_count, vertex_capacity;
  uint16_t* indices;
  uint32_t index_count, index_capacity;
  qv_atlas_hash_entry* hash;
  uint32_t hash_capacity;
  uint64_t page_ids[QV_ATLAS_MAX_PAGES];
  uint32_t page_resources[QV_ATLAS_MAX_PAGES];  // registry handles of the pages
  uint8_t page_count;
  float* world;  // two floats per vertex
  float units_per_pixel;
  uint32_t generation;  // advances after every merge, never 0
} qv_atlas;

// What a sprite needs to draw one region.
typedef struct qv_atlas_draw_info {
  const qv_atlas_region* region;
  const float* world;                  // the region's first vertex, two floats each
  const qv_atlas_vertex* vertices;     // the region's first pixel vertex
  const uint16_t* indices;             // relative to the region's first vertex
  qv_texture page;
  float units_per_pixel;
} qv_atlas_draw_info;

// >>registry glue (the resource registry must be initialised)
// Sets the type 6 activation pair, hooks and changed callback.
void qv_atlas_init(void);
// Frees every atlas object; after qv_resource_shutdown.
void qv_atlas_shutdown(void);

// >>blob checks and merge (also used by the tests and the pack tool checks)
// False after logging the reason.
bool qv_atlas_validate(const uint8_t* blob, uint32_t length);
// Validates, then creates (an empty atlas) or merges the blob into `atlas`.
bool qv_atlas_merge(qv_atlas* atlas, const uint8_t* blob, uint32_t length);
// Page handles and world positions; `resource` supplies "pixels_per_unit".
void qv_atlas_post_activate(qv_atlas* atlas, uint32_t resource);
void qv_atlas_free(qv_atlas* atlas);

// >>queries by registry handle (null / 0 while the resource is not active)
const qv_atlas* qv_atlas_get(uint32_t resource);
uint32_t qv_atlas_region_count(const qv_atlas* atlas);
uint32_t qv_atlas_vertex_count(const qv_atlas* atlas);
uint32_t qv_atlas_page_count(const qv_atlas* atlas);
qv_texture qv_atlas_page_texture(const qv_atlas* atlas, uint32_t page);
const qv_atlas_region* qv_atlas_region_at(const qv_atlas* atlas, uint32_t index);
uint32_t qv_atlas_find_region(const qv_atlas* atlas, uint64_t id);  // QV_ATLAS_NO_REGION when absent
float qv_atlas_pixels_per_unit(const qv_atlas* atlas);
float qv_atlas_units_per_pixel(const qv_atlas* atlas);
bool qv_atlas_region_draw_info(const qv_atlas* atlas, uint32_t index, qv_atlas_draw_info* out);
