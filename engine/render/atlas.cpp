// Atlas blobs, the atlas objects and their registry hooks (see atlas.h).
#include "engine/render/atlas.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"

// Turns little-endian atlas blobs into heap arrays and answers lookups by id or index. Activation
// only validates a blob; the resolve hook finds or makes the object and merges the blob into it;
// the changed hook then requests the page textures and computes the world positions, which a merge
// leaves at zero. Region slots are overwritten, appended or emptied but not moved, which is what
// keeps indices stable. The list in g_atlases owns the objects until shutdown.
#define ATLAS_TAG "atlas"

namespace {

// Every object made by the resolve hook, freed at shutdown.
struct AtlasObjects {
  qv_atlas* objects[QV_ATLAS_MAX_OBJECTS];
  uint32_t count;
};

AtlasObjects g_atlases;

// Put together byte by byte, so neither the host's byte order nor the alignment of the blob
// matters.
uint16_t rd16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint64_t rd64(const uint8_t* p) { return (uint64_t)rd32(p) | (uint64_t)rd32(p + 4) << 32; }

struct Header {
  uint32_t regions, pages, vertex_offset, vertex_count, index_offset, index_count;
};

// Makes no length check: the caller must know that the 28 header bytes are there. Regions and
// pages are 16-bit fields, so a blob lists at most 65535 regions.
Header header(const uint8_t* b) {
  return Header{rd16(b + 6), rd16(b + 8), rd32(b + 12), rd32(b + 16), rd32(b + 20), rd32(b + 24)};
}

qv_atlas_region region_at(const uint8_t* blob, const Header& h, uint32_t i) {
  // The page ids, 8 bytes each, lie between header and regions. With 2 pages, region 3 starts at
  // 28 + 16 + 144 = 188.
  const uint8_t* r = blob + QV_ATLAS_HEADER_BYTES + 8 * h.pages + QV_ATLAS_REGION_BYTES * i;
  qv_atlas_region out = {};
  out.id = rd64(r);
  out.width = rd16(r + 8);
  out.height = rd16(r + 10);
  out.offset_x = (int16_t)rd16(r + 12);
  out.offset_y = (int16_t)rd16(r + 14);
  uint32_t a = rd32(r + 16), b = rd32(r + 20);
  // Copies the bits, since the blob stores these two values as floats.
  memcpy(&out.pair[0], &a, 4);
  memcpy(&out.pair[1], &b, 4);
  out.first_vertex = rd32(r + 24);
  out.first_index = rd32(r + 28);
  out.vertex_count = r[32];
  out.page = r[33];
  out.flag = r[34];
  out.index_count = r[35];
  out.extra = r[36];
  for (int k = 0; k < 4; ++k) out.insets[k] = rd16(r + 38 + 2 * k);
  return out;
}

bool refuse(const char* why) {
  qv_log(QV_LOG_ERROR, ATLAS_TAG, "atlas blob refused: %s", why);
  return false;
}

// Doubles `*cap` from 16 until it holds `need`; false when out of memory.
bool grow(void** array, uint32_t* cap, uint32_t need, size_t item) {
  if (need <= *cap) return true;
  // Doubling keeps repeated growth cheap: a need of 40 goes 16, 32, 64. Past 0x7FFFFFFF another
  // doubling would wrap, so the exact need is taken.
  uint32_t c = *cap ? *cap : 16;
  while (c < need) c = c > 0x7FFFFFFFu ? need : c * 2;
  void* p = realloc(*array, (size_t)c * item);
  // On failure realloc leaves the old block alone, and the pointer and capacity still describe it.
  if (!p) return false;
  *array = p;
  *cap = c;
  return true;
}

// Linear probing from the id's low bits. With 16 slots, ids 19 and 35 both start at slot 3, so the
// later one sits further on. An empty slot ends the search, which works because single entries are
// not deleted; the table is only rebuilt whole.
uint32_t hash_lookup(const qv_atlas* a, uint64_t id) {
  if (!a->hash_capacity) return QV_ATLAS_NO_REGION;
  uint32_t mask = a->hash_capacity - 1;
  for (uint32_t n = 0, s = (uint32_t)(id & mask); n < a->hash_capacity; ++n, s = (s + 1) & mask) {
    const qv_atlas_hash_entry* e = &a->hash[s];
    if (!e->index_plus_one) return QV_ATLAS_NO_REGION;
    if (e->id == id) return e->index_plus_one - 1;
  }
  return QV_ATLAS_NO_REGION;
}

// The id must be absent and a slot must be free: there is no test for duplicates, and a full table
// would keep the loop running. hash_rebuild sees to the room.
void hash_insert(qv_atlas* a, uint64_t id, uint32_t index) {
  uint32_t mask = a->hash_capacity - 1;
  for (uint32_t s = (uint32_t)(id & mask);; s = (s + 1) & mask) {
    if (!a->hash[s].index_plus_one) {
      a->hash[s] = qv_atlas_hash_entry{id, index + 1};
      return;
    }
  }
}

// Capacity = the next power of two >= 2 x count, at least 16.
bool hash_rebuild(qv_atlas* a, uint32_t at_least) {
  // At most half the slots get used, which keeps probes short: 20 regions need 40 and get 64. The
  // capacity must be a power of two for the masks to work.
  uint32_t cap = 16;
  while (cap < 2 * at_least) cap *= 2;
  qv_atlas_hash_entry* t = (qv_atlas_hash_entry*)calloc(cap, sizeof *t);
  if (!t) return false;
  // Freed only once the new table exists, so running out of memory leaves the old one usable.
  free(a->hash);
  a->hash = t;
  a->hash_capacity = cap;
  for (uint32_t i = 0; i < a->region_count; ++i) hash_insert(a, a->regions[i].id, i);
  return true;
}

// >>registry hooks
uint32_t activate_atlas(const uint8_t* blob, uint32_t size) { return qv_atlas_validate(blob, size) ? 1u : 0u; }

void deactivate_atlas(uint32_t) {}  // the object outlives its entries (stable indices)

bool resolve_atlas(const uint8_t* blob, uint32_t size, uint32_t, void** slot) {
  if (!blob) {
    // The pack's blob was released before this handle resolved: keep what
    // the object has (it is rebuilt when the blob is back).
    qv_log(QV_LOG_WARN, ATLAS_TAG, "atlas blob not in memory; regions kept as they were");
    return true;
  }
  qv_atlas* a = (qv_atlas*)*slot;
  if (!a) {
    if (g_atlases.count == QV_ATLAS_MAX_OBJECTS) {
      qv_log(QV_LOG_ERROR, ATLAS_TAG, "more than %d atlases", QV_ATLAS_MAX_OBJECTS);
      return true;
    }
    a = (qv_atlas*)calloc(1, sizeof *a);
    if (!a) {
      qv_log(QV_LOG_ERROR, ATLAS_TAG, "out of memory for an atlas");
      return true;
    }
    // Keeps the scale usable until post-activation sets the real one.
    a->units_per_pixel = 1.0f;
    g_atlases.objects[g_atlases.count++] = a;
    *slot = a;
  }
  qv_atlas_merge(a, blob, size);
  return true;
}

void changed_atlas(const uint8_t*, uint32_t, qv_resource_handle handle, uint32_t value) {
  if (!value) return;
  qv_atlas* a = (qv_atlas*)qv_resource_user_slot(handle);
  if (a) qv_atlas_post_activate(a, handle);
}

}  // namespace

// >>registry glue
void qv_atlas_init(void) {
  qv_resource_set_type_callbacks(QV_RESOURCE_ATLAS, activate_atlas, deactivate_atlas);
  qv_resource_set_type_hooks(QV_RESOURCE_ATLAS, resolve_atlas, nullptr);
  qv_resource_set_type_changed(QV_RESOURCE_ATLAS, changed_atlas);
}

void qv_atlas_shutdown(void) {
  for (uint32_t i = 0; i < g_atlases.count; ++i) {
    qv_atlas_free(g_atlases.objects[i]);
    free(g_atlases.objects[i]);
  }
  g_atlases = AtlasObjects{};
}

// >>validation
bool qv_atlas_validate(const uint8_t* b, uint32_t length) {
  // Has to come first, as the checks below read the header.
  if (!b || length < QV_ATLAS_HEADER_BYTES) return refuse("shorter than its 28-byte header");
  if (memcmp(b, "ATLS", 4) != 0) return refuse("bad magic");
  if (rd16(b + 4) != QV_ATLAS_BLOB_VERSION) return refuse("version is not 7");
  Header h = header(b);
  if (h.pages > QV_ATLAS_MAX_PAGES) return refuse("more than 8 pages");
  // Computed in 64 bits and compared for equality, so the tables must follow one another without
  // gaps. One page and two regions give 28 + 8 + 96 = 132.
  uint64_t vertex_offset = QV_ATLAS_HEADER_BYTES + 8ull * h.pages + (uint64_t)QV_ATLAS_REGION_BYTES * h.regions;
  if (h.vertex_offset != vertex_offset) return refuse("vertex offset does not follow the regions");
  // At 8 bytes each, this many vertices still have a byte size that fits 32 bits.
  if (h.vertex_count > 0x1FFFFFFFu) return refuse("too many vertices");
  if ((uint64_t)h.index_offset != vertex_offset + 8ull * h.vertex_count)
    return refuse("index offset does not follow the vertices");
  if ((int32_t)h.index_count < 0) return refuse("negative index count");
  // The earlier offsets are exact, so checking the end of the last table bounds them all;
  // region_at may then read every region.
  if ((uint64_t)h.index_offset + 2ull * h.index_count > length) return refuse("tables run past the end of the blob");
  const uint8_t* indices = b + h.index_offset;
  for (uint32_t i = 0; i < h.regions; ++i) {
    qv_atlas_region r = region_at(b, h, i);
    if (r.id == ~0ull) return refuse("a region has the reserved id");
    // Summed in 64 bits, so a huge first index cannot wrap round and pass.
    if ((uint64_t)r.first_vertex + r.vertex_count > h.vertex_count) return refuse("a region's vertices are out of range");
    if ((uint64_t)r.first_index + r.index_count > h.index_count) return refuse("a region's indices are out of range");
    if (r.page >= h.pages) return refuse("a region's page index is out of range");
    // Indices address the region's own vertices; anything else would read
    // another region's (or no) vertex.
    for (uint32_t k = 0; k < r.index_count; ++k)
      if (rd16(indices + 2ull * (r.first_index + k)) >= r.vertex_count)
        return refuse("a region's index points past its vertices");
  }
  return true;
}

// >>merge
bool qv_atlas_merge(qv_atlas* a, const uint8_t* b, uint32_t length) {
  if (!a) qv_fatal("qv_atlas_merge", "atlas is null");
  // A refused blob returns here, before anything in the atlas has changed.
  if (!qv_atlas_validate(b, length)) return false;
  Header h = header(b);
  // Vertices and indices are replaced by the blob's.
  if (!grow((void**)&a->vertices, &a->vertex_capacity, h.vertex_count, sizeof(qv_atlas_vertex)) ||
      !grow((void**)&a->indices, &a->index_capacity, h.index_count, sizeof(uint16_t))) {
    qv_log(QV_LOG_ERROR, ATLAS_TAG, "out of memory for atlas vertices");
    return false;
  }
  // Sized by vertex capacity rather than count, to stay in step with the vertex array. The minimum
  // of one avoids a zero-size realloc, which may return null without being out of memory.
  float* world = (float*)realloc(a->world, (size_t)(a->vertex_capacity ? a->vertex_capacity : 1) * 2 * sizeof(float));
  if (!world) {
    qv_log(QV_LOG_ERROR, ATLAS_TAG, "out of memory for atlas vertices");
    return false;
  }
  a->world = world;
  const uint8_t* v = b + h.vertex_offset;
  for (uint32_t i = 0; i < h.vertex_count; ++i, v += 8)
    a->vertices[i] = qv_atlas_vertex{(int16_t)rd16(v), (int16_t)rd16(v + 2), rd16(v + 4), rd16(v + 6)};
  const uint8_t* ix = b + h.index_offset;
  // Indices stay relative to their region's first vertex, as validated.
  for (uint32_t i = 0; i < h.index_count; ++i) a->indices[i] = rd16(ix + 2 * i);
  a->vertex_count = h.vertex_count;
  a->index_count = h.index_count;
  // Old positions belong to other vertices now; qv_atlas_post_activate fills in the new ones.
  memset(a->world, 0, (size_t)h.vertex_count * 2 * sizeof(float));

  // Regions: count the new ones, grow, then overwrite or append.
  uint32_t old_count = a->region_count;
  // An id listed twice in the blob is counted twice here, which only reserves more room.
  uint32_t added = 0;
  for (uint32_t i = 0; i < h.regions; ++i)
    if (hash_lookup(a, region_at(b, h, i).id) == QV_ATLAS_NO_REGION) added++;
  if (!grow((void**)&a->regions, &a->region_capacity, old_count + added, sizeof(qv_atlas_region))) {
    qv_log(QV_LOG_ERROR, ATLAS_TAG, "out of memory for atlas regions");
    return false;
  }
  // One flag for each region from before the merge; those still clear after the loop are missing
  // from the new blob.
  uint8_t* seen = (uint8_t*)calloc(old_count ? old_count : 1, 1);
  // Sized for the final count before any insert, so the inserts below always find a free slot.
  if (!seen || !hash_rebuild(a, old_count + added)) {
    free(seen);
    qv_log(QV_LOG_ERROR, ATLAS_TAG, "out of memory for atlas regions");
    return false;
  }
  // With old ids 10 and 20 and a blob listing 20 and 30, region 20 is overwritten in slot 1, 30 is
  // appended as slot 2, and slot 0 is emptied afterwards.
  for (uint32_t i = 0; i < h.regions; ++i) {
    qv_atlas_region r = region_at(b, h, i);
    // An index at or above old_count means the id was appended earlier in this loop. It has no
    // flag in seen, and the later entry wins.
    uint32_t at = hash_lookup(a, r.id);
    if (at == QV_ATLAS_NO_REGION) {
      at = a->region_count++;
      hash_insert(a, r.id, at);
    } else if (at < old_count) {
      seen[at] = 1;
    }
    a->regions[at] = r;
  }
  for (uint32_t i = 0; i < old_count; ++i) {
    if (seen[i]) continue;
    qv_atlas_region* r = &a->regions[i];
    // A slot emptied by an earlier merge was reported then.
    bool already_empty = !r->vertex_count && !r->index_count && !r->first_vertex && !r->first_index && !r->page;
    if (!already_empty)
      qv_log(QV_LOG_WARN, ATLAS_TAG, "atlas merge: region 0x%016llx removed (not in new blob)", (unsigned long long)r->id);
    // The id and its hash entry remain, so a region that returns in a later blob gets its old
    // index back. Zeroed ranges also keep the slot from pointing past the new, perhaps shorter,
    // arrays.
    r->first_vertex = 0;
    r->first_index = 0;
    r->vertex_count = 0;
    r->index_count = 0;
    r->page = 0;
  }
  free(seen);
  a->page_count = (uint8_t)h.pages;
  for (uint32_t p = 0; p < QV_ATLAS_MAX_PAGES; ++p) {
    a->page_ids[p] = p < h.pages ? rd64(b + QV_ATLAS_HEADER_BYTES + 8 * p) : 0;
    // Handles of the former pages must not be paired with the new ids; post-activation requests
    // them afresh.
    a->page_resources[p] = 0;
  }
  // Skips 0 on wrap-around: 0xFFFFFFFF is followed by 1.
  a->generation = a->generation + 1 == 0 ? 1 : a->generation + 1;
  hash_rebuild(a, a->region_count);  // capacity fits the final count
  return true;
}

// >>post-activation
void qv_atlas_post_activate(qv_atlas* a, uint32_t resource) {
  // Needs the page ids of a finished merge, so this step has to run after it.
  for (uint32_t p = 0; p < a->page_count; ++p)
    a->page_resources[p] = qv_resource_request(a->page_ids[p], QV_RESOURCE_TEXTURE);
  float ppu = 1.0f;
  uint32_t length = 0;
  const uint8_t* meta = qv_resource_meta(resource, qv_hash64_str("pixels_per_unit"), &length);
  if (meta) {
    float value = 0.0f;
    // Copied because the record may not be aligned for a float. With another length the value
    // stays 0 and the default is kept.
    if (length == 4) memcpy(&value, meta, 4);
    if (length == 4 && value > 0.0f && isfinite(value))
      ppu = value;
    else
      qv_log(QV_LOG_WARN, ATLAS_TAG, "pixels_per_unit must be a positive 4-byte float; using 1");
  }
  a->units_per_pixel = 1.0f / ppu;
  for (uint32_t i = 0; i < a->region_count; ++i) {
    const qv_atlas_region* r = &a->regions[i];
    for (uint32_t k = 0; k < r->vertex_count; ++k) {
      const qv_atlas_vertex* v = &a->vertices[r->first_vertex + k];
      float* w = &a->world[2 * (r->first_vertex + k)];
      // The region's offset is added in pixels before scaling: x 20 with offset -4 at 16 pixels
      // per unit gives 16 x 0.0625 = 1.
      w[0] = (float)(v->x + r->offset_x) * a->units_per_pixel;
      w[1] = (float)(v->y + r->offset_y) * a->units_per_pixel;
    }
  }
}

void qv_atlas_free(qv_atlas* a) {
  // Releases the arrays but not the struct, which is left zeroed; shutdown frees the struct
  // itself.
  if (!a) return;
  free(a->regions);
  free(a->vertices);
  free(a->indices);
  free(a->hash);
  free(a->world);
  *a = qv_atlas{};
}

// >>queries
const qv_atlas* qv_atlas_get(uint32_t resource) {
  // The type is checked before the cast, since another type's slot would hold something else.
  if (!qv_resource_is_active(resource) || qv_resource_type(resource) != QV_RESOURCE_ATLAS) return nullptr;
  return (const qv_atlas*)qv_resource_user_slot(resource);
}

uint32_t qv_atlas_region_count(const qv_atlas* a) { return a ? a->region_count : 0; }
uint32_t qv_atlas_vertex_count(const qv_atlas* a) { return a ? a->vertex_count : 0; }
uint32_t qv_atlas_page_count(const qv_atlas* a) { return a ? a->page_count : 0; }

qv_texture qv_atlas_page_texture(const qv_atlas* a, uint32_t page) {
  if (!a || page >= a->page_count) return qv_texture{0};
  // Asks the registry at each call instead of caching the texture, so the result follows the
  // page's current state.
  return qv_texture{qv_resource_value(a->page_resources[page])};
}

const qv_atlas_region* qv_atlas_region_at(const qv_atlas* a, uint32_t index) {
  // The pointer lasts only until the next merge, which may move the array; keep the index instead.
  return a && index < a->region_count ? &a->regions[index] : nullptr;
}

uint32_t qv_atlas_find_region(const qv_atlas* a, uint64_t id) { return a ? hash_lookup(a, id) : QV_ATLAS_NO_REGION; }
float qv_atlas_units_per_pixel(const qv_atlas* a) { return a ? a->units_per_pixel : 0.0f; }
float qv_atlas_pixels_per_unit(const qv_atlas* a) { return a && a->units_per_pixel > 0.0f ? 1.0f / a->units_per_pixel : 0.0f; }

bool qv_atlas_region_draw_info(const qv_atlas* a, uint32_t index, qv_atlas_draw_info* out) {
  const qv_atlas_region* r = qv_atlas_region_at(a, index);
  if (!r || !out) return false;
  out->region = r;
  // Two floats per vertex: first vertex 5 starts at float 10. Like the other pointers handed out
  // here, this one is good only until the next merge or free. An emptied region still returns
  // true, with counts of zero.
  out->world = a->world + 2ull * r->first_vertex;
  out->vertices = a->vertices + r->first_vertex;
  out->indices = a->indices + r->first_index;
  out->page = qv_atlas_page_texture(a, r->page);
  out->units_per_pixel = a->units_per_pixel;
  return true;
}
