// Quorvane fonts: FONT pack resources (type 5) read in place, font objects
// that chain up to 8 of them as fallbacks, glyph lookup, kerning, metrics,
// text measurement with a cache, and the per-font GPU glyph cache that turns
// an outline into quadratic curves sorted into bands, stored in two textures
// (curves RGBA16F, bands RG16UI) for the outline text shader.
//
// Not here: drawing (text_renderer.h), layout and markup (engine/ui).
//
// Capacities: fonts from qv_font_init; per font the curve texture size, the
// glyph slots, 1 ... 16 bands and the measure-cache entries from its
// description; 8 resources per font; 256 curves per glyph; 256 font blobs
// activated at once.
//
// Error policy: a full pool, a failed measure-cache allocation, refused blobs
// (wrong magic or version) and chained resources whose metrics differ are
// logged with the tag "font" and answered with 0 / refusal; the curve texture
// filling up logs a warning and resets the cache. Contract violations
// (invalid descriptions, stale font handles, a ninth or duplicate resource, a
// second init) stop the program through qv_fatal. Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/gfx/gfx.h"
#include "engine/resource/resource.h"

enum {
  QV_RESOURCE_FONT = 5,
  QV_FONT_MAX_RESOURCES = 8,
  QV_FONT_MAX_BANDS = 16,
  QV_FONT_MAX_CURVES = 256,
  QV_FONT_MAX_PAYLOADS = 256,
  QV_FONT_MAX_MEASURE_ENTRIES = 32768,
  QV_FONT_BLOB_VERSION = 5,
  QV_FONT_HEADER_BYTES = 24,
  QV_FONT_GLYPH_RECORD_BYTES = 24,
};

#define QV_FONT_MISSING_CODEPOINT 0xFFFFFFFFu

// Checks a whole FONT blob as drawing it would read it (needs no GPU and no
// init): the header activation checks, the glyph table in ascending order,
// every kerning pair and every outline inside the blob, at most 256 curves a
// glyph. False with the first problem in `why` (tools: the pack check).
bool qv_font_check_blob(const uint8_t* blob, uint32_t size, char* why, size_t why_cap);


typedef uint32_t qv_font;  // 0 = none

typedef struct qv_font_desc {
  uint16_t curve_texture_width;
  uint16_t curve_texture_height;
  uint16_t glyph_slots;
  uint8_t bands;                 // 1 ... 16
  uint16_t measure_cache_size;   // 0 = none, else a power of two <= 32768
} qv_font_desc;

typedef struct qv_font_metrics {
  int16_t ascent;
  int16_t descent;  // negative below the baseline
  int16_t line_gap;
  int16_t units_per_em;
  int16_t line_height;  // ascent - descent + line gap
  int16_t underline_position;
  int16_t underline_thickness;
  int16_t strikeout_position;
  int16_t strikeout_thickness;
  bool valid;
} qv_font_metrics;

typedef struct qv_glyph_metrics {
  int16_t advance;
  int16_t x_min, y_min, x_max, y_max;
  bool found;
} qv_glyph_metrics;

// One cached glyph (font units); the renderer copies what it needs into
// its vertices.
typedef struct qv_glyph_entry {
  uint32_t codepoint;  // 0 = free, QV_FONT_MISSING_CODEPOINT = the box
  uint32_t curve_start;
  uint32_t vertical_curve_start;
  uint16_t curve_refs;
  uint16_t band_row;
  int16_t advance;
  int16_t x_min, y_min, x_max, y_max;
  uint8_t pinned;
  uint32_t last_used;
  int16_t weight;
  uint8_t resource_index;
} qv_glyph_entry;

typedef struct qv_font_cache_stats {
  uint32_t cached_glyphs;
  uint32_t glyph_slots;
  uint32_t curve_texels_used;
  uint32_t curve_texels_total;
  uint32_t band_texels_used;
  uint32_t band_texels_total;
} qv_font_cache_stats;

typedef struct qv_text_size {
  float width;
  float height;
} qv_text_size;

// >>lifecycle
// Allocates the pool and registers the activation of resource type 5.
void qv_font_init(uint16_t max_fonts);
void qv_font_shutdown(void);
bool qv_font_initialized(void);

// 0 after an error line when the pool is full or the measure cache cannot be
// allocated.
qv_font qv_font_create(const qv_font_desc* desc);
void qv_font_destroy(qv_font font);  // stale handles are ignored
bool qv_font_valid(qv_font font);
// Appends to the fallback chain; ready from the next qv_font_update.
void qv_font_add_resource(qv_font font, qv_resource_handle resource);

// Per frame, before any text is drawn or measured.
void qv_font_update(void);

// >>queries
qv_font_metrics qv_font_get_metrics(qv_font font);
qv_glyph_metrics qv_font_get_glyph_metrics(qv_font font, uint32_t codepoint);
int16_t qv_font_get_kerning(qv_font font, uint32_t left, uint32_t right);
// The cached glyph for (codepoint, weight key), caching it first; the
// missing-glyph box for absent code points; null when it cannot be cached.
const qv_glyph_entry* qv_font_get_glyph(qv_font font, uint32_t codepoint, int16_t weight_key);
// The cache's weight key of a weight in font units (weight in em × units per em).
int16_t qv_font_weight_key(float weight_units);

qv_text_size qv_font_measure(qv_font font, const char* text, size_t length, float size, float letter_spacing);
qv_text_size qv_font_measure_cstr(qv_font font, const char* text, float size, float letter_spacing);
void qv_font_clear_measure_cache(qv_font font);
void qv_font_clear_all_measure_caches(void);

// >>glyph cache accessors (for the text renderer)
qv_texture qv_font_curve_texture(qv_font font);
qv_texture qv_font_band_texture(qv_font font);
uint16_t qv_font_curve_texture_width(qv_font font);
uint8_t qv_font_band_count(qv_font font);
uint32_t qv_font_generation(qv_font font);
qv_font_cache_stats qv_font_get_cache_stats(qv_font font);

// Called before any full glyph-cache reset, so queued quads are drawn while
// the data they point to still exists. Null unregisters.
typedef void (*qv_font_flush_fn)(void);
void qv_font_set_flush_hook(qv_font_flush_fn hook);

// >>helpers shared with the renderer and tests
// Float to half precision by truncation (no rounding, no subnormals).
uint16_t qv_font_float_to_half(float value);
