// Private to engine/text: the font pool's records, the FONT blob reader and
// the glyph cache's entry points.
#pragma once

#include "engine/gfx/pool.h"
#include "engine/text/font.h"

// >>blob reader (bounds-checked; blobs come from packs)
typedef struct font_blob {
  const uint8_t* data;
  uint32_t size;
  uint16_t glyph_count;
} font_blob;

typedef struct font_glyph_record {
  uint32_t codepoint;
  uint32_t data_offset;
  int16_t advance;
  int16_t x_min, y_min, x_max, y_max;
  uint16_t curve_count;
  uint16_t kerning_count;
} font_glyph_record;

enum {
  FONT_MAX_OUTLINE_POINTS = 4096,
  FONT_MAX_OUTLINE_CONTOURS = 512,
};

typedef struct font_point {
  float x, y;
  bool on;
} font_point;

// Contours as runs of points; contour_end[i] is one past its last point.
typedef struct font_outline {
  font_point points[FONT_MAX_OUTLINE_POINTS];
  uint16_t contour_end[FONT_MAX_OUTLINE_CONTOURS];
  uint32_t point_count;
  uint32_t contour_count;
} font_outline;

typedef struct font_curve {
  float x0, y0, x1, y1, x2, y2;
} font_curve;

int16_t font_rd16s(const uint8_t* p);
uint16_t font_rd16(const uint8_t* p);
uint32_t font_rd32(const uint8_t* p);
bool font_blob_view(const uint8_t* data, uint32_t size, font_blob* out);
font_glyph_record font_blob_glyph(const font_blob* blob, uint32_t index);
// Binary search; -1 when absent.
int32_t font_blob_find(const font_blob* blob, uint32_t codepoint);
// The kerning adjustment of (left index, right index), 0 without a pair.
bool font_blob_kerning(const font_blob* blob, uint32_t left_index, uint32_t right_index, int16_t* adjustment);
// Decodes the outline of a glyph; false for data that runs out of the blob
// or exceeds the scratch limits.
bool font_blob_outline(const font_blob* blob, const font_glyph_record* glyph, font_outline* out);

// Quadratic curves of an outline (at most `cap`); returns the count.
uint32_t font_outline_curves(const font_outline* outline, font_curve* curves, uint32_t cap);
// Moves the contours by `distance` font units so that positive values
// thicken the ink; contours that vanish are dropped.
void font_outline_offset(font_outline* outline, float distance);

// >>pool records
typedef struct font_resource {
  qv_resource_handle handle;
  bool ready;
  bool refused;  // metrics differ from the font's (reported once)
  // The blob the lookup tables and cached glyphs were built from: a pack of
  // higher priority may bring another one under the same resource.
  const uint8_t* blob;
  uint32_t blob_size;
} font_resource;

typedef struct font_measure_entry {
  uint64_t key;
  uint32_t size_bits;
  float width, height;
  uint8_t used;
} font_measure_entry;

typedef struct font_record {
  bool live;
  qv_font_metrics metrics;
  font_resource resources[QV_FONT_MAX_RESOURCES];
  uint8_t resource_count;
  uint8_t ready_mask;
  qv_texture curve_texture;
  qv_texture band_texture;
  uint16_t curve_width, curve_height;
  uint16_t glyph_slots;
  uint8_t bands;
  qv_glyph_entry* entries;
  uint16_t* free_slots;
  uint32_t free_top;
  uint16_t* buckets;
  uint32_t bucket_count;
  uint16_t cached_glyphs;
  uint32_t curve_texels_used;
  bool missing_present;
  uint32_t generation;
  uint16_t ascii_glyph[128];
  uint8_t ascii_resource[128];
  bool has_kerning;
  font_measure_entry* measure;
  uint32_t measure_size;
} font_record;

typedef struct font_state {
  bool initialized;
  qv_pool pool;
  font_record* fonts;  // indexed by pool index (1 ... max)
  uint16_t max_fonts;
  uint32_t frame;
  uint32_t last_resource_generation;
  bool resources_added;
  bool first_update_done;
  qv_font_flush_fn flush_hook;
} font_state;

extern font_state g_font;

// The record of a live handle; aborts naming `fn` otherwise.
font_record* font_get(qv_font font, const char* fn);
// The blob of the font's i-th resource while it is ready, else false.
bool font_resource_blob(const font_record* f, uint32_t index, font_blob* out);
// Resource index and glyph index of a code point, false when no ready
// resource has it.
bool font_find_glyph(const font_record* f, uint32_t codepoint, uint32_t* resource, uint32_t* glyph);

// >>glyph cache
bool font_cache_create(font_record* f);
void font_cache_destroy(font_record* f);
void font_cache_recreate_textures(font_record* f);
// Calls the flush hook, then empties the cache (new generation).
void font_cache_reset(font_record* f);
