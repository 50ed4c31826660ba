// The "sprite" component store and the per-frame sprite refresh (see sprite.h).
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/sprite.h"
#include "engine/render/store_internal.h"
#include "engine/resource/resource.h"

namespace {

// Keeps the sprite data of entities in a dense array, indexed by the slot the render store gives
// for an entity. A sprite names an atlas and a region id; resolving turns these into a region
// index and cached draw info, stamped with the atlas generation. qv_sprite_set resolves at once,
// while qv_sprite_set_by_id leaves it to qv_sprite_refresh_all, which also repairs sprites whose
// atlas has changed. The store must be initialised first, and the refresh should run before draw
// info is read in a frame.
struct SpriteData {
  uint32_t atlas;  // registry handle
  uint64_t region_id;
  uint16_t region_index;
  uint32_t generation;  // of the atlas when resolved
  qv_atlas_draw_info info;
  float pair[2];
  float value;
  uint32_t flags;
};

struct Sprites {
  RenderStore store;
  SpriteData* data;
  bool changed;  // a sprite was set since the last refresh
  uint32_t seen_counter;
  bool refreshed_once;
};

Sprites g_sp;

void init_slot(uint16_t d, void*) {
  g_sp.data[d] = SpriteData{};
  g_sp.data[d].value = 1.0f;
}

// Copies the whole slot, so a pointer from qv_sprite_pair or qv_sprite_draw_info must not be kept
// across a removal: the slot may then hold another sprite.
void move_slot(uint16_t to, uint16_t from, void*) { g_sp.data[to] = g_sp.data[from]; }

SpriteData* sprite(qv_entity e, const char* fn) { return &g_sp.data[render_store_dense(&g_sp.store, e, fn)]; }

// Atlas and region id are kept, so a later refresh can try again. Region index 0 is then just a
// filler; the resolved flag tells whether it counts.
void unresolve(SpriteData* s) {
  s->region_index = 0;
  s->generation = 0;
  s->info = qv_atlas_draw_info{};
  s->flags &= ~(uint32_t)QV_SPRITE_FLAG_RESOLVED;
  if (!(s->flags & QV_SPRITE_FLAG_PAIR_SET)) s->pair[0] = s->pair[1] = 0.0f;
}

void resolve(SpriteData* s, const qv_atlas* a, uint32_t index) {
  s->region_index = (uint16_t)index;
  s->generation = a->generation;
  qv_atlas_region_draw_info(a, index, &s->info);
  s->flags |= QV_SPRITE_FLAG_RESOLVED;
  // The region supplies the pair only until one is set explicitly.
  if (!(s->flags & QV_SPRITE_FLAG_PAIR_SET)) {
    s->pair[0] = s->info.region->pair[0];
    s->pair[1] = s->info.region->pair[1];
  }
}

}  // namespace

void qv_sprites_init(uint16_t capacity) {
  const char* fn = "qv_sprites_init";
  render_store_init(&g_sp.store, "sprite", capacity, init_slot, move_slot, fn);
  g_sp.data = (SpriteData*)calloc(capacity, sizeof(SpriteData));
  if (!g_sp.data) qv_fatal(fn, "out of memory");
}

void qv_sprites_shutdown(void) {
  render_store_shutdown(&g_sp.store);
  free(g_sp.data);
  g_sp = Sprites{};
}

void qv_sprite_add(qv_entity e) {
  render_store_add(&g_sp.store, e, "qv_sprite_add");
  g_sp.changed = true;
}
bool qv_sprite_has(qv_entity e) { return render_store_has(&g_sp.store, e); }
void qv_sprite_remove(qv_entity e) { render_store_remove(&g_sp.store, e); }

void qv_sprite_set(qv_entity e, uint32_t atlas, uint32_t region_index) {
  const char* fn = "qv_sprite_set";
  SpriteData* s = sprite(e, fn);
  const qv_atlas* a = qv_atlas_get(atlas);
  if (!a) qv_fatal(fn, "the atlas is not active");
  const qv_atlas_region* r = qv_atlas_region_at(a, region_index);
  // The index is stored in 16 bits, so a larger one is refused instead of being cut.
  if (!r || r->vertex_count == 0 || region_index > 0xFFFFu) qv_fatal(fn, "the region has no vertices");
  s->atlas = atlas;
  // The id is kept beside the index because a new generation of the atlas may hold the same region
  // at another index.
  s->region_id = r->id;
  resolve(s, a, region_index);
  g_sp.changed = true;
}

void qv_sprite_set_by_id(qv_entity e, uint32_t atlas, uint64_t region_id) {
  SpriteData* s = sprite(e, "qv_sprite_set_by_id");
  s->atlas = atlas;
  s->region_id = region_id;
  unresolve(s);
  g_sp.changed = true;
}

const float* qv_sprite_pair(qv_entity e) { return sprite(e, "qv_sprite_pair")->pair; }

// The flag outlasts later region changes, so this pair stays until the slot is initialised again.
void qv_sprite_set_pair(qv_entity e, float a, float b) {
  SpriteData* s = sprite(e, "qv_sprite_set_pair");
  s->pair[0] = a;
  s->pair[1] = b;
  s->flags |= QV_SPRITE_FLAG_PAIR_SET;
}

float qv_sprite_value(qv_entity e) { return sprite(e, "qv_sprite_value")->value; }
void qv_sprite_set_value(qv_entity e, float value) { sprite(e, "qv_sprite_set_value")->value = value; }
uint32_t qv_sprite_flags(qv_entity e) { return sprite(e, "qv_sprite_flags")->flags; }
uint32_t qv_sprite_region_index(qv_entity e) { return sprite(e, "qv_sprite_region_index")->region_index; }

const qv_atlas_draw_info* qv_sprite_draw_info(qv_entity e) {
  const SpriteData* s = sprite(e, "qv_sprite_draw_info");
  if (!(s->flags & QV_SPRITE_FLAG_RESOLVED)) return nullptr;
  const qv_atlas* a = qv_atlas_get(s->atlas);
  // The cached info belongs to the generation it was resolved against; after a change it is
  // withheld until the next refresh.
  if (!a || a->generation != s->generation) return nullptr;
  return &s->info;
}

void qv_sprite_refresh_all(void) {
  if (!g_sp.store.initialized) qv_fatal("qv_sprite_refresh_all", "store not initialised");
  uint32_t counter = qv_resource_activation_counter();
  // The first call must do the work even if the counter happens to equal the zeroed seen_counter.
  if (g_sp.refreshed_once && counter == g_sp.seen_counter && !g_sp.changed) return;
  g_sp.refreshed_once = true;
  g_sp.seen_counter = counter;
  g_sp.changed = false;
  for (uint32_t d = 0; d < g_sp.store.set.count; ++d) {
    SpriteData* s = &g_sp.data[d];
    const qv_atlas* a = qv_atlas_get(s->atlas);
    if (a && (s->flags & QV_SPRITE_FLAG_RESOLVED) && s->generation == a->generation) {
      s->info.page = qv_atlas_page_texture(a, s->info.region->page);  // pages may have been re-activated
      continue;
    }
    uint32_t index = qv_atlas_find_region(a, s->region_id);
    // A sprite that fails here is retried once the counter moves or some sprite is added or set.
    if (a && index != QV_ATLAS_NO_REGION && index < 65536)
      resolve(s, a, index);
    else
      unresolve(s);
  }
}
