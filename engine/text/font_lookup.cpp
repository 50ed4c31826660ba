// Glyph lookup through the fallback chain (ASCII through a map, the rest by
// binary search), kerning, glyph metrics and text measurement with its cache.
#include <string.h>

#include "engine/core/hash.h"
#include "engine/text/font_internal.h"
#include "engine/text/utf8.h"

// Maps code points to a resource and glyph index, and builds glyph metrics, kerning and text sizes
// on that. The first ready resource in chain order that has the code point wins. qv_font_measure
// walks UTF-8 text glyph by glyph, adding scaled advances and kerning, and keeps results in the
// font's measure table. The ASCII map and the ready flags are filled by the font update, so a
// newly added resource has no effect before it runs.
bool font_find_glyph(const font_record* f, uint32_t codepoint, uint32_t* resource, uint32_t* glyph) {
  if (codepoint < 128 && f->ascii_glyph[codepoint] != 0xFFFF) {
    uint32_t r = f->ascii_resource[codepoint];
    // An ASCII entry whose resource is not ready falls through to the search below.
    if (r < f->resource_count && f->resources[r].ready) {
      *resource = r;
      *glyph = f->ascii_glyph[codepoint];
      return true;
    }
  }
  for (uint32_t r = 0; r < f->resource_count; ++r) {
    font_blob b;
    if (!font_resource_blob(f, r, &b)) continue;
    int32_t i = font_blob_find(&b, codepoint);
    if (i >= 0) {
      *resource = r;
      *glyph = (uint32_t)i;
      return true;
    }
  }
  return false;
}

qv_glyph_metrics qv_font_get_glyph_metrics(qv_font font, uint32_t codepoint) {
  const font_record* f = font_get(font, "qv_font_get_glyph_metrics");
  qv_glyph_metrics m = {};
  uint32_t r, g;
  font_blob b;
  if (font_find_glyph(f, codepoint, &r, &g) && font_resource_blob(f, r, &b)) {
    font_glyph_record rec = font_blob_glyph(&b, g);
    m = {rec.advance, rec.x_min, rec.y_min, rec.x_max, rec.y_max, true};
    return m;
  }
  // A missing glyph gets a box half an em wide from descent to ascent, in font units, with the
  // last field false; 1000 units per em give a width of 500.
  int16_t half = (int16_t)(f->metrics.units_per_em / 2);
  m = {half, 0, f->metrics.descent, half, f->metrics.ascent, false};
  return m;
}

// Kerning between two glyphs found in resource `r` (left) for a right code
// point: the right glyph is looked up in the same resource.
static bool kerning_in(const font_record* f, uint32_t r, uint32_t left_index, uint32_t right, int16_t* adjustment) {
  font_blob b;
  if (!font_resource_blob(f, r, &b)) return false;
  font_glyph_record lg = font_blob_glyph(&b, left_index);
  if (lg.kerning_count == 0) return false;
  // Pairs are keyed by glyph index, so the right code point has to be resolved in this blob first.
  int32_t ri = font_blob_find(&b, right);
  if (ri < 0) return false;
  return font_blob_kerning(&b, left_index, (uint32_t)ri, adjustment);
}

// Tries later resources too when an earlier one has the left glyph but no pair. qv_font_measure
// differs: it asks only the resource that supplied the previous glyph.
int16_t qv_font_get_kerning(qv_font font, uint32_t left, uint32_t right) {
  const font_record* f = font_get(font, "qv_font_get_kerning");
  if (!f->has_kerning) return 0;
  for (uint32_t r = 0; r < f->resource_count; ++r) {
    font_blob b;
    if (!font_resource_blob(f, r, &b)) continue;
    int32_t li = font_blob_find(&b, left);
    if (li < 0) continue;
    int16_t adj;
    if (kerning_in(f, r, (uint32_t)li, right, &adj)) return adj;
  }
  return 0;
}

void qv_font_clear_measure_cache(qv_font font) {
  font_record* f = font_get(font, "qv_font_clear_measure_cache");
  if (f->measure) memset(f->measure, 0, sizeof(font_measure_entry) * f->measure_size);
}

void qv_font_clear_all_measure_caches(void) {
  if (!g_font.initialized) return;
  for (uint32_t i = 1; i <= g_font.max_fonts; ++i) {
    font_record* f = &g_font.fonts[i];
    if (f->live && f->measure) memset(f->measure, 0, sizeof(font_measure_entry) * f->measure_size);
  }
}

qv_text_size qv_font_measure(qv_font font, const char* text, size_t length, float size, float letter_spacing) {
  font_record* f = font_get(font, "qv_font_measure");
  qv_text_size out = {0.0f, 0.0f};
  if (!text || length == 0 || !f->metrics.valid) return out;
  font_measure_entry* slot = nullptr;
  uint64_t key = 0;
  uint32_t size_bits;
  memcpy(&size_bits, &size, 4);
  // Letter spacing is not part of the key, so spaced text bypasses the cache.
  if (f->measure && letter_spacing == 0.0f) {
    key = qv_hash64(text, length);
    // The mask needs a power-of-two size, which qv_font_create enforces. Each key has one slot,
    // and a newer text overwrites the older.
    slot = &f->measure[key & (f->measure_size - 1)];
    if (slot->used && slot->key == key && slot->size_bits == size_bits) return {slot->width, slot->height};
  }
  const qv_font_metrics& fm = f->metrics;
  float scale = size / (float)fm.units_per_em;
  float width = 0.0f;
  float lo = 0.0f, hi = 0.0f;
  bool any = false;      // a glyph came before (for letter spacing)
  bool have_prev = false;  // kerning state
  uint32_t prev_res = 0, prev_glyph = 0;
  bool prev_kerns = false;
  size_t pos = 0;
  uint32_t cp;
  while (qv_utf8_next(text, length, &pos, &cp)) {
    // A carriage return adds no width or spacing and breaks the kerning pair. A line feed has no
    // such case, so the text is measured as one line.
    if (cp == 13) {
      have_prev = false;
      continue;
    }
    if (any) width += letter_spacing;
    uint32_t r, g;
    font_blob b;
    bool found = font_find_glyph(f, cp, &r, &g) && font_resource_blob(f, r, &b);
    if (have_prev && prev_kerns && f->has_kerning) {
      int16_t adj;
      if (kerning_in(f, prev_res, prev_glyph, cp, &adj)) width += (float)adj * scale;
    }
    float y0, y1;
    if (found) {
      font_glyph_record rec = font_blob_glyph(&b, g);
      width += (float)rec.advance * scale;
      y0 = rec.y_min * scale;
      y1 = rec.y_max * scale;
      prev_res = r;
      prev_glyph = g;
      prev_kerns = rec.kerning_count > 0;
      have_prev = true;
    } else {
      // Units per em cancel out, so a missing glyph is half of size wide: 10 at size 20.
      width += (float)fm.units_per_em * 0.5f * scale;
      y0 = fm.descent * scale;
      y1 = fm.ascent * scale;
      have_prev = false;
    }
    // The first glyph sets both bounds, so the initial zeros never widen the range.
    if (!any || y0 < lo) lo = any ? (y0 < lo ? y0 : lo) : y0;
    if (!any || y1 > hi) hi = any ? (y1 > hi ? y1 : hi) : y1;
    any = true;
  }
  out.width = width;
  // Height is at least size: bounds of -4 and 14 give 18 at size 16, but 20 at size 20.
  out.height = any && hi - lo > size ? hi - lo : size;
  if (slot) *slot = {key, size_bits, out.width, out.height, 1};
  return out;
}

qv_text_size qv_font_measure_cstr(qv_font font, const char* text, float size, float letter_spacing) {
  return qv_font_measure(font, text, text ? strlen(text) : 0, size, letter_spacing);
}
