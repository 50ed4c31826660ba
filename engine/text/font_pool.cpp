// The font pool: activation of FONT resources, font objects with their
// fallback chains, the per-frame update (readiness, metrics, ASCII map,
// context restore) and the accessors the renderer uses.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/text/font_internal.h"

// Holds the font objects in g_font and tracks which FONT blobs each font can read. Activation
// stores a blob's pointer in g_payloads; a font's chain holds only resource handles, resolved
// through payload_of at each use. qv_font_init must run first, and qv_font_update then decides
// which chained resources are ready, picks the font's metrics and rebuilds its lookup tables.
// Readiness and metrics change only in that update.
font_state g_font;

// >>activation
// The payload of an activated FONT resource is the blob where the pack
// holds it: nothing is copied. The value handed to the registry is the
// payload slot + 1.
namespace {

// A null blob marks the slot as free.
struct font_payload {
  const uint8_t* blob;
  uint32_t size;
};

font_payload g_payloads[QV_FONT_MAX_PAYLOADS];

const char* const kTag = "font";

uint32_t activate_font(const uint8_t* blob, uint32_t size) {
  font_blob view;
  if (!font_blob_view(blob, size, &view)) {
    qv_log(QV_LOG_ERROR, kTag, "font blob refused: not a FONT version %d blob (%u bytes)", QV_FONT_BLOB_VERSION,
           size);
    return 0;
  }
  for (uint32_t i = 0; i < QV_FONT_MAX_PAYLOADS; ++i) {
    // The first free slot is taken, and returning i + 1 leaves 0 to mean refusal.
    if (!g_payloads[i].blob) {
      g_payloads[i] = {blob, size};
      return i + 1;
    }
  }
  qv_log(QV_LOG_ERROR, kTag, "font blob refused: %d font resources are active already", QV_FONT_MAX_PAYLOADS);
  return 0;
}

void deactivate_font(uint32_t value) {
  // Fonts still chaining the handle then fail in payload_of, since font_blob_view refuses a null
  // pointer.
  if (value >= 1 && value <= QV_FONT_MAX_PAYLOADS) g_payloads[value - 1] = {nullptr, 0};
}

bool payload_of(qv_resource_handle handle, font_blob* out) {
  uint32_t value = qv_resource_value(handle);
  if (value < 1 || value > QV_FONT_MAX_PAYLOADS) return false;
  const font_payload* p = &g_payloads[value - 1];
  return font_blob_view(p->blob, p->size, out);
}

qv_font_metrics metrics_of(const font_blob* b) {
  const uint8_t* h = b->data;
  qv_font_metrics m = {};
  // Read unsigned and then cast, so 0x8000 and above turn negative and m.valid becomes false.
  m.units_per_em = (int16_t)font_rd16(h + 8);
  m.ascent = font_rd16s(h + 10);
  m.descent = font_rd16s(h + 12);
  m.line_gap = font_rd16s(h + 14);
  m.underline_position = font_rd16s(h + 16);
  m.underline_thickness = font_rd16s(h + 18);
  m.strikeout_position = font_rd16s(h + 20);
  m.strikeout_thickness = font_rd16s(h + 22);
  // A negative descent adds to the height: 800, -200 and a gap of 90 give 1090.
  m.line_height = (int16_t)(m.ascent - m.descent + m.line_gap);
  m.valid = m.units_per_em > 0;
  return m;
}

// Underline and strikeout fields are left out: resources may differ there, and the font uses the
// values of the one that set its metrics.
bool same_metrics(const qv_font_metrics& a, const qv_font_metrics& b) {
  return a.units_per_em == b.units_per_em && a.ascent == b.ascent && a.descent == b.descent &&
         a.line_gap == b.line_gap;
}

void check_desc(const qv_font_desc* d) {
  const char* fn = "qv_font_create";
  if (!d) qv_fatal(fn, "null description");
  if (d->curve_texture_width == 0 || d->curve_texture_height == 0) qv_fatal(fn, "curve texture size must be > 0");
  if (d->glyph_slots == 0) qv_fatal(fn, "glyph_slots must be > 0");
  if (d->bands < 1 || d->bands > QV_FONT_MAX_BANDS) qv_fatal(fn, "bands must be 1 ... 16");
  uint32_t m = d->measure_cache_size;
  // A power of two shares no bit with the number below it: 256 & 255 is 0, but 12 & 11 is 8.
  if (m != 0 && (m & (m - 1)) != 0) qv_fatal(fn, "measure_cache_size must be 0 or a power of two");
}

// Reads through font_resource_blob, so the ready flags must be set before this runs. Cached sizes
// are dropped too, as they came from the old set of glyphs.
void rebuild_lookup_tables(font_record* f) {
  for (int c = 0; c < 128; ++c) {
    f->ascii_glyph[c] = 0xFFFF;
    f->ascii_resource[c] = 0;
  }
  f->has_kerning = false;
  for (uint32_t r = 0; r < f->resource_count; ++r) {
    font_blob b;
    if (!font_resource_blob(f, r, &b)) continue;
    for (uint32_t i = 0; i < b.glyph_count; ++i) {
      font_glyph_record g = font_blob_glyph(&b, i);
      if (g.kerning_count) f->has_kerning = true;
      // Filling only empty entries keeps the chain order: the earliest ready resource owns the
      // character. 0xFFFF can mean empty because glyph indices stop at 65534.
      if (g.codepoint < 128 && f->ascii_glyph[g.codepoint] == 0xFFFF) {
        f->ascii_glyph[g.codepoint] = (uint16_t)i;
        f->ascii_resource[g.codepoint] = (uint8_t)r;
      }
    }
  }
  if (f->measure) memset(f->measure, 0, sizeof(font_measure_entry) * f->measure_size);
}

// Readiness and metrics of one font after the registry changed.
void refresh_font(font_record* f) {
  uint8_t mask = 0;
  int first = -1;
  qv_font_metrics first_metrics = {};
  bool replaced = false;  // a resource now reads from another blob
  for (uint32_t r = 0; r < f->resource_count; ++r) {
    font_resource* res = &f->resources[r];
    font_blob b;
    res->ready = false;
    if (!payload_of(res->handle, &b)) {
      res->refused = false;
      res->blob = nullptr;
      res->blob_size = 0;
      continue;
    }
    if (res->blob && (res->blob != b.data || res->blob_size != b.size)) replaced = true;
    res->blob = b.data;
    res->blob_size = b.size;
    qv_font_metrics m = metrics_of(&b);
    if (first < 0) {
      first = (int)r;
      first_metrics = m;
    } else if (!same_metrics(m, first_metrics)) {
      if (!res->refused)
        qv_log(QV_LOG_ERROR, kTag,
               "font resource %u refused: metrics differ from the font's first resource "
               "(units per em %d, ascent %d, descent %d, line gap %d; expected %d, %d, %d, %d)",
               r, m.units_per_em, m.ascent, m.descent, m.line_gap, first_metrics.units_per_em, first_metrics.ascent,
               first_metrics.descent, first_metrics.line_gap);
      res->refused = true;
      continue;
    }
    res->refused = false;
    res->ready = true;
    mask |= (uint8_t)(1u << r);
  }
  bool take = false;
  if (first < 0) {
    if (f->metrics.valid) {
      // Every resource went away: the cached glyphs name blobs that are gone.
      font_cache_reset(f);
      f->metrics = {};
    }
  } else if (!f->metrics.valid) {
    take = true;
  } else if (!same_metrics(first_metrics, f->metrics) || replaced) {
    // Cached glyphs, the ASCII map and measurements name the old blobs.
    font_cache_reset(f);
    take = true;
  }
  if (take) f->metrics = first_metrics;
  if (take || mask != f->ready_mask) rebuild_lookup_tables(f);
  f->ready_mask = mask;
}

}  // namespace

// >>lifecycle
void qv_font_init(uint16_t max_fonts) {
  if (g_font.initialized) qv_fatal("qv_font_init", "called twice");
  if (max_fonts == 0) qv_fatal("qv_font_init", "max_fonts must be > 0");
  g_font = {};
  if (!qv_pool_init(&g_font.pool, max_fonts)) qv_fatal("qv_font_init", "pool allocation failed");
  // Pool indices start at 1, hence the extra record. Zeroed memory leaves the records not live.
  g_font.fonts = (font_record*)calloc((size_t)max_fonts + 1, sizeof(font_record));
  if (!g_font.fonts) qv_fatal("qv_font_init", "pool allocation failed");
  g_font.max_fonts = max_fonts;
  memset(g_payloads, 0, sizeof g_payloads);
  qv_resource_set_type_callbacks(QV_RESOURCE_FONT, activate_font, deactivate_font);
  // A font reads its blob in place: the pack keeps it while a font uses it.
  qv_resource_set_type_flags(QV_RESOURCE_FONT, QV_RESOURCE_FLAG_PIN_BLOB);
  g_font.initialized = true;
}

void qv_font_shutdown(void) {
  if (!g_font.initialized) return;
  for (uint32_t i = 1; i <= g_font.max_fonts; ++i) {
    font_record* f = &g_font.fonts[i];
    if (!f->live) continue;
    font_cache_destroy(f);
    free(f->measure);
  }
  free(g_font.fonts);
  qv_pool_destroy(&g_font.pool);
  // Also clears the flush hook, as qv_font_init does, so the hook must be set again after each
  // init.
  g_font = {};
}

bool qv_font_initialized(void) { return g_font.initialized; }

font_record* font_get(qv_font font, const char* fn) {
  if (!g_font.initialized) qv_fatal(fn, "fonts are not initialised");
  if (!qv_pool_valid(&g_font.pool, font)) qv_fatal(fn, "invalid font handle");
  return &g_font.fonts[qv_pool_index(font)];
}

// Returns 0 when the pool is full or the measure table cannot be allocated; a bad description or a
// failed glyph cache is fatal. The new font has no valid metrics, and measures as 0 by 0, until a
// resource is added and qv_font_update finds it.
qv_font qv_font_create(const qv_font_desc* desc) {
  if (!g_font.initialized) qv_fatal("qv_font_create", "fonts are not initialised");
  check_desc(desc);
  uint32_t handle = qv_pool_alloc(&g_font.pool);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "font pool full -- increase max_fonts");
    return 0;
  }
  font_record* f = &g_font.fonts[qv_pool_index(handle)];
  *f = {};
  if (desc->measure_cache_size) {
    f->measure = (font_measure_entry*)calloc(desc->measure_cache_size, sizeof(font_measure_entry));
    if (!f->measure) {
      qv_log(QV_LOG_ERROR, kTag, "font measure_cache allocation failed (size=%u, bytes=%zu)",
             (unsigned)desc->measure_cache_size, (size_t)desc->measure_cache_size * 21);
      qv_pool_free(&g_font.pool, handle);
      return 0;
    }
    f->measure_size = desc->measure_cache_size;
  }
  f->curve_width = desc->curve_texture_width;
  f->curve_height = desc->curve_texture_height;
  f->glyph_slots = desc->glyph_slots;
  f->bands = desc->bands;
  // The sizes are stored first because the cache gets nothing but the record.
  if (!font_cache_create(f)) qv_fatal("qv_font_create", "glyph cache allocation failed");
  // 0 is a real glyph index, so the zeroed map has to be marked empty explicitly.
  for (int c = 0; c < 128; ++c) f->ascii_glyph[c] = 0xFFFF;
  f->live = true;
  return handle;
}

void qv_font_destroy(qv_font font) {
  // An invalid handle is ignored here, where font_get would abort.
  if (!g_font.initialized || !qv_pool_valid(&g_font.pool, font)) return;
  font_record* f = &g_font.fonts[qv_pool_index(font)];
  font_cache_destroy(f);
  free(f->measure);
  *f = {};
  qv_pool_free(&g_font.pool, font);
}

bool qv_font_valid(qv_font font) { return g_font.initialized && qv_pool_valid(&g_font.pool, font); }

void qv_font_add_resource(qv_font font, qv_resource_handle resource) {
  const char* fn = "qv_font_add_resource";
  font_record* f = font_get(font, fn);
  if (f->resource_count >= QV_FONT_MAX_RESOURCES) qv_fatal(fn, "a font chains at most 8 resources");
  for (uint32_t i = 0; i < f->resource_count; ++i)
    if (f->resources[i].handle == resource) qv_fatal(fn, "resource already in the font's chain");
  f->resources[f->resource_count++] = {resource, false, false, nullptr, 0};
  g_font.resources_added = true;
}

// >>update
void qv_font_update(void) {
  if (!g_font.initialized) qv_fatal("qv_font_update", "fonts are not initialised");
  // Runs before the early return below, because textures must be recreated after a restore even
  // when no resource changed.
  if (qv_gfx_restored_this_frame()) {
    for (uint32_t i = 1; i <= g_font.max_fonts; ++i) {
      font_record* f = &g_font.fonts[i];
      if (!f->live) continue;
      font_cache_recreate_textures(f);
      font_cache_reset(f);
    }
  }
  g_font.frame++;
  uint32_t generation = qv_resource_activation_counter();
  // Readiness is recomputed only after a change in the counter or a new chain entry.
  // first_update_done covers the first call, when the counter may equal the zero in g_font.
  if (g_font.first_update_done && generation == g_font.last_resource_generation && !g_font.resources_added) return;
  g_font.first_update_done = true;
  g_font.last_resource_generation = generation;
  g_font.resources_added = false;
  for (uint32_t i = 1; i <= g_font.max_fonts; ++i)
    if (g_font.fonts[i].live) refresh_font(&g_font.fonts[i]);
}

// A refused resource still has a payload, so the ready flag is what hides it from lookups.
bool font_resource_blob(const font_record* f, uint32_t index, font_blob* out) {
  if (index >= f->resource_count || !f->resources[index].ready) return false;
  return payload_of(f->resources[index].handle, out);
}

// >>accessors
qv_font_metrics qv_font_get_metrics(qv_font font) { return font_get(font, "qv_font_get_metrics")->metrics; }
qv_texture qv_font_curve_texture(qv_font font) { return font_get(font, "qv_font_curve_texture")->curve_texture; }
qv_texture qv_font_band_texture(qv_font font) { return font_get(font, "qv_font_band_texture")->band_texture; }
uint16_t qv_font_curve_texture_width(qv_font font) { return font_get(font, "qv_font_curve_texture_width")->curve_width; }
uint8_t qv_font_band_count(qv_font font) { return font_get(font, "qv_font_band_count")->bands; }
uint32_t qv_font_generation(qv_font font) { return font_get(font, "qv_font_generation")->generation; }

qv_font_cache_stats qv_font_get_cache_stats(qv_font font) {
  const font_record* f = font_get(font, "qv_font_get_cache_stats");
  qv_font_cache_stats s;
  s.cached_glyphs = f->cached_glyphs;
  s.glyph_slots = f->glyph_slots;
  s.curve_texels_used = f->curve_texels_used;
  s.curve_texels_total = (uint32_t)f->curve_width * f->curve_height;
  // Two sets of bands per cached glyph: 10 glyphs with 8 bands use 160 texels.
  s.band_texels_used = (uint32_t)f->cached_glyphs * 2u * f->bands;
  s.band_texels_total = (uint32_t)f->glyph_slots * 2u * f->bands;
  return s;
}

void qv_font_set_flush_hook(qv_font_flush_fn hook) { g_font.flush_hook = hook; }

// Rounds a weight to a multiple of 8 within the int16_t range, so nearly equal weights can share a
// key. Infinities and NaN give 0.
int16_t qv_font_weight_key(float weight_units) {
  if (!isfinite(weight_units)) return 0;
  float k = weight_units;
  if (k < -32768.0f) k = -32768.0f;
  if (k > 32767.0f) k = 32767.0f;
  // 20 / 8 is 2.5 and ends as 16, while 28 / 8 is 3.5 and ends as 32.
  float r = nearbyintf(k / 8.0f);  // the default rounding mode: ties to even
  // 32767 / 8 rounds to 4096, and 4096 * 8 would not fit int16_t, so the top key is 32767 and not
  // a multiple of 8.
  if (r > 4095.0f) return 32767;
  if (r < -4096.0f) return -32768;
  return (int16_t)(r * 8.0f);
}
