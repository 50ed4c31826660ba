// People rendering: the opaque draw items in their fixed order - bodies by
// mesh kind, outfits, tier outlines, the boss, the mayor, carried people
// (held outline, then body), the drag-preview markers, a dragged boss and
// the reticles.
#include "engine/core/core.h"
#include "engine/render/stores.h"
#include "game/render/people_internal.h"

namespace {

// Turns the crowd arrays of the world and the shown flags in g_people into draw items appended to
// the caller's list. Nothing is added until people_render_ready holds. Each pass then filters the
// slots by phase, mesh kind or tier, and hands an entity with its material and mesh to one helper,
// which sets the entity's components and appends the item. The order carries meaning: a held
// outline ignores depth, so it goes in before its body, which can then paint over it.
struct List {
  qv_draw_item* items;
  uint32_t* count;
  uint32_t cap;
};

void add(List& l, qv_entity e, uint8_t material, uint8_t mesh) {
  // Checked before anything is written, so the array is never overrun. The count belongs to the
  // caller, and items go in behind what it already covers.
  if (*l.count >= l.cap) qv_fatal("people_render_add_items", "the draw list is full");
  uint32_t mat = g_people.material[material];
  uint32_t m = people_mesh_value(mesh);
  *qv_material_component_ref(e) = mat;
  *qv_mesh_component_ref(e) = m;
  // The key holds the material in the high half and the mesh in the low half: material 2 with mesh
  // 5 gives 0x0000000200000005.
  l.items[(*l.count)++] = {(uint64_t)mat << 32 | m, e, m ^ (mat * 0x9E3779B9u)};
}

// The kind limit keeps PEOPLE_MESH_BODY_STANDARD + kind within the three body meshes.
bool live(const CrowdPeople& p, uint32_t i) { return p.phase[i] != PHASE_DEAD && p.mesh_kind[i] < 3 && p.tier[i] < 4; }

}  // namespace

bool people_render_add_figure(qv_draw_item* items, uint32_t* count, uint32_t capacity, qv_entity e, uint8_t material,
                              uint8_t mesh) {
  people_require_init("people_render_add_figure");
  if (material >= PEOPLE_MAT_COUNT || mesh >= PEOPLE_MESH_COUNT) qv_fatal("people_render_add_figure", "no such material or mesh");
  const qv_material* m = qv_material_get(g_people.material[material]);
  if (!m || !m->ready || !people_mesh_value(mesh)) return false;
  List l = {items, count, capacity};
  add(l, e, material, mesh);
  return true;
}

void people_render_add_items(const GameWorld* world, qv_draw_item* items, uint32_t* count, uint32_t capacity) {
  people_require_init("people_render_add_items");
  if (!world || !people_render_ready()) return;
  List l = {items, count, capacity};
  const CrowdPeople& p = world->people;
  // A negative count must become 0 before the cast, as -1 would turn into 4294967295.
  uint32_t n = (uint32_t)(world->person_count < 0 ? 0
                          : world->person_count > GAME_PEOPLE_CAP ? GAME_PEOPLE_CAP
                                                                  : world->person_count);
  // Bodies of kind 0, 1, 2 (carried people come later).
  for (uint8_t kind = 0; kind < 3; ++kind)
    for (uint32_t i = 0; i < n; ++i)
      if (live(p, i) && p.mesh_kind[i] == kind && p.phase[i] != PHASE_CARRIED)
        add(l, g_people.body[i], PEOPLE_MAT_SKIN_PEOPLE_V3, (uint8_t)(PEOPLE_MESH_BODY_STANDARD + kind));
  // Outfits: rich, rare, VIP, clown, mime, scientist.
  for (uint8_t outfit = PEOPLE_MESH_OUTFIT_RICH; outfit <= PEOPLE_MESH_OUTFIT_SCIENTIST; ++outfit)
    for (uint32_t i = 0; i < n; ++i)
      if (live(p, i) && people_outfit_mesh(p.tier[i], p.variant[i]) == outfit)
        add(l, g_people.outfit[i], PEOPLE_MAT_SKIN_SOFT, outfit);
  // Tier outlines per mesh kind, tiers 1-3.
  for (uint8_t kind = 0; kind < 3; ++kind)
    for (uint8_t tier = TIER_RICH; tier <= TIER_VIP; ++tier)
      for (uint32_t i = 0; i < n; ++i)
        if (live(p, i) && p.mesh_kind[i] == kind && p.tier[i] == tier && p.phase[i] != PHASE_CARRIED)
          add(l, g_people.outline[i], PEOPLE_MAT_TIER_OUTLINE, (uint8_t)(PEOPLE_MESH_BODY_STANDARD + kind));
  bool boss = g_people.boss_shown;
  // A boss who is not dragged is listed here, a dragged one after the markers, so he never appears
  // twice.
  if (boss && !world->boss.dragged) {
    add(l, g_people.boss_body, PEOPLE_MAT_SKIN_PEOPLE_V3, PEOPLE_MESH_BOSS);
    add(l, g_people.boss_outline, PEOPLE_MAT_TIER_OUTLINE, PEOPLE_MESH_BOSS);
  }
  // Both hats are listed whenever the mayor is shown; no choice between them is made here.
  if (g_people.mayor_shown) {
    add(l, g_people.mayor[0], PEOPLE_MAT_SKIN_PEOPLE_V3, PEOPLE_MESH_MAYOR);
    add(l, g_people.mayor[1], PEOPLE_MAT_SKIN_SOFT, PEOPLE_MESH_MAYOR_HAT_WHITE);
    add(l, g_people.mayor[2], PEOPLE_MAT_SKIN_SOFT, PEOPLE_MESH_MAYOR_HAT_GRAY);
    add(l, g_people.mayor[3], PEOPLE_MAT_SKIN_SOFT, PEOPLE_MESH_MAYOR_SASH);
  }
  // Carried people: the held outline (seen through walls), then the body.
  for (uint32_t i = 0; i < n; ++i) {
    if (!live(p, i) || p.phase[i] != PHASE_CARRIED) continue;
    uint8_t body = (uint8_t)(PEOPLE_MESH_BODY_STANDARD + p.mesh_kind[i]);
    add(l, g_people.outline[i], PEOPLE_MAT_HELD_OUTLINE, body);
    add(l, g_people.body[i], PEOPLE_MAT_SKIN_PEOPLE_V3, body);
  }
  for (uint32_t k = 0; k < g_people.marker_count; ++k)
    add(l, g_people.marker[k], PEOPLE_MAT_HELD_OUTLINE, PEOPLE_MESH_BODY_STANDARD);
  if (boss && world->boss.dragged) {
    add(l, g_people.boss_outline, PEOPLE_MAT_HELD_OUTLINE, PEOPLE_MESH_BOSS);
    add(l, g_people.boss_body, PEOPLE_MAT_SKIN_PEOPLE_V3, PEOPLE_MESH_BOSS);
  }
  // The flag alone is not enough: the slot must also still pass the live test against the world
  // given now.
  for (uint32_t i = 0; i < n; ++i)
    if (g_people.reticle_shown[i] && live(p, i)) add(l, g_people.reticle[i], PEOPLE_MAT_MARKED_RETICLE, PEOPLE_MESH_QUAD);
}
