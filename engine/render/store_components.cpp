// The "mesh", "material" and "drawable" stores and the all-four helpers (see
// stores.h).
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/color.h"
#include "engine/render/store_internal.h"
#include "engine/render/stores.h"

namespace {

// A store of one u32 per component (mesh and material handles).
struct HandleStore {
  RenderStore store;
  // Indexed by the dense index from the sparse set, not by entity index.
  uint32_t* value;
};

// Zero-initialised statics, so both stores count as uninitialised until their init runs, and the
// tolerant lookups already work by answering absent.
HandleStore g_meshes;
HandleStore g_materials;

void handle_store_init(HandleStore* s, const char* name, uint16_t capacity, qv_sparse_init_fn init,
                       qv_sparse_move_fn move, const char* fn) {
  render_store_init(&s->store, name, capacity, init, move, fn);
  // Must exist before the first add, because the init callback writes value[d] for the new slot.
  s->value = (uint32_t*)calloc(capacity, sizeof(uint32_t));
  if (!s->value) qv_fatal(fn, "out of memory");
}

void handle_store_shutdown(HandleStore* s) {
  // Leaves the entity registry before the array is freed, so no removal triggered by an entity can
  // reach freed memory. On a store that was never initialised this returns at once and the free
  // below gets null, which is harmless.
  render_store_shutdown(&s->store);
  free(s->value);
  *s = HandleStore{};
}

// The sparse set is given a null user pointer, so a callback cannot tell which store it serves.
// That is why mesh and material each have their own pair, bound to their own global.
void mesh_init(uint16_t d, void*) { g_meshes.value[d] = 0; }
void mesh_move(uint16_t to, uint16_t from, void*) { g_meshes.value[to] = g_meshes.value[from]; }
void material_init(uint16_t d, void*) { g_materials.value[d] = 0; }
void material_move(uint16_t to, uint16_t from, void*) { g_materials.value[to] = g_materials.value[from]; }

// Parallel arrays that share one dense index. A new array also needs a line in drawable_init,
// drawable_move, qv_drawables_init and qv_drawables_shutdown, or its values drift away from their
// entities.
struct Drawables {
  RenderStore store;
  uint32_t* layer;
  uint8_t* visible;
  float (*vec4)[4];
  // Packed copy of vec4. The two must change together, which is why both are exposed read-only and
  // written through the colour and alpha setters.
  uint32_t* rgba8;
};

Drawables g_draw;

// Writes every field, because a slot freed by an earlier removal still holds the old component's
// values; the zeroes from calloc cannot be relied on.
void drawable_init(uint16_t d, void*) {
  g_draw.layer[d] = 0;
  g_draw.visible[d] = 1;
  for (float& v : g_draw.vec4[d]) v = 1.0f;
  g_draw.rgba8[d] = 0xFFFFFFFFu;
}

// Carries a component to another slot when the set closes a gap, so that it keeps its values under
// the new dense index.
void drawable_move(uint16_t to, uint16_t from, void*) {
  g_draw.layer[to] = g_draw.layer[from];
  g_draw.visible[to] = g_draw.visible[from];
  memcpy(g_draw.vec4[to], g_draw.vec4[from], sizeof g_draw.vec4[0]);
  g_draw.rgba8[to] = g_draw.rgba8[from];
}

uint16_t drawable(qv_entity e, const char* fn) { return render_store_dense(&g_draw.store, e, fn); }

}  // namespace

// >>mesh
void qv_mesh_components_init(uint16_t capacity) {
  handle_store_init(&g_meshes, "mesh", capacity, mesh_init, mesh_move, "qv_mesh_components_init");
}
void qv_mesh_components_shutdown(void) { handle_store_shutdown(&g_meshes); }
void qv_mesh_component_add(qv_entity e) { render_store_add(&g_meshes.store, e, "qv_mesh_component_add"); }
bool qv_mesh_component_has(qv_entity e) { return render_store_has(&g_meshes.store, e); }
void qv_mesh_component_remove(qv_entity e) { render_store_remove(&g_meshes.store, e); }
uint32_t* qv_mesh_component_ref(qv_entity e) {
  // The pointer names a slot, not an entity: a later removal can move another component into it.
  // Fetch it again after removals instead of keeping it.
  return &g_meshes.value[render_store_dense(&g_meshes.store, e, "qv_mesh_component_ref")];
}

// >>material
void qv_material_components_init(uint16_t capacity) {
  handle_store_init(&g_materials, "material", capacity, material_init, material_move, "qv_material_components_init");
}
void qv_material_components_shutdown(void) { handle_store_shutdown(&g_materials); }
void qv_material_component_add(qv_entity e) { render_store_add(&g_materials.store, e, "qv_material_component_add"); }
bool qv_material_component_has(qv_entity e) { return render_store_has(&g_materials.store, e); }
void qv_material_component_remove(qv_entity e) { render_store_remove(&g_materials.store, e); }
uint32_t* qv_material_component_ref(qv_entity e) {
  // A write through this pointer is the way to set the handle; there is no separate setter, and
  // nothing is marked as changed.
  return &g_materials.value[render_store_dense(&g_materials.store, e, "qv_material_component_ref")];
}

// >>drawable
void qv_drawables_init(uint16_t capacity) {
  const char* fn = "qv_drawables_init";
  render_store_init(&g_draw.store, "drawable", capacity, drawable_init, drawable_move, fn);
  g_draw.layer = (uint32_t*)calloc(capacity, sizeof(uint32_t));
  g_draw.visible = (uint8_t*)calloc(capacity, 1);
  // One contiguous block with 16 bytes per component; sizeof does not evaluate its operand, so the
  // pointer may still be null here.
  g_draw.vec4 = (float(*)[4])calloc(capacity, sizeof *g_draw.vec4);
  g_draw.rgba8 = (uint32_t*)calloc(capacity, sizeof(uint32_t));
  if (!g_draw.layer || !g_draw.visible || !g_draw.vec4 || !g_draw.rgba8) qv_fatal(fn, "out of memory");
}

void qv_drawables_shutdown(void) {
  render_store_shutdown(&g_draw.store);
  free(g_draw.layer);
  free(g_draw.visible);
  free(g_draw.vec4);
  free(g_draw.rgba8);
  // Clears the freed pointers, which makes a second shutdown harmless and lets the store be
  // initialised again.
  g_draw = Drawables{};
}

void qv_drawable_add(qv_entity e) { render_store_add(&g_draw.store, e, "qv_drawable_add"); }
bool qv_drawable_has(qv_entity e) { return render_store_has(&g_draw.store, e); }
void qv_drawable_remove(qv_entity e) { render_store_remove(&g_draw.store, e); }
uint32_t* qv_drawable_layer(qv_entity e) { return &g_draw.layer[drawable(e, "qv_drawable_layer")]; }
uint8_t* qv_drawable_visible(qv_entity e) { return &g_draw.visible[drawable(e, "qv_drawable_visible")]; }
const float* qv_drawable_vec4(qv_entity e) { return g_draw.vec4[drawable(e, "qv_drawable_vec4")]; }
uint32_t qv_drawable_rgba8(qv_entity e) { return g_draw.rgba8[drawable(e, "qv_drawable_rgba8")]; }

void qv_drawable_set_color(qv_entity e, float r, float g, float b, float a) {
  uint16_t d = drawable(e, "qv_drawable_set_color");
  // The floats are kept exactly as given while the packed form is clamped: r = 2 stays 2 here but
  // becomes 255 in rgba8.
  float* v = g_draw.vec4[d];
  v[0] = r;
  v[1] = g;
  v[2] = b;
  v[3] = a;
  g_draw.rgba8[d] = qv_pack_rgba8(r, g, b, a);
}

void qv_drawable_set_alpha(qv_entity e, float a) {
  uint16_t d = drawable(e, "qv_drawable_set_alpha");
  g_draw.vec4[d][3] = a;
  // Alpha is the top byte, so the mask keeps the other three channels without repacking them. From
  // 0xFFFFFFFF, an alpha of 0 gives 0x00FFFFFF. The cast to 32 bits comes before the shift so that
  // large alpha values do not reach a sign bit.
  g_draw.rgba8[d] = (g_draw.rgba8[d] & 0x00FFFFFFu) | (uint32_t)qv_pack_unorm8(a) << 24;
}

// >>all four
void qv_render_stores_init(uint16_t capacity) {
  // The four stores number their slots independently, so a dense index from one means nothing in
  // another.
  qv_transforms_init(capacity);
  qv_mesh_components_init(capacity);
  qv_material_components_init(capacity);
  qv_drawables_init(capacity);
}

void qv_render_stores_shutdown(void) {
  // Reverse of the init order.
  qv_drawables_shutdown();
  qv_material_components_shutdown();
  qv_mesh_components_shutdown();
  qv_transforms_shutdown();
}

// Lookups for the mesh renderer's hot loop: 0 / null when absent.
uint32_t render_mesh_or_zero(qv_entity e) {
  uint16_t d = render_store_find(&g_meshes.store, e);
  // An attached component whose handle is still 0 gives the same answer as a missing one.
  return d == QV_SPARSE_ABSENT ? 0 : g_meshes.value[d];
}
uint32_t render_material_or_zero(qv_entity e) {
  uint16_t d = render_store_find(&g_materials.store, e);
  return d == QV_SPARSE_ABSENT ? 0 : g_materials.value[d];
}
const float* render_drawable_vec4_or_null(qv_entity e) {
  uint16_t d = render_store_find(&g_draw.store, e);
  // Points into the live array, so it is subject to the same slot reuse as the references above.
  return d == QV_SPARSE_ABSENT ? nullptr : g_draw.vec4[d];
}
uint32_t render_drawable_rgba8_or_white(qv_entity e) {
  uint16_t d = render_store_find(&g_draw.store, e);
  // White matches the default in drawable_init, so an entity without the component gets the same
  // colour as one with a fresh component.
  return d == QV_SPARSE_ABSENT ? 0xFFFFFFFFu : g_draw.rgba8[d];
}
