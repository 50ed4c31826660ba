// The per-font GPU glyph cache: a glyph's outline becomes quadratic curves,
// sorted into horizontal and vertical bands, written as curve references
// into the curve texture (RGBA16F, bump-allocated) and as one row of
// (offset, count) pairs into the band texture (RG16UI, one row per slot).
// Slots are found through an open-addressing table keyed by (code point,
// weight), evicted least-recently-used; curve space comes back only with a
// full reset.
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/text/font_internal.h"
#include "engine/text/font_testing.h"

namespace {

const char* const kTag = "font";

// Scratch for one glyph (main thread only).
font_outline g_outline;
font_curve g_curves[QV_FONT_MAX_CURVES];
// Rows 0 to bands - 1 hold the horizontal bands and the next `bands` rows the vertical ones.
// Elements index the curve array given to build_bands, so that array must stay unchanged until
// insert_glyph has written its texels.
uint16_t g_band_lists[2 * QV_FONT_MAX_BANDS][QV_FONT_MAX_CURVES];
uint16_t g_band_counts[2 * QV_FONT_MAX_BANDS];
// Sized for the worst case, every curve in every band of both directions. A reference takes two
// texels of four halves.
uint16_t g_texels[2 * 2 * QV_FONT_MAX_BANDS * QV_FONT_MAX_CURVES][4];
uint16_t g_band_row[2 * QV_FONT_MAX_BANDS][2];

qv_font_upload_observer_fn g_observer;
void* g_observer_user;

void upload(const font_record* f, bool band, uint32_t x, uint32_t y, uint32_t width, const uint16_t* texels) {
  qv_gfx_update_texture(band ? f->band_texture : f->curve_texture, x, y, width, 1, texels);
  if (g_observer) g_observer(band, x, y, width, texels, g_observer_user);
}

// The weight is spread over the whole word before the code point is mixed in; for weight 0 the
// product is 0. The closing shifts bring high bits down, because bucket_of keeps just the low
// ones.
uint32_t hash_key(uint32_t codepoint, int16_t weight) {
  uint32_t h = ((uint32_t)(int32_t)weight * 0x9E3779B1u) ^ codepoint;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  return h;
}

// With 4 slots the array reads 3, 2, 1, 0 and free_top is 4, so the first pop takes index 3, which
// is slot 0.
void fill_free_stack(font_record* f) {
  // Popped from the top: slot 0 first.
  for (uint32_t i = 0; i < f->glyph_slots; ++i) f->free_slots[i] = (uint16_t)(f->glyph_slots - 1 - i);
  f->free_top = f->glyph_slots;
}

// Zero means free in both tables: code point 0 marks an unused entry and bucket value 0 an empty
// bucket. Texture contents stay as they are and get overwritten once the curve cursor restarts at
// 0.
void clear_cache(font_record* f) {
  memset(f->entries, 0, sizeof(qv_glyph_entry) * f->glyph_slots);
  memset(f->buckets, 0, sizeof(uint16_t) * f->bucket_count);
  fill_free_stack(f);
  f->cached_glyphs = 0;
  f->curve_texels_used = 0;
  f->missing_present = false;
  f->generation++;
}

// Texels are data, not colours, so nearest filtering keeps neighbouring values from being blended.
// The band texture has one column per band, horizontal ones first, and one row per glyph slot.
void make_textures(font_record* f) {
  qv_texture_desc c = {};
  c.width = f->curve_width;
  c.height = f->curve_height;
  c.format = QV_PIXEL_FORMAT_RGBA16F;
  c.min_filter = QV_FILTER_NEAREST;
  c.mag_filter = QV_FILTER_NEAREST;
  c.label = "font_curve";
  f->curve_texture = qv_gfx_make_texture(&c);
  qv_texture_desc b = {};
  b.width = (uint16_t)(2u * f->bands);
  b.height = f->glyph_slots;
  b.format = QV_PIXEL_FORMAT_RG16UI;
  b.min_filter = QV_FILTER_NEAREST;
  b.mag_filter = QV_FILTER_NEAREST;
  b.label = "font_band";
  f->band_texture = qv_gfx_make_texture(&b);
}

// Handles are zeroed after destruction, so a second call finds id 0 and does nothing.
void destroy_textures(font_record* f) {
  if (f->curve_texture.id) qv_gfx_destroy_texture(f->curve_texture);
  if (f->band_texture.id) qv_gfx_destroy_texture(f->band_texture);
  f->curve_texture = {0};
  f->band_texture = {0};
}

void flush_queued(void) {
  if (g_font.flush_hook) g_font.flush_hook();
}

// Masking replaces a modulo because font_cache_create makes bucket_count a power of two.
uint32_t bucket_of(const font_record* f, uint32_t codepoint, int16_t weight) {
  return hash_key(codepoint, weight) & (f->bucket_count - 1);
}

// Linear probing that ends at the first empty bucket. Buckets store slot + 1, which leaves 0 free
// to mean empty.
qv_glyph_entry* find_entry(font_record* f, uint32_t codepoint, int16_t weight) {
  uint32_t mask = f->bucket_count - 1;
  for (uint32_t b = bucket_of(f, codepoint, weight), n = 0; n < f->bucket_count; b = (b + 1) & mask, ++n) {
    uint16_t v = f->buckets[b];
    if (v == 0) return nullptr;
    qv_glyph_entry* e = &f->entries[v - 1];
    if (e->codepoint == codepoint && e->weight == weight) return e;
  }
  return nullptr;
}

// The entry's code point and weight must already be written, since the bucket is computed from
// them. Duplicates are not checked: callers insert after a failed lookup. With at least twice as
// many buckets as slots, the probe finds an empty one.
void hash_insert(font_record* f, uint32_t slot) {
  const qv_glyph_entry* e = &f->entries[slot];
  uint32_t mask = f->bucket_count - 1;
  uint32_t b = bucket_of(f, e->codepoint, e->weight);
  while (f->buckets[b] != 0) b = (b + 1) & mask;
  f->buckets[b] = (uint16_t)(slot + 1);
}

// Backward-shift deletion keeps every probe chain unbroken without tombstones.
void hash_remove(font_record* f, uint32_t slot) {
  uint32_t mask = f->bucket_count - 1;
  const qv_glyph_entry* e = &f->entries[slot];
  uint32_t i = bucket_of(f, e->codepoint, e->weight);
  // The search starts from the key still stored in the entry, so removal has to come before the
  // entry is cleared.
  while (f->buckets[i] != slot + 1) {
    if (f->buckets[i] == 0) return;
    i = (i + 1) & mask;
  }
  uint32_t j = i;
  for (;;) {
    j = (j + 1) & mask;
    uint16_t v = f->buckets[j];
    if (v == 0) break;
    const qv_glyph_entry* m = &f->entries[v - 1];
    // Take a hole at i = 3 and an entry at j = 5: home 4 stays, as its probe never passes the
    // hole, while home 3 or 2 moves. With 8 buckets, i = 6 and j = 1, homes 7, 0 and 1 stay and
    // home 5 moves.
    uint32_t home = bucket_of(f, m->codepoint, m->weight);
    // The entry at j may move to i unless its home lies cyclically in (i, j].
    bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
    if (stays) continue;
    f->buckets[i] = v;
    // The moved entry leaves a new hole at j, which the rest of the chain is then checked against.
    i = j;
  }
  f->buckets[i] = 0;
}

// The least recently used unpinned slot (ties: the higher slot), or -1.
int32_t lru_slot(const font_record* f) {
  int32_t best = -1;
  uint32_t best_age = 0;
  for (uint32_t s = 0; s < f->glyph_slots; ++s) {
    const qv_glyph_entry* e = &f->entries[s];
    if (e->codepoint == 0 || e->pinned) continue;
    // Unsigned subtraction survives a wrap of the frame counter: frame 2 minus last use 0xFFFFFFFF
    // gives an age of 3.
    uint32_t age = g_font.frame - e->last_used;
    if (best < 0 || age >= best_age) {
      best = (int32_t)s;
      best_age = age;
    }
  }
  return best;
}

struct extent {
  float x0, y0, x1, y1;
};

// A quadratic curve lies inside the hull of its control points, so this box contains it but may be
// larger. A curve can therefore be listed in a band it merely comes near, but is not left out of
// one it crosses.
extent curve_extent(const font_curve& c) {
  extent e;
  e.x0 = fminf(c.x0, fminf(c.x1, c.x2));
  e.x1 = fmaxf(c.x0, fmaxf(c.x1, c.x2));
  e.y0 = fminf(c.y0, fminf(c.y1, c.y2));
  e.y1 = fmaxf(c.y0, fmaxf(c.y1, c.y2));
  return e;
}

// Sorts the curves into bands: horizontal bands by descending max x,
// vertical bands by descending max y (stable). Returns the reference count.
uint32_t build_bands(const font_curve* curves, uint32_t n, uint32_t bands, const int16_t box[4]) {
  // A box from 0 to 800 with 8 bands gives bands 100 units high. A box without width leaves wb at
  // 0, and the vertical bands then keep the zero counts set below.
  float hb = (float)(box[3] - box[1]) / (float)bands;
  float wb = box[2] > box[0] ? (float)(box[2] - box[0]) / (float)bands : 0.0f;
  uint32_t total = 0;
  for (uint32_t j = 0; j < 2 * bands; ++j) g_band_counts[j] = 0;
  for (uint32_t j = 0; j < bands; ++j) {
    // Each band reaches 1% of its height past both edges, so a curve lying on a shared edge is
    // listed in both bands. For the 100-unit example, band 1 covers 99 to 201.
    float lo = (float)box[1] + (float)j * hb - 0.01f * hb;
    float hi = (float)box[1] + (float)(j + 1) * hb + 0.01f * hb;
    uint16_t* list = g_band_lists[j];
    uint16_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
      extent e = curve_extent(curves[i]);
      if (e.y1 < lo || e.y0 > hi) continue;
      // Insertion after every curve whose max x is at least this one's.
      uint16_t at = count;
      // The strict comparison stops at equal values, which keeps equal curves in their input
      // order.
      while (at > 0 && curve_extent(curves[list[at - 1]]).x1 < e.x1) {
        list[at] = list[at - 1];
        --at;
      }
      list[at] = (uint16_t)i;
      ++count;
    }
    g_band_counts[j] = count;
    total += count;
  }
  if (wb > 0.0f) {
    for (uint32_t j = 0; j < bands; ++j) {
      float lo = (float)box[0] + (float)j * wb - 0.01f * wb;
      float hi = (float)box[0] + (float)(j + 1) * wb + 0.01f * wb;
      uint16_t* list = g_band_lists[bands + j];
      uint16_t count = 0;
      for (uint32_t i = 0; i < n; ++i) {
        extent e = curve_extent(curves[i]);
        if (e.x1 < lo || e.x0 > hi) continue;
        uint16_t at = count;
        while (at > 0 && curve_extent(curves[list[at - 1]]).y1 < e.y1) {
          list[at] = list[at - 1];
          --at;
        }
        list[at] = (uint16_t)i;
        ++count;
      }
      g_band_counts[bands + j] = count;
      total += count;
    }
  }
  // A curve is counted once for each band that lists it, so the total can be far above n.
  return total;
}

// Halves hold 11 significant bits and the conversion truncates, so whole coordinates are exact up
// to 2048, while 2049 is stored as 2048.
void put_texel(uint32_t at, float a, float b, float c, float d) {
  g_texels[at][0] = qv_font_float_to_half(a);
  g_texels[at][1] = qv_font_float_to_half(b);
  g_texels[at][2] = qv_font_float_to_half(c);
  g_texels[at][3] = qv_font_float_to_half(d);
}

// Uploads `count` texels from linear index `start`, row by row.
void upload_curves(const font_record* f, uint32_t start, uint32_t count) {
  uint32_t done = 0;
  while (done < count) {
    // A run is cut at the right edge of the texture. With width 256, start 250 and count 10, it
    // writes 6 texels at (250, 0) and 4 at (0, 1).
    uint32_t index = start + done;
    uint32_t x = index % f->curve_width, y = index / f->curve_width;
    uint32_t run = f->curve_width - x;
    if (run > count - done) run = count - done;
    upload(f, false, x, y, run, g_texels[done]);
    done += run;
  }
}

// The range is checked before the cast because converting an out-of-range float to an integer is
// undefined.
int16_t clamp16(float v) { return (int16_t)(v < -32768.0f ? -32768 : v > 32767.0f ? 32767 : (int32_t)v); }

// Caches curves with their bands into a slot; null when they cannot be.
const qv_glyph_entry* insert_glyph(font_record* f, uint32_t codepoint, int16_t weight, const font_curve* curves,
                                   uint32_t n, int16_t advance, const int16_t box[4], uint8_t pinned,
                                   uint8_t resource) {
  uint32_t bands = f->bands;
  uint32_t refs = build_bands(curves, n, bands, box);
  // A reference stores three control points, six floats, in two texels; the last two halves are
  // padding.
  uint32_t texels = 2 * refs;
  uint32_t total = (uint32_t)f->curve_width * f->curve_height;
  // Such a glyph would not fit even an empty texture, so it is refused before any cached glyph is
  // given up.
  if (texels > total) {
    qv_log_unique(QV_LOG_WARN, kTag, "glyph U+%04X needs %u curve texels, more than the curve texture holds (%ux%u)",
                  codepoint, texels, f->curve_width, f->curve_height);
    return nullptr;
  }
  // This empties the whole cache, the missing-glyph box included, and sets the curve cursor back
  // to 0. The slot and start position are therefore chosen after it.
  if (f->curve_texels_used + texels > total) {
    qv_log(QV_LOG_WARN, kTag, "font cache flush: curve texture full (%ux%u), consider larger curve_texture_width/height",
           f->curve_width, f->curve_height);
    font_cache_reset(f);
  }
  uint32_t slot;
  if (f->cached_glyphs >= f->glyph_slots) {
    int32_t victim = lru_slot(f);
    // Nothing can be evicted when the slots in use are all pinned.
    if (victim < 0) return nullptr;
    // A glyph used this frame may still be queued for drawing: draw it before
    // its band row is overwritten.
    if (f->entries[victim].last_used == g_font.frame) flush_queued();
    hash_remove(f, (uint32_t)victim);
    // The victim's curve texels are not reclaimed; just its slot and band row are reused.
    f->entries[victim] = {};
    f->cached_glyphs--;
    slot = (uint32_t)victim;
  } else {
    // free_top and cached_glyphs add up to glyph_slots, so the stack cannot be empty here. An
    // evicted slot is reused directly and bypasses the stack.
    slot = f->free_slots[--f->free_top];
  }
  // Curve references: horizontal bands from the bottom, then vertical bands.
  uint32_t start = f->curve_texels_used;
  uint32_t at = 0;
  uint32_t offset = 0;
  uint32_t vertical_start = start;
  for (uint32_t j = 0; j < 2 * bands; ++j) {
    // Offsets count references, not texels, and restart at 0 for the vertical half. Counts 3, 2
    // and then 4, 1 give the pairs (0,3), (3,2), (0,4), (4,1), with the vertical half starting 10
    // texels after `start`.
    if (j == bands) {
      vertical_start = start + at;
      offset = 0;
    }
    g_band_row[j][0] = (uint16_t)offset;
    g_band_row[j][1] = g_band_counts[j];
    for (uint32_t i = 0; i < g_band_counts[j]; ++i) {
      const font_curve& c = curves[g_band_lists[j][i]];
      put_texel(at++, c.x0, c.y0, c.x1, c.y1);
      put_texel(at++, c.x2, c.y2, 0.0f, 0.0f);
    }
    offset += g_band_counts[j];
  }
  // A glyph without curves, such as a space, skips this upload but still writes its band row,
  // replacing the counts of the slot's former owner.
  if (texels) upload_curves(f, start, texels);
  upload(f, true, 0, slot, 2 * bands, &g_band_row[0][0]);

  qv_glyph_entry* e = &f->entries[slot];
  e->codepoint = codepoint;
  e->curve_start = start;
  e->vertical_curve_start = vertical_start;
  e->curve_refs = (uint16_t)refs;
  e->band_row = (uint16_t)slot;
  e->advance = advance;
  e->x_min = box[0];
  e->y_min = box[1];
  e->x_max = box[2];
  e->y_max = box[3];
  e->pinned = pinned;
  e->last_used = g_font.frame;
  e->weight = weight;
  e->resource_index = resource;
  f->curve_texels_used += texels;
  f->cached_glyphs++;
  hash_insert(f, slot);
  return e;
}

// A rectangular frame: outer edges one way round, inner the other.
const qv_glyph_entry* missing_box(font_record* f) {
  // One box serves all weights, stored under weight 0. It is pinned, so eviction passes it over
  // and a cache reset is what removes it.
  if (f->missing_present) {
    qv_glyph_entry* e = find_entry(f, QV_FONT_MISSING_CODEPOINT, 0);
    if (e) {
      e->last_used = g_font.frame;
      return e;
    }
  }
  // Eight curves of two texels each need at least 16 texels; insert_glyph makes the exact check
  // once the bands are known.
  if (!f->metrics.valid || (uint32_t)f->curve_width * f->curve_height < 16) return nullptr;
  const qv_font_metrics& m = f->metrics;
  int16_t half = (int16_t)(m.units_per_em / 2);
  int16_t box[4] = {0, m.descent, half, m.ascent};
  // For 1000 units per em, t is 50 and half is 500: the outer frame spans x 50 to 450 and the
  // inner one 100 to 400.
  float t = (float)m.units_per_em / 20.0f;
  float x0 = t, x1 = (float)half - t, y0 = (float)m.descent, y1 = (float)m.ascent;
  float ix0 = x0 + t, ix1 = x1 - t, iy0 = y0 + t, iy1 = y1 - t;
  const float pts[8][4] = {
      {x0, y0, x0, y1}, {x0, y1, x1, y1}, {x1, y1, x1, y0}, {x1, y0, x0, y0},          // outer, clockwise
      {ix0, iy0, ix1, iy0}, {ix1, iy0, ix1, iy1}, {ix1, iy1, ix0, iy1}, {ix0, iy1, ix0, iy0},  // inner
  };
  font_curve curves[8];
  // A control point halfway between the ends makes the quadratic a straight line.
  for (int i = 0; i < 8; ++i)
    curves[i] = {pts[i][0], pts[i][1], 0.5f * (pts[i][0] + pts[i][2]), 0.5f * (pts[i][1] + pts[i][3]), pts[i][2],
                 pts[i][3]};
  const qv_glyph_entry* e = insert_glyph(f, QV_FONT_MISSING_CODEPOINT, 0, curves, 8, half, box, 1, 0);
  if (e) f->missing_present = true;
  return e;
}

}  // namespace

// >>lifecycle
bool font_cache_create(font_record* f) {
  // Rounded up to a power of two for the mask, and at least twice the slots so that probing meets
  // empty buckets: 300 slots give 1024.
  uint32_t buckets = 1;
  while (buckets < 2u * f->glyph_slots) buckets <<= 1;
  f->bucket_count = buckets;
  f->entries = (qv_glyph_entry*)calloc(f->glyph_slots, sizeof(qv_glyph_entry));
  f->free_slots = (uint16_t*)calloc(f->glyph_slots, sizeof(uint16_t));
  f->buckets = (uint16_t*)calloc(buckets, sizeof(uint16_t));
  // Arrays that were allocated stay in the record for font_cache_destroy, which copes with null
  // ones because free accepts null.
  if (!f->entries || !f->free_slots || !f->buckets) return false;
  fill_free_stack(f);
  make_textures(f);
  return true;
}

void font_cache_destroy(font_record* f) {
  destroy_textures(f);
  free(f->entries);
  free(f->free_slots);
  free(f->buckets);
  f->entries = nullptr;
  f->free_slots = nullptr;
  f->buckets = nullptr;
}

// Entries and the curve cursor are left alone. Lookups would go on hitting glyphs whose texels are
// not in the new textures, so a cache reset has to go with this.
void font_cache_recreate_textures(font_record* f) {
  destroy_textures(f);
  make_textures(f);
}

void font_cache_reset(font_record* f) {
  // Queued quads hold curve positions and band rows that later inserts overwrite, so they are
  // drawn before the tables are cleared.
  flush_queued();
  clear_cache(f);
}

// >>lookup
const qv_glyph_entry* qv_font_get_glyph(qv_font font, uint32_t codepoint, int16_t weight) {
  font_record* f = font_get(font, "qv_font_get_glyph");
  if (!f->metrics.valid) return nullptr;
  qv_glyph_entry* hit = find_entry(f, codepoint, weight);
  if (hit) {
    // The stamp guides eviction and also tells insert_glyph whether the glyph may still be queued
    // this frame. The returned pointer refers to a slot that a later lookup can refill, so callers
    // should read it at once.
    hit->last_used = g_font.frame;
    return hit;
  }
  uint32_t r, g;
  font_blob b;
  // The box is not stored under the requested code point, so another request for it repeats this
  // search.
  if (!font_find_glyph(f, codepoint, &r, &g) || !font_resource_blob(f, r, &b)) return missing_box(f);
  font_glyph_record rec = font_blob_glyph(&b, g);
  if (rec.curve_count > QV_FONT_MAX_CURVES) {
    qv_log_unique(QV_LOG_WARN, kTag, "glyph U+%04X has %u curves, more than %d: not drawn", codepoint,
                  rec.curve_count, QV_FONT_MAX_CURVES);
    return nullptr;
  }
  if (!font_blob_outline(&b, &rec, &g_outline)) {
    qv_log_unique(QV_LOG_ERROR, kTag, "glyph U+%04X: outline data is damaged, drawn as a box", codepoint);
    return missing_box(f);
  }
  int16_t box[4] = {rec.x_min, rec.y_min, rec.x_max, rec.y_max};
  // The offset changes the scratch outline in place, which makes the stored box wrong; a weighted
  // glyph gets a new box from its curves below.
  if (weight != 0) font_outline_offset(&g_outline, (float)weight);
  uint32_t n = font_outline_curves(&g_outline, g_curves, QV_FONT_MAX_CURVES);
  if (weight != 0) {
    if (n == 0) {
      // The renderer draws no quad for a box without width, but the advance still counts.
      box[0] = box[1] = box[2] = box[3] = 0;
    } else {
      float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
      for (uint32_t i = 0; i < n; ++i) {
        extent e = curve_extent(g_curves[i]);
        x0 = fminf(x0, e.x0);
        y0 = fminf(y0, e.y0);
        x1 = fmaxf(x1, e.x1);
        y1 = fmaxf(y1, e.y1);
      }
      // Rounding outwards keeps the curves inside the integer box: -3.2 to 410.5 becomes -4 to
      // 411.
      box[0] = clamp16(floorf(x0));
      box[1] = clamp16(floorf(y0));
      box[2] = clamp16(ceilf(x1));
      box[3] = clamp16(ceilf(y1));
    }
  }
  // The advance is the unweighted one, so text laid out with different weights of a font lines up.
  return insert_glyph(f, codepoint, weight, g_curves, n, rec.advance, box, 0, (uint8_t)r);
}

void qv_font_set_upload_observer(qv_font_upload_observer_fn fn, void* user) {
  g_observer = fn;
  g_observer_user = user;
}

// >>half floats
uint16_t qv_font_float_to_half(float value) {
  uint32_t bits;
  memcpy(&bits, &value, 4);
  uint16_t sign = (uint16_t)((bits >> 16) & 0x8000u);
  uint32_t exponent = (bits >> 23) & 0xFFu;
  uint32_t mantissa = bits & 0x7FFFFFu;
  if (exponent == 0xFF) return (uint16_t)(sign | 0x7C00u | (mantissa ? 0x200u : 0));  // inf, NaN
  // Changes the exponent bias from 127 to 15: 1.0 has exponent 127, which becomes 15 and yields
  // 0x3C00.
  int32_t e = (int32_t)exponent - 127 + 15;
  if (e <= 0) return sign;               // below the half range: signed zero
  if (e >= 31) return (uint16_t)(sign | 0x7C00u);  // above: signed infinity
  // The low 13 mantissa bits are cut off, not rounded. For 1.5 the mantissa 0x400000 becomes 0x200
  // and the result is 0x3E00.
  return (uint16_t)(sign | (uint32_t)e << 10 | mantissa >> 13);
}
