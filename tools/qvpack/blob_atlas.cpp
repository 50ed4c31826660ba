// ATLS atlas blobs from region lists.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/hash.h"
#include "engine/resource/resource_id.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/text_lines.h"

// Reads a text list of pages and named rectangles into a qvpack_atlas and writes that as a binary
// ATLS blob with a ready-made quad per region. qvpack_atlas_parse goes line by line and hands each
// one to parse_page or parse_region, which check every value against the field it will be stored
// in. Pages have to come first, because regions refer to them by index and are checked against
// their size. qvpack_write_atlas relies on those checks for its narrowing casts and its texture
// coordinates, and qvpack_atlas_free releases the region array.
enum { ATLAS_MAX_REGIONS = 65535, ATLAS_MAX_SIDE = 32767 };

// Clearing the struct as well means that a second call does nothing and that the atlas can be
// filled again.
void qvpack_atlas_free(qvpack_atlas* a) {
  free(a->regions);
  memset(a, 0, sizeof *a);
}

// The result points into a growable array, so it should not be kept across another add_region.
static qvpack_atlas_region* add_region(qvpack_atlas* a) {
  qvpack_reserve_one(&a->regions, a->region_count, &a->region_cap, 16u, "qvpack_atlas_parse");
  qvpack_atlas_region* r = &a->regions[a->region_count++];
  // The zeros are the defaults for options a line leaves out: page 0, no offset and no nine-slice
  // insets.
  memset(r, 0, sizeof *r);
  return r;
}

static bool parse_page(qvpack_atlas* a, char** tok, int n, int line, const char* file, char* err, size_t cap) {
  unsigned long w, h;
  if (n != 4) {
    snprintf(err, cap, "%s:%d: expected 'page PATH WIDTH HEIGHT'", file, line);
    return false;
  }
  if (a->page_count == QVPACK_ATLAS_MAX_PAGES) {
    snprintf(err, cap, "%s:%d: more than %d pages", file, line, QVPACK_ATLAS_MAX_PAGES);
    return false;
  }
  // With all pages known before the first region, a `page=` option can be checked as soon as it is
  // read.
  if (a->region_count > 0) {
    snprintf(err, cap, "%s:%d: pages must come before the regions", file, line);
    return false;
  }
  // A zero side is refused because the writer divides by the page size.
  if (!qvpack_parse_u32(tok[2], QVPACK_TEXTURE_MAX_SIDE, &w) ||
      !qvpack_parse_u32(tok[3], QVPACK_TEXTURE_MAX_SIDE, &h) || w == 0 || h == 0) {
    snprintf(err, cap, "%s:%d: bad page size '%s %s' (1..%d)", file, line, tok[2], tok[3], QVPACK_TEXTURE_MAX_SIDE);
    return false;
  }
  // `>=` leaves room for the terminator. A path cut short by the copy below would give a different
  // resource id.
  if (strlen(tok[1]) >= sizeof a->pages[0].path) {
    snprintf(err, cap, "%s:%d: page path too long", file, line);
    return false;
  }
  qvpack_atlas_page* p = &a->pages[a->page_count++];
  snprintf(p->path, sizeof p->path, "%s", tok[1]);
  // Only this id goes into the blob; the path itself is not written.
  p->texture_id = qv_resource_id(p->path);
  p->width = uint32_t(w);
  p->height = uint32_t(h);
  p->line = line;
  return true;
}

// Applies one KEY=VALUE option to a region. The reason for a failure goes into `why` without a
// position, and parse_region puts the file and line in front.
static bool parse_region_option(qvpack_atlas* a, qvpack_atlas_region* r, const char* opt, char* why, size_t cap) {
  const char* eq = strchr(opt, '=');
  if (!eq) {
    snprintf(why, cap, "option '%s' is not KEY=VALUE", opt);
    return false;
  }
  size_t klen = size_t(eq - opt);
  const char* v = eq + 1;
  long l[4];
  unsigned long u;
  // The length is compared as well as the bytes, so a longer key that merely starts with "page"
  // does not match.
  if (klen == 4 && memcmp(opt, "page", 4) == 0) {
    if (!qvpack_parse_u32(v, 255, &u) || u >= a->page_count) {
      snprintf(why, cap, "page=%s: no such page (%u declared)", v, a->page_count);
      return false;
    }
    r->page = uint8_t(u);
  } else if (klen == 6 && memcmp(opt, "offset", 6) == 0) {
    if (!qvpack_parse_i32_list(v, -32768, 32767, l, 2)) {
      snprintf(why, cap, "offset=%s: expected X,Y", v);
      return false;
    }
    r->offset_x = int16_t(l[0]);
    r->offset_y = int16_t(l[1]);
  } else if (klen == 4 && memcmp(opt, "pair", 4) == 0) {
    if (!qvpack_parse_float_list(v, r->pair, 2)) {
      snprintf(why, cap, "pair=%s: expected A,B", v);
      return false;
    }
  } else if (klen == 4 && memcmp(opt, "nine", 4) == 0) {
    if (!qvpack_parse_i32_list(v, 0, 65535, l, 4)) {
      snprintf(why, cap, "nine=%s: expected LEFT,TOP,RIGHT,BOTTOM", v);
      return false;
    }
    for (int i = 0; i < 4; ++i) r->nine[i] = uint16_t(l[i]);
  } else if ((klen == 4 && memcmp(opt, "flag", 4) == 0) || (klen == 5 && memcmp(opt, "extra", 5) == 0)) {
    // Both keys share this check, and the key length then picks the field: 4 for flag, 5 for
    // extra.
    if (!qvpack_parse_u32(v, 255, &u)) {
      snprintf(why, cap, "%.*s=%s: expected 0..255", int(klen), opt, v);
      return false;
    }
    (klen == 4 ? r->flag : r->extra) = uint8_t(u);
  } else {
    snprintf(why, cap, "unknown region option '%.*s'", int(klen), opt);
    return false;
  }
  return true;
}

// Everything that can be checked from the fixed fields is checked before the region is added. A
// failure in the options leaves the half-filled region in the list, so the atlas is not usable
// after false.
static bool parse_region(qvpack_atlas* a, char** tok, int n, int line, const char* file, char* err, size_t cap) {
  if (n < 6) {
    snprintf(err, cap, "%s:%d: expected 'region NAME X Y W H [OPTIONS]'", file, line);
    return false;
  }
  // A region without a `page=` option uses page 0, so at least that one must exist.
  if (a->page_count == 0) {
    snprintf(err, cap, "%s:%d: a region before any page", file, line);
    return false;
  }
  // The blob stores the region count in 16 bits.
  if (a->region_count == ATLAS_MAX_REGIONS) {
    snprintf(err, cap, "%s:%d: more than %d regions", file, line, ATLAS_MAX_REGIONS);
    return false;
  }
  if (strlen(tok[1]) >= sizeof a->regions[0].name) {
    snprintf(err, cap, "%s:%d: region name too long", file, line);
    return false;
  }
  unsigned long xywh[4];
  for (int i = 0; i < 4; ++i) {
    // The limit is the largest signed 16-bit value because the writer stores width and height as
    // signed vertex positions.
    if (!qvpack_parse_u32(tok[2 + i], ATLAS_MAX_SIDE, &xywh[i])) {
      snprintf(err, cap, "%s:%d: bad region rectangle value '%s'", file, line, tok[2 + i]);
      return false;
    }
  }
  if (xywh[2] == 0 || xywh[3] == 0) {
    snprintf(err, cap, "%s:%d: region '%s' has zero size", file, line, tok[1]);
    return false;
  }
  uint64_t id = qv_hash64_str(tok[1]);
  for (uint32_t i = 0; i < a->region_count; ++i) {
    // Regions are told apart by hash alone, since the name is not written. Two different names
    // with the same hash are therefore refused too, with the same message.
    if (a->regions[i].id == id) {
      snprintf(err, cap, "%s:%d: region '%s' already defined on line %d", file, line, tok[1], a->regions[i].line);
      return false;
    }
  }
  if (id == ~0ull) {
    snprintf(err, cap, "%s:%d: region name '%s' hashes to the reserved id", file, line, tok[1]);
    return false;
  }
  qvpack_atlas_region* r = add_region(a);
  snprintf(r->name, sizeof r->name, "%s", tok[1]);
  r->id = id;
  r->x = uint16_t(xywh[0]);
  r->y = uint16_t(xywh[1]);
  r->w = uint16_t(xywh[2]);
  r->h = uint16_t(xywh[3]);
  r->line = line;
  // Options may come in any order, and a repeated one overwrites the earlier value.
  for (int i = 6; i < n; ++i) {
    char why[256];
    if (!parse_region_option(a, r, tok[i], why, sizeof why)) {
      snprintf(err, cap, "%s:%d: %s", file, line, why);
      return false;
    }
  }
  const qvpack_atlas_page* p = &a->pages[r->page];
  // This has to wait until the options are read, because `page=` decides which size applies.
  // Touching the edge is allowed: on a page 256 wide, x 200 with w 56 fits and w 57 does not.
  if (uint32_t(r->x) + r->w > p->width || uint32_t(r->y) + r->h > p->height) {
    snprintf(err, cap, "%s:%d: region '%s' (%u,%u %ux%u) leaves page %u (%ux%u)", file, line, r->name, r->x, r->y, r->w,
             r->h, r->page, p->width, p->height);
    return false;
  }
  // The insets are stored as left, top, right, bottom, so 0 pairs with 2 across and 1 with 3 down.
  // They may use up the whole region: left 4 and right 6 are accepted for a width of 10.
  if (uint32_t(r->nine[0]) + r->nine[2] > r->w || uint32_t(r->nine[1]) + r->nine[3] > r->h) {
    snprintf(err, cap, "%s:%d: nine-slice insets of '%s' are larger than the region", file, line, r->name);
    return false;
  }
  return true;
}

// The atlas is zeroed without being freed, so one that still holds regions must go through
// qvpack_atlas_free first. After a failure it may own regions as well and needs the same call.
bool qvpack_atlas_parse(const char* file, const char* text, size_t size, qvpack_atlas* a, char* err, size_t cap) {
  memset(a, 0, sizeof *a);
  qvpack_line_reader rd;
  qvpack_lines_begin(&rd, text, size);
  char line[QVPACK_LINE_CAP];
  bool too_long;
  while (qvpack_lines_next(&rd, line, &too_long)) {
    if (too_long) {
      snprintf(err, cap, "%s:%d: line longer than %d bytes", file, rd.line, QVPACK_LINE_CAP - 1);
      return false;
    }
    // The tokens point into `line`, which the next round overwrites, so the parse functions copy
    // what they keep.
    char* tok[QVPACK_MAX_TOKENS];
    int n = qvpack_split_tokens(line, tok, QVPACK_MAX_TOKENS);
    if (n == 0) continue;
    if (n < 0) {
      snprintf(err, cap, "%s:%d: too many fields", file, rd.line);
      return false;
    }
    bool ok;
    if (strcmp(tok[0], "page") == 0)
      ok = parse_page(a, tok, n, rd.line, file, err, cap);
    else if (strcmp(tok[0], "region") == 0)
      ok = parse_region(a, tok, n, rd.line, file, err, cap);
    else {
      snprintf(err, cap, "%s:%d: unknown line kind '%s' (page, region)", file, rd.line, tok[0]);
      ok = false;
    }
    if (!ok) return false;
  }
  if (a->page_count == 0 || a->region_count == 0) {
    snprintf(err, cap, "%s: an atlas needs at least one page and one region", file);
    return false;
  }
  return true;
}

// Scales 0..den to 0..65535 with rounding, so 64 of 256 becomes 16384. It needs a non-zero `den`
// and `num` no larger than `den`, which the parser's page and rectangle checks ensure.
static uint16_t unorm16(uint32_t num, uint32_t den) { return uint16_t(lround(double(num) / double(den) * 65535.0)); }

bool qvpack_write_atlas(const qvpack_atlas* a, qvpack_buf* out, char* err, size_t cap) {
  if (a->page_count == 0 || a->page_count > QVPACK_ATLAS_MAX_PAGES || a->region_count == 0 ||
      a->region_count > ATLAS_MAX_REGIONS) {
    snprintf(err, cap, "an atlas needs 1..%d pages and 1..%d regions", QVPACK_ATLAS_MAX_PAGES, ATLAS_MAX_REGIONS);
    return false;
  }
  const uint32_t R = a->region_count, P = a->page_count;
  const uint32_t V = 4 * R, I = 6 * R;
  // The header takes 28 bytes, each page id 8 and each region record 48; a vertex takes 8. One
  // page and two regions put the vertices at 28 + 8 + 96 = 132 and the indices at 132 + 64 = 196.
  // Any change to the fields written below must change these sums too.
  const uint32_t vertex_offset = 28 + 8 * P + 48 * R;
  const uint32_t index_offset = vertex_offset + 8 * V;
  qvpack_buf_put(out, "ATLS", 4);
  qvpack_buf_u16(out, QVPACK_ATLS_VERSION);
  qvpack_buf_u16(out, uint16_t(R));
  qvpack_buf_u16(out, uint16_t(P));
  qvpack_buf_u16(out, 0);
  qvpack_buf_u32(out, vertex_offset);
  qvpack_buf_u32(out, V);
  qvpack_buf_u32(out, index_offset);
  qvpack_buf_u32(out, I);
  for (uint32_t p = 0; p < P; ++p) qvpack_buf_u64(out, a->pages[p].texture_id);
  for (uint32_t i = 0; i < R; ++i) {
    const qvpack_atlas_region* r = &a->regions[i];
    qvpack_buf_u64(out, r->id);
    qvpack_buf_u16(out, r->w);
    qvpack_buf_u16(out, r->h);
    qvpack_buf_i16(out, r->offset_x);
    qvpack_buf_i16(out, r->offset_y);
    qvpack_buf_f32(out, r->pair[0]);
    qvpack_buf_f32(out, r->pair[1]);
    // First vertex and first index of this region's quad; the bytes 4 and 6 written below are the
    // matching counts.
    qvpack_buf_u32(out, 4 * i);
    qvpack_buf_u32(out, 6 * i);
    qvpack_buf_u8(out, 4);
    qvpack_buf_u8(out, r->page);
    qvpack_buf_u8(out, r->flag);
    qvpack_buf_u8(out, 6);
    qvpack_buf_u8(out, r->extra);
    qvpack_buf_u8(out, 0);
    for (int k = 0; k < 4; ++k) qvpack_buf_u16(out, r->nine[k]);
    // Fills the record up to the 48 bytes counted in vertex_offset.
    qvpack_buf_u16(out, 0);
  }
  for (uint32_t i = 0; i < R; ++i) {
    const qvpack_atlas_region* r = &a->regions[i];
    const qvpack_atlas_page* p = &a->pages[r->page];
    // Corners run from (0, 0) along x and then round the rectangle. Positions are relative to the
    // region, while the texture coordinates add its place on the page.
    const uint32_t xs[4] = {0, r->w, r->w, 0}, ys[4] = {0, 0, r->h, r->h};
    for (int k = 0; k < 4; ++k) {
      qvpack_buf_i16(out, int16_t(xs[k]));
      qvpack_buf_i16(out, int16_t(ys[k]));
      qvpack_buf_u16(out, unorm16(r->x + xs[k], p->width));
      qvpack_buf_u16(out, unorm16(r->y + ys[k], p->height));
    }
  }
  // Two triangles that share the 0-2 diagonal. Every region gets the same numbers, so they count
  // from its own first vertex; absolute ones could reach 262139 and would not fit in 16 bits.
  static const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
  for (uint32_t i = 0; i < R; ++i)
    for (uint16_t q : quad) qvpack_buf_u16(out, q);
  return true;
}
